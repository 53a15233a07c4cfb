// Where rt draws a window's close box under window managers that frame it in
// different ways, played by the test itself on a connection of its own: it
// takes the root window's redirect, frames each window it is asked to map,
// and announces itself (or not) as the row says. Needs a real X server, as
// the focus tests do (test_rt_ui_xvfb).

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "playedwm.h"
#include "rt/testing/testing.h"
#include "uitest.h"

namespace {

using rt::testing::WindowHarness;
using uitest::Box;
using uitest::Frame;
using uitest::FramingWindowManager;

struct CloseBoxRow {
    const char* name;
    Frame frame;
    // Where the close box shows for content at 300,`top` of 200 x 150.
    std::optional<Box> box;
    // Where the window's content is put.
    int top = 200;
};

void PrintTo(const CloseBoxRow& row, std::ostream* os)
{
    *os << row.name;
}

class CloseBoxX11 : public ::testing::TestWithParam<CloseBoxRow> {
protected:
    void SetUp() override
    {
        if (!WindowHarness::realWindowSystem())
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    }
};

TEST_P(CloseBoxX11, TheCloseBoxShowsWhereTheFrameHasNoCloseButton)
{
    const CloseBoxRow& row = GetParam();
    FramingWindowManager manager(row.frame);
    ASSERT_TRUE(manager.running()) << "another window manager runs";

    uitest::RecordingWindow window;
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    window.OpenFloatingAt(300, row.top, 200, 150);

    std::optional<Box> shown;
    // The box shows once the window is framed (or not at all): the answer
    // must hold for a second after the window was framed.
    const bool settled = rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            shown = manager.closeBox();
            return shown == row.box && row.box.has_value();
        },
        row.box ? 5000 : 2000);
    if (row.box)
        EXPECT_TRUE(settled) << "no close box where expected";
    else
        EXPECT_EQ(shown, std::nullopt) << "a close box beside the window manager's";
    window.Close();
    rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return false;
        },
        100);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CloseBoxX11,
    ::testing::Values(
        // evilwm: a one-pixel border, no title bar: a strip above the frame.
        CloseBoxRow{"BorderOnly", {1, 1, true, true}, Box{299, 183, 202, 16}},
        // A window at the screen's top edge (spectrwm keeps it there): the
        // strip over the window's top, never off the screen.
        CloseBoxRow{"BorderOnlyAtTheScreensTop", {1, 1, true, true}, Box{299, 0, 202, 16}, 1},
        CloseBoxRow{"BorderOnlyAPixelShortOfRoomForTheStrip", {1, 1, true, true}, Box{299, 0, 202, 16}, 16},
        CloseBoxRow{"BorderOnlyJustRoomForTheStrip", {1, 1, true, true}, Box{299, 0, 202, 16}, 17},
        // twm: a title bar without a close button, and no announcement: a
        // square on the bar's left end.
        CloseBoxRow{"TitleBarThatSaysNothing", {2, 22, false, false}, Box{298, 178, 22, 22}},
        // A title bar of a manager that does not allow closing the window.
        CloseBoxRow{"TitleBarWithoutClose", {2, 22, true, false}, Box{298, 178, 22, 22}},
        // A title bar with a close button that the window could not refuse:
        // the title bar's close button serves.
        CloseBoxRow{"TitleBarWithClose", {2, 22, true, true}, std::nullopt},
        // kwin, openbox and the like read the ask for no decorations: only
        // the frame's edge, and rt's thin strip above it, never a tall title
        // bar over the window below.
        CloseBoxRow{"TallTitleBarLeftOff", {2, 41, true, true, 0, true}, Box{298, 182, 204, 16}}),
    [](const ::testing::TestParamInfo<CloseBoxRow>& info) { return std::string(info.param.name); });

// A window manager restacks a frame after rt's raise of the window inside
// has reached it, and on its own account (a click on its title bar): the
// close box stands above the frame again each time. That restack is rt's
// own doing and never makes rt raise the window once more: under a manager
// that announces itself in no way (twm) each raise answered the manager's
// restack of the last, without end, and the frame's title bar came over the
// close box as often as not.
TEST(CloseBoxStackingX11, TheCloseBoxStaysAboveTheFrameAManagerRestacks)
{
    if (!WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    FramingWindowManager manager(Frame{2, 22, false, false});
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    uitest::RecordingWindow window;
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    window.OpenFloatingAt(300, 200, 200, 150);
    const auto serveUntil = [&](const std::function<bool()>& done, int ms) {
        return rt::testing::RunEventsUntil(
            [&] {
                manager.serve();
                return done();
            },
            ms);
    };
    ASSERT_TRUE(serveUntil([&] { return manager.closeBox() && manager.closeBoxAboveFrame(); }, 5000))
        << "no close box above the frame";
    serveUntil([] { return false; }, 300);
    (void)manager.takeRestacks();

    manager.raiseFrame();
    EXPECT_TRUE(serveUntil([&] { return manager.closeBoxAboveFrame(); }, 5000))
        << "the frame stays over the close box";
    serveUntil([] { return false; }, 1000);
    EXPECT_LE(manager.takeRestacks(), 1) << "the window was raised again for its own frame's restack";
    EXPECT_TRUE(manager.closeBoxAboveFrame());
    window.Close();
    serveUntil([] { return false; }, 100);
}

// The title bar a window manager draws all the same over a floating window
// that asked for none (twm reads no Motif hints; fvwm3 draws one with its
// own close box), higher than rt's thin strip: the window tells its height,
// and once that it came, so that a window docked over another program's
// keeps it within its place. A border, a title bar left off as asked, or
// one no higher than the strip, is none.
struct TitleBarRow {
    const char* name;
    Frame frame;
    int height;
};

void PrintTo(const TitleBarRow& row, std::ostream* os)
{
    *os << row.name;
}

class TitleBarX11 : public ::testing::TestWithParam<TitleBarRow> {
protected:
    void SetUp() override
    {
        if (!WindowHarness::realWindowSystem())
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    }
};

TEST_P(TitleBarX11, AWindowTellsTheTitleBarDrawnThoughItAskedForNone)
{
    const TitleBarRow& row = GetParam();
    FramingWindowManager manager(row.frame);
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    uitest::RecordingWindow window;
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    window.OpenFloatingAt(300, 200, 200, 150);
    const auto changes = [&] {
        return std::count_if(window.log.begin(), window.log.end(),
                             [](const std::string& entry) { return entry.rfind("FrameChanged", 0) == 0; });
    };
    // Framed, and looked at for a second after.
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.client() != XCB_WINDOW_NONE && manager.content().has_value();
        },
        5000));
    rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return false;
        },
        1000);
    EXPECT_EQ(window.TitleBarHeight(), row.height);
    EXPECT_EQ(changes(), row.height > 0 ? 1 : 0);
    if (row.height > 0) {
        EXPECT_NE(std::find(window.log.begin(), window.log.end(), "FrameChanged " + std::to_string(row.height)),
                  window.log.end());
    }
    window.Close();
}

INSTANTIATE_TEST_SUITE_P(Frames, TitleBarX11,
                         ::testing::Values(TitleBarRow{"TitleBarThatIgnoresTheAsk", {2, 29, false, false}, 29},
                                           // Just higher than rt's thin strip may be, and as high.
                                           TitleBarRow{"TitleBarJustTallerThanTheStrip", {2, 21, false, false}, 21},
                                           TitleBarRow{"TitleBarAsHighAsTheStripMayBe", {2, 20, false, false}, 0},
                                           // A bar with the manager's own close box stands within too.
                                           TitleBarRow{"TitleBarWithItsOwnClose", {2, 29, true, true}, 29},
                                           TitleBarRow{"BorderOnly", {1, 1, true, true}, 0},
                                           TitleBarRow{"TallTitleBarLeftOff", {2, 41, true, true, 0, true}, 0}),
                         [](const ::testing::TestParamInfo<TitleBarRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

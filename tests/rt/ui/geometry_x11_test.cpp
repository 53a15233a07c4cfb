// How a window's own placing meets the moves of others when the window
// manager (played by the test, playedwm.h) reports rt's steps late. Needs a
// real X server, as the focus tests do (test_rt_ui_xvfb).

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "playedwm.h"
#include "rt/testing/testing.h"
#include "uitest.h"

namespace {

using uitest::Box;

constexpr int DEADLINE_MS = 10000;

// Once this returns, every request rt's connection sent has reached the server.
void syncWithServer()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A window opened at 300,200 under a played window manager that frames it
// exactly; program code then places it in two steps (firstStep, lastStep),
// which the window manager, busy, holds unanswered.
class GeometryX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::WindowHarness::realWindowSystem())
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        ASSERT_TRUE(manager.running()) << "another window manager runs";
        window.OpenFloatingAt(300, 200, 200, 150);
        ASSERT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                manager.serve();
                return manager.content() == Box{300, 200, 200, 150};
            },
            DEADLINE_MS));
        widget = QWidget::find(manager.client());
        ASSERT_NE(widget, nullptr);

        (void)manager.takeHeld();
        manager.hold(true);
        window.SetLeft(firstStep.left);
        window.SetTop(lastStep.top);
        std::vector<Box> held;
        ASSERT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                for (const Box& b : manager.takeHeld())
                    held.push_back(b);
                return held.size() >= 2;
            },
            DEADLINE_MS));
        ASSERT_EQ(held, (std::vector<Box>{firstStep, lastStep}));
    }

    void TearDown() override
    {
        if (window.IsOpen())
            window.Close();
    }

    // The requests rt made since the window manager held its steps.
    void takeAskedAgain()
    {
        for (const Box& b : manager.takeHeld())
            askedAgain.push_back(b);
    }

    const Box firstStep{340, 200, 200, 150};
    const Box lastStep{340, 260, 200, 150};
    uitest::FramingWindowManager manager{uitest::Frame{0, 0, true, true}};
    uitest::RecordingWindow window;
    QWidget* widget = nullptr;
    std::vector<Box> askedAgain;
};

TEST_F(GeometryX11, AnEarlierStepLeftStandingIsAskedForAgain)
{
    // The window manager carries out and tells of the first step only.
    manager.move(firstStep, true);
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            takeAskedAgain();
            return !askedAgain.empty();
        },
        DEADLINE_MS));
    EXPECT_EQ(askedAgain, std::vector<Box>{lastStep});
    EXPECT_EQ(window.Left(), lastStep.left);
    EXPECT_EQ(window.Top(), lastStep.top);
}

TEST_F(GeometryX11, AMoveMadeWhileRtsStepsAreStillUnreportedIsNeverUndone)
{
    // It carries out both and tells the window of the first; before it
    // tells of the second, the user moves the window elsewhere.
    manager.move(firstStep, true);
    manager.move(lastStep, false);
    const Box usersPlace{500, 400, 200, 150};
    manager.move(usersPlace, false);

    // rt hears of its first step late: the report must not send the window
    // back to rt's last step over the user's move.
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            takeAskedAgain();
            return !askedAgain.empty() || widget->geometry().topLeft() == QPoint(firstStep.left, firstStep.top);
        },
        DEADLINE_MS));
    QCoreApplication::sendPostedEvents();
    syncWithServer();
    takeAskedAgain();
    EXPECT_EQ(askedAgain, std::vector<Box>{}) << "rt asked again for its last step";

    // The window manager catches up and tells of the second step and the
    // move; it answers any later request at once.
    manager.hold(false);
    manager.tell(lastStep);
    manager.tell(usersPlace);
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return window.Left() == usersPlace.left && window.Top() == usersPlace.top;
        },
        DEADLINE_MS))
        << window.Left() << "," << window.Top();
    QCoreApplication::sendPostedEvents();
    syncWithServer();
    manager.serve();
    EXPECT_EQ(manager.content(), usersPlace);
    EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Moved"), window.log.end());
}

// A window manager that draws a border around the window itself (bspwm,
// xmonad) places a window by the border's outer corner: the content stands
// where code put it, from the first request on (never a border's width off
// before a second request), and placing it again where it stands (as each
// docking pass does) leaves it there.
TEST(GeometryUnderABorder, TheContentStandsWhereCodePutItAndStaysThere)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    uitest::FramingWindowManager manager{uitest::Frame{0, 0, true, true, 2}};
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    uitest::RecordingWindow window;
    window.OpenFloatingAt(300, 200, 200, 150);
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.client() != XCB_WINDOW_NONE && manager.content().has_value();
        },
        DEADLINE_MS));
    constexpr int BORDER = 2;
    (void)manager.takeAsked();
    int top = 200;
    for (int pass = 0; pass < 5; ++pass) {
        SCOPED_TRACE(pass);
        const Box wanted{304 + pass, 204, 200, 150};
        window.SetLeft(wanted.left);
        window.SetTop(wanted.top);
        EXPECT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                manager.serve();
                return manager.content() == wanted;
            },
            DEADLINE_MS))
            << manager.content()->left << "," << manager.content()->top;
        EXPECT_EQ(window.Left(), wanted.left);
        EXPECT_EQ(window.Top(), wanted.top);
        // Each request put the content at one of the two steps code took.
        syncWithServer();
        for (const Box& asked : manager.takeAsked()) {
            const Box content{asked.left + BORDER, asked.top + BORDER, asked.width, asked.height};
            EXPECT_TRUE(content == (Box{wanted.left, top, 200, 150}) || content == wanted)
                << "a request put the content at " << content.left << "," << content.top;
        }
        top = wanted.top;
    }
    window.Close();
}

// A window manager that places a window where it likes when it maps it
// (awesome does so each time it maps a window) moves no window that code has
// placed: the window goes back where code put it, and that is no move of
// the user's (the companion window's tracking takes a move for the user's,
// and the file-manager window followed it off the screen).
TEST(GeometryUnderAPlacingManager, AWindowShownStandsWhereCodePutIt)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    uitest::FramingWindowManager manager{uitest::Frame{1, 1, true, true}};
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    manager.placeAt(1, 22);
    uitest::RecordingWindow window;
    window.OpenFloatingAt(300, 200, 200, 150);
    // Framed, and placed where the manager likes.
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.client() != XCB_WINDOW_NONE;
        },
        DEADLINE_MS));
    const Box wanted{300, 200, 200, 150};
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.content() == wanted;
        },
        DEADLINE_MS))
        << manager.content()->left << "," << manager.content()->top;
    EXPECT_EQ(window.Left(), wanted.left);
    EXPECT_EQ(window.Top(), wanted.top);
    EXPECT_EQ(std::find(window.log.begin(), window.log.end(), "Moved"), window.log.end())
        << "the manager's placing was taken for a move";
    window.Close();
}

// A window manager busy mapping a window (fvwm3 under load) may drop a
// request unanswered: no report comes and the window stays as it was. Once
// the echoes of its request are due, rt looks where X shows the window: at
// one of its own earlier steps it asks again (twice at most); where the
// window stands otherwise, or the asks are spent, Left, Top, Width and
// Height answer X and the owner hears of the change as of another's.
struct DroppedRequests {
    const char* name;
    int dropped; // the requests the manager drops, the code's own first
    // Where the manager then puts the window, telling nobody.
    std::optional<Box> movedTo;
    Box shown; // where X shows the window in the end, and rt says it stands
    std::vector<std::string> heard;
};

void PrintTo(const DroppedRequests& row, std::ostream* os)
{
    *os << row.name;
}

class GeometryDroppedRequests : public ::testing::TestWithParam<DroppedRequests> {};

TEST_P(GeometryDroppedRequests, RtsViewEndsWhereXShowsTheWindow)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    const DroppedRequests& row = GetParam();
    uitest::FramingWindowManager manager{uitest::Frame{0, 0, true, true}};
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    uitest::RecordingWindow window;
    window.OpenFloatingAt(300, 200, 200, 150);
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.content() == Box{300, 200, 200, 150};
        },
        DEADLINE_MS));
    window.log.clear();

    manager.drop(row.dropped);
    window.SetHeight(250);
    syncWithServer();
    (void)manager.takeHeld();
    if (row.movedTo)
        manager.move(*row.movedTo, false);

    // Three requests at most (the code's and two asks), two seconds apart.
    constexpr int SLOW_DEADLINE_MS = 20000;
    const Box& shown = row.shown;
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.content() == shown
                   && Box{window.Left(), window.Top(), window.Width(), window.Height()} == shown;
        },
        SLOW_DEADLINE_MS))
        << "rt: " << window.Left() << "," << window.Top() << " " << window.size();
    // Qt believes X too.
    QWidget* widget = QWidget::find(manager.client());
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] { return widget->geometry() == QRect(shown.left, shown.top, shown.width, shown.height); },
        DEADLINE_MS));
    // Resized is posted: it comes on a later pass.
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return window.log.size() >= row.heard.size(); }, DEADLINE_MS));
    EXPECT_EQ(window.log, row.heard);

    // The next request goes out and is carried out.
    const Box next{shown.left, shown.top, shown.width, shown.height + 30};
    window.SetHeight(next.height);
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.content() == next;
        },
        DEADLINE_MS))
        << "X: " << testing::PrintToString(*manager.content());
    window.Close();
}

INSTANTIATE_TEST_SUITE_P(Rows, GeometryDroppedRequests,
                         ::testing::Values(DroppedRequests{"TheRequestAndOneAskDropped",
                                                           2,
                                                           std::nullopt,
                                                           Box{300, 200, 200, 250},
                                                           {"Resized 200x250"}},
                                           DroppedRequests{"TheRequestAndEveryAskDropped",
                                                           3,
                                                           std::nullopt,
                                                           Box{300, 200, 200, 150},
                                                           {"Resized 200x250", "Resized 200x150"}},
                                           DroppedRequests{"TheRequestDroppedAndTheWindowMovedUntold",
                                                           1,
                                                           Box{420, 330, 200, 150},
                                                           Box{420, 330, 200, 150},
                                                           {"Resized 200x250", "Moved", "Resized 200x150"}}),
                         [](const ::testing::TestParamInfo<DroppedRequests>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// A window manager that sets its border when it maps the window (xmonad)
// carries out requests that were sent before, while the window had none: X
// places them by the new border's corner. The content still ends where code
// put it, and the report of the place a border off is not the user's move.
TEST(GeometryUnderABorder, RequestsSentBeforeTheBorderCameLeaveTheContentWhereCodePutIt)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    uitest::FramingWindowManager manager{uitest::Frame{0, 0, true, true, 2}};
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    uitest::RecordingWindow window;
    window.OpenFloatingAt(300, 200, 200, 150);
    // The docking's steps, before the manager has taken the window in.
    const Box wanted{340, 260, 200, 150};
    window.SetLeft(wanted.left);
    window.SetTop(wanted.top);
    syncWithServer();
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return manager.client() != XCB_WINDOW_NONE && manager.content() == wanted;
        },
        DEADLINE_MS))
        << manager.content()->left << "," << manager.content()->top;
    // And there it stays.
    rt::testing::RunEventsUntil(
        [&] {
            manager.serve();
            return false;
        },
        500);
    EXPECT_EQ(manager.content(), wanted);
    EXPECT_EQ(window.Left(), wanted.left);
    EXPECT_EQ(window.Top(), wanted.top);
    window.Close();
}

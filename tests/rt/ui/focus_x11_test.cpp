#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>

#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "uitest.h"

namespace {

using rt::testing::WindowHarness;

// Focus and activation need a real X server: the offscreen platform
// activates every window it shows. ctest runs these under Xvfb
// (test_rt_ui_xvfb); elsewhere they skip.
class FocusX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WindowHarness::realWindowSystem())
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs xdotool";
    }

    static void place(rt::Window& window, int left, int top, int frame)
    {
        window.SetFrame(frame);
        window.SetLeft(left);
        window.SetTop(top);
        window.SetWidth(200);
        window.SetHeight(150);
    }
};

TEST_F(FocusX11, ShowAndClicksOnAFloatingWindowNeverTakeTheFocus)
{
    uitest::RecordingWindow front;
    place(front, 600, 100, rt::Window::FrameDocument);
    front.Open();
    WindowHarness frontHarness(front);
    ASSERT_TRUE(frontHarness.waitUntilExposed());
    ASSERT_TRUE(frontHarness.activateBySystem());

    uitest::RecordingWindow floating;
    place(floating, 100, 100, rt::Window::FrameGlobalFloating);
    // As the companion window: no minimise box (see the test below).
    floating.SetMinimizeButton(false);
    floating.SetMaximizeButton(false);
    auto& canvas = floating.AddControl<rt::Canvas>("Canvas3", 0);
    canvas.SetBounds(0, 0, 200, 150);
    int presses = 0;
    canvas.MouseDown = [&](int, int) {
        ++presses;
        return true;
    };
    floating.Open();
    WindowHarness floatingHarness(floating);
    ASSERT_TRUE(floatingHarness.waitUntilExposed());
    rt::testing::ProcessEvents(5);
    EXPECT_TRUE(frontHarness.isActive()) << "showing the floating window took the focus";

    uitest::RecordingWindow document;
    place(document, 100, 400, rt::Window::FrameDocument);
    document.Open();
    WindowHarness documentHarness(document);
    ASSERT_TRUE(documentHarness.waitUntilExposed());
    rt::testing::ProcessEvents(5);
    EXPECT_TRUE(frontHarness.isActive()) << "Show of a document window took the focus";

    const std::string click = "xdotool mousemove --sync " + std::to_string(floating.Left() + 50) + " "
                              + std::to_string(floating.Top() + 50) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return presses == 1; }));
    rt::testing::ProcessEvents(5);
    EXPECT_TRUE(frontHarness.isActive()) << "a click on the floating window took the focus";
    EXPECT_FALSE(floatingHarness.isActive());
    EXPECT_EQ(floating.activations, 0);
}

// A floating window with a minimise box (the preferences window) is a
// top-level window kept above, which a task bar lists: showing it leaves the
// focus where it is, a click gives it the keyboard, so that its menu bar's
// shortcuts reach it.
TEST_F(FocusX11, AFloatingWindowWithAMinimiseBoxTakesTheFocusOnlyWhenClicked)
{
    uitest::RecordingWindow front;
    place(front, 600, 100, rt::Window::FrameDocument);
    front.Open();
    WindowHarness frontHarness(front);
    ASSERT_TRUE(frontHarness.waitUntilExposed());
    ASSERT_TRUE(frontHarness.activateBySystem());

    uitest::RecordingWindow floating;
    place(floating, 100, 100, rt::Window::FrameGlobalFloating);
    floating.SetMinimizeButton(true);
    floating.SetMaximizeButton(false);
    floating.Open();
    WindowHarness floatingHarness(floating);
    ASSERT_TRUE(floatingHarness.waitUntilExposed());
    rt::testing::ProcessEvents(5);
    EXPECT_TRUE(frontHarness.isActive()) << "showing the floating window took the focus";

    // Elsewhere than the test above clicks: --sync waits for a motion.
    const std::string click = "xdotool mousemove --sync " + std::to_string(floating.Left() + 70) + " "
                              + std::to_string(floating.Top() + 60) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return floatingHarness.isActive(); }))
        << "a click on it left the focus where it was";
}

// A window manager whose focus follows the pointer (twm) moves the X focus
// off the window the moment a pop-up menu's list opens over it, while the
// list holds the keyboard. The list stays open for the person to choose
// (it closed a tenth of a second later, the click that opened it lost), and
// a choice made then is taken.
TEST_F(FocusX11, APopupMenusListStaysOpenWhenTheFocusMovesWhileItHoldsTheKeyboard)
{
    uitest::RecordingWindow window;
    place(window, 300, 100, rt::Window::FrameDocument);
    auto& popup = window.AddControl<rt::PopupMenu>("PopupMenu1");
    popup.SetBounds(10, 20, 150, 20);
    popup.AddRow("同じ場所");
    popup.AddRow("ホーム");
    popup.SetListIndex(0);
    window.Open();
    WindowHarness harness(window);
    ASSERT_TRUE(harness.waitUntilExposed());
    ASSERT_TRUE(harness.activateBySystem());

    const std::string click = "xdotool mousemove --sync " + std::to_string(window.Left() + 60) + " "
                              + std::to_string(window.Top() + 30) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }))
        << "no list opened";
    rt::testing::ProcessEvents(5);

    // Another client moves the focus, as the window manager does.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }, 1000))
        << "the list closed as the focus moved";
    xcb_disconnect(c);

    ASSERT_EQ(std::system("xdotool key Down Return"), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return popup.ListIndex() == 1; })) << "the choice was not taken";
    EXPECT_TRUE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

} // namespace

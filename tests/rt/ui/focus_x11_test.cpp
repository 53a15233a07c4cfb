#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>

#include "rt/testing/fixtures.h"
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

    // A document window with a pop-up menu of two entries, the first chosen.
    static rt::PopupMenu& placeWithPopupMenu(rt::Window& window)
    {
        place(window, 300, 100, rt::Window::FrameDocument);
        auto& popup = window.AddControl<rt::PopupMenu>("PopupMenu1");
        popup.SetBounds(10, 20, 150, 20);
        popup.AddRow("同じ場所");
        popup.AddRow("ホーム");
        popup.SetListIndex(0);
        return popup;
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
    rt::PopupMenu& popup = placeWithPopupMenu(window);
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
    rt::testing::XConnection client;
    ASSERT_TRUE(client.connect());
    xcb_connection_t* c = client.connection();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }, 1000))
        << "the list closed as the focus moved";
    client.disconnect();

    ASSERT_EQ(std::system("xdotool key Down Return"), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return popup.ListIndex() == 1; })) << "the choice was not taken";
    EXPECT_TRUE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

// Notes each FocusOut that Qt takes in for a window of ours, as Qt takes it.
class FocusOutWatch final : public QAbstractNativeEventFilter {
public:
    FocusOutWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~FocusOutWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_FOCUS_OUT
            && reinterpret_cast<const xcb_focus_out_event_t*>(event)->mode == XCB_NOTIFY_MODE_NORMAL)
            ++count;
        return false;
    }

    int count = 0;
};

// On a busy machine the person leaves the window and clicks its pop-up
// menu again before the window manager has given the focus back. Qt waits a
// tenth of a second after the focus went for it to come back before it
// takes the program to the back; that wait ran out after the list had
// opened (before or after its grab came), and closed the list, the click
// lost. The list stays open, and a choice made then is taken.
TEST_F(FocusX11, APopupMenusListOpenedJustAfterTheFocusWentStaysOpen)
{
    uitest::RecordingWindow window;
    rt::PopupMenu& popup = placeWithPopupMenu(window);
    window.Open();
    WindowHarness harness(window);
    ASSERT_TRUE(harness.waitUntilExposed());
    ASSERT_TRUE(harness.activateBySystem());
    // Another client takes the focus to a window of its own, as a window
    // manager does when the pointer passes over another program's window.
    rt::testing::XConnection client;
    ASSERT_TRUE(client.connect());
    xcb_connection_t* c = client.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t other = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, screen->root, 700, 500, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, other);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    FocusOutWatch watch;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, other, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return watch.count > 0; })) << "the focus did not go";

    // The program is held up past the wait, as a busy machine holds it up;
    // then the click it takes in opens the list (what a click on the pop-up
    // runs) before the wait's end is handled.
    ::usleep(250 * 1000);
    QComboBox* box = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<QComboBox*>(widget); found && found->isVisible())
            box = found;
    ASSERT_NE(box, nullptr);
    box->showPopup();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "no list opened";
    EXPECT_FALSE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }, 1000))
        << "the list closed by itself";

    ASSERT_EQ(std::system("xdotool key Down Return"), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return popup.ListIndex() == 1; })) << "the choice was not taken";
    EXPECT_TRUE(rt::testing::RunEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    xcb_destroy_window(c, other);
    client.disconnect();
}

} // namespace

// A click on a window of ours that another client's grab took: one that a
// window manager takes as a focus change alone reaches the button once, also
// when the program handles it after the pointer has moved on; one that the
// grab hands on reaches it once too, never twice; a manager's binding on the
// root, another program holding the pointer, and a press dragged out of the
// window reach it not at all. Another client of the test's own
// plays the grabs. Needs a real X server, as the focus tests do
// (test_rt_ui_xvfb), and xdotool.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>

#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "uitest.h"

namespace {

using rt::testing::WindowHarness;

constexpr const char* XDOTOOL = "/usr/bin/xdotool";
constexpr int DOUBLE_CLICK_MS = 4000;

// How another client takes the press.
enum class Grab {
    None,
    // A passive grab on our window that keeps the press (xmonad's
    // clickJustFocuses, bspwm's swallow_first_click).
    FocusOnly,
    // A passive grab on our window that hands the press on (ReplayPointer),
    // as most managers focus a window on a click.
    FocusAndReplay,
    // A passive grab on the root: a manager's binding (a drag of the window
    // with a modifier) over every window.
    RootBinding,
    // An active grab of the pointer: another program's menu is open.
    PointerHeld,
};

// What the pointer does with the click.
enum class Motion {
    // Stays where it clicked.
    Still,
    // Pressed, moved out of the window, released.
    DraggedOut,
    // Moves out of the window right after the click, before the program
    // has handled any of it (a busy machine).
    MovedOnAfterwards,
};

struct FirstClickCase {
    const char* name;
    Grab grab;
    Motion motion;
    int actions;
};

void PrintTo(const FirstClickCase& c, std::ostream* os)
{
    *os << c.name;
}

// Another client that grabs the pointer's buttons as the row says.
class Grabber final {
public:
    explicit Grabber(Grab grab)
        : m_grab(grab)
    {
    }

    bool start(xcb_window_t target)
    {
        if (m_grab == Grab::None)
            return true;
        if (!m_x.connect())
            return false;
        xcb_connection_t* c = m_x.connection();
        const xcb_window_t root = m_x.root();
        if (m_grab == Grab::PointerHeld) {
            xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
                c,
                xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                nullptr);
            const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            std::free(reply);
            return grabbed;
        }
        m_window = m_grab == Grab::RootBinding ? root : target;
        const auto pointerMode = m_grab == Grab::FocusAndReplay ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_button_checked(c, 0, m_window, XCB_EVENT_MASK_BUTTON_PRESS, pointerMode,
                                                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                         XCB_BUTTON_INDEX_1, XCB_MOD_MASK_ANY));
        const bool grabbed = error == nullptr;
        std::free(error);
        return grabbed;
    }

    // Handles the presses the grab took: a grab that hands the press on
    // lets the server deliver it as though the grab were not there.
    void serve()
    {
        if (!m_x.connected())
            return;
        xcb_connection_t* c = m_x.connection();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS && m_grab == Grab::FocusAndReplay)
                xcb_allow_events(c, XCB_ALLOW_REPLAY_POINTER,
                                 reinterpret_cast<xcb_button_press_event_t*>(event)->time);
            std::free(event);
        }
        xcb_flush(c);
    }

    // Ends the grab, once the server has handled it.
    void end()
    {
        if (!m_x.connected())
            return;
        serve();
        xcb_connection_t* c = m_x.connection();
        if (m_grab == Grab::PointerHeld)
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        else
            xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, m_window, XCB_MOD_MASK_ANY);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

private:
    Grab m_grab;
    rt::testing::XConnection m_x;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// The X window of the shown top-level widget whose content stands at
// `left`,`top`, or none.
xcb_window_t shownAt(int left, int top)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->geometry().topLeft() == QPoint(left, top))
            return static_cast<xcb_window_t>(w->winId());
    return XCB_WINDOW_NONE;
}

bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments).c_str()) == 0;
}

std::string at(int x, int y)
{
    return std::to_string(x) + " " + std::to_string(y);
}

class FirstClickX11 : public ::testing::TestWithParam<FirstClickCase> {
protected:
    void SetUp() override
    {
        if (!WindowHarness::realWindowSystem())
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs xdotool";
    }

    // A floating window at `left`,`top` with one push button whose Actions
    // are counted in `actions`.
    static rt::PushButton& open(uitest::RecordingWindow& window, int left, int& actions)
    {
        window.SetMinimizeButton(false);
        window.SetMaximizeButton(false);
        auto& button = window.AddControl<rt::PushButton>("PushButton1");
        button.SetBounds(20, 20, 120, 30);
        button.Action = [&actions] { ++actions; };
        window.OpenFloatingAt(left, 100, 200, 150);
        return button;
    }
};

TEST_P(FirstClickX11, AClickOnAButtonActsOnceWhereverTheGrabsTookItsPress)
{
    const FirstClickCase& row = GetParam();
    uitest::RecordingWindow target;
    int actions = 0;
    open(target, 100, actions);
    WindowHarness targetHarness(target);
    ASSERT_TRUE(targetHarness.waitUntilExposed());
    // Another floating window whose click, once heard, shows that every
    // event of the click before it has been handled.
    uitest::RecordingWindow fence;
    int fenceActions = 0;
    open(fence, 500, fenceActions);
    WindowHarness fenceHarness(fence);
    ASSERT_TRUE(fenceHarness.waitUntilExposed());

    const int x = target.Left() + 80, y = target.Top() + 35;
    ASSERT_TRUE(xdotool("mousemove --sync " + at(x, y)));
    Grabber grabber(row.grab);
    ASSERT_TRUE(grabber.start(shownAt(target.Left(), target.Top())));
    rt::testing::ProcessEvents(5);
    switch (row.motion) {
    case Motion::Still:
        ASSERT_TRUE(xdotool("click 1"));
        break;
    case Motion::DraggedOut:
        ASSERT_TRUE(xdotool("mousedown 1 mousemove --sync " + at(x + 60, y + 200) + " mouseup 1"));
        break;
    case Motion::MovedOnAfterwards:
        ASSERT_TRUE(xdotool("click 1 mousemove --sync " + at(x + 60, y + 300)));
        break;
    }
    if (row.actions > 0) {
        EXPECT_TRUE(rt::testing::RunEventsUntil([&] {
            grabber.serve();
            return actions >= row.actions;
        }));
    }
    grabber.end();

    ASSERT_TRUE(xdotool("mousemove --sync " + at(fence.Left() + 80, fence.Top() + 35) + " click 1"));
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return fenceActions == 1; }));
    rt::testing::ProcessEvents(5);
    EXPECT_EQ(actions, row.actions);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FirstClickX11,
    ::testing::Values(
        FirstClickCase{"NoGrab", Grab::None, Motion::Still, 1},
        FirstClickCase{"TakenAsFocusOnly", Grab::FocusOnly, Motion::Still, 1},
        FirstClickCase{"TakenAsFocusOnlyAndHandledLate", Grab::FocusOnly, Motion::MovedOnAfterwards, 1},
        FirstClickCase{"TakenAsFocusAndHandedOn", Grab::FocusAndReplay, Motion::Still, 1},
        FirstClickCase{"TakenAsFocusOnlyAndDraggedOut", Grab::FocusOnly, Motion::DraggedOut, 0},
        FirstClickCase{"TakenByAManagersBindingOnTheRoot", Grab::RootBinding, Motion::Still, 0},
        FirstClickCase{"MadeWhileAnotherProgramHoldsThePointer", Grab::PointerHeld, Motion::Still, 0}),
    [](const ::testing::TestParamInfo<FirstClickCase>& info) { return info.param.name; });

// A window manager's grab that keeps the first press as the focus and then
// lets go of the window it focused, as xmonad does; it takes the press on a
// thread of its own, so it lets go while the second press of a double click
// is on its way. The press it kept and the one after are a double click.
class LettingGoGrab final {
public:
    bool start(xcb_window_t target)
    {
        if (!m_x.connect())
            return false;
        xcb_connection_t* c = m_x.connection();
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_button_checked(c, 0, target, XCB_EVENT_MASK_BUTTON_PRESS,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                         XCB_NONE, XCB_BUTTON_INDEX_1, XCB_MOD_MASK_ANY));
        const bool grabbed = error == nullptr;
        std::free(error);
        if (grabbed)
            m_thread = std::thread([this, c, target] {
                while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
                    const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                    std::free(event);
                    if (press) {
                        xcb_ungrab_button(c, XCB_BUTTON_INDEX_1, target, XCB_MOD_MASK_ANY);
                        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                        m_letGo = true;
                        return;
                    }
                }
            });
        return grabbed;
    }

    ~LettingGoGrab()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    LettingGoGrab() = default;
    LettingGoGrab(const LettingGoGrab&) = delete;
    LettingGoGrab& operator=(const LettingGoGrab&) = delete;

    bool letGo() const { return m_letGo; }

private:
    rt::testing::XConnection m_x;
    std::thread m_thread;
    std::atomic<bool> m_letGo = false;
};

TEST(FirstDoubleClickX11, ADoubleClickWhoseFirstPressAManagerKeptIsStillADoubleClick)
{
    if (!WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    uitest::RecordingWindow window;
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    auto& list = window.AddControl<rt::Listbox>("ListBox1");
    list.SetBounds(0, 0, 200, 150);
    list.AddRow("A");
    list.AddRow("B");
    int doubleClicks = 0;
    list.DoubleClick = [&] { ++doubleClicks; };
    window.OpenFloatingAt(100, 100, 200, 150);
    WindowHarness harness(window);
    ASSERT_TRUE(harness.waitUntilExposed());
    ASSERT_TRUE(xdotool("mousemove --sync " + at(150, 105)));
    LettingGoGrab grab;
    ASSERT_TRUE(grab.start(shownAt(window.Left(), window.Top())));
    rt::testing::ProcessEvents(5);

    // The clicks come while the program handles its events, as a person's
    // do; slowly, so that a busy machine has handled the first before the
    // second comes, and a double click's time as long.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(DOUBLE_CLICK_MS);
    rt::testing::ChildProcess clicks;
    ASSERT_TRUE(
        clicks.start({XDOTOOL, "click", "--repeat", "2", "--delay", std::to_string(DOUBLE_CLICK_MS / 4), "1"}));
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return doubleClicks == 1; }, DOUBLE_CLICK_MS * 2));
    hints->setMouseDoubleClickInterval(interval);
    EXPECT_TRUE(grab.letGo()) << "the first press never reached the grab";
    EXPECT_EQ(list.ListIndex(), 0);
}

} // namespace

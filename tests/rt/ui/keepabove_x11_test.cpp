// A window kept above the window of another program by X's own relation
// (WM_TRANSIENT_FOR), which every window manager honours; and, without a
// window manager, raised again over another program's window that comes up.
// Needs a real X server, as the focus tests do (test_rt_ui_xvfb).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "uitest.h"

namespace {

constexpr int DEADLINE_MS = 10000;

// Another program: a connection of its own with one top-level window.
class OtherProgram final {
public:
    OtherProgram(int left, int top, int width, int height)
    {
        m_x.connect();
        const xcb_window_t root = m_x.root();
        m_window = xcb_generate_id(conn());
        xcb_create_window(conn(), XCB_COPY_FROM_PARENT, m_window, root, static_cast<int16_t>(left),
                          static_cast<int16_t>(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(conn(), m_window);
        std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr));
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    xcb_window_t window() const { return m_window; }

    // Waits until the server has handled every request made so far.
    void sync() const { std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr)); }

    // A window of its own, mapped, answered with its id.
    xcb_window_t anotherWindow()
    {
        const xcb_window_t root = m_x.root();
        const xcb_window_t w = xcb_generate_id(conn());
        xcb_create_window(conn(), XCB_COPY_FROM_PARENT, w, root, 0, 0, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(conn(), w);
        sync();
        return w;
    }
    void destroy(xcb_window_t w)
    {
        xcb_destroy_window(conn(), w);
        sync();
    }
    void grabServer()
    {
        xcb_grab_server(conn());
        sync();
    }
    void ungrabServer()
    {
        xcb_ungrab_server(conn());
        sync();
    }
    // Raises its window as a program does itself where no window manager runs.
    void raise()
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(conn(), m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }
    // Whether X stacks `upper` over `lower` (children of the root).
    bool stacksAbove(xcb_window_t upper, xcb_window_t lower) const
    {
        const xcb_window_t root = m_x.root();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        const auto up = std::find(order.begin(), order.end(), upper);
        const auto low = std::find(order.begin(), order.end(), lower);
        return up != order.end() && low != order.end() && up > low;
    }

    // The window `of` is transient for, as any program reads it.
    xcb_window_t transientFor(xcb_window_t of) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            conn(), xcb_get_property(conn(), 0, of, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t owner = XCB_WINDOW_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&owner, xcb_get_property_value(reply), 4);
        std::free(reply);
        return owner;
    }

private:
    xcb_connection_t* conn() const { return m_x.connection(); }

    rt::testing::XConnection m_x;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// Where the tests put their floating window, over the other program's.
const QRect TOOL_PLACE(400, 140, 150, 300);

// A floating window without minimise and maximise buttons at TOOL_PLACE,
// not opened yet.
void placeTool(rt::Window& window)
{
    window.SetFrame(rt::Window::FrameGlobalFloating);
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    window.SetLeft(TOOL_PLACE.x());
    window.SetTop(TOOL_PLACE.y());
    window.SetWidth(TOOL_PLACE.width());
    window.SetHeight(TOOL_PLACE.height());
}

// The X window of the shown top-level widget at `place`, or none.
xcb_window_t shownAt(const QRect& place)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->geometry() == place)
            return static_cast<xcb_window_t>(w->winId());
    return XCB_WINDOW_NONE;
}

TEST(KeepAboveX11, AFloatingWindowIsTransientForTheOtherProgramsWindowAtThePlaceAndStaysSoAfterShowing)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    OtherProgram other(400, 100, 600, 400);
    uitest::RecordingWindow window;
    placeTool(window);
    // Asked before the window has an X window of its own: it looks when it shows.
    window.KeepAboveWindowAt(400, 100, 600, 400);
    window.Open();
    const xcb_window_t ours = shownAt(TOOL_PLACE);
    ASSERT_NE(ours, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    EXPECT_TRUE(
        rt::testing::RunEventsUntil([&] { return other.transientFor(ours) == other.window(); }, DEADLINE_MS))
        << "not transient for the other program's window";

    // Qt writes its own relation again when it shows the window.
    window.Hide();
    window.Show();
    rt::testing::ProcessEvents(5);
    EXPECT_EQ(other.transientFor(ours), other.window()) << "lost once shown again";

    // No window of another program at the place: the relation stays.
    window.KeepAboveWindowAt(1100, 900, 20, 20);
    rt::testing::ProcessEvents(5);
    EXPECT_EQ(other.transientFor(ours), other.window());
    window.Close();
}

// Without a window manager, the watch that keeps the floating windows above
// looks for one whenever a window goes; another program's raise that reaches
// it during that look is answered all the same (the look's wait for its
// reply takes the raise off the socket into xcb's queue).
TEST(KeepAboveX11, AFloatingWindowComesBackOverAnotherProgramRaisedWhileTheWatchLooksForAWindowManager)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    OtherProgram other(400, 100, 600, 400);
    const xcb_window_t going = other.anotherWindow();
    uitest::RecordingWindow window;
    placeTool(window);
    window.Open();
    const xcb_window_t ours = shownAt(TOOL_PLACE);
    ASSERT_NE(ours, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return other.stacksAbove(ours, other.window()); }, DEADLINE_MS));
    rt::testing::ProcessEvents(5);

    // A window of the other program goes: the watch reads that and asks
    // for a look for a window manager, made on the next pass.
    other.destroy(going);
    QCoreApplication::processEvents();
    // The other program holds the server while that look waits for its
    // answer, raises its window and lets go: the raise reaches the watch
    // only during the look, after the pass found its socket quiet.
    other.grabServer();
    std::thread raising([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.raise();
        other.ungrabServer();
    });
    QCoreApplication::processEvents();
    raising.join();
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return other.stacksAbove(ours, other.window()); }, DEADLINE_MS))
        << "left under the other program's window";
    window.Close();
}

} // namespace

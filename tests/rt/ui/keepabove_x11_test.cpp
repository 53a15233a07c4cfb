// A window kept above the window of another program by X's own relation
// (WM_TRANSIENT_FOR), which every window manager honours. Needs a real X
// server, as the focus tests do (test_rt_ui_xvfb).

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>

#include "rt/testing/testing.h"
#include "uitest.h"

namespace {

constexpr int DEADLINE_MS = 10000;

// Another program: a connection of its own with one top-level window.
class OtherProgram final {
public:
    OtherProgram(int left, int top, int width, int height)
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, root, static_cast<int16_t>(left),
                          static_cast<int16_t>(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_c, m_window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~OtherProgram() { xcb_disconnect(m_c); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    xcb_window_t window() const { return m_window; }

    // The window `of` is transient for, as any program reads it.
    xcb_window_t transientFor(xcb_window_t of) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, of, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t owner = XCB_WINDOW_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&owner, xcb_get_property_value(reply), 4);
        std::free(reply);
        return owner;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

TEST(KeepAboveX11, AFloatingWindowIsTransientForTheOtherProgramsWindowAtThePlaceAndStaysSoAfterShowing)
{
    if (!rt::testing::WindowHarness::realWindowSystem())
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    OtherProgram other(400, 100, 600, 400);
    uitest::RecordingWindow window;
    window.SetFrame(rt::Window::FrameGlobalFloating);
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    window.SetLeft(400);
    window.SetTop(140);
    window.SetWidth(150);
    window.SetHeight(300);
    // Asked before the window has an X window of its own: it looks when it shows.
    window.KeepAboveWindowAt(400, 100, 600, 400);
    window.Open();
    QWidget* widget = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->geometry() == QRect(400, 140, 150, 300))
            widget = w;
    ASSERT_NE(widget, nullptr);
    const auto ours = static_cast<xcb_window_t>(widget->winId());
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

} // namespace

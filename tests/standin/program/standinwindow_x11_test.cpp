// The stand-in program's windows on a real X server (test_standin_program_xvfb
// runs these under Xvfb with the xcb platform; elsewhere they skip): where X
// showed a window at one moment is news for the model, never a request that
// moves the window back once X shows it elsewhere.

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include <xcb/xcb.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "rt/testing/windowharness.h"
#include "standin/model.h"
#include "standin/standinprogram.h"
#include "standin/standinwindow.h"

namespace standin {
// How a failing check shows bounds.
inline void PrintTo(const Bounds& b, std::ostream* os)
{
    *os << b.left << "," << b.top << "," << b.right << "," << b.bottom;
}
} // namespace standin

namespace {

using standin::Bounds;

constexpr int DEADLINE_MS = 10000;

// Another client of the X server (a window manager, or a program that moves
// windows): its requests have reached the server once move() returns.
class OtherClient final {
public:
    OtherClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    void move(xcb_window_t w, int left, int top)
    {
        const uint32_t values[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top)};
        xcb_configure_window(m_c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // Where X shows `w`, as bounds.
    std::optional<Bounds> shown(xcb_window_t w)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        std::optional<Bounds> b;
        if (g && at)
            b = Bounds{at->dst_x, at->dst_y, at->dst_x + g->width, at->dst_y + g->height};
        std::free(g);
        std::free(at);
        return b;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

class StandinWindowX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::WindowHarness::realWindowSystem())
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        root.mkdir("Users/me");
        rt::SetVolumeTable({{"Disk", root.path().string()}});
        program = std::make_unique<standin::StandinProgram>();
    }
    void TearDown() override
    {
        program.reset();
        rt::testing::ProcessEvents(2);
        rt::ResetVolumeTable();
    }

    rt::testing::TempDir root;
    std::unique_ptr<standin::StandinProgram> program;
};

// A window manager that frames a window where it was created and then moves
// the frame (openbox: at 0,0 first) moves the window twice; on a busy
// machine the program read the first place, and the model's observer ran
// before the news of the second came in. It took the model's bounds, its
// own report of the first place, for a request: the window went back there
// and stayed (the companion window docked to it at 0,0).
TEST_F(StandinWindowX11, ItsOwnReportOfAPlaceXHasSinceMovedItFromDoesNotMoveItBack)
{
    const standin::WindowOption asked{"Disk:Users:me:", Bounds{100, 60, 700, 460}, 150};
    ASSERT_TRUE(program->OpenWindows({asked}).ok());
    const int id = program->model().FrontWindow()->id;
    OtherClient other;
    ASSERT_TRUE(other.connected());
    standin::StandinWindow* window = nullptr;
    xcb_window_t w = XCB_WINDOW_NONE;
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            window = program->WindowFor(id);
            w = window ? static_cast<xcb_window_t>(window->internalWinId()) : XCB_WINDOW_NONE;
            return w != XCB_WINDOW_NONE && other.shown(w) == Bounds{100, 60, 700, 460};
        },
        DEADLINE_MS));

    // The first step, read by the window: the model takes it.
    other.move(w, 0, 0);
    window->ShownGeometryChanged();
    ASSERT_EQ(program->model().FindWindow(id)->bounds, (Bounds{0, 0, 600, 400}));
    // The second step, not yet read, and then the model's observer.
    other.move(w, 300, 200);
    program->SyncWindows();

    const Bounds second{300, 200, 900, 600};
    std::optional<Bounds> shown;
    const bool settled = rt::testing::RunEventsUntil(
        [&] {
            shown = other.shown(w);
            return shown == second && program->model().FindWindow(id)->bounds == second;
        },
        DEADLINE_MS);
    EXPECT_TRUE(settled) << "X shows the window at " << ::testing::PrintToString(shown) << ", the model holds "
                         << ::testing::PrintToString(program->model().FindWindow(id)->bounds);
}

} // namespace

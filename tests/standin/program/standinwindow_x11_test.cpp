// The stand-in program's windows on a real X server (test_standin_program_xvfb
// runs these under Xvfb with the xcb platform; elsewhere they skip): where X
// showed a window at one moment is news for the model, never a request that
// moves the window back once X shows it elsewhere.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "rt/files/volumes.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "rt/testing/windowharness.h"
#include "standin/model.h"
#include "standin/standinprogram.h"
#include "standin/standinwindow.h"

namespace {

using standin::Bounds;

constexpr int DEADLINE_MS = 10000;

// Bounds as a failing check shows them.
std::string text(const std::optional<Bounds>& b)
{
    return b ? std::to_string(b->left) + "," + std::to_string(b->top) + "," + std::to_string(b->right) + ","
                   + std::to_string(b->bottom)
             : std::string("none");
}

// Another client of the X server (a window manager, or a program that moves
// windows): its requests have reached the server once a call returns.
class OtherClient final {
public:
    OtherClient() { m_x.connect(); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return m_x.connected(); }

    // Becomes the window manager: the map requests of others come here.
    bool manage()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* refused = xcb_request_check(
            conn(), xcb_change_window_attributes_checked(conn(), m_x.root(), XCB_CW_EVENT_MASK, &mask));
        std::free(refused);
        return refused == nullptr;
    }

    // The window whose map request came in (none yet).
    xcb_window_t mapRequested()
    {
        xcb_window_t asked = XCB_WINDOW_NONE;
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn())) {
            if ((event->response_type & 0x7f) == XCB_MAP_REQUEST)
                asked = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            std::free(event);
        }
        return asked;
    }

    // Puts `w` into a new frame of its size at left,top, neither mapped.
    xcb_window_t frame(xcb_window_t w, int left, int top, int width, int height)
    {
        const xcb_window_t f = xcb_generate_id(conn());
        xcb_create_window(conn(), XCB_COPY_FROM_PARENT, f, m_x.root(), static_cast<int16_t>(left),
                          static_cast<int16_t>(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_reparent_window(conn(), w, f, 0, 0);
        sync();
        return f;
    }

    // Sets the size and place of `w` itself, as a tiling manager that does
    // not reparent (xmonad) puts a new window in its tile.
    void place(xcb_window_t w, const Bounds& b)
    {
        const uint32_t values[] = {static_cast<uint32_t>(b.left), static_cast<uint32_t>(b.top),
                                   static_cast<uint32_t>(b.right - b.left),
                                   static_cast<uint32_t>(b.bottom - b.top)};
        xcb_configure_window(
            conn(), w,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        sync();
    }

    // The colour X shows at x,y of `w` (0xRRGGBB); none when it cannot be read.
    std::optional<uint32_t> pixel(xcb_window_t w, int x, int y)
    {
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(conn(),
                                xcb_get_image(conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x),
                                              static_cast<int16_t>(y), 1, 1, ~0u),
                                nullptr);
        std::optional<uint32_t> colour;
        if (image && xcb_get_image_data_length(image) >= 4) {
            uint32_t p = 0;
            std::memcpy(&p, xcb_get_image_data(image), 4);
            colour = p & 0xFFFFFF;
        }
        std::free(image);
        return colour;
    }

    void map(xcb_window_t w)
    {
        xcb_map_window(conn(), w);
        sync();
    }

    // Tells `w` where its frame put it, as a window manager does (a
    // synthetic ConfigureNotify in root coordinates).
    void tell(xcb_window_t w, const Bounds& b)
    {
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = w;
        event.window = w;
        event.x = static_cast<int16_t>(b.left);
        event.y = static_cast<int16_t>(b.top);
        event.width = static_cast<uint16_t>(b.right - b.left);
        event.height = static_cast<uint16_t>(b.bottom - b.top);
        xcb_send_event(conn(), 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        sync();
    }

    void move(xcb_window_t w, int left, int top)
    {
        const uint32_t values[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top)};
        xcb_configure_window(conn(), w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }

    // Where X shows `w`, as bounds.
    std::optional<Bounds> shown(xcb_window_t w)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), w), nullptr);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            conn(), xcb_translate_coordinates(conn(), w, m_x.root(), 0, 0), nullptr);
        std::optional<Bounds> b;
        if (g && at)
            b = Bounds{at->dst_x, at->dst_y, at->dst_x + g->width, at->dst_y + g->height};
        std::free(g);
        std::free(at);
        return b;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr)); }

    xcb_connection_t* conn() const { return m_x.connection(); }

    rt::testing::XConnection m_x;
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

    // Opens a window of the folder "Disk:Users:me:" at `asked`, with a
    // sidebar `sidebar` wide, under the played manager `manager`, and waits
    // for its map request: `id` is the model's window, `w` X's, `window` the
    // program's.
    void openUnder(OtherClient& manager, const Bounds& asked, int sidebar, int& id, xcb_window_t& w,
                   standin::StandinWindow*& window)
    {
        ASSERT_TRUE(program->OpenWindows({standin::WindowOption{"Disk:Users:me:", asked, sidebar}}).ok());
        id = program->model().FrontWindow()->id;
        ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return (w = manager.mapRequested()) != XCB_WINDOW_NONE; },
                                                DEADLINE_MS));
        window = program->WindowFor(id);
        ASSERT_NE(window, nullptr);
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
            w = window ? static_cast<xcb_window_t>(window->internalWinId())
                       : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
            return w != XCB_WINDOW_NONE && other.shown(w) == Bounds{100, 60, 700, 460};
        },
        DEADLINE_MS));

    // The first step, read by the window: the model takes it.
    other.move(w, 0, 0);
    window->ShownGeometryChanged();
    ASSERT_TRUE(program->model().FindWindow(id)->bounds == (Bounds{0, 0, 600, 400}))
        << text(program->model().FindWindow(id)->bounds);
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
    EXPECT_TRUE(settled) << "X shows the window at " << text(shown) << ", the model holds "
                         << text(program->model().FindWindow(id)->bounds);
}

// A window manager that frames a new window out of sight first: openbox
// reparents it into a frame made at 0,0, then moves the frame, tells the
// window, and maps both. Until X shows the window it stands nowhere, and the
// model keeps the bounds asked for; once shown, the model takes where.
TEST_F(StandinWindowX11, UntilXShowsTheWindowItsPlaceIsNoNews)
{
    OtherClient manager;
    ASSERT_TRUE(manager.connected());
    ASSERT_TRUE(manager.manage()) << "another window manager runs";
    const Bounds asked{100, 60, 700, 460};
    int id = 0;
    xcb_window_t w = XCB_WINDOW_NONE;
    standin::StandinWindow* window = nullptr;
    openUnder(manager, asked, 150, id, w, window);
    if (HasFatalFailure())
        return;
    auto bounds = [&] { return program->model().FindWindow(id)->bounds; };

    // Framed at 0,0, out of sight; then the window looks where it stands.
    const xcb_window_t frame = manager.frame(w, 0, 0, 600, 400);
    window->ShownGeometryChanged();
    EXPECT_TRUE(bounds() == asked) << "framed out of sight, the model holds " << text(bounds());

    // Placed elsewhere (cascaded) and told so, still out of sight.
    const Bounds placed{140, 90, 740, 490};
    manager.move(frame, placed.left, placed.top);
    manager.tell(w, placed);
    ASSERT_TRUE(
        rt::testing::RunEventsUntil([&] { return window->geometry().topLeft() == QPoint(140, 90); }, DEADLINE_MS));
    EXPECT_TRUE(bounds() == asked) << "placed out of sight, the model holds " << text(bounds());

    // Shown there.
    manager.map(w);
    manager.map(frame);
    std::optional<Bounds> shown;
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            shown = manager.shown(w);
            return shown == placed && bounds() == placed;
        },
        DEADLINE_MS))
        << "X shows the window at " << text(shown) << ", the model holds " << text(bounds());
}

// A tiling manager that does not reparent (xmonad) gives a new window its
// tile before it maps it, and answers no request of the window's. The
// program's observer ran in between, and read the model's bounds, the size
// asked for, as a request: the window asked for it again while X kept the
// tile, and painted the asked size inside the tile, the rest black, until
// the next re-tile. From the first map it paints the size X gives it.
TEST_F(StandinWindowX11, PaintsTheSizeATilingManagerGivesItFromTheFirstMap)
{
    OtherClient manager;
    ASSERT_TRUE(manager.connected());
    ASSERT_TRUE(manager.manage()) << "another window manager runs";
    const Bounds asked{240, 80, 1120, 700};
    int id = 0;
    xcb_window_t w = XCB_WINDOW_NONE;
    standin::StandinWindow* window = nullptr;
    openUnder(manager, asked, 200, id, w, window);
    if (HasFatalFailure())
        return;

    // Tiled before the map; Qt takes the size while the window is shown
    // nowhere yet, and then the observer runs.
    const Bounds tile{1, 1, 1241, 1001};
    manager.place(w, tile);
    ASSERT_TRUE(
        rt::testing::RunEventsUntil([&] { return window->geometry().size() == QSize(1240, 1000); }, DEADLINE_MS));
    program->SyncWindows();
    window->Sync();
    manager.map(w);

    std::optional<Bounds> shown;
    std::optional<uint32_t> corner;
    QRect painted;
    const bool follows = rt::testing::RunEventsUntil(
        [&] {
            shown = manager.shown(w);
            painted = window->geometry();
            corner = manager.pixel(w, tile.right - tile.left - 3, tile.bottom - tile.top - 3);
            return shown == tile && painted.size() == QSize(1240, 1000) && corner && *corner != 0
                   && program->model().FindWindow(id)->bounds == tile;
        },
        DEADLINE_MS);
    EXPECT_TRUE(follows) << "X shows the window at " << text(shown) << ", Qt paints " << painted.width() << "x"
                         << painted.height() << ", the far corner is "
                         << (corner ? std::to_string(*corner) : "none") << ", the model holds "
                         << text(program->model().FindWindow(id)->bounds);
}

} // namespace

// Where rt draws a window's close box under window managers that frame it in
// different ways, played by the test itself on a connection of its own: it
// takes the root window's redirect, frames each window it is asked to map,
// and announces itself (or not) as the row says. Needs a real X server, as
// the focus tests do (test_rt_ui_xvfb).

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "rt/testing/testing.h"
#include "uitest.h"

namespace {

using rt::testing::WindowHarness;

struct Frame {
    int left = 0;
    int top = 0;
    bool announces = false;   // a live _NET_SUPPORTING_WM_CHECK window
    bool allowsClose = false; // _NET_WM_ACTION_CLOSE among the allowed actions
};

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

void PrintTo(const Box& b, std::ostream* os)
{
    *os << b.width << "x" << b.height << "+" << b.left << "+" << b.top;
}

class FramingWindowManager final {
public:
    explicit FramingWindowManager(Frame frame)
        : m_frame(frame)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* refused =
            xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &mask));
        m_running = refused == nullptr;
        std::free(refused);
        if (m_frame.announces) {
            const xcb_window_t check = xcb_generate_id(m_c);
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, check, m_root, -10, -10, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            const xcb_atom_t a = atom("_NET_SUPPORTING_WM_CHECK");
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, a, XCB_ATOM_WINDOW, 32, 1, &check);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, check, a, XCB_ATOM_WINDOW, 32, 1, &check);
        }
        xcb_flush(m_c);
    }

    ~FramingWindowManager()
    {
        if (m_c) {
            xcb_delete_property(m_c, m_root, atom("_NET_SUPPORTING_WM_CHECK"));
            xcb_disconnect(m_c);
        }
    }

    FramingWindowManager(const FramingWindowManager&) = delete;
    FramingWindowManager& operator=(const FramingWindowManager&) = delete;

    bool running() const { return m_running; }

    // Frames and maps the windows that asked to be mapped, places them as
    // they ask.
    void serve()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                frameAndMap(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST: {
                const auto* e = reinterpret_cast<xcb_configure_request_event_t*>(event);
                configure(e->window, e->x, e->y, e->width, e->height);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(m_c);
    }

    // The strip rt shows as the close box, while one is viewable.
    std::optional<Box> closeBox()
    {
        std::optional<Box> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (!viewable || title(children[i]) != "閉じる")
                continue;
            if (xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr)) {
                found = Box{g->x, g->y, g->width, g->height};
                std::free(g);
            }
        }
        std::free(tree);
        return found;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    std::string title(xcb_window_t w)
    {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        std::string text;
        if (p)
            text.assign(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
        std::free(p);
        return text;
    }

    void frameAndMap(xcb_window_t client)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, client), nullptr);
        if (!g)
            return;
        const xcb_window_t frame = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, frame, m_root, static_cast<int16_t>(g->x - m_frame.left),
                          static_cast<int16_t>(g->y - m_frame.top),
                          static_cast<uint16_t>(g->width + 2 * m_frame.left),
                          static_cast<uint16_t>(g->height + m_frame.top + m_frame.left), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::free(g);
        const uint32_t extents[] = {static_cast<uint32_t>(m_frame.left), static_cast<uint32_t>(m_frame.left),
                                    static_cast<uint32_t>(m_frame.top), static_cast<uint32_t>(m_frame.left)};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, client, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32,
                            4, extents);
        std::vector<xcb_atom_t> actions = {atom("_NET_WM_ACTION_MOVE")};
        if (m_frame.allowsClose)
            actions.push_back(atom("_NET_WM_ACTION_CLOSE"));
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, client, atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(actions.size()), actions.data());
        xcb_reparent_window(m_c, client, frame, static_cast<int16_t>(m_frame.left),
                            static_cast<int16_t>(m_frame.top));
        xcb_map_window(m_c, client);
        xcb_map_window(m_c, frame);
        m_frames.push_back({client, frame});
    }

    void configure(xcb_window_t w, int x, int y, int width, int height)
    {
        for (const auto& [client, frame] : m_frames) {
            if (client != w)
                continue;
            const uint32_t outer[] = {static_cast<uint32_t>(x - m_frame.left),
                                      static_cast<uint32_t>(y - m_frame.top),
                                      static_cast<uint32_t>(width + 2 * m_frame.left),
                                      static_cast<uint32_t>(height + m_frame.top + m_frame.left)};
            xcb_configure_window(m_c, frame,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                     | XCB_CONFIG_WINDOW_HEIGHT,
                                 outer);
            const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
            xcb_configure_window(m_c, client, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            return;
        }
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                                   static_cast<uint32_t>(height)};
        xcb_configure_window(
            m_c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
    }

    Frame m_frame;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_running = false;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> m_frames;
};

struct CloseBoxRow {
    const char* name;
    Frame frame;
    // Where the close box shows for content at 300,200 of 200 x 150.
    std::optional<Box> box;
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
    window.SetFrame(rt::Window::FrameGlobalFloating);
    window.SetMinimizeButton(false);
    window.SetMaximizeButton(false);
    window.SetLeft(300);
    window.SetTop(200);
    window.SetWidth(200);
    window.SetHeight(150);
    window.Open();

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

INSTANTIATE_TEST_SUITE_P(Frames, CloseBoxX11,
                         ::testing::Values(
                             // evilwm: a one-pixel border, no title bar: a strip above the frame.
                             CloseBoxRow{"BorderOnly", {1, 1, true, true}, Box{299, 183, 202, 16}},
                             // twm: a title bar without a close button, and no announcement: a
                             // square on the bar's left end.
                             CloseBoxRow{"TitleBarThatSaysNothing", {2, 22, false, false}, Box{298, 178, 22, 22}},
                             // A title bar of a manager that does not allow closing the window.
                             CloseBoxRow{"TitleBarWithoutClose", {2, 22, true, false}, Box{298, 178, 22, 22}},
                             // openbox and the like: the title bar's close button serves.
                             CloseBoxRow{"TitleBarWithClose", {2, 22, true, true}, std::nullopt}),
                         [](const ::testing::TestParamInfo<CloseBoxRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

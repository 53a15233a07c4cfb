// A window manager played by a test on a connection of its own: it takes
// the root window's redirect, frames each window it is asked to map (edges
// as the test says; none gives a frame exactly around the content), and
// announces itself (or not). It places a window as asked at once, or holds
// the requests for the test to answer step by step, as a busy window
// manager does: moving the frame and telling the client with a synthetic
// ConfigureNotify, the way window managers report a frame's move; or drops
// them unanswered. Needs a real X server.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "rt/testing/fixtures.h"

namespace uitest {

struct Frame {
    int left = 0;
    int top = 0;
    bool announces = false;   // a live _NET_SUPPORTING_WM_CHECK window
    bool allowsClose = false; // _NET_WM_ACTION_CLOSE among the allowed actions
    // Above 0: no frame, but a border of this width that X draws around the
    // window itself, as window managers that do not reparent (bspwm,
    // xmonad) draw theirs; a request's position is then the border's.
    int border = 0;
    // Reads the Motif hints: a window that asks for no decorations gets no
    // title bar, only the frame's edge all round (as kwin and openbox do).
    bool honoursMotif = false;
};

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

inline void PrintTo(const Box& b, std::ostream* os)
{
    *os << b.width << "x" << b.height << "+" << b.left << "+" << b.top;
}

class FramingWindowManager final {
public:
    explicit FramingWindowManager(Frame frame)
        : m_frame(frame)
    {
        if (!m_x.connect())
            return;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* refused = xcb_request_check(
            conn(), xcb_change_window_attributes_checked(conn(), m_x.root(), XCB_CW_EVENT_MASK, &mask));
        m_running = refused == nullptr;
        std::free(refused);
        if (m_frame.announces) {
            const xcb_window_t check = xcb_generate_id(conn());
            xcb_create_window(conn(), XCB_COPY_FROM_PARENT, check, m_x.root(), -10, -10, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            const xcb_atom_t a = atom("_NET_SUPPORTING_WM_CHECK");
            xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, m_x.root(), a, XCB_ATOM_WINDOW, 32, 1, &check);
            xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, check, a, XCB_ATOM_WINDOW, 32, 1, &check);
        }
        xcb_flush(conn());
    }

    ~FramingWindowManager()
    {
        if (m_x.connected())
            xcb_delete_property(conn(), m_x.root(), atom("_NET_SUPPORTING_WM_CHECK"));
    }

    FramingWindowManager(const FramingWindowManager&) = delete;
    FramingWindowManager& operator=(const FramingWindowManager&) = delete;

    bool running() const { return m_running; }

    // Frames and maps the windows that asked to be mapped, places them as
    // they ask.
    void serve()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn())) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                frameAndMap(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST: {
                const auto* e = reinterpret_cast<xcb_configure_request_event_t*>(event);
                constexpr uint16_t PLACES =
                    XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
                if ((e->value_mask & PLACES) && m_dropping > 0) {
                    --m_dropping;
                    break;
                }
                // What a request leaves out stays as it is (the event
                // carries a framed window's place within its frame, and the
                // size the window had when it was sent, which a request
                // answered since may have changed).
                Box asked{e->x, e->y, e->width, e->height};
                const bool moves = e->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y);
                if (const std::optional<Box> now = content(e->window)) {
                    // A bordered window's place is its border's corner.
                    const int border = bordered(e->window) ? m_frame.border : 0;
                    if (!(e->value_mask & XCB_CONFIG_WINDOW_X))
                        asked.left = now->left - border;
                    if (!(e->value_mask & XCB_CONFIG_WINDOW_Y))
                        asked.top = now->top - border;
                    if (!(e->value_mask & XCB_CONFIG_WINDOW_WIDTH))
                        asked.width = now->width;
                    if (!(e->value_mask & XCB_CONFIG_WINDOW_HEIGHT))
                        asked.height = now->height;
                }
                m_asked.push_back(asked);
                // A request to raise or lower restacks the frame, as twm
                // does.
                if (e->value_mask & XCB_CONFIG_WINDOW_STACK_MODE)
                    restack(e->window, e->stack_mode);
                // Held are the requests to move; while holding, the others
                // (a size the window has already, in the tests) are dropped.
                if (m_holding && moves)
                    m_held.push_back(asked);
                else if (!m_holding)
                    configure(e->window, asked.left, asked.top, asked.width, asked.height);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(conn());
    }

    // From now on it places the content of each window it maps at `left`,
    // `top`, whatever the window asked for (awesome does so each time it maps
    // a window), and tells a window of every move it makes.
    void placeAt(int left, int top) { m_placesAt = std::pair{left, top}; }

    // The next `count` requests to place or size a window are dropped:
    // neither carried out nor answered, as a window manager busy mapping a
    // window may leave them (fvwm3 under load).
    void drop(int count) { m_dropping = count; }

    // While holding, the requests to place a window are kept, unanswered,
    // for takeHeld; otherwise they are carried out at once.
    void hold(bool holding) { m_holding = holding; }

    // The requests kept since the last call, once every request sent to the
    // server before this call has reached this window manager.
    std::vector<Box> takeHeld()
    {
        std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr));
        serve();
        return std::exchange(m_held, {});
    }

    // Every request to place a window since the last call, as asked (a
    // bordered window's place is its border's corner), once every request
    // sent to the server before this call has reached this window manager.
    std::vector<Box> takeAsked()
    {
        std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr));
        serve();
        return std::exchange(m_asked, {});
    }

    // The last window framed (or given a border).
    xcb_window_t client() const
    {
        if (!m_bordered.empty())
            return m_bordered.back();
        return m_frames.empty() ? xcb_window_t{XCB_WINDOW_NONE} : m_frames.back().first;
    }

    // Moves the last window's frame so that its content stands at `content`
    // (its size must be the content's already); with `tell`, the window
    // hears of it as window managers tell a window of its frame's move.
    void move(Box content, bool tell)
    {
        const auto [client, frame] = m_frames.back();
        const uint32_t at[] = {static_cast<uint32_t>(content.left - m_frame.left),
                               static_cast<uint32_t>(content.top - topOf(client))};
        xcb_configure_window(conn(), frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        if (tell)
            this->tell(content);
        std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr));
    }

    // A synthetic ConfigureNotify to `client` (by default the last window
    // framed): its content stands at `content`.
    void tell(Box content, xcb_window_t client = XCB_WINDOW_NONE)
    {
        xcb_configure_notify_event_t notify{};
        notify.response_type = XCB_CONFIGURE_NOTIFY;
        notify.event = notify.window = client != XCB_WINDOW_NONE ? client : m_frames.back().first;
        notify.x = static_cast<int16_t>(content.left);
        notify.y = static_cast<int16_t>(content.top);
        notify.width = static_cast<uint16_t>(content.width);
        notify.height = static_cast<uint16_t>(content.height);
        xcb_send_event(conn(), 0, notify.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(conn());
    }

    // Where the content of `client` (by default the last window framed)
    // stands, as the server says.
    std::optional<Box> content(xcb_window_t client = XCB_WINDOW_NONE)
    {
        std::optional<Box> box;
        if (client == XCB_WINDOW_NONE)
            client = this->client();
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            conn(), xcb_translate_coordinates(conn(), client, m_x.root(), 0, 0), nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), client), nullptr);
        if (at && g)
            box = Box{at->dst_x, at->dst_y, g->width, g->height};
        std::free(at);
        std::free(g);
        return box;
    }

    // Raises the last window's frame on the manager's own account, as on a
    // click on its title bar.
    void raiseFrame()
    {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(conn(), m_frames.back().second, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(conn());
    }

    // How often a window asked to be restacked since the last call, once
    // every request sent to the server before this call has reached this
    // window manager.
    int takeRestacks()
    {
        std::free(xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr));
        serve();
        return std::exchange(m_restacks, 0);
    }

    // Whether rt's close box stands above the last window's frame.
    bool closeBoxAboveFrame()
    {
        int strip = -1;
        int frame = -1;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), m_x.root()), nullptr);
        if (!tree)
            return false;
        // Bottom to top.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (!m_frames.empty() && children[i] == m_frames.back().second)
                frame = i;
            else if (title(children[i]) == "閉じる")
                strip = i;
        }
        std::free(tree);
        return frame >= 0 && strip > frame;
    }

    // The strip rt shows as the close box, while one is viewable.
    std::optional<Box> closeBox()
    {
        std::optional<Box> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), m_x.root()), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(conn(), xcb_get_window_attributes(conn(), children[i]), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (!viewable || title(children[i]) != "閉じる")
                continue;
            if (xcb_get_geometry_reply_t* g =
                    xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), children[i]), nullptr)) {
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
            conn(), xcb_intern_atom(conn(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    std::string title(xcb_window_t w)
    {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            conn(), xcb_get_property(conn(), 0, w, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        std::string text;
        if (p)
            text.assign(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
        std::free(p);
        return text;
    }

    // The frame's top edge around a window: its title bar, or only the edge
    // for a window that asks for no decorations of a manager that reads that.
    int topOf(xcb_window_t w)
    {
        if (!m_frame.honoursMotif)
            return m_frame.top;
        const xcb_atom_t motif = atom("_MOTIF_WM_HINTS");
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(conn(), xcb_get_property(conn(), 0, w, motif, motif, 0, 5), nullptr);
        bool bare = false;
        if (p && p->format == 32 && xcb_get_property_value_length(p) >= 12) {
            const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(p));
            bare = (hints[0] & 2) != 0 && hints[2] == 0;
        }
        std::free(p);
        return bare ? m_frame.left : m_frame.top;
    }

    bool bordered(xcb_window_t w) const
    {
        return std::find(m_bordered.begin(), m_bordered.end(), w) != m_bordered.end();
    }

    // The client's own requests to place itself come to the window manager.
    static constexpr uint32_t FRAME_EVENTS = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;

    void frameAndMap(xcb_window_t client)
    {
        if (m_frame.border > 0) {
            const uint32_t border[] = {static_cast<uint32_t>(m_frame.border)};
            xcb_configure_window(conn(), client, XCB_CONFIG_WINDOW_BORDER_WIDTH, border);
            xcb_map_window(conn(), client);
            m_bordered.push_back(client);
            return;
        }
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), client), nullptr);
        if (!g)
            return;
        const int top = topOf(client);
        if (m_placesAt) {
            g->x = static_cast<int16_t>(m_placesAt->first);
            g->y = static_cast<int16_t>(m_placesAt->second);
        }
        const xcb_window_t frame = xcb_generate_id(conn());
        xcb_create_window(conn(), XCB_COPY_FROM_PARENT, frame, m_x.root(),
                          static_cast<int16_t>(g->x - m_frame.left), static_cast<int16_t>(g->y - top),
                          static_cast<uint16_t>(g->width + 2 * m_frame.left),
                          static_cast<uint16_t>(g->height + top + m_frame.left), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &FRAME_EVENTS);
        std::free(g);
        const uint32_t extents[] = {static_cast<uint32_t>(m_frame.left), static_cast<uint32_t>(m_frame.left),
                                    static_cast<uint32_t>(top), static_cast<uint32_t>(m_frame.left)};
        xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, client, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL,
                            32, 4, extents);
        std::vector<xcb_atom_t> actions = {atom("_NET_WM_ACTION_MOVE")};
        if (m_frame.allowsClose)
            actions.push_back(atom("_NET_WM_ACTION_CLOSE"));
        xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, client, atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM,
                            32, static_cast<uint32_t>(actions.size()), actions.data());
        xcb_reparent_window(conn(), client, frame, static_cast<int16_t>(m_frame.left), static_cast<int16_t>(top));
        xcb_map_window(conn(), client);
        xcb_map_window(conn(), frame);
        m_frames.push_back({client, frame});
        tellPlace(client);
    }

    // A window placed by the manager hears where, as from a frame's move.
    void tellPlace(xcb_window_t client)
    {
        if (!m_placesAt)
            return;
        if (xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), client), nullptr)) {
            const Box content{m_placesAt->first, m_placesAt->second, g->width, g->height};
            std::free(g);
            tell(content, client);
        }
    }

    void restack(xcb_window_t w, uint8_t mode)
    {
        ++m_restacks;
        for (const auto& [client, frame] : m_frames) {
            if (client == w)
                w = frame;
        }
        const uint32_t values[] = {mode};
        xcb_configure_window(conn(), w, XCB_CONFIG_WINDOW_STACK_MODE, values);
    }

    void configure(xcb_window_t w, int x, int y, int width, int height)
    {
        for (const auto& [client, frame] : m_frames) {
            if (client != w)
                continue;
            const int top = topOf(client);
            const uint32_t outer[] = {static_cast<uint32_t>(x - m_frame.left), static_cast<uint32_t>(y - top),
                                      static_cast<uint32_t>(width + 2 * m_frame.left),
                                      static_cast<uint32_t>(height + top + m_frame.left)};
            xcb_configure_window(conn(), frame,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                     | XCB_CONFIG_WINDOW_HEIGHT,
                                 outer);
            const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
            xcb_configure_window(conn(), client, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
            // Such a manager tells a window of each move it makes.
            if (m_placesAt)
                tell(Box{x, y, width, height}, client);
            return;
        }
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                                   static_cast<uint32_t>(height)};
        xcb_configure_window(
            conn(), w,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }

    Frame m_frame;
    std::optional<std::pair<int, int>> m_placesAt;
    xcb_connection_t* conn() const { return m_x.connection(); }

    rt::testing::XConnection m_x;
    bool m_running = false;
    bool m_holding = false;
    int m_dropping = 0;
    int m_restacks = 0;
    std::vector<Box> m_held;
    std::vector<Box> m_asked;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> m_frames;
    std::vector<xcb_window_t> m_bordered;
};

} // namespace uitest

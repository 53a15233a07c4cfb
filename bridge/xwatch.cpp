/*
 * Watches the X display through xcb for windows whose WM_CLASS matches the file manager's classes.
 * It reports each such window's visible bounds, title, object path and dialog status, and it
 * reports which window is active. Connect must run first: it selects root events, scans the
 * windows already there and reads the active window. After that, Pump, driven by the caller's poll
 * on Fd, drains events into Impl::handle, which keeps the tracked, hidden and ignored sets
 * current. Activate and MoveWindow act only on tracked windows, through the window manager's
 * messages when one keeps _NET_ACTIVE_WINDOW and through direct X requests otherwise.
 */
#include "bridge/xwatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include <xcb/xcb.h>

namespace bridge {
namespace {

// Every request here collects its own error (and frees it), so no error
// waits among the events that Pump reads.

// The bytes of a property (up to 64 KiB), or none when the window lacks it.
std::optional<std::string> propertyBytes(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY)
{
    // An atom that failed to intern is XCB_ATOM_NONE, so a missing atom reads as an absent
    // property without a request.
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // The length is counted in 32-bit units: 16384 × 4 = 64 KiB. Delete is 0, so the property is
    // left on the window.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 16384), &error);
    std::free(error);
    std::optional<std::string> value;
    // A reply whose type is None means the window has no such property. An existing property of
    // zero length gives an empty string, not nullopt.
    if (reply && reply->type != XCB_ATOM_NONE) {
        const int length = xcb_get_property_value_length(reply);
        value =
            std::string(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(length));
    }
    std::free(reply);
    return value;
}

std::vector<std::uint32_t> cardinals(const std::optional<std::string>& bytes)
{
    std::vector<std::uint32_t> values;
    if (!bytes)
        return values;
    // Only whole 4-byte values are kept; example: 10 bytes give 2 values. They are copied in the
    // client's byte order, in which xcb delivers 32-bit property data.
    values.resize(bytes->size() / 4);
    std::memcpy(values.data(), bytes->data(), values.size() * 4);
    return values;
}

xcb_atom_t atomOf(xcb_connection_t* c, const char* name)
{
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), &error);
    std::free(error);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t* parent = nullptr)
{
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), &error);
    std::free(error);
    std::vector<xcb_window_t> children;
    // When the query fails, for example because the window is gone, the result is empty and
    // `*parent` is left as the caller set it.
    if (!tree)
        return children;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    children.assign(list, list + xcb_query_tree_children_length(tree));
    if (parent)
        *parent = tree->parent;
    std::free(tree);
    return children;
}

void selectInput(xcb_connection_t* c, xcb_window_t window, std::uint32_t mask)
{
    // A checked request, so an error such as a window already gone is consumed here and never
    // shows up as an event in Pump.
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask)));
}

} // namespace

// Connection and tracking state behind XWatch. Each window moves between these sets: it starts
// untracked, becomes a client when its class matches, moves to hiddenClients on unmap and leaves
// all of them on destroy.
struct XWatch::Impl {
    // WM_CLASS names to match; matching either the instance or the class counts.
    std::vector<std::string> classes;
    Callbacks callbacks;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    // Interned in Connect in exactly this field order. Until then all are zero, which is
    // XCB_ATOM_NONE.
    struct Atoms {
        xcb_atom_t activeWindow, clientList, objectPath, gtkFrameExtents, netWmName, wmCheck, moveResize, utf8,
            windowType, normalType;
    } atoms{};
    // Tracked file-manager windows, and the frame around each (its top-level
    // window under a window manager; the window itself without one).
    std::set<xcb_window_t> clients;
    // The frame recorded for each client. It also lets events on a frame, such as unmap or
    // configure, be mapped back to the client.
    std::map<xcb_window_t, xcb_window_t> frameOf;
    // Tracked windows X does not show now (unmapped): still the file
    // manager's, told destroyed when they go.
    std::set<xcb_window_t> hiddenClients;
    // Windows known to be no file manager's, so each is looked at once.
    std::set<xcb_window_t> others;

    // Closes the connection the Impl owns, so one XWatch holds exactly one connection for its
    // lifetime.
    ~Impl()
    {
        if (c)
            xcb_disconnect(c);
    }

    bool isFileManager(xcb_window_t window)
    {
        const std::optional<std::string> wmClass = propertyBytes(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!wmClass)
            return false;
        // Two NUL-ended texts: instance, class.
        const std::string& bytes = *wmClass;
        // WM_CLASS holds "instance\0class\0": example "files\0Files\0" gives instance "files" and
        // class "Files". With no NUL at all, the class is empty.
        const std::size_t nul = bytes.find('\0');
        const std::string instance = bytes.substr(0, nul);
        std::string klass = nul == std::string::npos ? std::string() : bytes.substr(nul + 1);
        if (!klass.empty() && klass.back() == '\0')
            klass.pop_back();
        return std::find(classes.begin(), classes.end(), instance) != classes.end()
               || std::find(classes.begin(), classes.end(), klass) != classes.end();
    }

    bool viewable(xcb_window_t window)
    {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
        std::free(error);
        // Viewable needs the window and all its ancestors mapped, so a window inside an unmapped
        // frame does not count.
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    }

    // The application window a top-level window holds: itself when it has a
    // WM_CLASS, else the first window with one a level or two down (inside a
    // window manager's frame).
    xcb_window_t clientIn(xcb_window_t top)
    {
        // The property may be of any type here. Its presence alone marks an application window.
        if (propertyBytes(c, top, XCB_ATOM_WM_CLASS))
            return top;
        std::vector<xcb_window_t> level{top};
        // Breadth-first: all children of `top` are tried before any grandchild, and nothing deeper
        // than two levels is searched.
        for (int depth = 0; depth < 2; ++depth) {
            std::vector<xcb_window_t> next;
            for (xcb_window_t w : level) {
                for (xcb_window_t child : childrenOf(c, w)) {
                    if (propertyBytes(c, child, XCB_ATOM_WM_CLASS))
                        return child;
                    next.push_back(child);
                }
            }
            level = std::move(next);
        }
        return XCB_NONE;
    }

    // The top-level window (a child of the root) that holds `window`.
    xcb_window_t topOf(xcb_window_t window)
    {
        xcb_window_t w = window;
        // Climbs parents at most 16 times. It stops at the child of the root, or where the tree
        // query fails and `parent` stays XCB_NONE.
        for (int guard = 0; guard < 16; ++guard) {
            xcb_window_t parent = XCB_NONE;
            childrenOf(c, w, &parent);
            if (parent == XCB_NONE || parent == root)
                return w;
            w = parent;
        }
        return w;
    }

    void report(xcb_window_t client)
    {
        // Skips all the X queries when nobody listens for the result.
        if (!callbacks.shown)
            return;
        xcb_generic_error_t* error = nullptr;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, client), &error);
        std::free(error);
        error = nullptr;
        // The client's origin in root coordinates, which under a window manager differs from its
        // position inside the frame.
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, root, 0, 0), &error);
        std::free(error);
        if (!g || !t) {
            std::free(g);
            std::free(t);
            return;
        }
        XWindowReport r;
        r.xid = client;
        // Example: origin (100, 50) and size 800×600 give left 100, top 50, right 900, bottom 650.
        r.bounds = {t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
        std::free(g);
        std::free(t);
        // A client-side decoration's shadow (left, right, top, bottom) is no
        // part of the window a person sees.
        const std::vector<std::uint32_t> shadow = cardinals(propertyBytes(c, client, atoms.gtkFrameExtents));
        // The extents come in the order left, right, top, bottom. Example: 10, 10, 5, 15 turn
        // {100, 50, 900, 650} into {110, 55, 890, 635}.
        if (shadow.size() == 4) {
            r.bounds.left += static_cast<int>(shadow[0]);
            r.bounds.right -= static_cast<int>(shadow[1]);
            r.bounds.top += static_cast<int>(shadow[2]);
            r.bounds.bottom -= static_cast<int>(shadow[3]);
        }
        if (const std::optional<std::string> path = propertyBytes(c, client, atoms.objectPath))
            r.objectPath = path->substr(0, path->find('\0'));
        // _NET_WM_NAME as UTF8_STRING is preferred; WM_NAME of any type is the fallback. With
        // neither, the title stays empty.
        std::optional<std::string> title = propertyBytes(c, client, atoms.netWmName, atoms.utf8);
        if (!title)
            title = propertyBytes(c, client, XCB_ATOM_WM_NAME);
        if (title)
            r.title = *title;
        // Transient when WM_TRANSIENT_FOR holds a window.
        r.transient = !cardinals(propertyBytes(c, client, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW)).empty();
        const std::vector<std::uint32_t> types =
            cardinals(propertyBytes(c, client, atoms.windowType, XCB_ATOM_ATOM));
        // Only the first listed window type is compared. A window with no type list keeps the
        // WM_TRANSIENT_FOR answer.
        if (!types.empty() && types.front() != atoms.normalType)
            r.transient = true;
        callbacks.shown(r);
    }

    // Looks at a top-level window that X shows: tracks and reports the file
    // manager's window inside it.
    void consider(xcb_window_t top)
    {
        // Windows already settled as not the file manager's, and windows not viewable, are skipped
        // without asking for their class.
        if (others.count(top) || !viewable(top))
            return;
        const xcb_window_t client = clientIn(top);
        if (client == XCB_NONE || !isFileManager(client)) {
            // A frame may get its client later; only a window with a class counts as settled.
            if (client != XCB_NONE)
                others.insert(top);
            return;
        }
        track(client, top);
    }

    void track(xcb_window_t client, xcb_window_t top)
    {
        // `known` is true for a window already tracked or coming back from hidden. The erase both
        // tests for and ends its hidden state.
        const bool known = clients.count(client) != 0 || hiddenClients.erase(client) != 0;
        clients.insert(client);
        // The first lookup inserts XCB_NONE, so a new client always gets its frame recorded.
        if (frameOf[client] != top) {
            frameOf[client] = top;
            // Structure events on the frame tell of its unmap, move and destroy. A window with no
            // frame gets them through the client selection below.
            if (top != client)
                selectInput(c, top, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        }
        // Client events are selected once per tracking: structure, property changes (title, object
        // path, shadow) and focus.
        if (!known)
            selectInput(c, client,
                        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE
                            | XCB_EVENT_MASK_FOCUS_CHANGE);
        // Every track reports, so a remap or reparent gives fresh bounds.
        report(client);
    }

    void scan()
    {
        // Top-levels first, found through clientIn. Then the window manager's client list catches
        // clients nested deeper than clientIn's two levels, with topOf giving their frame.
        for (xcb_window_t top : childrenOf(c, root))
            consider(top);
        // Under a window manager, its list of clients as well.
        for (std::uint32_t client : cardinals(propertyBytes(c, root, atoms.clientList, XCB_ATOM_WINDOW))) {
            if (!clients.count(client) && viewable(client) && isFileManager(client))
                track(client, topOf(client));
        }
    }

    xcb_window_t clientFor(xcb_window_t window)
    {
        if (clients.count(window))
            return window;
        // A linear search over frames; the window is either a client itself or a recorded frame.
        for (const auto& [client, frame] : frameOf) {
            if (frame == window)
                return client;
        }
        return XCB_NONE;
    }

    void lose(xcb_window_t client, bool destroyed)
    {
        // Returns for a window that is not tracked, except when a hidden client is destroyed.
        // Unmap moves a client to hidden and destroy forgets it; both clear its frame, which track
        // records again.
        if (!clients.erase(client) && !(destroyed && hiddenClients.count(client)))
            return;
        frameOf.erase(client);
        if (destroyed)
            hiddenClients.erase(client);
        else
            hiddenClients.insert(client);
        if (destroyed ? bool(callbacks.destroyed) : bool(callbacks.hidden))
            (destroyed ? callbacks.destroyed : callbacks.hidden)(client);
    }

    // A _NET_ACTIVE_WINDOW property on the root is taken as the sign that a window manager keeps
    // the active window. This choice decides the path in readActive, Activate and MoveWindow.
    bool managerKeepsActive() { return propertyBytes(c, root, atoms.activeWindow, XCB_ATOM_WINDOW).has_value(); }

    void tellActive(xcb_window_t window)
    {
        if (!callbacks.active)
            return;
        if (window == XCB_NONE || window == root) {
            callbacks.active(XActive::Nobody, 0);
            return;
        }
        if (clients.count(window)) {
            callbacks.active(XActive::FileManagerWindow, window);
            return;
        }
        // A focus inside a file-manager window, or on its frame.
        const xcb_window_t top = topOf(window);
        for (const auto& [client, frame] : frameOf) {
            if (frame == top) {
                callbacks.active(XActive::FileManagerWindow, client);
                return;
            }
        }
        // Any window not traced to a tracked client belongs to another program.
        callbacks.active(XActive::OtherProgram, 0);
    }

    void readActive()
    {
        if (const std::optional<std::string> bytes = propertyBytes(c, root, atoms.activeWindow, XCB_ATOM_WINDOW)) {
            const std::vector<std::uint32_t> values = cardinals(bytes);
            // An empty _NET_ACTIVE_WINDOW property means nobody is active.
            tellActive(values.empty() ? XCB_NONE : values.front());
            return;
        }
        xcb_generic_error_t* error = nullptr;
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
        std::free(error);
        const xcb_window_t window = focus ? focus->focus : static_cast<xcb_window_t>(XCB_NONE);
        std::free(focus);
        // PointerRoot (1): the focus follows the pointer, nobody holds it. A
        // focus on a window of no program's (a window manager's own) is
        // nobody's either, as the stand-in takes it (standin/xfocus.h).
        if (window == 1 || window == XCB_NONE || window == root || clientIn(topOf(window)) == XCB_NONE)
            tellActive(XCB_NONE);
        else
            tellActive(window);
    }

    void handle(xcb_generic_event_t* event)
    {
        // The top bit (0x80) marks an event sent by SendEvent; masking it off handles such events
        // like real ones.
        switch (event->response_type & 0x7F) {
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // A map seen through the root's substructure selection is a new top-level. It is
            // dropped from `others` first, since a remapped window, or a reused id, gets one new
            // look.
            if (e->event == root) {
                others.erase(e->window);
                consider(e->window);
            } else if (hiddenClients.count(e->window)) {
                // A hidden client shown again is tracked again only when it is really viewable,
                // which it is not while its frame is still unmapped.
                if (viewable(e->window))
                    track(e->window, topOf(e->window));
            } else if (const xcb_window_t client = clientFor(e->window)) {
                report(client);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            // The unmap may be of the client or of its frame; either hides the client.
            if (const xcb_window_t client = clientFor(e->window))
                lose(client, false);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            // Destroyed ids are forgotten, since X may hand them out again.
            others.erase(e->window);
            lose(e->window, true);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            // A window manager moving a client into its frame changes the frame. A client put back
            // on the root becomes its own frame.
            if (clients.count(e->window))
                track(e->window, e->parent == root ? e->window : topOf(e->window));
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            // Moves and resizes of the frame or of the client both report the client's new bounds.
            if (const xcb_window_t client = clientFor(e->window))
                report(client);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == root) {
                // On the root: a new active window, or a changed client list, which is scanned
                // again.
                if (e->atom == atoms.activeWindow)
                    readActive();
                else if (e->atom == atoms.clientList)
                    scan();
            } else if (clients.count(e->window)
                       && (e->atom == atoms.objectPath || e->atom == atoms.gtkFrameExtents
                           || e->atom == atoms.netWmName || e->atom == XCB_ATOM_WM_NAME
                           || e->atom == XCB_ATOM_WM_TRANSIENT_FOR || e->atom == atoms.windowType)) {
                // Only the properties that report reads trigger a new report.
                report(e->window);
            } else if (e->atom == XCB_ATOM_WM_CLASS && !clients.count(e->window)) {
                // A class set after mapping: look again.
                const xcb_window_t top = topOf(e->window);
                others.erase(top);
                consider(top);
            }
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            // Under a window manager _NET_ACTIVE_WINDOW tells it.
            if (!managerKeepsActive())
                readActive();
            break;
        default:
            break;
        }
    }
};

XWatch::XWatch(std::vector<std::string> classes, Callbacks callbacks)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->classes = std::move(classes);
    m_impl->callbacks = std::move(callbacks);
}

XWatch::~XWatch() = default;

bool XWatch::Connect(const std::string& display)
{
    Impl& d = *m_impl;
    // With no display named and no DISPLAY set, it fails without trying to connect.
    if (display.empty() && !std::getenv("DISPLAY"))
        return false;
    d.c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    // xcb_connect returns a connection object even on failure, which must still be disconnected.
    if (xcb_connection_has_error(d.c)) {
        xcb_disconnect(d.c);
        d.c = nullptr;
        return false;
    }
    // The first screen's root. Every window tracked lies below it.
    d.root = xcb_setup_roots_iterator(xcb_get_setup(d.c)).data->root;
    d.atoms = {atomOf(d.c, "_NET_ACTIVE_WINDOW"),
               atomOf(d.c, "_NET_CLIENT_LIST"),
               atomOf(d.c, "_GTK_WINDOW_OBJECT_PATH"),
               atomOf(d.c, "_GTK_FRAME_EXTENTS"),
               atomOf(d.c, "_NET_WM_NAME"),
               atomOf(d.c, "_NET_SUPPORTING_WM_CHECK"),
               atomOf(d.c, "_NET_MOVERESIZE_WINDOW"),
               atomOf(d.c, "UTF8_STRING"),
               atomOf(d.c, "_NET_WM_WINDOW_TYPE"),
               atomOf(d.c, "_NET_WM_WINDOW_TYPE_NORMAL")};
    // Selected before the first look, so nothing shown meanwhile is missed.
    selectInput(d.c, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    // Tracks the windows present now, then tells who is active, so callbacks fire before Connect
    // returns.
    d.scan();
    d.readActive();
    // Sends any request still queued after the initial scan.
    xcb_flush(d.c);
    return true;
}

int XWatch::Fd() const
{
    // -1 when not connected, for the caller's poll to skip.
    return m_impl->c ? xcb_get_file_descriptor(m_impl->c) : -1;
}

bool XWatch::Connected() const
{
    // Also false after an I/O error on the connection, such as the server going away. Pump,
    // Activate and MoveWindow then do nothing.
    return m_impl->c && !xcb_connection_has_error(m_impl->c);
}

void XWatch::Pump()
{
    Impl& d = *m_impl;
    if (!Connected())
        return;
    // Non-blocking: it handles only the events already read or readable now, each freed after
    // handle.
    while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) {
        d.handle(event);
        std::free(event);
    }
    // Sends the requests made while handling events.
    xcb_flush(d.c);
}

bool XWatch::Activate(std::uint32_t xid)
{
    Impl& d = *m_impl;
    // Only tracked windows can be activated.
    if (!Connected() || !d.clients.count(xid))
        return false;
    if (d.managerKeepsActive()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xid;
        message.type = d.atoms.activeWindow;
        message.data.data32[0] = 2; // asked by a pager-like tool, on the person's behalf
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with the substructure masks, so the window manager receives the
        // request.
        xcb_send_event(d.c, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        // Without a window manager, the frame, or the window itself when it has none, is raised.
        // Focus then goes to the client and reverts to its parent if the client goes away.
        xcb_configure_window(d.c, d.frameOf.count(xid) ? d.frameOf[xid] : xid, XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_set_input_focus(d.c, XCB_INPUT_FOCUS_PARENT, xid, XCB_CURRENT_TIME);
    }
    xcb_flush(d.c);
    return true;
}

bool XWatch::MoveWindow(std::uint32_t xid, const XBounds& bounds)
{
    Impl& d = *m_impl;
    // Empty or inverted bounds are refused.
    if (!Connected() || !d.clients.count(xid) || bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return false;
    // The client window is larger than the window a person sees by its
    // client-side shadow.
    XBounds b = bounds;
    // The inverse of report's trimming. Example: visible {110, 55, 890, 635} with extents 10, 10,
    // 5, 15 gives {100, 50, 900, 650}, that is 800×600.
    const std::vector<std::uint32_t> shadow = cardinals(propertyBytes(d.c, xid, d.atoms.gtkFrameExtents));
    if (shadow.size() == 4) {
        b.left -= static_cast<int>(shadow[0]);
        b.right += static_cast<int>(shadow[1]);
        b.top -= static_cast<int>(shadow[2]);
        b.bottom += static_cast<int>(shadow[3]);
    }
    if (d.managerKeepsActive()) {
        // Static gravity: the client window's own place, whatever frame the
        // manager draws around it.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xid;
        message.type = d.atoms.moveResize;
        // _NET_MOVERESIZE_WINDOW flags: gravity in the low byte; bits 8–11 mark x, y, width and
        // height as given; bits 12–13 give source 2, a pager-like tool.
        message.data.data32[0] = XCB_GRAVITY_STATIC | (0xF << 8) | (2 << 12);
        message.data.data32[1] = static_cast<std::uint32_t>(b.left);
        message.data.data32[2] = static_cast<std::uint32_t>(b.top);
        message.data.data32[3] = static_cast<std::uint32_t>(b.right - b.left);
        message.data.data32[4] = static_cast<std::uint32_t>(b.bottom - b.top);
        xcb_send_event(d.c, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(b.left), static_cast<std::uint32_t>(b.top),
                                        static_cast<std::uint32_t>(b.right - b.left),
                                        static_cast<std::uint32_t>(b.bottom - b.top)};
        // Without a window manager the client is placed directly, since no frame surrounds it.
        xcb_configure_window(
            d.c, xid,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    }
    xcb_flush(d.c);
    return true;
}

} // namespace bridge

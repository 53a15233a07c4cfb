#include "standin/xfocus.h"

#include <cstdlib>
#include <set>

#include <xcb/xcb.h>

namespace standin {
namespace {

// Every request here collects its own error (and frees it), so that no error
// ever waits in the connection's event queue, which nothing reads.

// The window's parent, or XCB_NONE at the root or on an error (the window
// went away while we looked).
xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
    std::free(error);
    if (!reply)
        return XCB_NONE;
    const xcb_window_t root = reply->root;
    const xcb_window_t parent = reply->parent;
    std::free(reply);
    return parent == root ? XCB_NONE : parent;
}

// True when the window's WM_HINTS say it takes no keyboard input. A window
// manager may focus such a window all the same (evilwm focuses every window
// it maps and the one under the pointer); its program did not ask to be in
// front.
bool refusesInput(xcb_connection_t* connection, xcb_window_t window)
{
    constexpr std::uint32_t INPUT_HINT = 1;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 2), &error);
    std::free(error);
    bool refuses = false;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 8) {
        const auto* hints = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        refuses = (hints[0] & INPUT_HINT) && hints[1] == 0;
    }
    std::free(reply);
    return refuses;
}

} // namespace

struct XFocusReader::Impl {
    xcb_connection_t* connection = nullptr;
    bool tried = false;
    // The answer of the last read that found the focus on a window taking
    // input, or on none.
    XFocusOwner last = XFocusOwner::Nobody;

    ~Impl()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // Connects once; a server that goes away later makes the connection fail
    // for good, and the next read tries a new one.
    bool connect()
    {
        if (connection && xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            tried = false;
        }
        if (connection)
            return true;
        if (tried)
            return false;
        tried = true;
        if (!std::getenv("DISPLAY"))
            return false;
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        return true;
    }
};

XFocusReader::XFocusReader()
    : m_impl(std::make_unique<Impl>())
{
}

XFocusReader::~XFocusReader() = default;

XFocusOwner XFocusReader::Read(const std::vector<std::uint32_t>& ourWindows)
{
    if (!m_impl->connect())
        return XFocusOwner::NoDisplay;
    xcb_connection_t* c = m_impl->connection;
    xcb_generic_error_t* error = nullptr;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
    std::free(error);
    if (!reply)
        return XFocusOwner::NoDisplay;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return m_impl->last = XFocusOwner::Nobody;

    // The focus on a root window: nobody's window holds it.
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == focus)
            return m_impl->last = XFocusOwner::Nobody;
    }

    // A window that takes no input (a floating tool window beside ours)
    // changes nothing: the program in front stays the one that was. Were it
    // to count, the window manager focusing it would make another program
    // the front one, that program would hide the window in turn, and the
    // focus would come back, for ever (docs/decisions.md, "A still desktop
    // gives a still companion window").
    if (refusesInput(c, focus))
        return m_impl->last;

    // Our windows and every ancestor below the root (a window manager's
    // frame takes the focus in some set-ups).
    std::set<xcb_window_t> ours;
    for (std::uint32_t id : ourWindows) {
        for (xcb_window_t w = id; w != XCB_NONE; w = parentOf(c, w))
            ours.insert(w);
    }
    // The focus window and its ancestors: a child window inside one of ours
    // counts as ours.
    for (xcb_window_t w = focus; w != XCB_NONE; w = parentOf(c, w)) {
        if (ours.count(w))
            return m_impl->last = XFocusOwner::Ours;
    }
    return m_impl->last = XFocusOwner::Other;
}

bool XFocusReader::FocusWithoutWindowManager(std::uint32_t window)
{
    if (!m_impl->connect())
        return false;
    xcb_connection_t* c = m_impl->connection;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), &error);
    std::free(error);
    if (!atom)
        return false;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check != XCB_ATOM_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        error = nullptr;
        xcb_get_property_reply_t* property =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), &error);
        std::free(error);
        const bool managed = property && xcb_get_property_value_length(property) > 0;
        std::free(property);
        if (managed)
            return false;
    }
    // Checked: a window not mapped yet makes the request fail, harmlessly.
    xcb_generic_error_t* refused = xcb_request_check(
        c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME));
    const bool set = refused == nullptr;
    std::free(refused);
    return set;
}

} // namespace standin

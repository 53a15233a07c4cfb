#include "standin/xfocus.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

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

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name)
{
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), &error);
    std::free(error);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The first value of a 32-bit property, or none when the window lacks it
// (or is gone).
std::optional<std::uint32_t> firstValue(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), &error);
    std::free(error);
    std::optional<std::uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), &error);
    std::free(error);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}

// True while a window manager announces itself: its check window on the
// root names itself, or WM_S0 has an owner.
bool managerRuns(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = atomOf(connection, "_NET_SUPPORTING_WM_CHECK");
    if (const std::optional<std::uint32_t> w = firstValue(connection, root, check, XCB_ATOM_WINDOW)) {
        if (firstValue(connection, *w, check, XCB_ATOM_WINDOW) == w)
            return true;
    }
    const xcb_atom_t selection = atomOf(connection, "WM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), &error);
    std::free(error);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

// The program's window that `window` stands for, as the window manager sees
// it: the window itself or the one around it that carries WM_STATE (a
// managed client), or the one a level or two down in a frame; none when
// `window` is no program's (one of the window manager's own).
xcb_window_t clientOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState)
{
    for (xcb_window_t w = window; w != XCB_NONE; w = parentOf(connection, w)) {
        if (hasProperty(connection, w, wmState))
            return w;
    }
    std::vector<xcb_window_t> level{window};
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : level) {
            xcb_generic_error_t* error = nullptr;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, w), &error);
            std::free(error);
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            const int count = xcb_query_tree_children_length(tree);
            for (int i = 0; i < count; ++i)
                next.push_back(children[i]);
            std::free(tree);
        }
        for (xcb_window_t w : next) {
            if (hasProperty(connection, w, wmState))
                return w;
        }
        level = std::move(next);
    }
    return XCB_NONE;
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

    // Under a window manager the focus stands for the program's window it
    // lies in or around (a frame it focused holds one). A window that is no
    // program's is one of the manager's own: awesome, metacity and mutter
    // park the focus there when the window they activate takes no input, or
    // when none is active. It stands for the window the manager calls
    // active, or for nobody's when the manager calls none active
    // (docs/decisions.md, "One front program under every window manager").
    xcb_window_t subject = focus;
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    if (managerRuns(c, root)) {
        subject = clientOf(c, focus, atomOf(c, "WM_STATE"));
        if (subject == XCB_NONE) {
            const std::optional<std::uint32_t> active =
                firstValue(c, root, atomOf(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
            if (!active || *active == XCB_NONE)
                return m_impl->last = XFocusOwner::Nobody;
            subject = *active;
        }
    }

    // A window that takes no input (a floating tool window beside ours)
    // changes nothing: the program in front stays the one that was. Were it
    // to count, the window manager focusing it would make another program
    // the front one, that program would hide the window in turn, and the
    // focus would come back, for ever (docs/decisions.md, "A still desktop
    // gives a still companion window").
    if (refusesInput(c, subject))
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
    for (xcb_window_t w = subject; w != XCB_NONE; w = parentOf(c, w)) {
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

// What the X server tells of the window manager: whether one runs now, and
// what frame it drew around a window of ours. Window managers differ in what
// they announce: most set _NET_SUPPORTING_WM_CHECK on the root window and own
// the WM_Sn selection; twm does neither but frames every window; evilwm
// announces itself but draws a one-pixel border and no title bar. A window
// manager that ended leaves its property on the root, naming a window that is
// gone (docs/decisions.md, "Window managers that draw no close box, and one
// that ends").

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "rt/ui/uiinternal.h"

namespace rt::detail {
namespace {

// A title bar is at least this high; a smaller top edge is a border.
constexpr int TITLE_BAR_MIN = 8;

// The 32-bit values of a property (a window, cardinals or atoms); empty when
// the window or the property is missing. Errors are collected here, so none
// waits in the connection's queue.
std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 64), &error);
    std::free(error);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// The window's parent, or XCB_WINDOW_NONE at the root or when it is gone.
xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t w, xcb_window_t root)
{
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, w), &error);
    std::free(error);
    xcb_window_t parent = XCB_WINDOW_NONE;
    if (reply && reply->parent != root)
        parent = reply->parent;
    std::free(reply);
    return parent;
}

bool ewmhWindowManagerRuns(xcb_connection_t* c, xcb_window_t root)
{
    // The check window names itself: a stale property names a window that
    // is gone, or one that no longer carries it.
    const xcb_atom_t check = xAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> onRoot = values32(c, root, check, XCB_ATOM_WINDOW);
    if (onRoot.empty() || onRoot[0] == XCB_WINDOW_NONE)
        return false;
    const std::vector<std::uint32_t> onChild = values32(c, onRoot[0], check, XCB_ATOM_WINDOW);
    return !onChild.empty() && onChild[0] == onRoot[0];
}

} // namespace

std::uint32_t xAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool windowManagerRuns(xcb_connection_t* c)
{
    const xcb_window_t root = rootOf(c);
    if (!c || root == XCB_WINDOW_NONE)
        return false;
    if (ewmhWindowManagerRuns(c, root))
        return true;
    // ICCCM: the window manager of screen 0 owns WM_S0 (set free when its
    // owner goes away).
    xcb_generic_error_t* error = nullptr;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, xAtom(c, "WM_S0")), &error);
    std::free(error);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

bool mapsRedirected(xcb_connection_t* c)
{
    const xcb_window_t root = rootOf(c);
    if (!c || root == XCB_WINDOW_NONE)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), &error);
    std::free(error);
    const bool redirected = attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    std::free(attributes);
    return redirected;
}

bool managerSupports(xcb_connection_t* c, const char* hint)
{
    const xcb_window_t root = rootOf(c);
    if (!c || root == XCB_WINDOW_NONE)
        return false;
    // The list is long under some managers (kwin's holds over a hundred).
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, xAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool supports = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        supports = std::find(atoms, atoms + count, xAtom(c, hint)) != atoms + count;
    }
    std::free(reply);
    return supports;
}

bool managerKeepsAbove(xcb_connection_t* c)
{
    return managerSupports(c, "_NET_WM_STATE_ABOVE");
}

std::optional<QRect> contentOnScreen(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_window_t root = rootOf(c);
    if (!c || root == XCB_WINDOW_NONE || window == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    xcb_translate_coordinates_reply_t* inner =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), &error);
    std::free(error);
    error = nullptr;
    xcb_get_geometry_reply_t* own = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error);
    std::free(error);
    std::optional<QRect> content;
    if (inner && own)
        content = QRect(inner->dst_x, inner->dst_y, own->width, own->height);
    std::free(inner);
    std::free(own);
    return content;
}

WindowFrame frameAround(xcb_connection_t* c, xcb_window_t window)
{
    WindowFrame frame;
    // Where the content stands now: a window manager may have put it
    // elsewhere than asked (matchbox places every window itself).
    const std::optional<QRect> content = contentOnScreen(c, window);
    if (!content)
        return frame;
    frame.placed = true;
    frame.content = *content;
    const xcb_window_t root = rootOf(c);
    xcb_generic_error_t* error = nullptr;

    // The top-level window around ours: the frame a window manager put it in.
    xcb_window_t top = window;
    for (xcb_window_t up = parentOf(c, window, root); up != XCB_WINDOW_NONE; up = parentOf(c, up, root))
        top = up;
    frame.topLevel = top;
    frame.framed = top != window;
    if (!frame.framed)
        return frame;

    // The frame's edges: as the window manager announces them, else as the
    // window tree shows them.
    const std::vector<std::uint32_t> extents =
        values32(c, window, xAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents.size() == 4) {
        frame.left = static_cast<int>(extents[0]);
        frame.right = static_cast<int>(extents[1]);
        frame.top = static_cast<int>(extents[2]);
        frame.bottom = static_cast<int>(extents[3]);
    } else {
        error = nullptr;
        xcb_get_geometry_reply_t* outer = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), &error);
        std::free(error);
        if (outer) {
            const QRect& in = frame.content;
            const int border = outer->border_width;
            frame.left = in.left() - outer->x;
            frame.top = in.top() - outer->y;
            frame.right = outer->x + outer->width + 2 * border - in.left() - in.width();
            frame.bottom = outer->y + outer->height + 2 * border - in.top() - in.height();
        }
        std::free(outer);
    }

    // A close button is offered by a title bar of a window manager that says
    // the window may be closed; twm's title bars have none, and it says
    // nothing.
    frame.titleBar = frame.top >= TITLE_BAR_MIN;
    if (frame.titleBar && ewmhWindowManagerRuns(c, root)) {
        const xcb_atom_t close = xAtom(c, "_NET_WM_ACTION_CLOSE");
        for (std::uint32_t action : values32(c, window, xAtom(c, "_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM)) {
            if (action == close)
                frame.closeButton = true;
        }
    }
    return frame;
}

} // namespace rt::detail

// Keeps the floating windows above the windows of other programs on an X
// server without a window manager. There nothing honours "stay on top": a
// file manager that raises its window on activation covers the floating
// windows (and a dialog over them) until rt raises them again. The watch
// listens on a connection of its own to the root window's substructure (an
// event mask is per connection, so Qt's own stays as it is); when a window
// of another program is raised or mapped, rt raises its floating windows,
// and the modal dialog last (docs/platform.md, "Frames, showing and focus").
// Under a window manager, which keeps them above itself, it does nothing
// but notice when the window manager ends (its windows go) or another
// starts, for windowManagerChanged; under one that keeps no window above
// others (no _NET_WM_STATE_ABOVE among what it supports: cwm, twm), it
// raises them as without one. The same watch hears a window manager restack
// the frame around a window of ours, after rt's own raise has reached it:
// the close boxes (closebox.cpp) then stand right above their frames again.
// Here too: finding the window of another program that X shows at a point,
// and making a window transient for it, the relation that keeps a window
// above another under every window manager.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "rt/ui/uiinternal.h"

namespace rt::detail {
namespace {

class AboveKeeper final {
public:
    AboveKeeper()
    {
        const QByteArray display = qgetenv("DISPLAY");
        m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (!screen)
            return;
        m_root = screen->root;
        m_wmCheck = atom("_NET_SUPPORTING_WM_CHECK");
        // The root's properties too: a window manager that starts sets its
        // check property there. Asked for before the first look, so that a
        // window manager that ends meanwhile (its check window destroyed
        // between the look and the asking) is still heard of.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_wmRuns = windowManagerRuns(m_connection);
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        // The events that came during the look wait in xcb's queue, the
        // socket reading empty.
        QTimer::singleShot(0, m_notifier.get(), [this] { readEvents(); });
    }

    ~AboveKeeper()
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    AboveKeeper(const AboveKeeper&) = delete;
    AboveKeeper& operator=(const AboveKeeper&) = delete;

    // Keeps the floating windows above the windows of others too (a program
    // that showed one); a program that only shows close boxes has the watch
    // for their stacking alone.
    void keepFloatingAbove()
    {
        if (m_raisesFloating || !m_notifier)
            return;
        m_raisesFloating = true;
        // A window manager that ended between a floating window's map
        // request and the look left the window unmapped.
        if (!m_wmRuns)
            QTimer::singleShot(0, m_notifier.get(), [] { windowManagerChanged(false); });
    }

private:
    xcb_atom_t atom(const char* name) { return detail::xAtom(m_connection, name); }

    static bool ours(xcb_window_t window)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->internalWinId() == window)
                return true;
        }
        return false;
    }

    // Reads the events xcb holds, from its queue and the socket. Called by
    // the notifier, and again after every look for a window manager: a
    // request that waits for its reply on this connection reads everything
    // the server sent meanwhile, events included, into xcb's queue, and the
    // socket then reads empty, so the notifier would not call until some
    // later event came. Another program's raise that arrived during the look
    // would go unanswered, its window left over the floating ones.
    void readEvents()
    {
        bool managerMayHaveChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            xcb_window_t window = XCB_WINDOW_NONE;
            bool overrideRedirect = false;
            switch (event->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                window = e->window;
                overrideRedirect = e->override_redirect;
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                window = e->window;
                overrideRedirect = e->override_redirect;
                break;
            }
            case XCB_DESTROY_NOTIFY:
                // A window manager that ends takes its check window and its
                // selection window with it.
                managerMayHaveChanged = true;
                break;
            case XCB_PROPERTY_NOTIFY:
                managerMayHaveChanged = managerMayHaveChanged
                                        || reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == m_wmCheck;
                break;
            default:
                break;
            }
            std::free(event);
            // Menus and pop-up lists (override-redirect, rt's close boxes
            // among them) stay above and are left alone; a manager's frame
            // that bypasses the manager (i3's) restacked may have gone over
            // a window kept above its own.
            if (window != XCB_WINDOW_NONE && overrideRedirect && !ours(window))
                m_restacked = true;
            if (window == XCB_WINDOW_NONE || overrideRedirect)
                continue;
            if (ours(window))
                m_oursMoved = true;
            else if (std::find(m_moved.begin(), m_moved.end(), window) == m_moved.end())
                m_moved.push_back(window);
        }
        if (xcb_connection_has_error(m_connection)) {
            m_notifier->setEnabled(false);
            return;
        }
        if (managerMayHaveChanged && !m_checkPending) {
            m_checkPending = true;
            QTimer::singleShot(0, m_notifier.get(), [this] {
                m_checkPending = false;
                const bool runs = windowManagerRuns(m_connection);
                if (runs != m_wmRuns) {
                    m_wmRuns = runs;
                    windowManagerChanged(runs);
                }
                readEvents();
            });
        }
        // Also what was read while a look was pending: the look's own
        // reading comes back here.
        if ((m_moved.empty() && !m_oursMoved && !m_restacked) || m_pending)
            return;
        // After the other program's own events of this pass (a raise and
        // then a focus change) have reached the server.
        m_pending = true;
        QTimer::singleShot(0, m_notifier.get(), [this, moved = std::exchange(m_moved, {})] {
            m_pending = false;
            // The frames around rt's own windows are rt's: raising the
            // floating windows again for their restack would answer the
            // window manager's restack of rt's own raise, without end under
            // one that announces itself in no way (twm).
            bool oursMoved = std::exchange(m_oursMoved, false);
            const bool restacked = std::exchange(m_restacked, false);
            bool othersMoved = false;
            for (xcb_window_t window : moved) {
                if (framesOurs(window))
                    oursMoved = true;
                else
                    othersMoved = true;
            }
            // A window manager that keeps no window above others (cwm and
            // twm offer no such state) leaves it to rt as if there were none.
            if (m_raisesFloating && othersMoved
                && (!windowManagerRuns(m_connection) || !managerKeepsAbove(m_connection)))
                raiseFloatingWindows();
            // A window kept above another program's window that the
            // manager stacked below it (i3 raising a floating window over
            // its transient) goes back above it.
            if (oursMoved || othersMoved || restacked)
                keepAboveOwners();
            if (oursMoved)
                framesChanged();
            readEvents();
        });
    }

    // Whether `window` (a child of the root) is a window manager's frame
    // around a window of ours.
    bool framesOurs(xcb_window_t window)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            xcb_window_t w = static_cast<xcb_window_t>(widget->internalWinId());
            while (w != XCB_WINDOW_NONE && w != window) {
                xcb_query_tree_reply_t* tree =
                    xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, w), nullptr);
                const xcb_window_t parent = tree ? tree->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
                std::free(tree);
                w = parent == m_root ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : parent;
            }
            if (w == window)
                return true;
        }
        return false;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_wmCheck = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_pending = false;
    // The windows of others (frames around rt's own among them) raised,
    // moved or mapped since the last look, and whether one of rt's own
    // unframed windows was.
    std::vector<xcb_window_t> m_moved;
    bool m_oursMoved = false;
    // Whether another program's override-redirect window was.
    bool m_restacked = false;
    bool m_checkPending = false;
    // Whether a window manager ran at the last look.
    bool m_wmRuns = false;
    // Whether the floating windows are kept above the windows of others.
    bool m_raisesFloating = false;
};

AboveKeeper* g_keeper = nullptr;

void dropKeeper()
{
    delete g_keeper;
    g_keeper = nullptr;
}

// Whether a window carries WM_STATE: a window manager's client.
bool managedClient(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmState)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}

// The children of `window`, bottom to top.
std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window)
{
    std::vector<xcb_window_t> children;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        const xcb_window_t* list = xcb_query_tree_children(tree);
        children.assign(list, list + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return children;
}

// The client inside a child of the root: the child itself when it is one,
// or the managed window a level or two down in a window manager's frame;
// the child itself when nothing carries WM_STATE (no window manager).
xcb_window_t clientIn(xcb_connection_t* c, xcb_window_t top, xcb_atom_t wmState)
{
    if (managedClient(c, top, wmState))
        return top;
    std::vector<xcb_window_t> level{top};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : level) {
            for (xcb_window_t child : childrenOf(c, w)) {
                if (managedClient(c, child, wmState))
                    return child;
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return top;
}

} // namespace

std::uint32_t otherProgramsWindowAt(xcb_connection_t* c, int x, int y)
{
    if (!c || xcb_connection_has_error(c))
        return XCB_WINDOW_NONE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The children of the root that hold a window of ours (its frame, or
    // the window itself).
    std::vector<xcb_window_t> ours;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        xcb_window_t w = static_cast<xcb_window_t>(widget->internalWinId());
        while (w != XCB_WINDOW_NONE) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            const xcb_window_t parent = tree ? tree->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
            std::free(tree);
            if (parent == root) {
                ours.push_back(w);
                break;
            }
            w = parent;
        }
    }
    const xcb_atom_t wmState = xAtom(c, "WM_STATE");
    const std::vector<xcb_window_t> tops = childrenOf(c, root);
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (std::find(ours.begin(), ours.end(), *it) != ours.end())
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *it), nullptr);
        const bool candidate = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                               && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        // Override-redirect: another program's menu, or a window manager's
        // frame (evilwm's, fluxbox's), which holds a managed window.
        const bool overrideRedirect = attributes && attributes->override_redirect;
        std::free(attributes);
        if (!candidate)
            continue;
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, *it), nullptr);
        const bool holds = geometry && x >= geometry->x && y >= geometry->y && x < geometry->x + geometry->width
                           && y < geometry->y + geometry->height;
        std::free(geometry);
        if (!holds)
            continue;
        const xcb_window_t client = clientIn(c, *it, wmState);
        if (!overrideRedirect || managedClient(c, client, wmState))
            return client;
    }
    return XCB_WINDOW_NONE;
}

void setTransientFor(xcb_connection_t* c, std::uint32_t window, std::uint32_t owner)
{
    if (!c || window == XCB_WINDOW_NONE || owner == XCB_WINDOW_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &owner);
    xcb_flush(c);
}

void stackAboveOwner(xcb_connection_t* c, std::uint32_t window, std::uint32_t owner)
{
    if (!c || xcb_connection_has_error(c) || window == XCB_WINDOW_NONE || owner == XCB_WINDOW_NONE)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The child of the root that holds `w`: its frame, or itself.
    const auto topLevelOf = [&](xcb_window_t w) {
        while (w != XCB_WINDOW_NONE) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            const xcb_window_t parent = tree ? tree->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
            std::free(tree);
            if (parent == root)
                return w;
            w = parent;
        }
        return static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    };
    const xcb_window_t ours = topLevelOf(window);
    const xcb_window_t theirs = topLevelOf(owner);
    if (ours == XCB_WINDOW_NONE || theirs == XCB_WINDOW_NONE || ours == theirs)
        return;
    const std::vector<xcb_window_t> tops = childrenOf(c, root);
    const auto at = [&](xcb_window_t w) { return std::find(tops.begin(), tops.end(), w) - tops.begin(); };
    if (at(ours) > at(theirs))
        return;
    // A manager that stacks the frame back at once, whatever the reason,
    // is not fought without end: a few times a second at most for each of
    // rt's windows (a pass restacks each of them).
    struct Span {
        std::chrono::steady_clock::time_point start;
        int restacks = 0;
    };
    static std::map<xcb_window_t, Span> spans;
    constexpr auto SPAN = std::chrono::seconds(2);
    constexpr int MOST_IN_SPAN = 6;
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(spans, [&](const auto& entry) { return now - entry.second.start > SPAN; });
    Span& span = spans.try_emplace(ours, Span{now, 0}).first->second;
    if (++span.restacks > MOST_IN_SPAN)
        return;
    // The frame itself: a manager's frame that bypasses the manager
    // (override-redirect, as i3's) is restacked by X at once; another's is
    // a request to the manager, which it may refuse. Checked: a frame that
    // went meanwhile is no error of the program's.
    const std::uint32_t values[] = {theirs, XCB_STACK_MODE_ABOVE};
    std::free(xcb_request_check(c, xcb_configure_window_checked(
                                       c, ours, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)));
}

void watchStacking()
{
    // One watch per application object, ended while it goes.
    if (g_keeper || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    g_keeper = new AboveKeeper;
    qAddPostRoutine(dropKeeper);
}

void keepFloatingWindowsAbove()
{
    watchStacking();
    if (g_keeper)
        g_keeper->keepFloatingAbove();
}

} // namespace rt::detail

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
// starts, for windowManagerChanged.

#include <cstdlib>
#include <cstring>
#include <memory>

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
        m_wmRuns = windowManagerRuns(m_connection);
        // The root's properties too: a window manager that starts sets its
        // check property there.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        // A window manager that ended between a window's map request and
        // this look left the window unmapped.
        if (!m_wmRuns)
            QTimer::singleShot(0, m_notifier.get(), [] { windowManagerChanged(false); });
    }

    ~AboveKeeper()
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    AboveKeeper(const AboveKeeper&) = delete;
    AboveKeeper& operator=(const AboveKeeper&) = delete;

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

    void readEvents()
    {
        bool othersMoved = false;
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
            // Menus and pop-up lists of other programs (override-redirect)
            // stay above; rt's own raises come back here and are left alone.
            if (window != XCB_WINDOW_NONE && !overrideRedirect && !ours(window))
                othersMoved = true;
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
            });
        }
        if (!othersMoved || m_pending)
            return;
        // After the other program's own events of this pass (a raise and
        // then a focus change) have reached the server.
        m_pending = true;
        QTimer::singleShot(0, m_notifier.get(), [this] {
            m_pending = false;
            if (!windowManagerRuns(m_connection))
                raiseFloatingWindows();
        });
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_wmCheck = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_pending = false;
    bool m_checkPending = false;
    // Whether a window manager ran at the last look.
    bool m_wmRuns = false;
};

AboveKeeper* g_keeper = nullptr;

void dropKeeper()
{
    delete g_keeper;
    g_keeper = nullptr;
}

} // namespace

void keepFloatingWindowsAbove()
{
    // One watch per application object, ended while it goes.
    if (g_keeper || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    g_keeper = new AboveKeeper;
    qAddPostRoutine(dropKeeper);
}

} // namespace rt::detail

#include "standin/framewatch.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QObject>
#include <QTimer>

namespace standin {
namespace {

constexpr const char* FRAME_EXTENTS = "_NET_FRAME_EXTENTS";
constexpr const char* WM_STATE = "WM_STATE";
constexpr std::uint32_t ICONIC_STATE = 3;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), &error);
    std::free(error);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

} // namespace

std::optional<QRect> ShownGeometry(WId window)
{
    // Qt's own connection: the answer comes after every request Qt has
    // made for the window so far.
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return std::nullopt;
    const auto w = static_cast<xcb_window_t>(window);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* own = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), &error);
    std::free(error);
    error = nullptr;
    xcb_translate_coordinates_reply_t* place =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, rootOf(c), 0, 0), &error);
    std::free(error);
    std::optional<QRect> shown;
    if (own && place)
        shown = QRect(place->dst_x, place->dst_y, own->width, own->height);
    std::free(own);
    std::free(place);
    return shown;
}

bool ShownNowhere(WId window)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* state =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), &error);
    std::free(error);
    const bool nowhere = state && state->map_state != XCB_MAP_STATE_VIEWABLE;
    std::free(state);
    return nowhere;
}

void TakeShownGeometry(WId window, const QRect& shown, const QRect& painted)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return;
    // A synthetic ConfigureNotify carries the place in root coordinates,
    // as window managers send it (ICCCM 4.1.5); Qt takes it as it is.
    auto report = [&](const QRect& r) {
        xcb_configure_notify_event_t event{};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = static_cast<xcb_window_t>(window);
        event.window = static_cast<xcb_window_t>(window);
        event.above_sibling = XCB_WINDOW_NONE;
        event.x = static_cast<std::int16_t>(r.x());
        event.y = static_cast<std::int16_t>(r.y());
        event.width = static_cast<std::uint16_t>(r.width());
        event.height = static_cast<std::uint16_t>(r.height());
        xcb_send_event(c, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    };
    // Qt resizes the widget only for a size that differs from the last one
    // reported to it. When that last report is the size X shows already
    // (Qt took the manager's tile, then the widget asked for another size
    // the manager refused), the shown size alone changes nothing and the
    // widget goes on painting the size it asked for: the size it paints is
    // reported first, so that the shown one is a change.
    if (painted.size() != shown.size() && painted.width() > 0 && painted.height() > 0)
        report(painted);
    report(shown);
    xcb_flush(c);
}

int BorderWidth(WId window)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return 0;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* own =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window)), &error);
    std::free(error);
    const int border = own ? own->border_width : 0;
    std::free(own);
    return border;
}

bool ShownIconic(WId window)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return false;
    const xcb_atom_t state = internAtom(c, WM_STATE);
    if (state == XCB_ATOM_NONE)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), state, state, 0, 1), &error);
    std::free(error);
    const bool iconic = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4
                        && *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == ICONIC_STATE;
    std::free(reply);
    return iconic;
}

FrameWatch::FrameWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
    , m_context(std::make_unique<QObject>())
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return;
    m_frameExtentsAtom = internAtom(c, FRAME_EXTENTS);
    m_wmStateAtom = internAtom(c, WM_STATE);
    qGuiApp->installNativeEventFilter(this);
    m_installed = true;
}

FrameWatch::~FrameWatch()
{
    if (m_installed && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool FrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    // Shown at all: mapped, or (a window manager that maps its frame after
    // the window) first exposed.
    case XCB_MAP_NOTIFY:
    case XCB_EXPOSE:
        schedule();
        break;
    case XCB_PROPERTY_NOTIFY: {
        const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
        if (atom == m_frameExtentsAtom || atom == m_wmStateAtom)
            schedule();
        break;
    }
    default:
        break;
    }
    return false; // Qt handles every event as usual
}

void FrameWatch::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, m_context.get(), [this] {
        m_pending = false;
        m_changed();
    });
}

} // namespace standin

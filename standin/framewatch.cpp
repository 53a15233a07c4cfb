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

} // namespace

FrameWatch::FrameWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
    , m_context(std::make_unique<QObject>())
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_frameExtentsAtom = internAtom(x11->connection(), FRAME_EXTENTS);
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
        schedule();
        break;
    case XCB_PROPERTY_NOTIFY:
        if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_frameExtentsAtom)
            schedule();
        break;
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

// The close box of a window where no window manager draws one: on an X
// server without a window manager, and under one whose frame has no title bar
// with a close button (evilwm's one-pixel border, twm's title bars). A window
// that has a close box would otherwise offer no way to close it: rt shows a
// thin strip of its own right above the window and its frame, as a title bar
// stands, with the close box at its left end (docs/platform.md, "Frames,
// showing and focus"). The strip is part of the window's frame, not a window
// of the program's: like a window manager's frame it carries no process id,
// takes no focus and floats with its window.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "rt/ui/uiinternal.h"

namespace rt::detail {
namespace {

constexpr int STRIP_HEIGHT = 16;
constexpr int BOX_LEFT = 4;
constexpr int BOX_SIZE = 11;
const QColor STRIP_COLOUR(232, 232, 232);
const QColor STRIP_EDGE(170, 170, 170);
const QColor BOX_EDGE(110, 110, 110);
// How long a window manager may take to frame a window before the strip
// shows all the same.
constexpr int UNFRAMED_WAIT_MS = 1000;
// When a window was first seen on screen and unframed under a window manager.
constexpr const char* UNFRAMED_SINCE = "rtUnframedSince";

class CloseBoxStrip final : public QWidget {
public:
    explicit CloseBoxStrip(std::function<void()> close)
        // Override-redirect: a window manager would frame the strip as a
        // window of its own (twm gives it a title bar of its own).
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
        , m_close(std::move(close))
    {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        setWindowTitle(QStringLiteral("閉じる"));
        // A frame is no window of the program's: no process id on it.
        if (xcb_connection_t* c = qtConnection()) {
            xcb_delete_property(c, static_cast<xcb_window_t>(winId()), xAtom(c, "_NET_WM_PID"));
            xcb_flush(c);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), STRIP_COLOUR);
        p.setPen(STRIP_EDGE);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        const QRect box = boxRect();
        p.setPen(m_pressed ? Qt::black : BOX_EDGE);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawLine(box.left() + 3, box.top() + 3, box.right() - 3, box.bottom() - 3);
        p.drawLine(box.left() + 3, box.bottom() - 3, box.right() - 3, box.top() + 3);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint());
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Closes only when the press and the release both fall on the box,
        // as a title bar's close box does.
        const bool close = m_pressed && boxRect().contains(event->position().toPoint());
        m_pressed = false;
        update();
        if (close)
            m_close();
    }

private:
    // At the strip's left end; in the middle of a square.
    QRect boxRect() const
    {
        const int left = width() == height() ? (width() - BOX_SIZE) / 2 : BOX_LEFT;
        return QRect(left, (height() - BOX_SIZE) / 2, BOX_SIZE, BOX_SIZE);
    }

    std::function<void()> m_close;
    bool m_pressed = false;
};

// Re-places the close boxes once the window manager has framed a window of
// ours or changed its frame: Qt's own connection hears of both (it selects
// structure and property changes on its windows), and raises no Qt event.
class FrameFilter final : public QAbstractNativeEventFilter {
public:
    explicit FrameFilter(xcb_connection_t* c)
        : m_extents(xAtom(c, "_NET_FRAME_EXTENTS"))
        , m_actions(xAtom(c, "_NET_WM_ALLOWED_ACTIONS"))
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        bool changed = false;
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY:
            changed = true;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
            changed = atom == m_extents || atom == m_actions;
            break;
        }
        default:
            break;
        }
        if (changed && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, qApp, [this] {
                m_pending = false;
                framesChanged();
            });
        }
        return false;
    }

private:
    xcb_atom_t m_extents;
    xcb_atom_t m_actions;
    bool m_pending = false;
};

// Puts the strip right above the window it closes (the window manager's
// frame around it, or the window itself), as a part of that frame stands:
// never under it, where the frame's own title bar buttons would take the
// click, nor above the windows stacked over it.
void stackAbove(xcb_connection_t* c, QWidget& strip, std::uint32_t topLevel)
{
    if (!c || topLevel == XCB_WINDOW_NONE) {
        strip.raise();
        return;
    }
    const std::uint32_t values[] = {topLevel, XCB_STACK_MODE_ABOVE};
    // Checked: a frame that went meanwhile is no error of the program's.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_configure_window_checked(c, static_cast<xcb_window_t>(strip.winId()),
                                        XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values));
    if (error)
        strip.raise();
    std::free(error);
}

FrameFilter* g_filter = nullptr;

void dropFilter()
{
    delete g_filter;
    g_filter = nullptr;
}

void watchFrames(xcb_connection_t* c)
{
    if (g_filter)
        return;
    g_filter = new FrameFilter(c);
    qApp->installNativeEventFilter(g_filter);
    qAddPostRoutine(dropFilter);
}

} // namespace

WindowFrame placeCloseBox(std::unique_ptr<QWidget>& strip, QWidget* window, bool hasCloseBox,
                          const std::function<void()>& close)
{
    xcb_connection_t* c = QGuiApplication::platformName() == QLatin1String("xcb") ? qtConnection() : nullptr;
    const bool onScreen = c && window->isVisible() && !window->isMinimized();
    WindowFrame frame;
    bool wanted = false;
    if (onScreen) {
        watchFrames(c);
        frame = frameAround(c, static_cast<std::uint32_t>(window->winId()));
        // docs/decisions.md, "Window managers that draw no close box, and one
        // that ends": the strip unless a title bar offers a close button. A
        // window that a running window manager has not framed yet is looked
        // at again when it is, or after a second (one that frames no window
        // at all).
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (!frame.framed && windowManagerRuns(c)) {
            if (!window->property(UNFRAMED_SINCE).isValid()) {
                window->setProperty(UNFRAMED_SINCE, now);
                QTimer::singleShot(UNFRAMED_WAIT_MS, qApp, [] { framesChanged(); });
            }
            wanted = hasCloseBox && now - window->property(UNFRAMED_SINCE).toLongLong() >= UNFRAMED_WAIT_MS;
        } else {
            wanted = hasCloseBox && !frame.closeButton;
        }
    }
    if (!onScreen || frame.framed)
        window->setProperty(UNFRAMED_SINCE, QVariant());
    if (!wanted) {
        if (strip)
            strip->hide();
        return frame;
    }
    if (!strip)
        strip = std::make_unique<CloseBoxStrip>(close);
    const QRect content = frame.placed ? frame.content : window->geometry();
    QRect place;
    if (frame.titleBar) {
        // A title bar without a close button (twm's): the box goes on its
        // left end, a square as high as the frame's top edge, over the
        // minimise button such a bar has there (the window has none).
        place = QRect(content.left() - frame.left, content.top() - frame.top, frame.top, frame.top);
    } else {
        // Right above the whole window and its border, where a title bar
        // would stand.
        place = QRect(content.left() - frame.left, content.top() - frame.top - STRIP_HEIGHT,
                      content.width() + frame.left + frame.right, STRIP_HEIGHT);
    }
    // Never off the screen's top, where it could not be clicked: a window at
    // the top edge (a manager that keeps it there, spectrwm) wears the strip
    // over its own top instead.
    if (const QScreen* screen = window->screen()) {
        const int top = screen->virtualGeometry().top();
        if (place.top() < top)
            place.moveTop(top);
    }
    strip->setGeometry(place);
    strip->show();
    stackAbove(c, *strip, frame.topLevel);
    // A window manager restacks the frame after rt's own raise has gone
    // (the raise of a window it manages is only a request to it): the
    // stacking watch hears that restack, and the strip is put back above.
    watchStacking();
    return frame;
}

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace rt::detail

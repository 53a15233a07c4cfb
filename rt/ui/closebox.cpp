// The close box of a window on an X server without a window manager. There
// nobody draws a title bar, so a window that has a close box would offer no
// way to close it: rt shows a thin strip of its own right above the window's
// content area, as a window manager's title bar stands, with the close box
// at its left end (docs/platform.md, "Frames, showing and focus"). The strip
// is part of the window's frame, not a window of the program's: like a
// window manager's frame it carries no process id, takes no focus and
// floats with its window.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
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

xcb_connection_t* xConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t xAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class CloseBoxStrip final : public QWidget {
public:
    explicit CloseBoxStrip(std::function<void()> close)
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
        , m_close(std::move(close))
    {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        setWindowTitle(QStringLiteral("閉じる"));
        // A frame is no window of the program's: no process id on it.
        if (xcb_connection_t* c = xConnection()) {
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
    static QRect boxRect() { return QRect(BOX_LEFT, (STRIP_HEIGHT - BOX_SIZE) / 2, BOX_SIZE, BOX_SIZE); }

    std::function<void()> m_close;
    bool m_pressed = false;
};

// A window manager announces itself with a window on the root.
bool windowManagerRuns(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    const xcb_atom_t check = xAtom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) >= 4;
    std::free(reply);
    return runs;
}

} // namespace

void placeCloseBox(std::unique_ptr<QWidget>& strip, QWidget* window, bool hasCloseBox,
                   const std::function<void()>& close)
{
    xcb_connection_t* c = QGuiApplication::platformName() == QLatin1String("xcb") ? xConnection() : nullptr;
    const bool wanted = hasCloseBox && c && window->isVisible() && !window->isMinimized() && !windowManagerRuns(c);
    if (!wanted) {
        if (strip)
            strip->hide();
        return;
    }
    if (!strip)
        strip = std::make_unique<CloseBoxStrip>(close);
    const QRect content = window->geometry();
    strip->setGeometry(content.left(), content.top() - STRIP_HEIGHT, content.width(), STRIP_HEIGHT);
    strip->show();
    strip->raise();
}

} // namespace rt::detail

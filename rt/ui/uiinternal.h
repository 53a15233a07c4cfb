#pragma once

// The Qt side of rt/ui, shared by its sources and by rt/testing's window
// harness. Not for programs: it includes Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "rt/core/color.h"
#include "rt/ui/control.h"
#include "rt/ui/cursor.h"
#include "rt/ui/keyboard.h"

class QPainter;
struct xcb_connection_t;

namespace rt {
class Graphics;
class Picture;
class PopupMenu;
class Window;
} // namespace rt

namespace rt::detail {

inline QString qstr(const std::string& text)
{
    return QString::fromStdString(text);
}
inline std::string str(const QString& text)
{
    return text.toStdString();
}
inline QColor toQColor(Color c)
{
    return QColor(c.Red, c.Green, c.Blue);
}
inline Color fromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// The font for a framework family name, pixel size (0: default) and weight.
// "System", "" and families that are not installed give the system font
// (IPA Gothic when installed, so Japanese text always has its glyphs).
QFont resolveFont(const std::string& family, int pixelSize, bool bold);
QCursor cursorFor(MouseCursor cursor);
KeyState keyStateFrom(Qt::KeyboardModifiers modifiers);
// Windows and controls live on the GUI thread only.
void assertGuiThread();

// While it lives, Keyboard answers the modifiers of the input event being
// handled and IsContextualClick whether it is a contextual click.
class ScopedInputEvent {
public:
    ScopedInputEvent(Qt::KeyboardModifiers modifiers, bool contextual);
    ~ScopedInputEvent();
    ScopedInputEvent(const ScopedInputEvent&) = delete;
    ScopedInputEvent& operator=(const ScopedInputEvent&) = delete;

private:
    bool m_hadState;
    KeyState m_previous;
    bool m_previousContextual;
};

// One mouse event, kept to be handled later.
struct MouseStep {
    QEvent::Type type = QEvent::None;
    QPoint pos;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
};

MouseStep mouseStep(const QEvent* event);

// The widget that holds a window's or a container's controls.
struct HolderSurface {
    QWidget* widget = nullptr;
};

// The Qt side of one control: its widget, which it owns, and the event
// filter that turns Qt's mouse events into the framework's protocol.
// `nativeInput` marks Qt widgets that handle their own clicks (buttons,
// pop-ups, sliders): a press reaches them unless a MouseDown slot takes it.
struct ControlImpl : QObject {
    ControlImpl(ControlHolder& holder, QWidget* widget, bool nativeInput);
    ~ControlImpl() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Handles one mouse event; answers whether it is used up.
    bool handleMouse(const MouseStep& step);

    Control* owner = nullptr; // nullptr once the control is going away
    QWidget* widget = nullptr;
    bool nativeInput = false;
    bool tracking = false;
    // While MouseDown runs (its handler may call DoEvents), the moves and
    // releases that arrive wait here, so a taken press always gets its
    // MouseUp, after the handler has answered.
    bool pressing = false;
    std::vector<MouseStep> held;
};

// Reaches the private parts of controls and holders for rt/ui's sources.
struct ControlAccess {
    static QWidget* holderWidget(ControlHolder& holder) { return holder.surface().widget; }
    static Window& holderWindow(ControlHolder& holder) { return holder.HolderWindow(); }
    static const std::vector<Control*>& controls(const ControlHolder& holder) { return holder.m_controls; }
    static ControlImpl& impl(const Control& control) { return *control.m_impl; }
    // Applies the locked edges of the holder's controls to a size change.
    static void holderResized(ControlHolder& holder, int deltaWidth, int deltaHeight);
    // Raises Open for every control of the holder, in the order of creation,
    // the controls of a container before the container.
    static void raiseOpen(ControlHolder& holder);
    // Re-evaluates what shows after a tab panel changed its page.
    static void pageChanged(Control& tabPanel);
    // Recomputes the floating window's rule for every control of the holder.
    static void applyFocusPolicy(ControlHolder& holder);
    // Harness hooks: a user's choice in a pop-up, a user's click on a tab.
    static void userChoosesRow(PopupMenu& popup, int row);
};

// Runs the contextual-menu chain for a contextual click at `localPos` in
// `widget`, which belongs to `control` (nullptr: the window's background).
void runContextualMenu(Window& window, Control* control, QWidget* widget, QPoint localPos);

QWidget* windowWidget(Window& window);
QWidget* controlWidget(const Control& control);

// True when widgets of this window must never take the focus.
bool isFloating(const Window& window);

// The widget a dialog of rt's (the colour picker) belongs to: the window
// created last of those on screen now, nullptr when none is.
QWidget* dialogParent();
// Raises every floating window on screen, in the order they were created,
// and then the modal dialog open over them, so that each stays above the
// windows of other programs and the dialog above all (window.cpp).
void raiseFloatingWindows();
// Shows `strip` (made on first need) as the close box of `window` above
// its content area while the window is on screen, has a close box and no
// window manager draws one; hides it otherwise. A click on the box calls
// `close` (closebox.cpp).
// Answers the frame it found around the window (none read while the window
// is not on the screen, off X, or when it has no close box).
struct WindowFrame placeCloseBox(std::unique_ptr<QWidget>& strip, QWidget* window, bool hasCloseBox,
                                 const std::function<void()>& close);
// Starts, once and only on X, the watch of the windows' stacking: it tells
// windowManagerChanged when a window manager comes or goes, and
// framesChanged when the frame around a window of ours was restacked
// (keepabove.cpp).
void watchStacking();
// The same watch, which also keeps the floating windows above the windows
// of other programs without a window manager, or under one that keeps none
// above (keepabove.cpp).
void keepFloatingWindowsAbove();

// Starts, once and only on X, handing a window of ours the clicks that a
// window manager took as a focus change alone (firstclick.cpp).
void watchFirstClicks();

// The client window of another program that X shows uppermost at (x, y) on
// the screen (the managed window inside a window manager's frame), none when
// no window of another program holds the point (keepabove.cpp).
std::uint32_t otherProgramsWindowAt(xcb_connection_t* connection, int x, int y);
// Makes `window` transient for `owner` (WM_TRANSIENT_FOR): every window
// manager keeps it above its owner (keepabove.cpp).
void setTransientFor(xcb_connection_t* connection, std::uint32_t window, std::uint32_t owner);
// Where a window manager stacked the frame around `window` below the frame
// around `owner`, the window it is transient for, puts it right above that
// frame again, as the manager would have for a transient window (i3 keeps a
// floating window that takes no focus under the floating window it is
// transient for, and carries out no raise a program asks for). Never
// touches the focus (keepabove.cpp).
void stackAboveOwner(xcb_connection_t* connection, std::uint32_t window, std::uint32_t owner);
// The same for every window of rt's kept above another program's window
// (window.cpp); the stacking watch calls it after every restack it hears.
void keepAboveOwners();

// The frame a window manager drew around a top-level window (wmprobe.cpp):
// none (`framed` false) while no window manager has taken the window in; the
// widths of its edges; whether its title bar has a close button; and where
// the window's content stands on the screen now, as the X server says
// (`placed` false when it could not be read).
struct WindowFrame {
    bool placed = false;
    QRect content;
    bool framed = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // The child of the root that holds the window: the frame, or the
    // window itself while no window manager has taken it in.
    std::uint32_t topLevel = 0;
    // A top edge high enough for a title bar (not just a border).
    bool titleBar = false;
    bool closeButton = false;
};
// True while a window manager announces itself: a live check window
// (_NET_SUPPORTING_WM_CHECK naming itself) or an owner of WM_S0.
bool windowManagerRuns(xcb_connection_t* connection);
// True while a client (a window manager, announced or not: twm, xmonad)
// redirects the map requests of the root window's children: a window is then
// mapped, and placed, by that client.
bool mapsRedirected(xcb_connection_t* connection);
// True when the running window manager lists _NET_WM_STATE_ABOVE among what
// it supports (_NET_SUPPORTED), so it keeps a window asking for it above the
// others; cwm and twm do not.
bool managerKeepsAbove(xcb_connection_t* connection);
// The X connection Qt talks to the server through, or nullptr off X: rt's own
// requests go on it, so that X carries them out in order with Qt's.
xcb_connection_t* qtConnection();
// True when the running window manager lists `hint` (an atom's name) in
// _NET_SUPPORTED.
bool managerSupports(xcb_connection_t* connection, const char* hint);
// The atom of `name` on `connection`, interned when the server has none yet
// (XCB_ATOM_NONE, 0, when the server does not answer).
std::uint32_t xAtom(xcb_connection_t* connection, const char* name);
WindowFrame frameAround(xcb_connection_t* connection, std::uint32_t window);
// Where the content of `window` stands on the screen now, as the X server
// says (none when it could not be read).
std::optional<QRect> contentOnScreen(xcb_connection_t* connection, std::uint32_t window);
// Re-places the close box of every window (window.cpp): its window was
// framed, its frame changed, or a window manager came or went.
void framesChanged();
// A window manager came (`runs`) or went (window.cpp). Once it has gone,
// every window that is shown but unmapped (its map request went to the
// window manager that ended before answering it) is mapped, as it would
// have been without one.
void windowManagerChanged(bool runs);

struct PictureAccess {
    // The picture's own pixels; call changed() after drawing into them.
    static QImage& image(Picture& picture);
    static void changed(Picture& picture);
    // The pixels with the mask applied as alpha, cached until either changes.
    static const QImage& composed(Picture& picture);
};

struct GraphicsAccess {
    // A context on a painter that is already active (a paint event), for a
    // surface of width x height starting in the painter's origin.
    static std::unique_ptr<Graphics> onPainter(QPainter& painter, int width, int height);
    static std::unique_ptr<Graphics> onPicture(Picture& picture);
};

} // namespace rt::detail

#include "rt/ui/window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include "rt/core/application.h"
#include "rt/core/dispatch.h"
#include "rt/core/timer.h"
#include "rt/ui/menu.h"
#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// How long a user's drag must rest before Event_Resized.
constexpr int RESIZE_SETTLE_MS = 150;
// How long after rt's last geometry request the X server's and the window
// manager's reports of earlier steps may still come in (a loaded machine).
constexpr std::chrono::milliseconds ECHO_WINDOW{2000};
// After the echo window, rt looks where X shows the window (Impl::verifyShown),
// a little later so that the window has surely passed. It asks again for
// where it wants the window at most this many times.
constexpr std::chrono::milliseconds VERIFY_AFTER = ECHO_WINDOW + std::chrono::milliseconds{100};
constexpr int ASKS_AGAIN = 2;
constexpr int DEFAULT_SIZE = 300;
constexpr int QT_MAX_SIZE = 16777215;
// The most a window manager's title bar may stand above a floating window
// docked over another program's before TitleBarHeight tells of it: what
// rt's own thin strip may take.
constexpr int TALLEST_BAR = 20;

std::vector<Window*>& registry()
{
    static std::vector<Window*> windows;
    return windows;
}

bool registered(Window* window)
{
    const auto& windows = registry();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Application::Quit's step: close every open window, raising Event_Close.
void closeAllWindows()
{
    const std::vector<Window*> windows = registry();
    for (Window* window : windows) {
        if (registered(window) && window->IsOpen())
            window->Close();
    }
}

QString qtShortcut(std::string text)
{
    // docs/platform.md: Command is Ctrl, Option is Alt, Control is Meta.
    const std::pair<std::string, std::string> names[] = {
        {"Cmd+", "Ctrl+"}, {"Option+", "Alt+"}, {"Control+", "Meta+"}};
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const auto& [from, to] : names) {
            if (text.compare(at, from.size(), from) == 0) {
                out += to;
                at += from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[at++];
    }
    return detail::qstr(out);
}

bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The width of the border X draws around a top-level widget's own window
// (0 off X, before the window exists, and under a window manager that
// frames its windows instead).
int xBorderWidth(QWidget* widget)
{
    xcb_connection_t* c = onX() ? detail::qtConnection() : nullptr;
    if (!c || !widget->internalWinId())
        return 0;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(widget->internalWinId())), &error);
    std::free(error);
    const int border = reply ? reply->border_width : 0;
    std::free(reply);
    return border;
}

// Qt never leaves a window's X name empty (an empty title becomes the
// program's name), so a window without title text gets an empty WM_NAME and
// _NET_WM_NAME here, after Qt has written its own.
void clearXTitle(QWidget* widget)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !widget->internalWinId())
        return;
    const auto w = static_cast<xcb_window_t>(widget->internalWinId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, detail::xAtom(c, "_NET_WM_NAME"),
                        detail::xAtom(c, "UTF8_STRING"), 8, 0, nullptr);
    xcb_flush(c);
}

// A floating window without minimise and maximise buttons is a tool bar to
// the window manager: the type that, unlike a utility window, window managers
// (openbox among them) offer neither minimise nor maximise for, whatever the
// Motif hints say. The utility type follows for those that lack the first.
// Set before the window is mapped, since the type is read when it is.
void markAsToolBar(QWidget* widget)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(widget->winId());
    const xcb_atom_t types[] = {detail::xAtom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                detail::xAtom(c, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, detail::xAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2,
                        types);
    xcb_flush(c);
}

// A floating window that cannot be minimised has no use for an entry in a
// task bar or pager (it floats above everything and comes back by itself):
// it asks to skip both. Qt has no flag for it; the states are set on the
// unmapped window, and Qt adds its own to them when it maps it.
void markAsSkippingTaskBar(QWidget* widget)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(widget->winId());
    const xcb_atom_t state = detail::xAtom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = detail::xAtom(c, name);
        if (std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()),
                        states.data());
    xcb_flush(c);
}

// True when the window manager holds the window iconic (ICCCM's WM_STATE),
// whether or not Qt has heard of it yet.
bool iconicOnX(QWidget* widget)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !widget->internalWinId())
        return false;
    const xcb_atom_t state = detail::xAtom(c, "WM_STATE");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(widget->internalWinId()), state, state, 0, 1), nullptr);
    const bool iconic = reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4
                        && *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == 3;
    std::free(reply);
    return iconic;
}

// Asks the window manager to bring a minimised window back as a task bar
// does: a _NET_ACTIVE_WINDOW request from a pager (source 2), which managers
// with focus-stealing prevention (mutter, cwm) honour where they leave the
// program's own map request unanswered (the window stayed iconic, asking
// for attention). Managers without EWMH ignore the message; Qt's map and
// the raise serve them.
void restoreAsTaskBarDoes(QWidget* widget)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !widget->internalWinId())
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(widget->internalWinId());
    event.type = detail::xAtom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // a pager or task bar asks
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    widget->raise();
}

// Qt's Motif hints offer resizing (the function and the resize handles) to
// every window with a title, a window of fixed size included; a window
// manager that reads them (openbox) then offers maximising too. The hints
// of a window that is not resizable lose both, after Qt has written them.
void withoutMotifResize(QWidget* widget)
{
    constexpr uint32_t FLAG_FUNCTIONS = 1, FLAG_DECORATIONS = 2;
    constexpr uint32_t FUNC_ALL = 1, FUNC_RESIZE = 2, FUNC_MAXIMIZE = 16;
    constexpr uint32_t DECOR_ALL = 1, DECOR_RESIZEH = 4, DECOR_MAXIMIZE = 64;
    xcb_connection_t* c = detail::qtConnection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(widget->winId());
    const xcb_atom_t motif = detail::xAtom(c, "_MOTIF_WM_HINTS");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, motif, motif, 0, 5), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 20) {
        uint32_t hints[5];
        std::memcpy(hints, xcb_get_property_value(reply), sizeof hints);
        // "All" means "all but those named": name none, list the rest.
        if (hints[0] & FLAG_FUNCTIONS) {
            if (hints[1] & FUNC_ALL)
                hints[1] = ~hints[1] & 0x3e;
            hints[1] &= ~(FUNC_RESIZE | FUNC_MAXIMIZE);
        }
        if (hints[0] & FLAG_DECORATIONS) {
            if (hints[2] & DECOR_ALL)
                hints[2] = ~hints[2] & 0x7e;
            hints[2] &= ~(DECOR_RESIZEH | DECOR_MAXIMIZE);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, motif, motif, 32, 5, hints);
        xcb_flush(c);
    }
    std::free(reply);
}

// A floating window that cannot be minimised (a companion docked over
// another program's window) asks every window manager for no decorations and
// wears rt's own thin close strip instead (rt/ui/closebox.cpp): a manager's
// title bar stands as high as it likes over the window below (kwin's is 41
// pixels, over the file manager's tool bar) and may carry buttons the window
// does not serve. A manager that ignores the ask (twm) still frames it, and
// the close box then goes on its title bar. The functions stay as they are.
// Set before the window is mapped, after Qt has written its hints.
void withoutDecorations(QWidget* widget)
{
    constexpr uint32_t FLAG_DECORATIONS = 2;
    xcb_connection_t* c = detail::qtConnection();
    if (!c)
        return;
    const auto w = static_cast<xcb_window_t>(widget->winId());
    const xcb_atom_t motif = detail::xAtom(c, "_MOTIF_WM_HINTS");
    uint32_t hints[5] = {0, 0, 0, 0, 0};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, motif, motif, 0, 5), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 20)
        std::memcpy(hints, xcb_get_property_value(reply), sizeof hints);
    std::free(reply);
    hints[0] |= FLAG_DECORATIONS;
    hints[2] = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, motif, motif, 32, 5, hints);
    xcb_flush(c);
}

class WindowWidget;

} // namespace

struct Window::Impl {
    Window& owner;
    WindowWidget* widget = nullptr;
    // Where the window of another program this one is kept above stands
    // (none: Qt's own WM_TRANSIENT_FOR stands), and that window's X id.
    std::optional<QRect> keptAboveAt;
    std::uint32_t keptAbove = 0;
    // Makes the window transient for the window of another program at the
    // middle of keptAboveAt. Qt writes its own relation at every show.
    void keepAbove(bool shown);
    detail::HolderSurface surface;
    // The size the controls' locked edges were last applied to, and the last
    // geometry rt asked for: a resize to either is rt's own echo.
    QSize applied;
    QSize requestedSize;
    QPoint requestedPos;
    // The geometries rt asked for lately, oldest first, and when it asked
    // last. The X server reports every request in turn, after Qt has taken
    // the new geometry, so a docking pass that sets the width, left, top and
    // height one after the other hears of each step again later; a window
    // manager also reports steps of its own (a new position with the size
    // the window was mapped with). Such an echo of an earlier step is
    // neither the user's change nor where the window stands: rt keeps its
    // last request (Left and Top answer it meanwhile) and asks for it once
    // more while the server still shows the window at an earlier step.
    std::deque<QRect> requests;
    // The sizes of those requests, which another program's move does not
    // make history (only the user's resize does).
    std::deque<QSize> sizesAsked;
    std::chrono::steady_clock::time_point lastRequest;
    // Code has placed the window (its position is code's, not the window
    // manager's choice), and the window has just been shown while a window
    // manager maps windows: the first move reported after that is the
    // window manager's placement of it.
    bool placedByCode = false;
    bool placing = false;
    std::chrono::steady_clock::time_point shownAt;
    // When X first showed the window after it was last shown (none: not
    // yet). A manager held up (a loaded machine) places the window as it
    // maps it, however long after the show that is: the person can move a
    // window only once it is on the screen.
    std::optional<std::chrono::steady_clock::time_point> exposedAt;
    QObject* exposeWatch = nullptr;
    // True when the first move reported after a show comes from the
    // manager's placing of the window: within ECHO_WINDOW of the show, before
    // X shows it, or within ECHO_WINDOW of X first showing it.
    bool managerPlacing() const;
    bool showingEarlierStep = false;
    bool reasserted = false;
    // A window manager may drop a request unanswered (fvwm3 busy mapping the
    // window): no report comes, and Qt and rt believe the window stands as
    // asked. Once the echoes of rt's last request (or of the window's
    // mapping) are due, rt reads where X shows it: at one of rt's own steps
    // it asks again (asksLeft more times), otherwise it takes that place.
    QTimer* verify = nullptr;
    int asksLeft = ASKS_AGAIN;
    QRect lastEcho;
    QSize minimum{0, 0};
    QSize maximum{QT_MAX_SIZE, QT_MAX_SIZE};
    bool resizedPosted = false;
    bool movedPosted = false;
    Timer settle;
    std::vector<QAction*> shortcuts;
    // The close box drawn by rt where no window manager draws one.
    std::unique_ptr<QWidget> closeBox;
    // TitleBarHeight, and whether its Event_FrameChanged is posted.
    int titleBarHeight = 0;
    bool frameChangedPosted = false;
    bool askedNoDecorations() const;

    explicit Impl(Window& window);
    bool floating() const;
    void applyFlags();
    void applySizeLimits();
    QSize clamp(QSize size) const;
    void requestGeometry(int left, int top, int width, int height);
    // Records a geometry rt has asked for, whose report is then an echo.
    void remember(const QRect& step);
    // Asks X (through Qt) to show the content area at `content`, in one
    // request. For a window with a border X draws around it, X places the
    // border's outer corner, so Qt is given that corner; the widget shows it
    // until X reports the content's place, an earlier step of this request
    // (kept in `requests` before Qt is asked, since Qt reports it at once).
    // Where Qt believes the window there already, rt asks X itself.
    void place(const QRect& content);
    // The border's corner last given to Qt, and the content it was for.
    QRect borderCorner;
    QRect borderCornerOf;
    // Starts the look at X's geometry anew (on X).
    void armVerify();
    void verifyShown();
    // True when both the place and the size of `shown` are ones rt asked for.
    bool ownStep(const QRect& shown) const;
    // X shows the window at `shown`, which rt did not ask for last: that is
    // where it stands. Qt hears it too, and the owner hears of the change.
    void takeShown(const QRect& shown);
    // Posts `event` to the owner on a later pass of the event loop, once
    // however often it is asked for meanwhile (`posted` tells).
    void postOnce(bool& posted, void (Window::*event)());
    void postResized();
    void postMoved();
    void userResized(QSize size);
    void userMoved();
    // A window manager that set (or changed) the border X draws around the
    // window after rt's recent requests went out: X placed each by the new
    // border's corner, a border's width off. Their reports are earlier
    // steps, and the last request is asked for again with the border.
    void noticeBorder();
    // The border X drew when rt last asked for a place.
    int placedBorder = 0;
    // The X server reports the size rt asked for last while the controls
    // are laid out for another: they follow it.
    void takeReportedSize(QSize size);
    // True for a size rt asked for within the last ECHO_WINDOW (on X).
    bool askedLately(QSize size) const;
    // True when the widget's geometry now is an echo of rt's own request.
    bool takeEcho();
    // A change of the user's (or of another program's): the earlier requests
    // are history.
    void forgetRequests();
    void stateChanged();
    bool maximizable() const;
    void applyXTitle();
    void showWithoutFocus();
    void rebuildShortcuts();
    void placeCloseBox();
    // Puts the window's frame back above the frame of the window it is kept
    // above, where the manager stacked it below (keepabove.cpp).
    void restackAboveKept();
};

namespace {

// Notes when X first shows a window (its first expose event) in `at`, where
// that is still unset.
class ExposeWatch final : public QObject {
public:
    ExposeWatch(std::optional<std::chrono::steady_clock::time_point>& at, QObject* parent)
        : QObject(parent)
        , m_at(at)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !m_at)
            m_at = std::chrono::steady_clock::now();
        return QObject::eventFilter(watched, event);
    }

private:
    std::optional<std::chrono::steady_clock::time_point>& m_at;
};

// The top-level widget of a window: its content area. It turns Qt's window
// events into the framework's.
class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(Window::Impl& impl)
        : m_impl(impl)
    {
        setMouseTracking(true);
    }

    void placeCloseBox() { m_impl.placeCloseBox(); }
    void restackAboveKept() { m_impl.restackAboveKept(); }

protected:
    bool event(QEvent* event) override
    {
        Window& window = m_impl.owner;
        if (event->type() == QEvent::WindowActivate && window.IsOpen())
            Dispatch([&] { window.Event_Activate(); });
        else if (event->type() == QEvent::WindowDeactivate && window.IsOpen())
            Dispatch([&] { window.Event_Deactivate(); });
        const bool handled = QWidget::event(event);
        // Qt writes the program's name as the X title of a window it makes or
        // shows without one: it is cleared again, whichever path showed it.
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            m_impl.applyXTitle();
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::WindowStateChange:
            m_impl.placeCloseBox();
            break;
        default:
            break;
        }
        return handled;
    }

    void resizeEvent(QResizeEvent* event) override { m_impl.userResized(event->size()); }

    void moveEvent(QMoveEvent*) override { m_impl.userMoved(); }

    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            m_impl.stateChanged();
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The close box.
        m_impl.owner.Close();
        event->accept();
    }

    void mousePressEvent(QMouseEvent* event) override { mouse(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mouse(event); }
    void mouseMoveEvent(QMouseEvent* event) override { mouse(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { mouse(event); }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Contextual clicks are handled at the press.
        event->accept();
    }

private:
    void mouse(QMouseEvent* event)
    {
        // While Event_MouseDown runs (it may call DoEvents), later events wait
        // for its answer, so a taken press always gets its MouseUp.
        if (m_pressing)
            m_held.push_back(detail::mouseStep(event));
        else
            handle(detail::mouseStep(event));
    }

    void handle(const detail::MouseStep& step)
    {
        Window& window = m_impl.owner;
        const QPoint at = step.pos;
        switch (step.type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const bool contextual = step.button == Qt::RightButton;
            detail::ScopedInputEvent input(step.modifiers, contextual);
            m_pressing = true;
            const bool taken = DispatchBool([&] { return window.Event_MouseDown(at.x(), at.y()); });
            m_pressing = false;
            m_tracking = taken;
            std::vector<detail::MouseStep> waiting;
            waiting.swap(m_held);
            for (const detail::MouseStep& later : waiting)
                handle(later);
            if (!taken && contextual && step.type == QEvent::MouseButtonPress)
                detail::runContextualMenu(window, nullptr, this, at);
            break;
        }
        case QEvent::MouseMove:
            if (m_tracking) {
                detail::ScopedInputEvent input(step.modifiers, false);
                Dispatch([&] { window.Event_MouseDrag(at.x(), at.y()); });
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_tracking && step.buttons == Qt::NoButton) {
                m_tracking = false;
                detail::ScopedInputEvent input(step.modifiers, false);
                Dispatch([&] { window.Event_MouseUp(at.x(), at.y()); });
            }
            break;
        default:
            break;
        }
    }

    Window::Impl& m_impl;
    std::vector<detail::MouseStep> m_held;
    bool m_pressing = false;
    bool m_tracking = false;
};

} // namespace

Window::Impl::Impl(Window& window)
    : owner(window)
{
    widget = new WindowWidget(*this);
    surface.widget = widget;
    applied = QSize(DEFAULT_SIZE, DEFAULT_SIZE);
    requestedSize = applied;
    widget->setGeometry(0, 0, applied.width(), applied.height());
    settle.SetPeriod(RESIZE_SETTLE_MS);
    settle.SetActionHandler([this] {
        if (owner.IsOpen())
            Dispatch([this] { owner.Event_Resized(); });
    });
    verify = new QTimer(widget);
    verify->setSingleShot(true);
    verify->setTimerType(Qt::PreciseTimer);
    verify->setInterval(VERIFY_AFTER);
    QObject::connect(verify, &QTimer::timeout, widget, [this] { verifyShown(); });
}

bool Window::Impl::floating() const
{
    return owner.m_frame == FrameGlobalFloating || owner.m_frame == FrameFloating;
}

void Window::Impl::applyFlags()
{
    Qt::WindowFlags flags = floating() ? (Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
                                       : Qt::WindowFlags(Qt::Window);
    // A floating window that can be minimised is a top-level window kept
    // above: minimised, it must be found again in the task bar, which lists
    // neither utility windows nor windows transient for another (Qt makes a
    // tool window transient for its own leader). It takes the keyboard when
    // clicked, never when shown, so its menu bar's shortcuts reach it
    // (docs/platform.md, "Frames, showing and focus").
    if (floating() && owner.m_minimizeButton)
        flags = Qt::Window | Qt::WindowStaysOnTopHint;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (owner.m_closeButton)
        flags |= Qt::WindowCloseButtonHint;
    if (owner.m_minimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (owner.m_maximizeButton && owner.m_resizeable)
        flags |= Qt::WindowMaximizeButtonHint;
    if (widget->windowFlags() == flags)
        return;
    // Changing the flags hides a shown window; show it again as it was.
    const bool shown = widget->isVisible();
    widget->setWindowFlags(flags);
    // docs/platform.md: Show never takes the focus, for every kind of window.
    widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (shown)
        showWithoutFocus();
}

void Window::Impl::applySizeLimits()
{
    if (owner.m_resizeable) {
        widget->setMinimumSize(minimum);
        widget->setMaximumSize(maximum);
    } else {
        widget->setFixedSize(applied);
    }
}

QSize Window::Impl::clamp(QSize size) const
{
    size = size.expandedTo(QSize(1, 1));
    if (owner.m_resizeable)
        size = size.expandedTo(minimum).boundedTo(maximum);
    return size;
}

void Window::Impl::requestGeometry(int left, int top, int width, int height)
{
    const QSize size = clamp(QSize(width, height));
    const QPoint pos(left, top);
    const bool sizeChanged = size != applied;
    // A widget that shows the border's corner of a request for `pos` (X has
    // not reported it yet) stands at `pos`.
    const QPoint shown = widget->geometry().topLeft();
    const bool posChanged = pos != shown && !(shown == borderCorner.topLeft() && pos == borderCornerOf.topLeft());
    if (!sizeChanged && !posChanged)
        return;
    placedByCode = placedByCode || posChanged;
    requestedSize = size;
    requestedPos = pos;
    remember(QRect(pos, size));
    lastRequest = std::chrono::steady_clock::now();
    reasserted = false;
    asksLeft = ASKS_AGAIN;
    const QSize old = applied;
    applied = size;
    if (!owner.m_resizeable)
        widget->setFixedSize(size);
    // docs/platform.md: the content area is set with setGeometry, never move().
    place(QRect(pos, size));
    if (sizeChanged) {
        detail::ControlAccess::holderResized(owner, size.width() - old.width(), size.height() - old.height());
        postResized();
    }
    if (posChanged) {
        postMoved();
        // Without a window manager nothing keeps a floating window above.
        if (floating() && widget->isVisible())
            widget->raise();
    }
}

// Asks X itself for `geometry` (the window's outer place and size), where Qt
// would ask nothing: it believes the window there already.
void configureDirectly(QWidget* widget, const QRect& geometry)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !widget->internalWinId())
        return;
    const uint32_t values[] = {static_cast<uint32_t>(geometry.x()), static_cast<uint32_t>(geometry.y()),
                               static_cast<uint32_t>(geometry.width()), static_cast<uint32_t>(geometry.height())};
    xcb_configure_window(
        c, static_cast<xcb_window_t>(widget->internalWinId()),
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c);
}

namespace {

// Asks the window manager, as a pager does, to put the content of `widget`
// at `geometry` (_NET_MOVERESIZE_WINDOW with the content's own corner). A
// manager that keeps a floating window where it mapped it and carries out
// no move a program asks of its own window (spectrwm) moves it this way.
void moveThroughManager(QWidget* widget, const QRect& geometry)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !widget->internalWinId() || !detail::managerSupports(c, "_NET_MOVERESIZE_WINDOW"))
        return;
    constexpr std::uint32_t STATIC_GRAVITY = 10;
    constexpr std::uint32_t ALL_FOUR = 0xf << 8;
    constexpr std::uint32_t FROM_APPLICATION = 1 << 12;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(widget->internalWinId());
    message.type = detail::xAtom(c, "_NET_MOVERESIZE_WINDOW");
    message.data.data32[0] = STATIC_GRAVITY | ALL_FOUR | FROM_APPLICATION;
    message.data.data32[1] = static_cast<std::uint32_t>(geometry.x());
    message.data.data32[2] = static_cast<std::uint32_t>(geometry.y());
    message.data.data32[3] = static_cast<std::uint32_t>(geometry.width());
    message.data.data32[4] = static_cast<std::uint32_t>(geometry.height());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

} // namespace

void Window::Impl::place(const QRect& content)
{
    // A border that a window manager draws around the window itself (one
    // that does not reparent: bspwm, xmonad) lies outside the content area,
    // and X places a window by its border's outer corner. Qt asks X for the
    // place it is given: given the content's corner, the content would land
    // a border's width right of and below it (until a second request put it
    // back, each docking step showed it there first), and each docking pass
    // would take that for the user's move. Given the outer corner, the one
    // request puts the content where code put it; Qt reads the content's
    // place back from the server when X reports the move.
    armVerify();
    const int border = xBorderWidth(widget);
    placedBorder = border;
    if (border <= 0) {
        // Qt asks X for nothing where it believes the window stands already,
        // which it does after a request a window manager dropped: rt asks then.
        if (widget->geometry() != content)
            widget->setGeometry(content);
        else if (onX())
            configureDirectly(widget, content);
        return;
    }
    const QRect outer = content.translated(-border, -border);
    // The outer corner, which the widget shows until X's report, is an
    // earlier step of this request, not another program's move.
    const auto last = !requests.empty() && requests.back() == content ? requests.end() - 1 : requests.end();
    requests.insert(last, outer);
    borderCorner = outer;
    borderCornerOf = content;
    lastRequest = std::chrono::steady_clock::now();
    if (widget->geometry() != outer)
        widget->setGeometry(outer);
    else
        configureDirectly(widget, outer);
    // Left and Top answer the content's place meanwhile (Qt reports no
    // move for a hidden window).
    if (widget->geometry() != content)
        showingEarlierStep = true;
}

void Window::Impl::remember(const QRect& step)
{
    constexpr std::size_t KEPT_REQUESTS = 16;
    requests.push_back(step);
    if (requests.size() > KEPT_REQUESTS)
        requests.pop_front();
    sizesAsked.push_back(step.size());
    if (sizesAsked.size() > KEPT_REQUESTS)
        sizesAsked.pop_front();
}

void Window::Impl::armVerify()
{
    if (onX())
        verify->start();
}

bool Window::Impl::ownStep(const QRect& shown) const
{
    const bool ownPlace = shown.topLeft() == requestedPos
                          || std::any_of(requests.begin(), requests.end(),
                                         [&](const QRect& r) { return r.topLeft() == shown.topLeft(); });
    // A manager that carries out a request's move but not its resize leaves
    // the window at a place and a size of rt's from different steps.
    const bool ownSize =
        std::find(sizesAsked.begin(), sizesAsked.end(), shown.size()) != sizesAsked.end()
        || std::any_of(requests.begin(), requests.end(), [&](const QRect& r) { return r.size() == shown.size(); });
    return ownPlace && ownSize;
}

void Window::Impl::verifyShown()
{
    if (!onX() || !owner.IsOpen() || !widget->isVisible() || widget->isMinimized() || !widget->internalWinId())
        return;
    xcb_connection_t* c = detail::qtConnection();
    const std::optional<QRect> shown =
        c ? detail::contentOnScreen(c, static_cast<std::uint32_t>(widget->internalWinId())) : std::nullopt;
    const QRect believed(owner.Left(), owner.Top(), applied.width(), applied.height());
    if (!shown)
        return;
    if (*shown == believed && widget->geometry() == believed) {
        // Where Qt believed the window at that place already (a request rt
        // made to X itself), it raises no move event: the close box's strip
        // follows the window from here too.
        placeCloseBox();
        return;
    }
    if (*shown != believed && asksLeft > 0 && ownStep(*shown)) {
        // Still at one of rt's own steps: the manager dropped or overrode
        // the request. Its reports within the echo window are echoes again.
        --asksLeft;
        lastRequest = std::chrono::steady_clock::now();
        place(believed);
        // A manager that carries out no move a program asks of its own
        // floating window (spectrwm) carries out a pager's.
        if (floating())
            moveThroughManager(widget, believed);
        return;
    }
    takeShown(*shown);
}

void Window::Impl::takeShown(const QRect& shown)
{
    // A size beyond the limits goes back within them, as any size from
    // outside does.
    const QRect taken(shown.topLeft(), owner.m_resizeable ? clamp(shown.size()) : shown.size());
    const QPoint believedPos(owner.Left(), owner.Top());
    forgetRequests();
    requestedPos = taken.topLeft();
    requestedSize = taken.size();
    remember(taken);
    if (widget->geometry() != taken) {
        // Qt believes the window stands elsewhere, and a synthetic report
        // would not tell it otherwise where X last reported this geometry
        // (Qt raises no event for a report equal to the last). rt asks for
        // where X shows the window, which moves nothing; its report is rt's
        // echo, and the look ends here whatever the answer. Qt would bound
        // the geometry by a fixed size, which follows below.
        if (!owner.m_resizeable) {
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QT_MAX_SIZE, QT_MAX_SIZE);
        }
        place(taken);
        verify->stop();
    }
    // The widget's own events may have taken the size already. Owner code
    // runs last: it may place the window again.
    if (taken.size() != applied)
        takeReportedSize(taken.size());
    applySizeLimits();
    if (taken.topLeft() != believedPos)
        Dispatch([this] { owner.Event_Moved(); });
}

void Window::Impl::postOnce(bool& posted, void (Window::*event)())
{
    if (!owner.m_opened || posted)
        return;
    posted = true;
    QMetaObject::invokeMethod(
        widget,
        [this, &posted, event] {
            posted = false;
            if (owner.IsOpen())
                Dispatch([this, event] { (owner.*event)(); });
        },
        Qt::QueuedConnection);
}

void Window::Impl::postResized()
{
    postOnce(resizedPosted, &Window::Event_Resized);
}

void Window::Impl::postMoved()
{
    postOnce(movedPosted, &Window::Event_Moved);
}

bool Window::Impl::takeEcho()
{
    const QRect now = widget->geometry();
    const QRect latest(requestedPos, requestedSize);
    // Qt raises both a resize and a move for one step.
    if (!lastEcho.isNull() && now == lastEcho)
        return true;
    if (now == latest) {
        showingEarlierStep = false;
        lastEcho = now;
        return true;
    }
    // Only X answers late, and only for a short while after a request (a
    // user who drags the window to an earlier size later is the user).
    if (!onX() || std::chrono::steady_clock::now() - lastRequest > ECHO_WINDOW)
        return false;
    const bool earlierStep = std::any_of(requests.begin(), requests.end(), [&](const QRect& r) {
        return r == now || (now.size() != latest.size() && r.size() == now.size());
    });
    if (!earlierStep)
        return false;
    lastEcho = now;
    showingEarlierStep = true;
    if (!reasserted) {
        reasserted = true;
        QMetaObject::invokeMethod(
            widget,
            [this] {
                const QRect wanted(requestedPos, requestedSize);
                if (!showingEarlierStep || widget->geometry() == wanted)
                    return;
                // Reports may still wait behind this one, of rt's later
                // steps or of a move made since by the user or another
                // program. The request goes out again only while the
                // server shows the window at one of rt's own steps short of
                // the last; where it already stands as asked, or where
                // someone else has put it, asking again would at best do
                // nothing and at worst undo that move.
                if (xcb_connection_t* c = detail::qtConnection()) {
                    const std::optional<QRect> server =
                        detail::contentOnScreen(c, static_cast<std::uint32_t>(widget->winId()));
                    const bool earlierStep =
                        server && *server != wanted
                        && std::find(requests.begin(), requests.end(), *server) != requests.end();
                    if (server && !earlierStep)
                        return;
                }
                place(wanted);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void Window::Impl::forgetRequests()
{
    requests.clear();
    showingEarlierStep = false;
    lastEcho = QRect();
}

void Window::Impl::userResized(QSize size)
{
    noticeBorder();
    // Another program, or a window manager, may give the window a size
    // beyond its limits (the size hints are only hints): it goes back
    // within them, and that size is taken as the user's.
    if (const QSize within = clamp(size); owner.m_resizeable && within != size) {
        place(QRect(widget->geometry().topLeft(), within));
        return;
    }
    // The controls keep the size rt asked for last; the echoes of the steps
    // before it come and go. Once the X server reports that size, though,
    // it is where the window stands, whatever came in between (a window
    // manager that starts up while the window is docked replays rt's queued
    // requests one by one, and an earlier step taken for the user's leaves
    // the controls laid out for it): the controls follow it.
    if (takeEcho()) {
        if (!showingEarlierStep && size != applied)
            takeReportedSize(size);
        return;
    }
    if (size == applied)
        return;
    // A size rt asked for lately, reported after another program's move (a
    // window manager that places the window, then replays rt's queued
    // requests), is where the window stands but not the user's change.
    if (askedLately(size)) {
        takeReportedSize(size);
        return;
    }
    forgetRequests();
    sizesAsked.clear();
    const QSize old = applied;
    applied = size;
    detail::ControlAccess::holderResized(owner, size.width() - old.width(), size.height() - old.height());
    // A late echo of rt's own request (after a size in between) is not the user's.
    if (size == requestedSize || !owner.IsOpen())
        return;
    Dispatch([this] { owner.Event_Resizing(); });
    // Every step starts the rest period again; Resized comes once it is still.
    settle.SetMode(Timer::ModeSingle);
}

bool Window::Impl::askedLately(QSize size) const
{
    return onX() && std::chrono::steady_clock::now() - lastRequest <= ECHO_WINDOW
           && std::find(sizesAsked.begin(), sizesAsked.end(), size) != sizesAsked.end();
}

void Window::Impl::takeReportedSize(QSize size)
{
    const QSize old = applied;
    applied = size;
    detail::ControlAccess::holderResized(owner, size.width() - old.width(), size.height() - old.height());
    // One Resized for the size that holds now: the rest period of a change
    // in progress starts again, otherwise it is posted as for code.
    if (settle.Mode() != Timer::ModeOff)
        settle.SetMode(Timer::ModeSingle);
    else
        postResized();
}

void Window::Impl::noticeBorder()
{
    if (!onX() || requests.empty() || std::chrono::steady_clock::now() - lastRequest > ECHO_WINDOW)
        return;
    const int border = xBorderWidth(widget);
    if (border == placedBorder)
        return;
    // xmonad sets its border when it maps the window, and carries out the
    // docking's requests that came before after that.
    const int shift = border - placedBorder;
    const std::deque<QRect> sent = requests;
    for (const QRect& r : sent)
        requests.insert(requests.end() - 1, r.translated(shift, shift));
    place(QRect(requestedPos, requestedSize));
}

bool Window::Impl::managerPlacing() const
{
    const auto now = std::chrono::steady_clock::now();
    return now - shownAt <= ECHO_WINDOW || !exposedAt || now - *exposedAt <= ECHO_WINDOW;
}

void Window::Impl::userMoved()
{
    noticeBorder();
    const bool placement = std::exchange(placing, false) && placedByCode && onX() && managerPlacing();
    if (takeEcho())
        return;
    const QPoint pos = widget->geometry().topLeft();
    if (pos == requestedPos || !owner.IsOpen())
        return;
    if (placement) {
        // A window manager that places a window anew each time it maps it
        // (awesome) put it elsewhere than code had: no move of the user's,
        // who has not seen the window yet. rt asks once for the place code
        // set; a manager that keeps its own place reports it again, and that
        // report is taken as a move.
        lastRequest = std::chrono::steady_clock::now();
        place(QRect(requestedPos, applied));
        return;
    }
    forgetRequests();
    requestedPos = pos;
    Dispatch([this] { owner.Event_Moved(); });
}

bool Window::Impl::maximizable() const
{
    return owner.m_maximizeButton && owner.m_resizeable;
}

void Window::Impl::stateChanged()
{
    // A window without a maximise button is never maximised or full screen,
    // whoever asks (a window manager's double click on the title bar, a
    // pager, another program's _NET_WM_STATE request).
    const Qt::WindowStates state = widget->windowState();
    const Qt::WindowStates refused = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!maximizable() && (state & refused))
        widget->setWindowState(state & ~refused);
}

void Window::Impl::applyXTitle()
{
    if (owner.m_title.empty())
        clearXTitle(widget);
}

void Window::Impl::showWithoutFocus()
{
    widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    const bool minimized = (widget->windowState() & Qt::WindowMinimized) || iconicOnX(widget);
    if (minimized)
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    if (floating() && !maximizable() && !owner.m_minimizeButton && !widget->isVisible()) {
        markAsToolBar(widget);
        markAsSkippingTaskBar(widget);
    }
    if (!owner.m_resizeable && !widget->isVisible())
        withoutMotifResize(widget);
    if (askedNoDecorations() && !widget->isVisible())
        withoutDecorations(widget);
    const bool mapping = !widget->isVisible();
    widget->show();
    detail::watchFirstClicks();
    // After show: Qt's own move event for a position set while hidden comes
    // from inside it.
    if (mapping) {
        // Only a window manager places a window as it maps it: without one
        // (no client redirects the map), the first move is someone else's.
        xcb_connection_t* c = onX() ? detail::qtConnection() : nullptr;
        placing = c && detail::mapsRedirected(c);
        shownAt = std::chrono::steady_clock::now();
        exposedAt.reset();
        if (!exposeWatch && widget->windowHandle()) {
            exposeWatch = new ExposeWatch(exposedAt, widget);
            widget->windowHandle()->installEventFilter(exposeWatch);
        }
        // A window manager places or sizes a window as it maps it.
        armVerify();
    }
    applyXTitle();
    keepAbove(true);
    // docs/platform.md: a minimised window comes back as from the task bar.
    if (minimized)
        restoreAsTaskBarDoes(widget);
    if (floating()) {
        widget->raise();
        detail::keepFloatingWindowsAbove();
    }
}

bool Window::Impl::askedNoDecorations() const
{
    return floating() && !owner.m_minimizeButton;
}

void Window::Impl::placeCloseBox()
{
    const detail::WindowFrame frame =
        detail::placeCloseBox(closeBox, widget, owner.m_closeButton && owner.IsOpen(), [this] {
            // As the window manager's close box: the window's close event, once
            // the strip's own mouse event is over (closing may quit).
            QMetaObject::invokeMethod(
                widget, [this] { widget->close(); }, Qt::QueuedConnection);
        });
    // Only a frame read from a window on the screen tells; a hidden window
    // keeps what its frame was.
    if (!frame.placed || !askedNoDecorations())
        return;
    // A frame whose top edge is higher than rt's thin strip may take
    // (twm's and fvwm3's title bars, herbstluftwm's default bar, fluxbox's),
    // close box or not, stands within the docked place; one no higher
    // (herbstluftwm's thin bars, borders) is left as it is. Read from the
    // frame X shows, whatever the manager.
    const int height = frame.framed && frame.top > TALLEST_BAR ? frame.top : 0;
    if (height == titleBarHeight)
        return;
    titleBarHeight = height;
    postOnce(frameChangedPosted, &Window::Event_FrameChanged);
}

void Window::Impl::rebuildShortcuts()
{
    for (QAction* action : shortcuts)
        delete action;
    shortcuts.clear();
    rt::MenuBar* bar = owner.m_menuBar ? owner.m_menuBar : ApplicationMenuBar();
    if (!bar)
        return;
    std::vector<MenuItem*> pending{bar};
    while (!pending.empty()) {
        MenuItem* item = pending.back();
        pending.pop_back();
        for (int i = 0; i < item->Count(); ++i)
            pending.push_back(&item->Item(i));
        if (item == bar || item->KeyboardShortcut().empty() || item->Count() > 0)
            continue;
        auto* action = new QAction(widget);
        action->setShortcut(QKeySequence(qtShortcut(item->KeyboardShortcut())));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered,
                         [item] { DispatchBool([item] { return item->Event_Action(); }); });
        widget->addAction(action);
        shortcuts.push_back(action);
    }
}

// ---------------------------------------------------------------- Window

Window::Window()
    : m_impl(std::make_unique<Impl>(*this))
{
    detail::assertGuiThread();
    registry().push_back(this);
    if (Application* app = Application::Instance())
        app->SetWindowCloser(&closeAllWindows);
    m_impl->applyFlags();
    m_impl->applySizeLimits();
}

Window::~Window()
{
    auto& windows = registry();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    DestroyControls();
    m_impl->settle.SetMode(Timer::ModeOff);
    m_impl->closeBox.reset();
    delete m_impl->widget;
    m_impl->widget = nullptr;
}

void Window::Open()
{
    if (m_opened || m_closed)
        return;
    m_opened = true;
    m_impl->rebuildShortcuts();
    detail::ControlAccess::raiseOpen(*this);
    Dispatch([this] { Event_Open(); });
    if (m_visible && !m_closed)
        m_impl->showWithoutFocus();
}

void Window::SetTitle(std::string title)
{
    m_title = std::move(title);
    m_impl->widget->setWindowTitle(detail::qstr(m_title));
    m_impl->applyXTitle();
}

void Window::SetFrame(int kind)
{
    m_frame = kind;
    m_impl->applyFlags();
    detail::ControlAccess::applyFocusPolicy(*this);
}

void Window::SetHasBackColor(bool has)
{
    m_hasBackColor = has;
    QWidget* widget = m_impl->widget;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, detail::toQColor(m_backColor));
    widget->setPalette(palette);
    widget->setAutoFillBackground(has);
    widget->update();
}

void Window::SetBackColor(Color color)
{
    m_backColor = color;
    SetHasBackColor(true);
}

void Window::SetCloseButton(bool has)
{
    m_closeButton = has;
    m_impl->applyFlags();
}

void Window::SetResizeable(bool resizeable)
{
    m_resizeable = resizeable;
    m_impl->applySizeLimits();
    m_impl->applyFlags();
}

void Window::SetMinimizeButton(bool has)
{
    m_minimizeButton = has;
    m_impl->applyFlags();
}

void Window::SetMaximizeButton(bool has)
{
    m_maximizeButton = has;
    m_impl->applyFlags();
}

void Window::SetMinimumSize(int width, int height)
{
    m_impl->minimum = QSize(std::max(0, width), std::max(0, height));
    m_impl->applySizeLimits();
}

void Window::SetMaximumSize(int width, int height)
{
    m_impl->maximum = QSize(std::min(width, QT_MAX_SIZE), std::min(height, QT_MAX_SIZE));
    m_impl->applySizeLimits();
}

void Window::SetMenuBar(rt::MenuBar* menuBar)
{
    m_menuBar = menuBar;
    m_impl->rebuildShortcuts();
}

int Window::Left() const
{
    // While echoes of rt's own steps are still to come, the widget may show
    // an earlier step: the window stands where rt asked.
    return m_impl->showingEarlierStep ? m_impl->requestedPos.x() : m_impl->widget->geometry().x();
}

void Window::SetLeft(int left)
{
    m_impl->requestGeometry(left, Top(), Width(), Height());
}

int Window::Top() const
{
    return m_impl->showingEarlierStep ? m_impl->requestedPos.y() : m_impl->widget->geometry().y();
}

void Window::SetTop(int top)
{
    m_impl->requestGeometry(Left(), top, Width(), Height());
}

int Window::Width() const
{
    return m_impl->applied.width();
}

void Window::SetWidth(int width)
{
    m_impl->requestGeometry(Left(), Top(), width, Height());
}

int Window::Height() const
{
    return m_impl->applied.height();
}

void Window::SetHeight(int height)
{
    m_impl->requestGeometry(Left(), Top(), Width(), height);
}

void Window::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

void Window::Show()
{
    if (m_closed)
        return;
    m_visible = true;
    if (!m_opened)
        return; // Open shows it
    QWidget* widget = m_impl->widget;
    if (widget->isVisible() && !(widget->windowState() & Qt::WindowMinimized) && !iconicOnX(widget)) {
        // The window to keep above was not there yet (a window manager
        // still placing it): each Show looks again until it is found.
        if (!m_impl->keptAbove)
            m_impl->keepAbove(false);
        return;
    }
    m_impl->showWithoutFocus();
}

void Window::BringToFront()
{
    Show();
    // Window managers that list keeping a window above and do not (bspwm
    // with floating windows) leave it under a window mapped since, and some
    // (bspwm) ignore a program's own raise: a task bar's request brings it
    // to the front under every manager that reads EWMH.
    if (m_opened && !m_closed)
        restoreAsTaskBarDoes(m_impl->widget);
}

void Window::Hide()
{
    m_visible = false;
    m_impl->widget->hide();
}

void Window::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_opened)
        Dispatch([this] { Event_Close(); });
    m_visible = false;
    m_impl->settle.SetMode(Timer::ModeOff);
    m_impl->verify->stop();
    m_impl->widget->hide();
}

namespace {

// The window of another program that a window of ours was last made
// transient for (the file-manager window docked to): the floating windows
// that keep above no window of their own (the preferences window, a dialog)
// stay above it too.
std::uint32_t g_lastKeptAbove = 0;

} // namespace

void Window::Impl::keepAbove(bool shown)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !keptAboveAt || !widget->internalWinId())
        return;
    const QPoint middle = keptAboveAt->center();
    const std::uint32_t found = detail::otherProgramsWindowAt(c, middle.x(), middle.y());
    // Nobody's window there: the relation stays as it was.
    if (!found || (found == keptAbove && !shown))
        return;
    keptAbove = found;
    g_lastKeptAbove = found;
    detail::setTransientFor(c, static_cast<std::uint32_t>(widget->internalWinId()), keptAbove);
}

void Window::KeepAboveWindowAt(int left, int top, int width, int height)
{
    m_impl->keptAboveAt = QRect(left, top, width, height);
    // A window not shown yet looks when it shows.
    m_impl->keepAbove(false);
}

void Window::Impl::restackAboveKept()
{
    xcb_connection_t* c = detail::qtConnection();
    // A floating window kept above no window of its own stays above the one
    // the docked window is kept above.
    const std::uint32_t above = keptAbove ? keptAbove : floating() ? g_lastKeptAbove : 0;
    if (!c || !above || !owner.IsOpen() || !widget->isVisible() || widget->isMinimized()
        || !widget->internalWinId())
        return;
    detail::stackAboveOwner(c, static_cast<std::uint32_t>(widget->internalWinId()), above);
}

int Window::TitleBarHeight() const
{
    return m_impl->titleBarHeight;
}

void Window::Refresh()
{
    m_impl->widget->update();
}

void Window::SetMouseCursor(rt::MouseCursor cursor)
{
    m_cursor = cursor;
    if (cursor == rt::MouseCursor::Standard)
        m_impl->widget->unsetCursor();
    else
        m_impl->widget->setCursor(detail::cursorFor(cursor));
}

detail::HolderSurface& Window::surface()
{
    return m_impl->surface;
}

namespace detail {

QWidget* windowWidget(Window& window)
{
    return ControlAccess::holderWidget(window);
}

bool isFloating(const Window& window)
{
    return window.Frame() == Window::FrameGlobalFloating || window.Frame() == Window::FrameFloating;
}

QWidget* dialogParent()
{
    const auto& windows = registry();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* widget = windowWidget(**it);
        if ((*it)->IsOpen() && widget->isVisible() && !widget->isMinimized())
            return widget;
    }
    return nullptr;
}

void raiseFloatingWindows()
{
    for (Window* window : registry()) {
        QWidget* widget = windowWidget(*window);
        if (window->IsOpen() && isFloating(*window) && widget->isVisible() && !widget->isMinimized())
            widget->raise();
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        modal->raise();
}

void framesChanged()
{
    const std::vector<Window*> windows = registry();
    for (Window* window : windows) {
        if (registered(window))
            static_cast<WindowWidget*>(windowWidget(*window))->placeCloseBox();
    }
}

void keepAboveOwners()
{
    const std::vector<Window*> windows = registry();
    for (Window* window : windows) {
        if (registered(window))
            static_cast<WindowWidget*>(windowWidget(*window))->restackAboveKept();
    }
    // Qt's own dialogs (the colour picker) over the same window, then over
    // the window they belong to: stacked right above the other program's
    // window, a dialog would stand below its own window stacked there first.
    xcb_connection_t* c = detail::qtConnection();
    if (!c || !g_lastKeptAbove)
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->isMinimized() || !widget->internalWinId()
            || widget->windowType() != Qt::Dialog)
            continue;
        const auto dialog = static_cast<std::uint32_t>(widget->internalWinId());
        stackAboveOwner(c, dialog, g_lastKeptAbove);
        if (const QWidget* parent = widget->parentWidget(); parent && parent->window()->internalWinId())
            stackAboveOwner(c, dialog, static_cast<std::uint32_t>(parent->window()->internalWinId()));
    }
}

void windowManagerChanged(bool runs)
{
    xcb_connection_t* c = detail::qtConnection();
    if (!runs && c) {
        for (Window* window : registry()) {
            QWidget* widget = windowWidget(*window);
            if (!window->IsOpen() || !widget->isVisible() || widget->isMinimized() || !widget->internalWinId())
                continue;
            const auto w = static_cast<xcb_window_t>(widget->internalWinId());
            xcb_generic_error_t* error = nullptr;
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error);
            std::free(error);
            // Shown, but its map request went to the window manager that
            // ended before it answered: nobody else will map it.
            if (attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED)
                xcb_map_window(c, w);
            std::free(attributes);
        }
        xcb_flush(c);
        raiseFloatingWindows();
    }
    framesChanged();
}

} // namespace detail
} // namespace rt

#include "rt/ui/window.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include "rt/core/application.h"
#include "rt/core/dispatch.h"
#include "rt/core/timer.h"
#include "rt/ui/menu.h"
#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// How long a user's drag must rest before Event_Resized.
constexpr int RESIZE_SETTLE_MS = 150;
constexpr int DEFAULT_SIZE = 300;
constexpr int QT_MAX_SIZE = 16777215;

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
    const std::pair<std::string, std::string> names[] = {{"Cmd+", "Ctrl+"}, {"Option+", "Alt+"}, {"Control+", "Meta+"}};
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

class WindowWidget;

} // namespace

struct Window::Impl {
    Window& owner;
    WindowWidget* widget = nullptr;
    detail::HolderSurface surface;
    // The size the controls' locked edges were last applied to, and the last
    // geometry rt asked for: a resize to either is rt's own echo.
    QSize applied;
    QSize requestedSize;
    QPoint requestedPos;
    QSize minimum{0, 0};
    QSize maximum{QT_MAX_SIZE, QT_MAX_SIZE};
    bool resizedPosted = false;
    bool movedPosted = false;
    Timer settle;
    std::vector<QAction*> shortcuts;

    explicit Impl(Window& window);
    bool floating() const;
    void applyFlags();
    void applySizeLimits();
    QSize clamp(QSize size) const;
    void requestGeometry(int left, int top, int width, int height);
    void postResized();
    void postMoved();
    void userResized(QSize size);
    void userMoved();
    void showWithoutFocus();
    void rebuildShortcuts();
};

namespace {

// The top-level widget of a window: its content area. It turns Qt's window
// events into the framework's.
class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(Window::Impl& impl) : m_impl(impl)
    {
        setMouseTracking(true);
    }

protected:
    bool event(QEvent* event) override
    {
        Window& window = m_impl.owner;
        if (event->type() == QEvent::WindowActivate && window.IsOpen())
            Dispatch([&] { window.Event_Activate(); });
        else if (event->type() == QEvent::WindowDeactivate && window.IsOpen())
            Dispatch([&] { window.Event_Deactivate(); });
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        m_impl.userResized(event->size());
    }

    void moveEvent(QMoveEvent*) override
    {
        m_impl.userMoved();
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

Window::Impl::Impl(Window& window) : owner(window)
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
}

bool Window::Impl::floating() const
{
    return owner.m_frame == FrameGlobalFloating || owner.m_frame == FrameFloating;
}

void Window::Impl::applyFlags()
{
    Qt::WindowFlags flags = floating() ? (Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
                                       : Qt::WindowFlags(Qt::Window);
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
    const bool posChanged = pos != widget->geometry().topLeft();
    if (!sizeChanged && !posChanged)
        return;
    requestedSize = size;
    requestedPos = pos;
    const QSize old = applied;
    applied = size;
    if (!owner.m_resizeable)
        widget->setFixedSize(size);
    // docs/platform.md: the content area is set with setGeometry, never move().
    widget->setGeometry(QRect(pos, size));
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

void Window::Impl::postResized()
{
    if (!owner.m_opened || resizedPosted)
        return;
    resizedPosted = true;
    QMetaObject::invokeMethod(
        widget,
        [this] {
            resizedPosted = false;
            if (owner.IsOpen())
                Dispatch([this] { owner.Event_Resized(); });
        },
        Qt::QueuedConnection);
}

void Window::Impl::postMoved()
{
    if (!owner.m_opened || movedPosted)
        return;
    movedPosted = true;
    QMetaObject::invokeMethod(
        widget,
        [this] {
            movedPosted = false;
            if (owner.IsOpen())
                Dispatch([this] { owner.Event_Moved(); });
        },
        Qt::QueuedConnection);
}

void Window::Impl::userResized(QSize size)
{
    if (size == applied)
        return;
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

void Window::Impl::userMoved()
{
    const QPoint pos = widget->geometry().topLeft();
    if (pos == requestedPos || !owner.IsOpen())
        return;
    requestedPos = pos;
    Dispatch([this] { owner.Event_Moved(); });
}

void Window::Impl::showWithoutFocus()
{
    widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (widget->windowState() & Qt::WindowMinimized)
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    if (floating())
        widget->raise();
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
        QObject::connect(action, &QAction::triggered, [item] { DispatchBool([item] { return item->Event_Action(); }); });
        widget->addAction(action);
        shortcuts.push_back(action);
    }
}

// ---------------------------------------------------------------- Window

Window::Window() : m_impl(std::make_unique<Impl>(*this))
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
    return m_impl->widget->geometry().x();
}

void Window::SetLeft(int left)
{
    m_impl->requestGeometry(left, Top(), Width(), Height());
}

int Window::Top() const
{
    return m_impl->widget->geometry().y();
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
    if (widget->isVisible() && !(widget->windowState() & Qt::WindowMinimized))
        return;
    m_impl->showWithoutFocus();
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
    m_impl->widget->hide();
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

} // namespace detail
} // namespace rt

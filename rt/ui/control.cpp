/*
 * Keeps the list of controls in each ControlHolder and mirrors each Control's state onto the
 * QWidget held by its ControlImpl. A Control adds itself to its holder's list when built and
 * removes itself when destroyed, unlinking any children. Shown and enabled state flow down parent
 * links: each control computes its own state from its flag and its parent's widget, then recurses
 * into its children. The ControlImpl event filter turns Qt mouse events into the Control's
 * callbacks, holding back events that arrive while MouseDown runs. Contextual menus ask the
 * control, then the containers around it, then the window.
 */
#include "rt/ui/control.h"

#include <algorithm>

#include <QMouseEvent>

#include "rt/core/dispatch.h"
#include "rt/core/exceptions.h"
#include "rt/ui/controls.h"
#include "rt/ui/menu.h"
#include "rt/ui/uiinternal.h"
#include "rt/ui/window.h"

namespace rt {

// ---------------------------------------------------------------- ControlHolder

ControlHolder::~ControlHolder() = default;

// A negative index matches any index, so the first control in creation order with that name is
// answered; the answer is nullptr when none matches.
Control* ControlHolder::FindControl(const std::string& name, int index) const
{
    for (Control* control : m_controls) {
        if (control->Name() == name && (index < 0 || control->Index() == index))
            return control;
    }
    return nullptr;
}

Control& ControlHolder::ControlAt(int index) const
{
    // Counts in creation order; an index outside 0..ControlCount()-1 throws instead of answering
    // nothing.
    if (index < 0 || index >= ControlCount())
        throw OutOfBoundsException("ControlAt(" + std::to_string(index) + ")");
    return *m_controls[static_cast<size_t>(index)];
}

void ControlHolder::DestroyControls()
{
    // Destroys the last kept control first. Each Control destructor erases itself from m_controls,
    // so that list shrinks as this loop runs.
    while (!m_owned.empty())
        m_owned.pop_back();
}

void ControlHolder::keep(std::unique_ptr<Control> control)
{
    m_owned.push_back(std::move(control));
}

void ControlHolder::throwMissing(const std::string& name, int index)
{
    // For example, "no control Button(2)", or "no control Button" when no index was given.
    std::string what = "no control " + name;
    if (index >= 0)
        what += "(" + std::to_string(index) + ")";
    throw NilObjectException(what);
}

// ---------------------------------------------------------------- Control

Control::Control(ControlHolder& holder, std::string name, int index, std::unique_ptr<detail::ControlImpl> impl)
    : m_holder(holder)
    , m_impl(std::move(impl))
    , m_name(std::move(name))
    , m_index(index)
{
    detail::assertGuiThread();
    // The event filter forwards nothing until owner is set, and the control must be in the
    // holder's list before updateShown and updateEnabled walk that list.
    m_impl->owner = this;
    holder.m_controls.push_back(this);
    applyFont();
    SetAcceptFocus(false);
    updateShown();
    updateEnabled();
}

Control::~Control()
{
    // Cleared first so an event delivered while the widget is torn down finds no owner. Children
    // lose their parent link instead of keeping a dangling one. The impl, and with it the widget,
    // goes last.
    m_impl->owner = nullptr;
    auto& list = m_holder.m_controls;
    for (Control* control : list) {
        if (control->m_parent == this)
            control->m_parent = nullptr;
    }
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_impl.reset();
}

void Control::SetParent(Control* parent, int panelIndex)
{
    // A parent must share this control's holder. A null parent is allowed and detaches the
    // control.
    if (parent && &parent->m_holder != &m_holder)
        throw RuntimeException("SetParent: " + parent->Name() + " lies in another holder than " + m_name);
    m_parent = parent;
    m_panelIndex = panelIndex;
    updateShown();
    updateEnabled();
}

void Control::SetBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    // The bounds keep what locks computed, a negative size included, so a
    // window shrunk past a control and grown back restores it exactly.
    if (QWidget* widget = m_impl->widget)
        widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void Control::SetLocks(bool left, bool top, bool right, bool bottom)
{
    m_lockLeft = left;
    m_lockTop = top;
    m_lockRight = right;
    m_lockBottom = bottom;
}

void Control::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    updateEnabled();
}

void Control::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    updateShown();
}

// The argument is ignored. update() only schedules a repaint, and Qt merges repeated requests.
void Control::Refresh(bool)
{
    if (QWidget* widget = m_impl->widget)
        widget->update();
}

void Control::SetMouseCursor(rt::MouseCursor cursor)
{
    m_cursor = cursor;
    if (QWidget* widget = m_impl->widget) {
        if (cursor == rt::MouseCursor::Standard)
            widget->unsetCursor();
        else
            widget->setCursor(detail::cursorFor(cursor));
    }
}

void Control::SetAcceptFocus(bool accept)
{
    m_acceptFocus = accept;
    if (QWidget* widget = m_impl->widget) {
        // A control in a floating window never takes focus, whatever it asks for. applyFocusPolicy
        // calls this again for every control with its kept wish.
        const bool floating = detail::isFloating(TrueWindow());
        widget->setFocusPolicy(accept && !floating ? Qt::StrongFocus : Qt::NoFocus);
    }
}

void Control::SetTextFont(std::string family)
{
    m_textFont = std::move(family);
    applyFont();
}

void Control::SetTextSize(int pixels)
{
    m_textSize = pixels;
    applyFont();
}

void Control::SetBold(bool bold)
{
    m_bold = bold;
    applyFont();
}

// If the holder grows 30 wider, a control at left 10 and width 50 that is locked left and right
// becomes 80 wide. Locked right only, it moves to left 40. Without a right lock it stays where it
// is.
void Control::holderResized(int deltaWidth, int deltaHeight)
{
    int left = m_left;
    int top = m_top;
    int width = m_width;
    int height = m_height;
    if (m_lockRight) {
        if (m_lockLeft)
            width += deltaWidth;
        else
            left += deltaWidth;
    }
    if (m_lockBottom) {
        if (m_lockTop)
            height += deltaHeight;
        else
            top += deltaHeight;
    }
    if (left != m_left || top != m_top || width != m_width || height != m_height)
        SetBounds(left, top, width, height);
}

void Control::updateShown()
{
    // isHidden reads the parent widget's own hide flag, so a parent without a widget counts as
    // shown.
    bool shown = m_visible;
    if (shown && m_parent) {
        shown = !m_parent->m_impl->widget || !m_parent->m_impl->widget->isHidden();
        const auto* tabs = dynamic_cast<const TabPanel*>(m_parent);
        // A control with a page index shows only while the tab panel's Value is that page. A
        // negative index shows it on every page.
        if (shown && tabs && m_panelIndex >= 0 && tabs->Value() != m_panelIndex)
            shown = false;
    }
    if (QWidget* widget = m_impl->widget)
        widget->setVisible(shown);
    // Children are visited after this widget is set, because they read its isHidden.
    for (Control* control : m_holder.m_controls) {
        if (control->m_parent == this)
            control->updateShown();
    }
}

void Control::updateEnabled()
{
    bool enabled = m_enabled;
    // The parent's widget was updated before its children are visited, so a disabled ancestor
    // disables the whole chain below it.
    if (enabled && m_parent && m_parent->m_impl->widget)
        enabled = m_parent->m_impl->widget->isEnabled();
    if (QWidget* widget = m_impl->widget)
        widget->setEnabled(enabled);
    for (Control* control : m_holder.m_controls) {
        if (control->m_parent == this)
            control->updateEnabled();
    }
}

void Control::applyFont()
{
    if (QWidget* widget = m_impl->widget)
        widget->setFont(detail::resolveFont(m_textFont, m_textSize, m_bold));
}

// ---------------------------------------------------------------- ContainerControl

namespace {

// The widget of a container: its controls' parent, filled with BackColor
// when the container has one.
QWidget* makeContainerWidget()
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_NoSystemBackground, false);
    return widget;
}

} // namespace

ContainerControl::ContainerControl(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index,
              std::make_unique<detail::ControlImpl>(holder, makeContainerWidget(), false))
    , m_surface(std::make_unique<detail::HolderSurface>())
{
    m_surface->widget = impl().widget;
}

ContainerControl::~ContainerControl()
{
    // Destroys the contained controls, with their widgets, before Control's destructor deletes
    // this container's widget.
    DestroyControls();
}

void ContainerControl::SetBounds(int left, int top, int width, int height)
{
    // Measured before the base SetBounds changes Width and Height. For example, going from 100 to
    // 130 wide gives 30.
    const int deltaWidth = width - Width();
    const int deltaHeight = height - Height();
    Control::SetBounds(left, top, width, height);
    // The container is the holder of its own controls, so they are moved by their locks in the
    // same way a window's controls are.
    if (deltaWidth != 0 || deltaHeight != 0)
        detail::ControlAccess::holderResized(*this, deltaWidth, deltaHeight);
}

void ContainerControl::SetHasBackColor(bool has)
{
    m_hasBackColor = has;
    if (QWidget* widget = impl().widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, detail::toQColor(m_backColor));
        widget->setPalette(palette);
        // The palette is kept even when the fill is turned off, so turning it back on shows the
        // last BackColor.
        widget->setAutoFillBackground(has);
    }
}

void ContainerControl::SetBackColor(Color color)
{
    m_backColor = color;
    SetHasBackColor(true);
}

detail::HolderSurface& ContainerControl::surface()
{
    return *m_surface;
}

// ---------------------------------------------------------------- detail

namespace detail {

ControlImpl::ControlImpl(ControlHolder& holder, QWidget* w, bool native)
    : widget(w)
    , nativeInput(native)
{
    // The impl owns the widget and places it in the holder's widget. Mouse tracking delivers moves
    // with no button down, which MouseMove needs.
    widget->setParent(ControlAccess::holderWidget(holder));
    widget->installEventFilter(this);
    widget->setMouseTracking(true);
}

ControlImpl::~ControlImpl()
{
    owner = nullptr;
    if (widget) {
        widget->removeEventFilter(this);
        delete widget;
    }
}

MouseStep mouseStep(const QEvent* event)
{
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return MouseStep{event->type(), mouse->position().toPoint(), mouse->button(), mouse->buttons(),
                     mouse->modifiers()};
}

bool ControlImpl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget || !owner)
        return false;
    Control& control = *owner;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Mouse events that arrive while MouseDown is still running are held, and are replayed in
        // order once it answers. This way drags and releases follow its verdict.
        if (pressing) {
            held.push_back(mouseStep(event));
            return true;
        }
        if (handleMouse(mouseStep(event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Enter:
        if (control.MouseEnter && widget->isEnabled())
            Dispatch([&] { control.MouseEnter(); });
        return false;
    case QEvent::Leave:
        if (control.MouseExit && widget->isEnabled())
            Dispatch([&] { control.MouseExit(); });
        return false;
    case QEvent::ContextMenu:
        // Contextual clicks are handled at the press.
        return true;
    default:
        return false;
    }
}

bool ControlImpl::handleMouse(const MouseStep& step)
{
    // A step replayed after the control was destroyed is swallowed.
    if (!owner)
        return true;
    Control& control = *owner;
    const QPoint at = step.pos;
    switch (step.type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Qt hands a disabled widget's input to no handler of its own, but an
        // event filter still sees it: a disabled control takes no input.
        if (!widget->isEnabled())
            return true;
        const bool contextual = step.button == Qt::RightButton;
        // Middle and other buttons: a self-drawn control drops them, and a native Qt widget still
        // gets them.
        if (!contextual && step.button != Qt::LeftButton)
            return !nativeInput;
        ScopedInputEvent input(step.modifiers, contextual);
        if (control.MouseDown) {
            pressing = true;
            const bool taken = DispatchBool([&] { return control.MouseDown(at.x(), at.y()); });
            pressing = false;
            // Only an accepted press turns on tracking, which sends later moves to MouseDrag and
            // the release to MouseUp.
            tracking = taken;
            std::vector<MouseStep> waiting;
            waiting.swap(held);
            // A refused press drops what came meanwhile, as it drops the rest.
            for (const MouseStep& later : waiting)
                handleMouse(later);
            if (taken)
                return true;
        }
        if (contextual) {
            // owner is checked again because MouseDown or the replayed steps may have destroyed
            // the control. A double click opens no menu.
            if (step.type == QEvent::MouseButtonPress && owner)
                runContextualMenu(control.TrueWindow(), &control, widget, at);
            return true;
        }
        // A self-drawn control drops a refused press; a Qt widget handles it.
        return !nativeInput;
    }
    case QEvent::MouseMove: {
        ScopedInputEvent input(step.modifiers, false);
        if (tracking) {
            if (control.MouseDrag)
                Dispatch([&] { control.MouseDrag(at.x(), at.y()); });
            return true;
        }
        // Hover moves with a button down, but untracked, reach no callback.
        if (step.buttons == Qt::NoButton && control.MouseMove && widget->isEnabled())
            Dispatch([&] { control.MouseMove(at.x(), at.y()); });
        return !nativeInput;
    }
    case QEvent::MouseButtonRelease: {
        // Tracking ends only when the last button is up. With left and right held, releasing right
        // is swallowed and tracking stays on.
        if (tracking && step.buttons == Qt::NoButton) {
            tracking = false;
            ScopedInputEvent input(step.modifiers, false);
            if (control.MouseUp)
                Dispatch([&] { control.MouseUp(at.x(), at.y()); });
            return true;
        }
        return tracking || !nativeInput;
    }
    default:
        return false;
    }
}

void ControlAccess::holderResized(ControlHolder& holder, int deltaWidth, int deltaHeight)
{
    // The walk runs over a copy, so a change to the holder's list during the calls cannot break
    // the iteration.
    const std::vector<Control*> controls = holder.m_controls;
    for (Control* control : controls)
        control->holderResized(deltaWidth, deltaHeight);
}

void ControlAccess::raiseOpen(ControlHolder& holder)
{
    const std::vector<Control*> controls = holder.m_controls;
    for (Control* control : controls) {
        // A container's controls get Open before the container's own Open.
        if (auto* container = dynamic_cast<ContainerControl*>(control))
            raiseOpen(*container);
        if (control->Open)
            Dispatch([&] { control->Open(); });
    }
}

void ControlAccess::pageChanged(Control& tabPanel)
{
    // Only the panel's direct children are recomputed; their own updateShown carries the change
    // further down.
    for (Control* control : tabPanel.m_holder.m_controls) {
        if (control->m_parent == &tabPanel)
            control->updateShown();
    }
}

void ControlAccess::applyFocusPolicy(ControlHolder& holder)
{
    for (Control* control : holder.m_controls) {
        control->SetAcceptFocus(control->m_acceptFocus);
        if (auto* container = dynamic_cast<ContainerControl*>(control))
            applyFocusPolicy(*container);
    }
}

QWidget* controlWidget(const Control& control)
{
    return ControlAccess::impl(control).widget;
}

void runContextualMenu(Window& window, Control* control, QWidget* widget, QPoint localPos)
{
    // The control under the pointer first, then each container around it,
    // then the window, until one answers true.
    std::vector<Control*> chain;
    // The chain climbs through holders that are containers. The first holder that is not a
    // ContainerControl ends it.
    for (Control* c = control; c; c = dynamic_cast<ContainerControl*>(&c->Holder()))
        chain.push_back(c);

    MenuItem base;
    size_t asked = 0;
    bool answered = false;
    for (Control* c : chain) {
        ++asked;
        if (c->ConstructContextualMenu) {
            // Each handler gets the click point in its own widget's coordinates.
            const QPoint at = widget->mapTo(controlWidget(*c), localPos);
            answered = DispatchBool([&] { return c->ConstructContextualMenu(base, at.x(), at.y()); });
        }
        if (answered)
            break;
    }
    // The window adds to the menu only when no control answered true.
    const bool windowAsked = !answered;
    if (windowAsked) {
        QWidget* top = windowWidget(window);
        const QPoint at = widget == top ? localPos : widget->mapTo(top, localPos);
        DispatchBool([&] { return window.Event_ConstructContextualMenu(base, at.x(), at.y()); });
    }
    if (base.Count() == 0)
        return;

    const QPoint global = widget->mapToGlobal(localPos);
    MenuItem* chosen = CurrentMenuPresenter().Present(base, global.x(), global.y());
    if (!chosen)
        return;
    // The chosen item goes only to the controls that were asked, in the same order, until one
    // takes it. The window gets it last, and only if it was asked.
    for (size_t i = 0; i < asked; ++i) {
        Control* c = chain[i];
        if (c->ContextualMenuAction && DispatchBool([&] { return c->ContextualMenuAction(*chosen); }))
            return;
    }
    if (windowAsked)
        DispatchBool([&] { return window.Event_ContextualMenuAction(*chosen); });
}

} // namespace detail
} // namespace rt

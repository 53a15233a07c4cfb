#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/color.h"
#include "rt/ui/cursor.h"

namespace rt {

class Control;
class MenuItem;
class Window;
namespace detail {
struct ControlAccess;
struct ControlImpl;
struct HolderSurface;
} // namespace detail

// What holds controls: a window or a container control. It owns the controls
// made with AddControl, keeps every control in the order of creation (later
// controls lie on top), and finds them by name and index. Control coordinates
// are relative to the holder's top-left corner.
class ControlHolder {
public:
    virtual ~ControlHolder();
    ControlHolder(const ControlHolder&) = delete;
    ControlHolder& operator=(const ControlHolder&) = delete;

    // Makes a control owned by this holder: T(holder, args...). T is a
    // framework control or a program's subclass of one.
    template <class T, class... Args>
    T& AddControl(Args&&... args)
    {
        auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& result = *control;
        keep(std::move(control));
        return result;
    }

    // The control of this holder with that name and index (index -1 matches
    // any index); nullptr when there is none. Controls inside a container are
    // found through the container.
    Control* FindControl(const std::string& name, int index = -1) const;

    // The same as T; NilObjectException when it is missing or of another kind.
    template <class T>
    T& ControlNamed(const std::string& name, int index = -1) const
    {
        T* control = dynamic_cast<T*>(FindControl(name, index));
        if (!control)
            throwMissing(name, index);
        return *control;
    }

    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    // In the order of creation; OutOfBoundsException outside.
    Control& ControlAt(int index) const;

protected:
    ControlHolder() = default;
    // Destroys the owned controls, the last made first. A holder calls it in
    // its destructor while its own widget still exists.
    void DestroyControls();

private:
    friend class Control;
    friend struct detail::ControlAccess;

    virtual Window& HolderWindow() = 0;
    virtual detail::HolderSurface& surface() = 0;
    void keep(std::unique_ptr<Control> control);
    [[noreturn]] static void throwMissing(const std::string& name, int index);

    std::vector<Control*> m_controls;
    std::vector<std::unique_ptr<Control>> m_owned;
};

// The base of every control: a name (and an index in a control array),
// bounds relative to its holder, locked edges, Enabled and Visible flags, a
// cursor and a font. Visible and Enabled are the control's own flags: a
// control shows only while it, the control it lies inside (Parent, and for a
// tab panel its page) and its window are shown, but Visible keeps its value.
// Events are slots the window assigns when it makes the control; each runs
// through the dispatcher. The mouse slots are raised by the controls that draw
// themselves (Canvas, StaticText, Rectangle, ContainerControl, Placard,
// Separator); MouseDown answers whether the control takes the press, and only
// a taken press brings MouseDrag and MouseUp, wherever the pointer goes.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return m_name; }
    // The index in a control array; -1 for a single control.
    int Index() const { return m_index; }
    ControlHolder& Holder() const { return m_holder; }
    Window& TrueWindow() const { return m_holder.HolderWindow(); }

    // The control this one lies inside (same holder), or nullptr; with a
    // TabPanel as parent, `panelIndex` is the page it lies on (-1: all pages).
    // Coordinates stay the holder's.
    Control* Parent() const { return m_parent; }
    int PanelIndex() const { return m_panelIndex; }
    void SetParent(Control* parent, int panelIndex = -1);

    int Left() const { return m_left; }
    void SetLeft(int left) { SetBounds(left, m_top, m_width, m_height); }
    int Top() const { return m_top; }
    void SetTop(int top) { SetBounds(m_left, top, m_width, m_height); }
    int Width() const { return m_width; }
    void SetWidth(int width) { SetBounds(m_left, m_top, width, m_height); }
    int Height() const { return m_height; }
    void SetHeight(int height) { SetBounds(m_left, m_top, m_width, height); }
    virtual void SetBounds(int left, int top, int width, int height);

    // A locked edge keeps its distance to the same edge of the holder when the
    // holder is resized (by the user or by code). Left and right locked
    // stretch the width, top and bottom the height; a right or bottom lock
    // alone moves the control. Default: left and top.
    bool LockLeft() const { return m_lockLeft; }
    bool LockTop() const { return m_lockTop; }
    bool LockRight() const { return m_lockRight; }
    bool LockBottom() const { return m_lockBottom; }
    void SetLocks(bool left, bool top, bool right, bool bottom);

    // A disabled control takes no input and looks dim.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // Asks for a repaint at the next pass of the event loop.
    void Refresh(bool eraseBackground = true);

    rt::MouseCursor MouseCursor() const { return m_cursor; }
    void SetMouseCursor(rt::MouseCursor cursor);
    // Controls take no keyboard focus unless allowed (never in a floating window).
    bool AcceptFocus() const { return m_acceptFocus; }
    void SetAcceptFocus(bool accept);

    // The font of the control's own text (captions, rows, labels).
    const std::string& TextFont() const { return m_textFont; }
    void SetTextFont(std::string family);
    int TextSize() const { return m_textSize; }
    void SetTextSize(int pixels);
    bool Bold() const { return m_bold; }
    void SetBold(bool bold);

    // Raised for every control when its window opens, in the order of
    // creation, before the window's own Event_Open.
    std::function<void()> Open;
    // Mouse events in the control's own coordinates (see the class comment).
    std::function<bool(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseDrag;
    std::function<void(int x, int y)> MouseUp;
    // The pointer moved over the control with no button down.
    std::function<void(int x, int y)> MouseMove;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    // A contextual click asks the control under the pointer, then each holder
    // up to the window, until one answers true; the menu shows when `base`
    // has items. The chosen item goes the same way to ContextualMenuAction.
    std::function<bool(MenuItem& base, int x, int y)> ConstructContextualMenu;
    std::function<bool(MenuItem& hitItem)> ContextualMenuAction;

protected:
    Control(ControlHolder& holder, std::string name, int index, std::unique_ptr<detail::ControlImpl> impl);
    detail::ControlImpl& impl() const { return *m_impl; }

private:
    friend class ControlHolder;
    friend struct detail::ControlAccess;

    void holderResized(int deltaWidth, int deltaHeight);
    void updateShown();
    void updateEnabled();
    void applyFont();

    ControlHolder& m_holder;
    std::unique_ptr<detail::ControlImpl> m_impl;
    std::string m_name;
    int m_index = -1;
    Control* m_parent = nullptr;
    int m_panelIndex = -1;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_lockLeft = true;
    bool m_lockTop = true;
    bool m_lockRight = false;
    bool m_lockBottom = false;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_acceptFocus = false;
    rt::MouseCursor m_cursor = rt::MouseCursor::Standard;
    std::string m_textFont = "System";
    int m_textSize = 0;
    bool m_bold = false;
};

// A control that holds controls of its own, placed in a window like a
// control: its controls' coordinates and locked edges are relative to it, and
// they are found by name through it. A program's subclass makes its controls
// in its constructor at its design size, then the window places it; the
// locked edges carry the inner controls to the placed size. Raises Open after
// the Open of its own controls.
class ContainerControl : public Control, public ControlHolder {
public:
    ContainerControl(ControlHolder& holder, std::string name, int index = -1);
    ~ContainerControl() override;

    void SetBounds(int left, int top, int width, int height) override;

    bool HasBackColor() const { return m_hasBackColor; }
    void SetHasBackColor(bool has);
    Color BackColor() const { return m_backColor; }
    // Also sets HasBackColor.
    void SetBackColor(Color color);

private:
    Window& HolderWindow() override { return TrueWindow(); }
    detail::HolderSurface& surface() override;

    std::unique_ptr<detail::HolderSurface> m_surface;
    Color m_backColor = RGB(255, 255, 255);
    bool m_hasBackColor = false;
};

} // namespace rt

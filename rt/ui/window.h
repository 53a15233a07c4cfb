#pragma once

#include <memory>
#include <string>

#include "rt/core/color.h"
#include "rt/ui/control.h"
#include "rt/ui/cursor.h"

namespace rt {

class MenuBar;
class MenuItem;

// A window of the framework. Left, Top, Width and Height are its content
// area in screen pixels. Visible is the window's own flag: it says whether
// the program wants the window shown, not whether it is on screen now (a
// minimised window stays Visible). A program derives its window class,
// applies its properties and makes its controls in the constructor, then
// calls Open. The program owns the window object; Close raises Event_Close
// and hides it for good, and the object may then be destroyed outside its
// own events. Events are the virtual Event_ members (docs/platform.md):
// - Event_Resized follows every size change: one posted per code change,
//   delivered at the next pass of the event loop; after a user's drag, once
//   the size has been still for 150 ms. Event_Resizing is raised on each step
//   of a user's drag only. Locked edges are applied before either.
// - Event_Moved follows a move: posted for code, at once for the user.
// - Frame 7 (global floating) floats above every window, never takes the
//   focus and never activates the program when clicked.
// Under a window manager the frame shows the buttons asked for and the title
// text (none when the title is empty); a window without a maximise button is
// never left maximised, and a size another program gives it is brought back
// within the limits. The bounds stay the content area.
class Window : public ControlHolder {
public:
    static constexpr int FrameDocument = 0;
    static constexpr int FrameFloating = 3;
    static constexpr int FrameGlobalFloating = 7;

    Window();
    ~Window() override;

    // Raises every control's Open (in the order of creation, the controls of
    // a container before the container), then Event_Open, then shows the
    // window when Visible, without taking the focus. Only the first call acts.
    void Open();
    bool IsOpen() const { return m_opened && !m_closed; }
    // True once the window has closed (by Close, the close box or Quit).
    bool Closed() const { return m_closed; }

    const std::string& Title() const { return m_title; }
    void SetTitle(std::string title);
    int Frame() const { return m_frame; }
    void SetFrame(int kind);
    bool HasBackColor() const { return m_hasBackColor; }
    void SetHasBackColor(bool has);
    Color BackColor() const { return m_backColor; }
    // Also sets HasBackColor.
    void SetBackColor(Color color);
    bool CloseButton() const { return m_closeButton; }
    void SetCloseButton(bool has);
    bool Resizeable() const { return m_resizeable; }
    void SetResizeable(bool resizeable);
    bool MinimizeButton() const { return m_minimizeButton; }
    void SetMinimizeButton(bool has);
    bool MaximizeButton() const { return m_maximizeButton; }
    void SetMaximizeButton(bool has);
    // Limits of a size the user or code gives the window.
    void SetMinimumSize(int width, int height);
    void SetMaximumSize(int width, int height);
    // The window's menu bar; nullptr uses the application's.
    rt::MenuBar* MenuBar() const { return m_menuBar; }
    void SetMenuBar(rt::MenuBar* menuBar);

    int Left() const;
    void SetLeft(int left);
    int Top() const;
    void SetTop(int top);
    int Width() const;
    void SetWidth(int width);
    int Height() const;
    void SetHeight(int height);

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Shows the window without taking the focus; nothing when already shown.
    void Show();
    // Shows the window and brings it to the front as a task bar does when
    // the person asks for it: restored when minimised, raised and activated,
    // so it takes the focus. Only for the person's own ask (running the
    // program again); Show stays the call for everything else.
    void BringToFront();
    void Hide();
    // Raises Event_Close (once) and hides the window for good.
    void Close();

    // Keeps the window above the window of another program that X shows
    // uppermost at the middle of the given screen rectangle (the window it
    // is docked to), by making it transient for that window, under every
    // window manager; again after each Show. Nothing changes while no
    // window of another program stands there. Only on X.
    void KeepAboveWindowAt(int left, int top, int width, int height);
    // The height of a title bar higher than 20 pixels, without a close box
    // of the manager's, that a window manager draws above the content of a
    // floating window that asked for none (twm reads no such ask): a window
    // docked over another program's keeps it within the place it docks to.
    // 0 for any other frame (a border, a bar left off as asked, a bar with
    // its own close box or no higher than rt's thin strip), off X, and
    // before the window is framed. Event_FrameChanged is posted when it
    // changes; a hidden window keeps its last one.
    int TitleBarHeight() const;

    void Refresh();
    rt::MouseCursor MouseCursor() const { return m_cursor; }
    void SetMouseCursor(rt::MouseCursor cursor);

    virtual void Event_Open() {}
    virtual void Event_Close() {}
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}
    virtual void Event_Resizing() {}
    virtual void Event_Resized() {}
    virtual void Event_Moved() {}
    virtual void Event_FrameChanged() {}
    // A press on the window's own background; true takes it, and then
    // Event_MouseDrag and Event_MouseUp follow.
    virtual bool Event_MouseDown(int, int) { return false; }
    virtual void Event_MouseDrag(int, int) {}
    virtual void Event_MouseUp(int, int) {}
    // The last step of a contextual click (see Control); x and y are window
    // coordinates. The default adds nothing.
    virtual bool Event_ConstructContextualMenu(MenuItem&, int, int) { return false; }
    virtual bool Event_ContextualMenuAction(MenuItem&) { return false; }

    // The Qt side, opaque outside rt/ui/window.cpp.
    struct Impl;

private:
    Window& HolderWindow() override { return *this; }
    detail::HolderSurface& surface() override;

    std::unique_ptr<Impl> m_impl;
    std::string m_title;
    rt::MenuBar* m_menuBar = nullptr;
    Color m_backColor = RGB(255, 255, 255);
    rt::MouseCursor m_cursor = rt::MouseCursor::Standard;
    int m_frame = FrameDocument;
    bool m_hasBackColor = false;
    bool m_closeButton = true;
    bool m_resizeable = true;
    bool m_minimizeButton = true;
    bool m_maximizeButton = true;
    bool m_visible = true;
    bool m_opened = false;
    bool m_closed = false;
};

} // namespace rt

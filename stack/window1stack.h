#pragma once

// The stack section's part of the companion window `Window1`: the stack
// list's controls, which the section makes in the window's holder and binds
// to its own handlers (controls.cpp) when the window asks it to, and the
// handlers of the section. Window1 derives from it, so the names are the
// window's (`w.myContainerControl1`, `w.Canvas2_MouseUp(...)`). The section
// reaches the rest of the window only through the hooks below, which Window1
// answers; the stack list reaches it as its window (myContainerControl's
// TrueWindow). Handlers run on the main thread. Sources: controls.cpp (the
// controls made and bound), window1stack.cpp (the handlers), and the stack
// list's own class in mycontainercontrol.cpp, drawing.cpp and pointer.cpp.
//
// The section's controls, by name and role (its triangle,
// `DisclosureTriangle2`, is the window's: companion/window1.h):
//
//   | name                  | kind               | role                                                  |
//   |-----------------------|--------------------|-------------------------------------------------------|
//   | `StaticText2`         | StaticText         | the header "スタック" (takes the tabs' highlight off) |
//   | `Canvas2`             | Canvas             | the "+" button (adds a tab for the front folder)      |
//   | `myContainerControl1` | myContainerControl | the stack list, which holds the tabs                  |

#include <string>

namespace rt {
class Canvas;
class StaticText;
class Window;
} // namespace rt

namespace tovarin {

class Window1Pickup;
class Window1Tree;
class myContainerControl;

class Window1Stack {
public:
    Window1Stack(const Window1Stack&) = delete;
    Window1Stack& operator=(const Window1Stack&) = delete;

    // ---- Controls (in the window's holder; roles above) ----

    rt::StaticText* StaticText2 = nullptr;
    rt::Canvas* Canvas2 = nullptr;
    myContainerControl* myContainerControl1 = nullptr;

    // Makes the section's three controls in `window`, in this order, with
    // their start properties, their events bound to the handlers below.
    void createStackControls(rt::Window& window);

    // ---- Handlers ----

    bool StaticText2_MouseDown(int x, int y);
    void StaticText2_MouseUp(int x, int y);
    bool Canvas2_MouseDown(int x, int y);
    void Canvas2_MouseUp(int x, int y);
    void Canvas2_MouseEnter();
    void Canvas2_MouseExit();
    void myContainerControl1_Action(int index, const std::string& path);

    // ---- What the section asks of the window that holds it (Window1 answers) ----

    // The folder tree: the folder kept selected, folder icons, the open-path
    // worker.
    virtual Window1Tree& treeSection() = 0;
    // The pick-up box: whether its picked-file list covers the window.
    virtual Window1Pickup& pickupSection() = 0;
    // The full layout of both sections for the triangles' states.
    virtual void SetmyContainerControlPos() = 0;
    // Places the separator bar above the stack header row.
    virtual void SeparaterSetting() = 0;
    // Opens the stack section (its disclosure triangle).
    virtual void openStackSection() = 0;

protected:
    Window1Stack() = default;
    ~Window1Stack() = default;
};

} // namespace tovarin

#pragma once

// The stack section's part of the companion window `Window1`: the stack
// list's controls (the header text, the "+" button and the list itself,
// made and owned by the window, which binds their events to these handlers
// in companion/controls.cpp) and the handlers of the section. Window1
// derives from it, so the names are the window's (`w.myContainerControl1`,
// `w.Canvas2_MouseUp(...)`). The section reaches the rest of the window only
// through the hooks below, which Window1 answers; the stack list reaches it
// as its window (myContainerControl's TrueWindow). Handlers run on the main
// thread. Sources: window1stack.cpp.

#include <string>

namespace rt {
class Canvas;
class StaticText;
} // namespace rt

namespace tovarin {

class Window1Pickup;
class Window1Tree;
class myContainerControl;

class Window1Stack {
public:
    Window1Stack(const Window1Stack&) = delete;
    Window1Stack& operator=(const Window1Stack&) = delete;

    // ---- Controls (owned by the window) ----

    // The section's header text and its "+" button.
    rt::StaticText* StaticText2 = nullptr;
    rt::Canvas* Canvas2 = nullptr;
    // The stack list.
    myContainerControl* myContainerControl1 = nullptr;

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

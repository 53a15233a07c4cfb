#pragma once

// Tovarin's Window1 (namespace tovarin): the companion window, the one
// narrow floating window of Tovarin that holds the directory section (folder
// tree), the stack section (stack list) and the toolbar; TovarinHelper's
// Window1 is its progress window (helper/window1.h). One instance exists at
// most; `Window1::Instance()` builds it on first use (properties, then the
// controls, each section making and binding its own, then Open, which
// restores the stored state and shows it) and every other class reaches the
// window's fields, methods and controls through it. The controls live in the
// window's holder; the sections keep their threads, timers and socket. The
// window lives until the program quits, and closing it quits the program.
//
// The window joins its sections: its own code (sections and layout,
// separator bar, docking, window events and colours) is in companion/; the
// folder tree, the stack section and the pick-up box are its bases
// Window1Tree (tree/window1tree.h), Window1Stack (stack/window1stack.h) and
// Window1Pickup (pickup/window1pickup.h), each declared and defined in its
// own folder. A section reaches the rest of the window only through its
// hooks, which the window answers below; no section includes companion/
// (docs/architecture.md). Fields are public and read and written in place,
// as the other subsystems rely on.

#include <cstdint>
#include <memory>
#include <string>

#include "pickup/window1pickup.h"
#include "rt/files/folderitem.h"
#include "rt/ui/window.h"
#include "stack/window1stack.h"
#include "tree/window1tree.h"

namespace rt {
class BevelButton;
class Canvas;
class DisclosureTriangle;
class Graphics;
class IPCSocket;
class Line;
class Listbox;
class MenuItem;
class Picture;
class PopupMenu;
class Rectangle;
class StaticText;
class Thread;
class Timer;
} // namespace rt

namespace tovarin {

struct CompanionPlacement;
class myOpenPathThread;
class myThread;

class Window1 final : public rt::Window, public Window1Tree, public Window1Stack, public Window1Pickup {
public:
    // The accessor `Window1.Window1`: the existing window, or a new one built,
    // opened and shown on the first call.
    static Window1& Instance();
    // Whether the window has been built (and not destroyed since).
    static bool Exists();
    // Destroys the window object. The program calls it before its
    // application object goes (the window's widgets need it); tests call it
    // to build a fresh window. Never from inside the window's own events.
    static void DestroyInstance();

    ~Window1() override;

    // ---- Window properties and controls (window1.cpp, controls.cpp) ----

    // Applies the window properties (size, limits, frame, colour, buttons).
    void Layout();
    // Builds every control in order: each section makes and binds its own
    // (createTreeControls, createStackControls, createPickupControls), the
    // window its own between them (controls.cpp).
    void CreateControls();
    void rt_CreateControls0();

    // ---- Fields, in declaration order (see each user for the meaning) ----

    // 1 on the older file manager (10.3, 10.4): older docking offsets and the
    // script-based reading of the selection. Written by App's start-up.
    int previousOSMode = 0;
    // 0: the window covers the target window's sidebar; 1: it sits left of a
    // target window without sidebar. Chosen at every docking.
    int windowPositionMode = 0;
    // Separator bar: y of the last press, in the bar's coordinates.
    int sepDownPosY = 0;
    // Separator bar: the pointer is over it (its grip is drawn).
    bool canvasSeparaterFlg = false;
    // Height the user gave the stack block with the separator bar; -1 (any
    // negative) = the stack list fits its tabs.
    int tabBlockHeight = -1;
    // Separator bar: Ticks of the last press that was not a double click's second.
    std::int64_t doubleClickParam = 0;
    // Separator bar: x of the last press, in the bar's coordinates.
    int sepDownPosX = 0;
    // Separator bar: set by a double click; while set, drags outside the
    // snap zone are ignored.
    bool doubleClickFlg = false;
    // Set on every step of the user's resize; the next tracking pass skips
    // re-docking and clears it (App's tracking).
    bool changeVorelPoundsFlg = false;

    // ---- The window's own controls (in its holder; also found by name) ----
    //
    //   | name                  | kind               | role                                                     |
    //   |-----------------------|--------------------|----------------------------------------------------------|
    //   | `DisclosureTriangle1` | DisclosureTriangle | opens and closes the directory section                   |
    //   | `StaticText1`         | StaticText         | the directory section's header "ディレクトリ"            |
    //   | `DisclosureTriangle2` | DisclosureTriangle | opens and closes the stack section                       |
    //   | `Rectangle1`          | Rectangle          | the patch under "+" while both sections are closed       |
    //   | `Line1`, `Line2`      | Line               | the line under the tree, the line over the toolbar strip |
    //   | `Canvas1`             | Canvas             | the separator bar between the two sections               |
    //
    // The sections' controls are mapped in their own headers:
    // tree/window1tree.h, stack/window1stack.h, pickup/window1pickup.h.

    rt::DisclosureTriangle* DisclosureTriangle1 = nullptr;
    rt::StaticText* StaticText1 = nullptr;
    rt::DisclosureTriangle* DisclosureTriangle2 = nullptr;
    rt::Rectangle* Rectangle1 = nullptr;
    rt::Line* Line1 = nullptr;
    rt::Line* Line2 = nullptr;
    rt::Canvas* Canvas1 = nullptr;

    // ---- Sections and layout (sections.cpp) ----

    // The full layout of both sections for the triangles' states.
    void SetmyContainerControlPos() override;
    // Moves the stack header row to the top (directory section closed).
    void LbCloseArrangement();
    // Places the line under the tree and the line over the toolbar strip.
    void SetLinePos();
    void DisclosureTriangle1_Action();
    void DisclosureTriangle2_Action();

    // ---- Separator bar (separator.cpp) ----

    // Places the bar 2 pixels above the stack header row.
    void SeparaterSetting() override;
    // One drag step; y in the bar's coordinates, x unused.
    void MoveSeparater(int x, int y);
    bool Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseDrag(int x, int y);
    void Canvas1_MouseEnter();
    void Canvas1_MouseExit();
    void Canvas1_Paint(rt::Graphics& g);

    // ---- Docking (docking.cpp) ----

    // The companion window follows the target window (App's stored bounds).
    void SetWindowBounds();
    // Before the window is first shown: its docked place and size over the
    // file-manager window in front, so that a window manager that keeps the
    // size a window had when it was first mapped (xmonad floating it) keeps
    // the docked one. Nothing while following is off or no window answers.
    void DockBeforeShowing();
    // The same with the older file manager's offsets; only SetWindowBounds calls it.
    void SetWindowBoundsOldOS();
    // The target window follows the companion window.
    void SetFinderWindowBounds();

    // ---- Window events, colours, context menu (events.cpp) ----

    void Event_Open() override;
    void Event_Close() override;
    void Event_Activate() override;
    void Event_Deactivate() override;
    void Event_Resized() override;
    void Event_Resizing() override;
    // A title bar the window manager drew above the window came or went: the
    // window docks again, its frame within the docked place (docking.cpp).
    void Event_FrameChanged() override;
    bool Event_ConstructContextualMenu(rt::MenuItem& base, int x, int y) override;
    bool Event_ContextualMenuAction(rt::MenuItem& item) override;
    // The background colour of the settings and the headers' text colour.
    void SetWinBaseColor();

    // ---- The sections' hooks (sections.cpp) ----

    Window1Tree& treeSection() override { return *this; }
    Window1Pickup& pickupSection() override { return *this; }
    rt::Window& sectionWindow() override { return *this; }
    bool olderFileManager() const override { return previousOSMode == 1; }
    void openStackSection() override;

private:
    Window1();

    // The tree's hooks (sections.cpp).
    bool directorySectionOpen() const override;
    void stackFollowsFolder(const std::string& path) override;
    void tellCommandFailed(const std::string& reason) override;
    void tellCommandDone() override;

    // Sets width, left, top and height, in that order (docking.cpp).
    void ApplyPlacement(const CompanionPlacement& placement);

    // The window's own controls, made between the sections' (controls.cpp).
    void createSectionHeaders();
    void createLinesAndSeparator();
};

} // namespace tovarin

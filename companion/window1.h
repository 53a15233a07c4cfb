#pragma once

// Window1: the companion window, the one narrow floating window of Tovarin
// that holds the directory section (folder tree), the stack section (stack
// list) and the toolbar. One instance exists at most; `Window1::Instance()`
// builds it on first use (properties, then the controls with their event
// bindings, then Open, which restores the stored state and shows it) and
// every other class reaches the window's fields, methods and controls through
// it. The window owns its controls (through rt's holder) and its threads,
// timers and socket; it lives until the program quits, and closing it quits
// the program.
//
// The class is shared by the subsystems that live in the window: its own
// code (sections and layout, separator bar, docking, window events and
// colours) is in companion/; the folder tree's state and methods are its
// base Window1Tree (tree/window1tree.h); the methods of the stack section
// and the pick-up box are declared here and defined in stack/ and pickup/.
// Fields are public and read and written in place, as the other subsystems
// rely on.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/files/folderitem.h"
#include "rt/ui/window.h"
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
class ProgressBar;
class Rectangle;
class StaticText;
class Thread;
class Timer;
} // namespace rt

namespace tovarin {

struct CompanionPlacement;
class myContainerControl;
class myIPCSocket;
class myListView;
class myOpenPathThread;
class myThread;

class Window1 final : public rt::Window, public Window1Tree {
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
    // Builds every control in order, with its start properties and bindings.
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
    // The pick-up box: colon paths of the picked items, in the order added.
    std::vector<std::string> selectedFileList;
    // Colon path of the folder the picked items came from.
    std::string selectedFileListsPath;
    // What arrived on myIPCSocket1 after the last complete message: the rest
    // of a message split over two reads (pickup/progress.cpp).
    std::string ipcReceived;
    // Set on every step of the user's resize; the next tracking pass skips
    // re-docking and clears it (App's tracking).
    bool changeVorelPoundsFlg = false;

    // ---- Controls (owned by the window; also found by name) ----

    myIPCSocket* myIPCSocket1 = nullptr;
    rt::DisclosureTriangle* DisclosureTriangle1 = nullptr;
    rt::StaticText* StaticText1 = nullptr;
    rt::DisclosureTriangle* DisclosureTriangle2 = nullptr;
    rt::StaticText* StaticText2 = nullptr;
    rt::Canvas* Canvas2 = nullptr;
    myContainerControl* myContainerControl1 = nullptr;
    rt::Rectangle* Rectangle1 = nullptr;
    rt::Line* Line1 = nullptr;
    rt::Line* Line2 = nullptr;
    rt::Canvas* Canvas1 = nullptr;
    // The toolbar's control array, indexes 0 to 5.
    std::array<rt::Canvas*, 6> Canvas3{};
    rt::StaticText* StaticText3 = nullptr;
    myListView* Canvas4 = nullptr;
    rt::Timer* Timer1 = nullptr;
    rt::Canvas* Canvas5 = nullptr;
    rt::ProgressBar* ProgressBar1 = nullptr;
    rt::Timer* Timer2 = nullptr;

    // ---- Sections and layout (sections.cpp) ----

    // The full layout of both sections for the triangles' states.
    void SetmyContainerControlPos();
    // Moves the stack header row to the top (directory section closed).
    void LbCloseArrangement();
    // Places the line under the tree and the line over the toolbar strip.
    void SetLinePos();
    void DisclosureTriangle1_Action();
    void DisclosureTriangle2_Action();

    // ---- Separator bar (separator.cpp) ----

    // Places the bar 2 pixels above the stack header row.
    void SeparaterSetting();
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
    bool Event_ConstructContextualMenu(rt::MenuItem& base, int x, int y) override;
    bool Event_ContextualMenuAction(rt::MenuItem& item) override;
    // The background colour of the settings and the headers' text colour.
    void SetWinBaseColor();

    // ---- Stack section (defined in stack/) ----

    bool StaticText2_MouseDown(int x, int y);
    void StaticText2_MouseUp(int x, int y);
    bool Canvas2_MouseDown(int x, int y);
    void Canvas2_MouseUp(int x, int y);
    void Canvas2_MouseEnter();
    void Canvas2_MouseExit();
    void myContainerControl1_Action(int index, const std::string& path);

    // ---- Pick-up box, toolbar and file operations (defined in pickup/) ----

    void myIPCSocket1_DataAvailable();
    void myIPCSocket1_Error();
    void myIPCSocket1_Connected();
    // The toolbar handlers take the raising button's index.
    bool Canvas3_MouseDown(int index, int x, int y);
    void Canvas3_MouseUp(int index, int x, int y);
    void Canvas3_Open(int index);
    void Canvas3_MouseEnter(int index);
    void Canvas3_MouseExit(int index);
    bool Canvas4_MouseDown(int x, int y);
    void Canvas4_MouseUp(int x, int y);
    void Canvas4_MouseMove(int x, int y);
    void Canvas4_MouseEnter();
    void Canvas4_MouseExit();
    void Timer1_Action();
    bool Canvas5_MouseDown(int x, int y);
    void Canvas5_MouseUp(int x, int y);
    // Keeps the progress bar and the cancel button inside a window narrower
    // than their design places (pickup/progress.cpp); the window's open and
    // resize handlers call it.
    void PlaceProgressDisplay();
    void Timer2_Action();
    void AddSelectedFileList(const std::string& list);
    // Gives toolbar buttons 1 to 5 the faces and looks of the pick-up box as
    // it is now; every change of the box ends with it (pickup/toolbar.cpp).
    void SyncPickupFaces();
    // Writes the order file for `mode`; false when the order was refused or
    // could not be written ("できません" shown, the bar hidden).
    bool SaveFileExecList(int mode);
    void DoFileExec(int mode);
    bool QuitHelperApp();

private:
    Window1();

    // Sets width, left, top and height, in that order (docking.cpp).
    void ApplyPlacement(const CompanionPlacement& placement);

    // The threads, timers and socket, which are not controls of rt's holder;
    // the public pointers above name the same objects.
    std::unique_ptr<rt::IPCSocket> m_socket;
    std::unique_ptr<rt::Thread> m_thread1;
    std::unique_ptr<rt::Thread> m_openPathThread;
    std::unique_ptr<rt::Thread> m_thread2;
    std::unique_ptr<rt::Timer> m_timer1;
    std::unique_ptr<rt::Timer> m_timer2;
};

} // namespace tovarin

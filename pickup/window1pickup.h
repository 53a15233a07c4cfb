#pragma once

// The pick-up box's part of the companion window `Window1`: the box itself
// (the picked items and their folder), the toolbar, the picked-file list,
// the progress display and the socket to TovarinHelper, with every handler
// of them and the file operations. Window1 derives from it, so the names are
// the window's (`Window1.DoFileExec`, `w.Canvas4`). The section makes its
// controls (in the window's holder), its timers and its socket (kept here)
// and binds their events to its own handlers (controls.cpp), when the window
// asks it to. The section reaches the rest of the window only through the
// hooks below, which Window1 answers. A file operation, from the click to
// its end, is one run (pickup/operationrun.h) that the section holds and
// shows: the handlers of the socket, the cancel button and the watchdog
// pass their events to it. Everything runs on the main thread.
//
// The section's controls, timers and socket, by name and role:
//
//   | name           | kind        | role                                                             |
//   |----------------|-------------|------------------------------------------------------------------|
//   | `Canvas3(0)`   | Canvas      | the lock (keeps to the docked window); while not following, sync |
//   | `Canvas3(1)`   | Canvas      | the pick-up button (takes the selection; keys add, clear, show)  |
//   | `Canvas3(2)`   | Canvas      | copy the picked items into the front folder                      |
//   | `Canvas3(3)`   | Canvas      | move them there                                                  |
//   | `Canvas3(4)`   | Canvas      | make aliases of them there                                       |
//   | `Canvas3(5)`   | Canvas      | zip them there                                                   |
//   | `StaticText3`  | StaticText  | the status text (a button's name, the count, できません)         |
//   | `Canvas4`      | myListView  | the picked-file list, over the window while it shows             |
//   | `Timer1`       | Timer       | the picked-file list's repaint timer (200 ms)                    |
//   | `Canvas5`      | Canvas      | the cancel button of a running order                             |
//   | `ProgressBar1` | ProgressBar | the progress bar of a running order                              |
//   | `Timer2`       | Timer       | the watchdog (busy bar after 5 s without news; the relaunch)     |
//   | `myIPCSocket1` | myIPCSocket | the local socket to TovarinHelper                                |
//
// Sources: controls.cpp (the controls, timers and socket made and bound),
// toolbar.cpp (the toolbar and the box), listview.cpp (the picked-file
// list's handlers), progress.cpp (the progress display, the run's view) and
// window1pickup.cpp (the order of a click, the cancel button and the
// watchdog).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/common/order.h"
#include "pickup/operationrun.h"

namespace rt {
class Canvas;
class ProgressBar;
class StaticText;
class Timer;
class Window;
} // namespace rt

namespace tovarin {

class Window1Tree;
class myIPCSocket;
class myListView;

// What the status text shows when an operation or a command could not be
// carried out.
inline constexpr const char* CANNOT_TEXT = "できません";

class Window1Pickup : private pickup::RunView {
public:
    Window1Pickup(const Window1Pickup&) = delete;
    Window1Pickup& operator=(const Window1Pickup&) = delete;

    // ---- State ----

    // The pick-up box: colon paths of the picked items, in the order added.
    std::vector<std::string> selectedFileList;
    // Colon path of the folder the picked items came from.
    std::string selectedFileListsPath;
    // The run of the file operations given here: the order written, the
    // helper launched, its reports, failures, cancel and relaunch.
    pickup::OperationRun& Run() { return m_run; }

    // ---- Controls (in the window's holder), timers and socket (kept here); roles above ----

    myIPCSocket* myIPCSocket1 = nullptr;
    std::array<rt::Canvas*, 6> Canvas3{};
    rt::StaticText* StaticText3 = nullptr;
    myListView* Canvas4 = nullptr;
    rt::Timer* Timer1 = nullptr;
    rt::Canvas* Canvas5 = nullptr;
    rt::ProgressBar* ProgressBar1 = nullptr;
    rt::Timer* Timer2 = nullptr;

    // Makes the socket, the section's controls in `window` (in the table's
    // order) and the two timers, with their start properties, their events
    // bound to the handlers below (controls.cpp).
    void createPickupControls(rt::Window& window);
    // Stops both timers and closes the socket; the window calls it before
    // its controls go, as their handlers use them (controls.cpp).
    void stopTimersAndSocket();

    // ---- Handlers and file operations ----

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
    // Writes the order file of `operation` for the picked items into the
    // front window's folder; false when the order was refused or could not
    // be written ("できません" shown and logged, the bar hidden).
    bool SaveFileExecList(shared::Operation operation);
    // The click of an operation's button: the order written, handed to a
    // helper, and the box emptied by a move.
    void DoFileExec(shared::Operation operation);
    // The status text as the toolbar usually shows it: the name of the
    // button under the pointer, the box's count on the pick-up button,
    // nothing elsewhere (under an operation's bar, it shows once the bar
    // goes). Every command that was carried out or given ends with it, so
    // the status text tells the latest: an earlier できません goes.
    void ShowUsualStatus() override;
    bool QuitHelperApp();

    // ---- What the section asks of the window that holds it (Window1 answers) ----

    // The folder tree: folder icons, and the sync button's taking of the
    // front window's folder.
    virtual Window1Tree& treeSection() = 0;
    // The window itself: its size, which the picked-file list and the
    // progress display fit.
    virtual rt::Window& sectionWindow() = 0;
    // Whether the file manager is the older one (10.3, 10.4), whose selection
    // is read by a script.
    virtual bool olderFileManager() const = 0;

protected:
    Window1Pickup();
    ~Window1Pickup();

private:
    // ---- The run's view (pickup/progress.cpp) ----
    void ShowHandingOver() override;
    void ShowProgressDisplay() override;
    void ShowProgress(int total, int current) override;
    void HideProgressControls() override;
    void ShowEnd(bool cannot) override;
    myIPCSocket& RunSocket() override;

    // The socket and the timers that myIPCSocket1, Timer1 and Timer2 name;
    // defined in controls.cpp, where their classes are complete.
    struct OwnedParts;
    struct OwnedPartsDeleter {
        void operator()(OwnedParts* parts) const;
    };
    void createTimersAndSocket();

    // The toolbar button under the pointer (its index), -1 for none.
    int m_hoveredButton = -1;
    // Before the socket it reads, which is made and gone while it lives.
    pickup::OperationRun m_run;
    std::unique_ptr<OwnedParts, OwnedPartsDeleter> m_owned;
};

} // namespace tovarin

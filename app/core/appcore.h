#pragma once

// Tovarin's AppCore (namespace tovarin; TovarinHelper's is helper/appcore.h):
// the application object `App` apart from the runtime's Application: its
// fields (AppFields) and its methods, the program's outer frame. The open
// event runs the start-up sequence, the re-open event brings the companion
// window back to a file-manager window, the unhandled-exception event keeps
// the program running, and the close event empties the hand-off folder; the
// two timers run the tracking of the target file-manager window
// (Finder-window tracking, the slow timer and the volume check), and the
// installation of TovarinHelper and the preferences window's opening are
// methods here too.
//
// One AppCore is the application object's: App (app/program/app.h) is one, and a
// test makes its own. While it lives it is the one TheApp() answers and its
// fields the ones AppData() answers. It owns the two timers (made by
// Event_Open) and the companion window's link it is given. Everything runs
// on the main thread. docs/app.md describes start-up, tracking and
// installation as built.

#include <memory>
#include <string>

#include "app/core/appfields.h"
#include "app/core/preferenceswindow.h"
#include "rt/core/exceptions.h"
#include "rt/core/result.h"
#include "rt/files/folderitem.h"

namespace rt {
class AppleEvent;
}

namespace tovarin {

class CompanionWindow;
class NoticeTimer;

class AppCore : public AppFields {
public:
    // Takes the link to the companion window (not null) and to the
    // preferences window (null: opening it only sets preference mode), and
    // installs itself.
    explicit AppCore(std::unique_ptr<CompanionWindow> companion,
                     std::unique_ptr<PreferencesWindow> preferences = nullptr);
    virtual ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The companion window `Window1`, built at its first use.
    CompanionWindow& Window1() { return *m_companion; }

    // ---- Events ----

    // The start-up sequence: System Events, the hand-off folder, the
    // helper's installation, the timers made, the preferences read, the
    // file manager's version, the toolbar geometry, the first docking, then
    // the slow and the fast timer started at 500 ms. Each step runs through
    // the dispatcher on its own, so one that fails ends only itself and the
    // timers always start (docs/decisions.md, "Start-up goes on").
    void Event_Open();
    // The re-open event ("aevt"/"rapp"): when the target window is gone, the
    // front window becomes the target and the companion window docks to it,
    // the file manager comes to the front and the window shows. An open
    // preferences window is shown first, un-minimised, and the companion
    // window then stays hidden as preference mode keeps it. Any other event
    // is left alone, but for the file manager's change notice
    // (rt/ae/changenotice.h), which FinderChangeTold takes. Answers false in
    // every case.
    bool Event_HandleAppleEvent(const rt::AppleEvent& event, const std::string& eventClass,
                                const std::string& eventID);
    // Accepts every error: the handler that raised it has ended there.
    bool Event_UnhandledException(const rt::RuntimeException& error);
    // Empties the hand-off folder.
    void Event_Close();

    // ---- Finder-window tracking (app/core/tracking.cpp) ----

    // The fast timer's tick.
    void MyTimerAction(int tick);
    // One tracking pass. A pass asked for while one runs (from the events
    // that a docking lets run) does nothing: the running pass is the check.
    void CkTargetWindowStatus(int tick);
    bool TrackingPassRunning() const { return m_trackingPass; }
    // The file manager told of a change (its front window, that window's
    // folder or bounds): a check at once follows, through the notice timer
    // (NoticeTimer, app/core/timers.h). Before start-up has made the timers,
    // nothing.
    void FinderChangeTold();
    // Whether a told check is still to come.
    bool ChangeCheckDue() const;
    // The told check: a full tracking pass (docking, volumes and folder, as
    // the fast timer's third tick makes it), in which the bounds, the sidebar
    // width and the folder are asked whatever their counts of unchanged
    // answers. Nothing while following is off, tracking may not run yet, or
    // the program quits. The fast timer runs on as it did; the mark of a
    // resize by the user (changeVorelPoundsFlg) is left for its pass to
    // clear, so no told pass docks the window back while the resize settles.
    void CkTargetWindowAtOnce();
    // The first docking, from start-up.
    void InitWindowParam();
    // One re-docking after following the file manager was switched back on.
    void ForceVorelWindowBounds();
    // The toolbar geometry (`defaults` commands) into preference.TopModeSize
    // and preference.TopLine.
    void GetFinderToolbarViewSh();

    // ---- Slow timer and volume list (app/core/slowtimer.cpp) ----

    void MyMainTimerAction();
    void CkVolumeList();

    // ---- Preferences window (app/core/prefwindow.cpp) ----

    void ShowPrefWindow();

    // ---- Helper installation and the hand-off folder (app/core/installation.cpp) ----

    // Makes sure the hand-off folder exists and empties it, deleting every
    // entry on its own (one that cannot be deleted leaves the others going).
    void CleanupTempFolder();
    // Installs TovarinHelper into Contents/Agent when it is missing and sets
    // helperApp: a copy under a temporary name, marked as an agent, then
    // renamed into place; an installed copy is never touched. A failure is
    // logged with its reason (app/core/failurelog.h).
    void InitHelperApp();
    // The installation itself: an Error naming the place and the OS reason
    // when TovarinHelper could not be installed.
    rt::Result<void> InstallHelperApp();
    // Marks `bundle` as a background agent in its Contents/Info.plist.
    void SaveBundlePlist(const rt::FolderItem& bundle);

private:
    std::unique_ptr<CompanionWindow> m_companion;
    std::unique_ptr<PreferencesWindow> m_preferences;
    std::unique_ptr<myMainTimer> m_mainTimer;
    std::unique_ptr<myTimer> m_timer;
    std::unique_ptr<NoticeTimer> m_noticeTimer;
    bool m_trackingPass = false; // CkTargetWindowStatus runs
    bool m_toldPass = false;     // the pass runs for a change notice
};

// The global accessor `App`: the AppCore that lives now. Throws
// rt::NilObjectException when there is none.
AppCore& TheApp();
bool HasApp();

// True for bounds text that names a real rectangle: four decimal integers
// "left,top,right,bottom" with left < right and top < bottom. Docking uses
// no other (docs/decisions.md, "Docking from failed answers").
bool IsRealBounds(const std::string& bounds);

} // namespace tovarin

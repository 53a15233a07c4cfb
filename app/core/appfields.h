#pragma once

// The fields of Tovarin's application object `App`: the state of the tracking
// of the target file-manager window and the modes through which the windows
// steer it, shared by every window and module. They live in this plain
// struct, apart from the rt::Application that App also is, so that code and
// tests reach them without running an event loop (docs/decisions.md, "App's
// fields"). Nothing here is stored between runs.

#include <string>
#include <vector>

#include "rt/files/folderitem.h"

namespace tovarin {

class myTimer;
class myMainTimer;

struct AppFields {
    // The fast timer; App creates and owns it in its open event, nil before.
    myTimer* myTimer1 = nullptr;
    // Id of the target file-manager window as the file manager's id text; "" = none yet.
    std::string targetWindowID;
    // Last known bounds of the target window: left, top, right, bottom joined by ",".
    std::string finderWindowBounds;
    // Last known sidebar width of the target window, decimal text.
    std::string finderSideBarWidth;
    // The companion window's top and left at the end of the previous docking pass.
    int myWinTopVal = 0;
    int myWinLeftVal = 0;
    // The program is quitting: tracking and docking stop.
    bool appQuitMode = false;
    // The file manager's version text as asked at start-up.
    std::string finderVersion;
    // The front window's id at the previous docking pass.
    std::string myWinPosID;
    // Names of the mounted volumes at the last volume check, in volume order.
    std::vector<std::string> volumeList;
    // Skip the folder check of the next docking pass (a stack tab was picked).
    bool serchPassFlg = false;
    // The preferences window is open.
    bool preferenceMode = false;
    // Remembered position of the preferences window; below 10 = none.
    int prefWinTop = 0;
    int prefWinLeft = 0;
    // Poll counters of the tracking.
    int getFinderWindowSideBarSizeAECount = 0;
    int getFinderWindowBoundsAECount = 0;
    int getFinderWindowPathAECount = 0;
    // The target window's folder (colon path) at the last folder check; for
    // a computer window its name.
    std::string finderWindowPath;
    // Docking passes since the folder tree's row refresher last started.
    int listboxModifyCounter = 0;
    // 1 = re-dock the companion window once on the next fast tick.
    int setWindowBoundsMode = 0;
    // The slow timer; App creates and owns it in its open event, nil before.
    myMainTimer* myMainTimer1 = nullptr;
    // Tracking may run: the file manager is frontmost, following it is on
    // and the preferences window is closed.
    bool gFinderFrontFlg = false;
    // The installed TovarinHelper.app inside the running bundle.
    rt::FolderItem helperApp;
};

// The fields of the application object: App's own while an App exists,
// otherwise a process-wide AppFields that stands in for them (tests run
// under rt's test application object and reset it with `AppData() = {}`).
AppFields& AppData();

// Makes `fields` the ones AppData answers (not owned); nullptr returns to
// the process-wide stand-in. App installs itself when it is created.
void SetAppData(AppFields* fields);

// Lets the preference store read App.targetWindowID through AppData
// (settings/applink.h). App calls it when it is created.
void LinkAppFieldsToSettings();

} // namespace tovarin

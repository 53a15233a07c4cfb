#pragma once

// What the application core asks of the companion window `Window1`: its
// place and visibility, the two docking directions, and the parts of the
// folder tree and the stack list that the tracking and the volume check
// drive. The program's implementation (app/program/window1companion.h) reaches the
// one Window1 through its accessor at every call, so the window is built at
// its first use; tests put a recording fake in its place. Every call runs
// on the main thread.

#include <string>

namespace tovarin {

class CompanionWindow {
public:
    virtual ~CompanionWindow() = default;

    // The window's content area in screen pixels.
    virtual int Top() = 0;
    virtual int Left() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetVisible(bool visible) = 0;

    // Window1.changeVorelPoundsFlg: set while the user resizes the window.
    virtual bool changeVorelPoundsFlg() = 0;
    virtual void SetchangeVorelPoundsFlg(bool value) = 0;
    // Window1.previousOSMode (1 on the older file manager).
    virtual void SetpreviousOSMode(int mode) = 0;

    // Docking: the window follows the target (App's stored bounds and
    // sidebar width), or the target follows the window.
    virtual void SetWindowBounds() = 0;
    virtual void SetFinderWindowBounds() = 0;

    // myContainerControl1.ModifyList: the current unmarked tab follows `path`.
    virtual void ModifyList(const std::string& path) = 0;
    // The tree loader Thread1, restarted on `path` (stopped first when it runs).
    virtual void RestartTreeLoader(const std::string& path) = 0;
    // Window1.RegularListModify: restarts the row refresher.
    virtual void RegularListModify() = 0;
    virtual void ShowVolumeList() = 0;
    virtual void SetPopupMenu() = 0;
    virtual void OpenDirectory(const std::string& path, bool flag) = 0;
    // DisclosureTriangle1.Value: the directory section is open.
    virtual bool DirectorySectionOpen() = 0;
    // ListBox1.Refresh(True).
    virtual void RefreshFolderTree() = 0;
};

} // namespace tovarin

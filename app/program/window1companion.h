#pragma once

// The program's link to the companion window: every call goes to the one
// Window1 through its accessor, which builds the window at its first use.

#include "app/core/companionwindow.h"

namespace tovarin {

class Window1Companion final : public CompanionWindow {
public:
    int Top() override;
    int Left() override;
    void Show() override;
    void Hide() override;
    void SetVisible(bool visible) override;
    bool changeVorelPoundsFlg() override;
    void SetchangeVorelPoundsFlg(bool value) override;
    void SetpreviousOSMode(int mode) override;
    void SetWindowBounds() override;
    void SetFinderWindowBounds() override;
    void ModifyList(const std::string& path) override;
    void RestartTreeLoader(const std::string& path) override;
    void RegularListModify() override;
    void ShowVolumeList() override;
    void SetPopupMenu() override;
    void OpenDirectory(const std::string& path, bool flag) override;
    bool DirectorySectionOpen() override;
    void RefreshFolderTree() override;
};

} // namespace tovarin

#pragma once

// myContainerControl: the stack list, a container control of tabs, each a
// saved folder with a mark and the target window's id at the time it was
// added. A tab is one index across four parallel arrays; index 0 is the top
// row. The companion window places one (`myContainerControl1`) in its stack
// section, sets its top, left, width and visibility, and sizes it through
// SetCanvasView. `Action` is raised when the user picks a tab.
//
// This is the part the companion window relies on so far: the tabs, their
// tab-list text in the preferences, following a folder, and the sizing with
// its scroll bar. Drawing, the mouse and the context menu come with the stack
// list itself.

#include <functional>
#include <string>
#include <vector>

#include "rt/ui/control.h"

namespace rt {
class Canvas;
class ScrollBar;
} // namespace rt

namespace tovarin {

class myContainerControl : public rt::ContainerControl {
public:
    myContainerControl(rt::ControlHolder& holder, std::string name, int index = -1);
    ~myContainerControl() override;

    // The tabs.
    std::vector<std::string> FileNameList;
    std::vector<std::string> PathList;
    std::vector<int> RowTypeMode;
    std::vector<std::string> FinderWindowIDList;
    // The row height: the control's own height when it opens (22 in the
    // companion window).
    int IniHeight = 0;
    // The highlighted tab; -1 none.
    int ButtonDownIdx = -1;
    // The current tab, the one ModifyList may rewrite; -1 none.
    int SelectedRowNum = -1;
    // 0 while all rows fit, 1 while the list scrolls.
    int setScrollBarMode = 0;
    // Set when the user picks a tab; ModifyList then keeps the highlight once.
    bool ckButtonDownFlg = false;

    // The inner controls: the tab rows and the scroll bar.
    rt::Canvas* Canvas1 = nullptr;
    rt::ScrollBar* ScrollBar1 = nullptr;

    // Sets the background from preference.WindowBaseColor and IniHeight from
    // the control's height.
    void Event_Open();

    // Adds a tab at the top; it becomes the current and highlighted tab, and
    // the window's currentSelectedPath. Neither repaints nor lays out.
    void AddList(const std::string& path, int mark, const std::string& windowID);
    // Lets the current unmarked tab take `path`; a current tab that then
    // differs from `path` loses its highlight (once kept after a pick).
    void ModifyList(const std::string& path);
    int ListCount() const { return static_cast<int>(PathList.size()); }
    // The number of tabs times IniHeight.
    int GetJustHeight() const;
    // Height: 0 without tabs; the tabs' height with no scroll bar when it is
    // below maxHeight; else maxHeight with the scroll bar. Then SetScrollBar.
    void SetCanvasView(int maxHeight);
    // Fits the scroll bar to the control's size and the number of tabs.
    void SetScrollBar();
    // The tab-list text of the tabs into preference.TabList: mode 0 every
    // tab, any other mode only the marked ones (mark 2); bottom tab first.
    void SaveTabList(int mode);
    // Adds the tabs of preference.TabList; afterwards no tab is current or
    // highlighted.
    void InitTabList();

    // The stack list's own event: a tab was picked (index, path).
    std::function<void(int index, const std::string& path)> Action;

    // The display name of a tab's folder: the item's display name, or the
    // last non-empty piece of the path when it names nothing.
    static std::string TabName(const std::string& path);
};

} // namespace tovarin

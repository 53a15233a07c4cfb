#pragma once

// myContainerControl: the stack list, a container control of tabs, each a
// saved folder with a mark and the target window's id at the time it was
// added. A tab is one index across four parallel arrays; index 0 is the top
// row. The companion window places one (`myContainerControl1`) in its stack
// section, sets its top, left, width and visibility, and sizes it through
// SetCanvasView. `Action` is raised when the user picks a tab.
//
// Sources: mycontainercontrol.cpp (the tab model: adding, following a
// folder, removing, moving, counting and measuring tabs, and their tab-list
// text in the preferences), drawing.cpp (sizing, the scroll bar, the rows
// and the drag ghost) and pointer.cpp (pick, drag, the mark and delete
// buttons, hover, wheel and the context menu).

#include <functional>
#include <string>
#include <vector>

#include "rt/ui/control.h"

namespace rt {
class Canvas;
class ContextualMenu;
class Graphics;
class ScrollBar;
} // namespace rt

namespace tovarin {

class myContainerControl : public rt::ContainerControl {
public:
    // Makes the inner controls at the list's design size, 300 x 300: the rows
    // locked to all four edges, the scroll bar past the right edge locked to
    // the top, right and bottom, so that placing and resizing the list carries
    // both along.
    myContainerControl(rt::ControlHolder& holder, std::string name, int index = -1);
    ~myContainerControl() override;

    // The tabs: four arrays of the same length, index 0 the top row.
    std::vector<std::string> FileNameList;
    std::vector<std::string> PathList;
    // The mark: 0 unmarked (follows folders while current), 1 fixed (only
    // from a stored list), 2 marked. A stored list may hold any other value,
    // which is kept and never treated as unmarked.
    std::vector<int> RowTypeMode;
    // The target window's id when the tab was added; stored and restored only.
    std::vector<std::string> FinderWindowIDList;
    // The row height: the control's own height when it opens (22 in the
    // companion window).
    int IniHeight = 0;
    // The highlighted tab; -1 none. Callers keep it in step when they remove
    // or move tabs.
    int ButtonDownIdx = -1;
    // The current tab, the one ModifyList may rewrite; -1 none. DeleteRow
    // keeps it on its own tab (docs/decisions.md, "The current tab stays on
    // its own tab").
    int SelectedRowNum = -1;
    // 0 while all rows fit, 1 while the list scrolls.
    int setScrollBarMode = 0;
    // The scroll offset of the rows in pixels: always the scroll bar's last
    // reported value.
    int ScrollLine = 0;
    // The tab whose delete button was just pressed; its next drawing shows
    // the pressed face once and sets it back to -1.
    int RmRowIdx = -1;
    // During a press: the drag ghost's top minus the pointer's y at the press.
    int mvPosY = 0;
    // A tab is being dragged: the ghost follows the pointer.
    bool MoveRecordMode = false;
    // The pointer's y at the press.
    int dwnPosY = 0;
    // The tab whose delete button is under the pointer (its hover look); -1 none.
    int MouseClosePos = -1;
    // Set when the user picks a tab; ModifyList then keeps the highlight once.
    bool ckButtonDownFlg = false;

    // The inner controls: the tab rows, the scroll bar, the drag ghost (a
    // canvas over the rows that draws the dragged tab) and the context menu.
    rt::Canvas* Canvas1 = nullptr;
    rt::ScrollBar* ScrollBar1 = nullptr;
    rt::Canvas* Canvas2 = nullptr;
    rt::ContextualMenu* ContextualMenu1 = nullptr;

    // Sets the background from preference.WindowBaseColor and IniHeight from
    // the control's height.
    void Event_Open();

    // Adds a tab at the top and scrolls to it; it becomes the current and
    // highlighted tab, and the window's currentSelectedPath. Neither repaints
    // nor lays out: the caller does.
    void AddList(const std::string& path, int mark, const std::string& windowID);
    // Lets the current unmarked tab take `path` and its name; a current tab
    // whose path then differs from `path` loses its highlight, or only clears
    // ckButtonDownFlg once after a pick. Nothing happens without a current
    // tab or with an empty path. SelectedRowNum never changes here.
    void ModifyList(const std::string& path);
    // Removes the tab at `index` (nothing when it names no tab) and lays the
    // stack section out again. The current tab stays on its own tab: it moves
    // up with it when a tab above goes and becomes none when it goes itself.
    // ButtonDownIdx is left to the caller.
    void DeleteRow(int index);
    int ListCount() const { return static_cast<int>(PathList.size()); }
    // The number of tabs times IniHeight.
    int GetJustHeight() const;
    // Moves the highlighted tab to index `target`, counted once it has been
    // taken out (a target past the end puts it last). Nothing moves when
    // either index is negative or ButtonDownIdx names no tab. Neither
    // ButtonDownIdx nor SelectedRowNum changes: the drop sets both.
    void MoveRecordExec(int target);
    // Height: 0 without tabs; the tabs' height with no scroll bar when it is
    // below maxHeight; else maxHeight with the scroll bar. Then SetScrollBar.
    void SetCanvasView(int maxHeight);
    // Fits the scroll bar to the control's size and the number of tabs.
    void SetScrollBar();
    // The tab-list text of the tabs into preference.TabList: mode 0 every
    // tab, any other mode only the marked ones (mark 2); bottom tab first.
    void SaveTabList(int mode);
    // Adds the tabs of preference.TabList, in their saved order, skipping
    // records with no path; afterwards no tab is current or highlighted.
    void InitTabList();

    // The stack list's own event: a tab was picked (index, path).
    std::function<void(int index, const std::string& path)> Action;

    // The name of a tab for `path`: the display name of the item the path
    // gives, or, when it gives none, the path's last piece between colons
    // (the one before a final colon).
    static std::string TabName(const std::string& path);

    // ---- Drawing and scrolling (drawing.cpp) ----

    // Draws tab `index` with its top at `y` on `g`: mode 0 as a row of the
    // list, mode 2 as the drag ghost (for the highlighted tab only). An index
    // that names no tab draws nothing. Always answers true.
    bool DrawRecord(int index, int y, int mode, rt::Graphics& g);
    // Every tab at its scrolled place, also those scrolled out of view.
    void Canvas1_Paint(rt::Graphics& g);
    // The highlighted tab while it is dragged; nothing otherwise.
    void Canvas2_Paint(rt::Graphics& g);
    // The rows follow the scroll bar's value.
    void ScrollBar1_ValueChanged();
    void Canvas1_MouseEnter();

    // ---- Pointer and context menu (pointer.cpp) ----

    // A press picks, marks, arms a drag or presses a delete button; a
    // contextual press opens the context menu. Always taken.
    bool Canvas1_MouseDown(int x, int y);
    void Canvas1_MouseDrag(int x, int y);
    void Canvas1_MouseUp(int x, int y);
    void Canvas1_MouseMove(int x, int y);
    void Canvas1_MouseExit();
    // Scrolls while the list scrolls; never takes the wheel.
    bool Canvas1_MouseWheel(int x, int y, int deltaX, int deltaY);
    void ContextualMenu1_Open();
    void ContextualMenu1_Action(const std::string& item);
    // Whether (x, y) lies on the delete button, or on the mark button (the
    // icon cell), of the row under it; strict bounds, any row.
    bool CkClickDeleteButton(int x, int y) const;
    bool CkClickModeButton(int x, int y) const;

private:
    // Each binds its own handlers to the inner controls (drawing.cpp,
    // pointer.cpp).
    void bindDrawing();
    void bindPointer();
    // The row under y, truncated toward zero; -1 while rows have no height.
    int rowAt(int y) const;
    int rowTop(int row) const { return row * IniHeight - ScrollLine; }
    bool isTab(int row) const { return row >= 0 && row < ListCount(); }

    // The tab whose delete button the current press went down on; only its
    // own delete button deletes it at the release. -1 none.
    int m_pressedDeleteRow = -1;
    // The current press went down on a tab's body, so dragging moves it.
    bool m_dragArmed = false;
    // The current press opened the context menu; its release does nothing.
    bool m_contextualPress = false;
};

} // namespace tovarin

// The stack list's pointer and context menu: a press on a tab's body
// highlights it and arms a drag, its release picks it; dragging more than 3
// pixels moves the tab with a ghost and scrolls at the edges; the mark
// button cycles the mark; a tab's delete button removes that tab; the wheel
// scrolls; the context menu removes the unmarked tabs or all tabs.

#include "stack/mycontainercontrol.h"

#include <algorithm>
#include <cstdlib>

#include "app/core/appfields.h"
#include "pickup/mylistview.h"
#include "pickup/window1pickup.h"
#include "rt/core/application.h"
#include "rt/core/dispatch.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/keyboard.h"
#include "rt/ui/window.h"
#include "stack/window1stack.h"

namespace tovarin {

namespace {

// A drag starts only beyond this many pixels from the press, vertically.
constexpr int DRAG_DEAD_ZONE = 3;

const char* const DELETE_UNMARKED = "マークのないタブを削除";
const char* const DELETE_ALL = "すべてのタブを削除";

// The menu's rows; "-" is a separator line. The view options and sort rows
// have no command yet.
const char* const MENU_ROWS[] = {DELETE_UNMARKED, DELETE_ALL, "-", "表示オプション", "ソート"};

void handlePendingEvents()
{
    if (rt::Application* app = rt::Application::Instance())
        app->DoEvents(-1);
}

} // namespace

void myContainerControl::bindPointer()
{
    Canvas1->MouseDown = [this](int x, int y) { return Canvas1_MouseDown(x, y); };
    Canvas1->MouseDrag = [this](int x, int y) { Canvas1_MouseDrag(x, y); };
    Canvas1->MouseUp = [this](int x, int y) { Canvas1_MouseUp(x, y); };
    Canvas1->MouseMove = [this](int x, int y) { Canvas1_MouseMove(x, y); };
    Canvas1->MouseExit = [this] { Canvas1_MouseExit(); };
    Canvas1->MouseWheel = [this](int x, int y, int dx, int dy) { return Canvas1_MouseWheel(x, y, dx, dy); };
    ContextualMenu1->Open = [this] { ContextualMenu1_Open(); };
    ContextualMenu1->Action = [this](const std::string& item) { ContextualMenu1_Action(item); };
}

int myContainerControl::rowAt(int y) const
{
    if (IniHeight <= 0)
        return -1;
    // Integer division truncates toward zero, as the row rule asks: a point
    // a little above the top still lies in row 0.
    return (y + ScrollLine) / IniHeight;
}

bool myContainerControl::CkClickDeleteButton(int x, int y) const
{
    // Rows without height have no buttons.
    if (IniHeight <= 0)
        return false;
    const int top = rowTop(rowAt(y));
    const int width = Canvas1->Width();
    return width - 13 < x && x < width - 3 && 7 < y - top && y - top < 18;
}

bool myContainerControl::CkClickModeButton(int x, int y) const
{
    if (IniHeight <= 0)
        return false;
    const int top = rowTop(rowAt(y));
    return 13 < x && x < 28 && 6 < y - top && y - top < 20;
}

bool myContainerControl::Canvas1_MouseDown(int x, int y)
{
    m_pressedDeleteRow = -1;
    m_dragArmed = false;
    // Taken, so that the release that ends the contextual click comes here
    // and is dropped instead of going on to the window.
    m_contextualPress = rt::IsContextualClick();
    if (m_contextualPress) {
        ContextualMenu1->Popup();
        return true;
    }

    const int r = rowAt(y);
    if (CkClickDeleteButton(x, y)) {
        RmRowIdx = r;
        m_pressedDeleteRow = r;
    } else if (CkClickModeButton(x, y)) {
        if (isTab(r)) {
            int& mark = RowTypeMode[static_cast<std::size_t>(r)];
            if (mark == 0 || mark == 1)
                mark = 2;
            else if (mark == 2)
                mark = 0;
        }
    } else {
        // Only a tab's body is highlighted and can be dragged; a press below
        // the last tab leaves no tab highlighted.
        ButtonDownIdx = isTab(r) ? r : -1;
        m_dragArmed = isTab(r);
    }

    // The ghost waits on the pressed row; it draws nothing until a drag.
    Canvas2->SetBounds(0, rowTop(r), Canvas1->Width(), IniHeight);
    Canvas2->SetVisible(true);
    mvPosY = Canvas2->Top() - y;
    dwnPosY = y;

    Canvas1->Refresh();
    handlePendingEvents();
    return true;
}

void myContainerControl::Canvas1_MouseDrag(int, int y)
{
    if (m_contextualPress || !m_dragArmed)
        return;
    if (std::abs(dwnPosY - y) <= DRAG_DEAD_ZONE)
        return;
    if (setScrollBarMode == 1) {
        // One line per drag event; the bar holds its value within its range.
        if (y < 0)
            ScrollBar1->SetValue(ScrollBar1->Value() - ScrollBar1->LineStep());
        else if (y > Canvas1->Height())
            ScrollBar1->SetValue(ScrollBar1->Value() + ScrollBar1->LineStep());
    }
    int t = y + mvPosY;
    if (t < 0)
        t = 0;
    if (t > Canvas1->Height() - IniHeight)
        t = Canvas1->Height() - IniHeight;
    MoveRecordMode = true;
    Canvas2->SetTop(t);
    Canvas2->Refresh();
}

void myContainerControl::Canvas1_MouseUp(int x, int y)
{
    if (m_contextualPress) {
        m_contextualPress = false;
        return;
    }
    int r = rowAt(y);
    const bool onDeleteButton = CkClickDeleteButton(x, y);

    if (onDeleteButton && !MoveRecordMode) {
        // Only the delete button that was pressed deletes, and only its own tab.
        if (r == m_pressedDeleteRow && isTab(r)) {
            DeleteRow(r);
            const int last = ListCount() - 1;
            if (ButtonDownIdx > last)
                ButtonDownIdx = last;
            else if (r < ButtonDownIdx)
                --ButtonDownIdx;
        }
    } else {
        // A release on a delete button after a drag drops there; it never picks.
        if (!onDeleteButton && isTab(r) && ButtonDownIdx == r) {
            AppData().serchPassFlg = true;
            SelectedRowNum = r;
            ckButtonDownFlg = true;
            if (Action)
                rt::Dispatch([&] { Action(r, PathList[static_cast<std::size_t>(r)]); });
        }
        if (MoveRecordMode && ListCount() > 0) {
            r = std::clamp(r, 0, ListCount() - 1);
            Canvas2->SetTop(rowTop(r));
            handlePendingEvents();
            // The pending events may have removed tabs.
            if (ListCount() > 0) {
                r = std::min(r, ListCount() - 1);
                if (isTab(ButtonDownIdx))
                    MoveRecordExec(r);
                ButtonDownIdx = r;
                SelectedRowNum = r;
                Canvas1->Refresh();
                if (Action)
                    rt::Dispatch([&] { Action(r, PathList[static_cast<std::size_t>(r)]); });
            }
        }
    }

    MouseClosePos = -1;
    MoveRecordMode = false;
    m_pressedDeleteRow = -1;
    m_dragArmed = false;
    Canvas1->Refresh();
    Canvas2->SetVisible(false);
}

void myContainerControl::Canvas1_MouseMove(int x, int y)
{
    // The hover look shows from the next repaint of the rows.
    MouseClosePos = CkClickDeleteButton(x, y) ? rowAt(y) : -1;
}

void myContainerControl::Canvas1_MouseExit()
{
    // While the picked-file list shows, the hover is kept.
    auto* window = dynamic_cast<Window1Stack*>(&TrueWindow());
    if (window && window->pickupSection().Canvas4 && window->pickupSection().Canvas4->Visible())
        return;
    MouseClosePos = -1;
    Canvas1->Refresh();
}

bool myContainerControl::Canvas1_MouseWheel(int, int, int, int deltaY)
{
    if (setScrollBarMode == 1)
        ScrollBar1->SetValue(ScrollBar1->Value() + deltaY * ScrollBar1->LineStep());
    return false;
}

void myContainerControl::ContextualMenu1_Open()
{
    ContextualMenu1->DeleteAllRows();
    for (const char* row : MENU_ROWS)
        ContextualMenu1->AddRow(row);
}

void myContainerControl::ContextualMenu1_Action(const std::string& item)
{
    if (item == DELETE_UNMARKED) {
        // Once per tab present at the start; a deletion leaves i on the tab
        // that moved up into its place.
        const int count = ListCount();
        int i = 0;
        for (int step = 0; step < count && i < ListCount(); ++step) {
            if (RowTypeMode[static_cast<std::size_t>(i)] == 0)
                DeleteRow(i);
            else
                ++i;
        }
    } else if (item == DELETE_ALL) {
        FileNameList.clear();
        PathList.clear();
        RowTypeMode.clear();
        FinderWindowIDList.clear();
        // No tab is left to be current.
        SelectedRowNum = -1;
        if (auto* window = dynamic_cast<Window1Stack*>(&TrueWindow()))
            window->SetmyContainerControlPos();
    }
}

} // namespace tovarin

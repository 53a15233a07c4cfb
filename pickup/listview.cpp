// The companion window's handlers of the picked-file list (Canvas4): hover
// tracking with the remove mark, removal of the entry hovered at the press,
// the close box, the two scroll arrows, and the repaint after a resize
// (Timer1). Coordinates are the list's own; every bound is exclusive.

#include "pickup/window1pickup.h"

#include <cstdint>
#include <string>

#include "pickup/mylistview.h"
#include "rt/text/strings.h"
#include "rt/ui/controls.h"

namespace tovarin {

namespace {

constexpr int ROW_HEIGHT = 18;
// Rows are counted from y 27, so y 21 to 44 falls on the first shown entry
// (the row number is truncated toward zero).
constexpr int ROWS_FROM = 27;
constexpr int HEADER_BOTTOM = 20;
// The scroll-bar column: no entry is hovered from 18 pixels short of the
// right edge on.
constexpr int BAR_COLUMN = 18;

} // namespace

void Window1Pickup::Canvas4_MouseMove(int x, int y)
{
    myListView& list = *Canvas4;
    const int old = list.selectedFileListRowPos;
    if (y > HEADER_BOTTOM && x < list.Width() - BAR_COLUMN) {
        const int row = static_cast<int>((y - ROWS_FROM) / static_cast<double>(ROW_HEIGHT));
        const int hovered = row + list.stackListViewPoint;
        if (hovered == old)
            return;
        list.selectedFileListRowPos = hovered;
        if (hovered <= static_cast<int>(selectedFileList.size()) - 1) {
            list.Refresh();
        } else {
            list.selectedFileListRowPos = -1;
            if (old >= 0)
                list.Refresh();
        }
        return;
    }
    list.selectedFileListRowPos = -1;
    if (old >= 0)
        list.Refresh();
}

bool Window1Pickup::Canvas4_MouseDown(int, int)
{
    Canvas4->selectedFileListDeletePos = Canvas4->selectedFileListRowPos;
    return true;
}

void Window1Pickup::Canvas4_MouseUp(int x, int y)
{
    myListView& list = *Canvas4;
    // Only a release whose hover is still the one of the press acts: the
    // entry removed is always the one the user pressed on.
    if (list.selectedFileListDeletePos != list.selectedFileListRowPos)
        return;
    const int w = list.Width();
    const int h = list.Height();

    if (x > 7 && x < 19) {
        const int index = list.selectedFileListDeletePos;
        if (index >= 0 && index < static_cast<int>(selectedFileList.size())) {
            selectedFileList.erase(selectedFileList.begin() + index);
            list.Refresh();
            // The toolbar shows the box as it is now, as after its own
            // actions (docs/decisions.md, "A removal through the list updates
            // the toolbar").
            SyncPickupFaces();
            StaticText3->SetText(rt::Str(static_cast<std::int64_t>(selectedFileList.size())) + "項目");
        }
        return;
    }
    if (x > w - 15 && x < w - 3 && y > 5 && y < 21) {
        list.SetVisible(false);
        return;
    }
    if (x > w - 15 && x < w - 4) {
        if (y > 26 && y < 39)
            list.ListScrollArrow(-1);
        else if (y > h - 16 && y < h - 2)
            list.ListScrollArrow(1);
    }
}

void Window1Pickup::Canvas4_MouseEnter()
{
    Canvas4->selectedFileListRowPos = -1;
}

void Window1Pickup::Canvas4_MouseExit()
{
    Canvas4->selectedFileListRowPos = -1;
    // Hidden and shown again: the whole list is drawn anew without a hovered row.
    if (Canvas4->Visible()) {
        Canvas4->SetVisible(false);
        Canvas4->SetVisible(true);
    }
}

void Window1Pickup::Timer1_Action()
{
    if (Canvas4->Visible())
        Canvas4->Refresh();
}

} // namespace tovarin

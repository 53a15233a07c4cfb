// The stack list's drawing: its height and scroll bar follow the tabs and the
// height the window offers, every row is drawn with its folder icon, mark,
// delete button and name, the highlighted tab with the highlight picture,
// and the drag ghost with the dragged tab.
//
// Positions computed from halves and fractions are truncated toward zero, so
// a row scrolled above the top keeps the same offsets as a row below it.

#include "stack/mycontainercontrol.h"

#include <algorithm>
#include <memory>

#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/core/thread.h"
#include "rt/files/folderitem.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/window.h"
#include "settings/preference.h"
#include "pictures/palette.h"
#include "stack/window1stack.h"
#include "tree/window1tree.h"

namespace tovarin {

namespace {

constexpr int SCROLL_BAR_WIDTH = 16;
// The icon cell: a fresh picture per drawing, laid onto the row at x 12.
constexpr int ICON_WIDTH = 16;
constexpr int ICON_HEIGHT = 15;
constexpr int ICON_LEFT = 12;
constexpr int NAME_LEFT = 32;
// The name ends 48 pixels short of the rows' right edge, before the delete button.
constexpr int NAME_MARGIN = 48;
constexpr int DELETE_FROM_RIGHT = 14;
// Below this brightness ((R + G + B) / 2) the window counts as dark: every
// name is white.
constexpr int DARK_LIMIT = 280;

int heightOf(const std::shared_ptr<rt::Picture>& picture)
{
    return picture ? picture->Height() : 0;
}

// A top computed on reals, truncated toward zero.
int truncated(double value)
{
    return static_cast<int>(value);
}

std::shared_ptr<rt::Picture> iconCell(rt::Color background)
{
    std::shared_ptr<rt::Picture> cell = rt::Picture::Create(ICON_WIDTH, ICON_HEIGHT, 32);
    cell->Graphics().SetForeColor(background);
    cell->Graphics().FillRect(0, 0, ICON_WIDTH, ICON_HEIGHT);
    return cell;
}

void drawIfAny(rt::Graphics& g, const std::shared_ptr<rt::Picture>& picture, int x, int y)
{
    if (picture)
        g.DrawPicture(picture, x, y);
}

} // namespace

void myContainerControl::bindDrawing()
{
    Canvas1->Paint = [this](rt::Graphics& g) { Canvas1_Paint(g); };
    Canvas1->MouseEnter = [this] { Canvas1_MouseEnter(); };
    ScrollBar1->ValueChanged = [this] { ScrollBar1_ValueChanged(); };
    Canvas2->Paint = [this](rt::Graphics& g) { Canvas2_Paint(g); };
}

void myContainerControl::SetCanvasView(int maxHeight)
{
    const int n = ListCount();
    if (n == 0) {
        SetHeight(0);
    } else if (GetJustHeight() < maxHeight) {
        SetHeight(GetJustHeight());
        setScrollBarMode = 0;
    } else {
        // An exact fit scrolls too.
        SetHeight(maxHeight);
        setScrollBarMode = 1;
    }
    SetScrollBar();
    Canvas1->Refresh();
    ScrollBar1->Refresh();
}

void myContainerControl::SetScrollBar()
{
    const int width = Width();
    const int height = Height();
    if (setScrollBarMode == 0) {
        ScrollBar1->SetVisible(false);
        Canvas1->SetBounds(0, 0, width, height);
    } else {
        // The bar reaches one pixel past the right and bottom edges, where
        // the list clips it, so its own border does not show.
        Canvas1->SetBounds(0, 0, width - SCROLL_BAR_WIDTH + 1, height);
        ScrollBar1->SetBounds(width - SCROLL_BAR_WIDTH + 1, 0, SCROLL_BAR_WIDTH, height + 1);
        // The offset at which the last row ends at the bottom, never below
        // the minimum, whatever size the list was given. A smaller maximum
        // holds the bar's value within it and the bar reports that, so the
        // rows follow (ScrollBar1_ValueChanged; docs/decisions.md, "A
        // shrinking stack list scrolls with its bar").
        ScrollBar1->SetMaximum(std::max(0, (ListCount() - 1) * IniHeight - Canvas1->Height() + IniHeight));
        ScrollBar1->SetVisible(true);
    }
    ScrollBar1->Refresh();
}

void myContainerControl::ScrollBar1_ValueChanged()
{
    ScrollLine = ScrollBar1->Value();
    Canvas1->Refresh();
}

void myContainerControl::Canvas1_MouseEnter()
{
}

void myContainerControl::Canvas1_Paint(rt::Graphics& g)
{
    // Rows out of view are drawn too; the canvas clips them.
    for (int i = 0; i < ListCount(); ++i) {
        DrawRecord(i, i * IniHeight - ScrollLine, 0, g);
        rt::Yield();
    }
}

void myContainerControl::Canvas2_Paint(rt::Graphics& g)
{
    if (MoveRecordMode)
        DrawRecord(ButtonDownIdx, 0, 2, g);
}

bool myContainerControl::DrawRecord(int index, int y, int mode, rt::Graphics& g)
{
    // A row with no height shows nothing (and would make empty pictures).
    if (index < 0 || index >= ListCount() || IniHeight <= 0)
        return true;
    const auto i = static_cast<std::size_t>(index);
    const int width = Canvas1->Width();
    const rt::Color base = preference::WindowBaseColor;

    std::shared_ptr<rt::Picture> cell;
    if (mode == 0) {
        g.SetForeColor(base);
        g.FillRect(1, y, width, IniHeight);
        cell = iconCell(base);
    }

    if (index == ButtonDownIdx) {
        const std::shared_ptr<rt::Picture> highlight = pictures::selectrowimage();
        if (highlight) {
            // The highlight's mask is shared: the level drawn last stays until
            // the next highlighted drawing sets its own.
            const std::shared_ptr<rt::Picture> level =
                rt::Picture::Create(Width() > 0 ? Width() : 1, IniHeight, 32);
            level->Graphics().SetForeColor(mode == 2 ? pictures::palette::GHOST_HIGHLIGHT_LEVEL
                                                     : pictures::palette::BLACK);
            level->Graphics().FillRect(0, 0, highlight->Width(), highlight->Height());
            highlight->Mask()->Graphics().DrawPicture(level, 0, 0);
        }
        if (MoveRecordMode && mode == 0) {
            g.SetForeColor(pictures::palette::DRAGGED_ROW);
            g.FillRect(1, y, width, IniHeight);
            cell = iconCell(pictures::palette::DRAGGED_ROW);
        } else if (highlight) {
            g.DrawPicture(highlight, 0, y, width, IniHeight, 0, 0, highlight->Width(), highlight->Height());
            cell = rt::Picture::Create(ICON_WIDTH, ICON_HEIGHT, 32);
            // From two pixels below the highlight's top, so the cell matches
            // the row behind it where it is laid.
            cell->Graphics().DrawPicture(highlight, 0, 0, ICON_WIDTH, IniHeight, 0, 2, highlight->Width(),
                                         highlight->Height());
        }
    }
    if (!cell)
        cell = iconCell(base);

    // The folder icon; a path that no longer resolves gets the plain folder.
    if (auto* window = dynamic_cast<Window1Stack*>(&TrueWindow()))
        drawIfAny(cell->Graphics(), window->treeSection().ShowFolderIcon(rt::GetFolderItem(PathList[i])), 0, 0);

    const int mark = RowTypeMode[i];
    if (mark == 1) {
        const int t = truncated(y + (IniHeight - heightOf(pictures::folderrockicon2())) / 2.0 - 2);
        g.DrawPicture(cell, ICON_LEFT, t + 2);
    } else if (mark == 2) {
        const std::shared_ptr<rt::Picture> badge = pictures::folderbookmarkicon3();
        const int t = truncated(y + (IniHeight - heightOf(badge)) / 2.0 - 2);
        drawIfAny(cell->Graphics(), badge, 0, 0);
        g.DrawPicture(cell, ICON_LEFT, t + 2);
    } else {
        const int t = truncated(y + (IniHeight - heightOf(pictures::listaddicon4())) / 2.0 - 2);
        g.DrawPicture(cell, ICON_LEFT, t);
    }

    // The delete button: pressed in one drawing only, then hovered or plain.
    std::shared_ptr<rt::Picture> face;
    if (RmRowIdx == index) {
        face = pictures::listremoveicondownx();
        RmRowIdx = -1;
    } else if (MouseClosePos == index) {
        face = pictures::listremoveicondown();
    } else {
        face = pictures::listremoveicon3();
    }
    drawIfAny(g, face, width - DELETE_FROM_RIGHT,
              truncated(y + (IniHeight - heightOf(pictures::listaddicon4())) / 2.0 + 1));

    const int brightness = truncated((base.Red + base.Green + base.Blue) / 2.0);
    if (brightness < DARK_LIMIT || index == ButtonDownIdx)
        g.SetForeColor(pictures::palette::WHITE);
    else
        g.SetForeColor(pictures::palette::BLACK);
    g.SetTextFont("Osaka");
    g.SetTextSize(10);
    g.DrawString(FileNameList[i], NAME_LEFT, truncated(y + IniHeight * 0.7), width - NAME_MARGIN, true);

    // Drawn with every row, on the top edge of the surface.
    if (ScrollLine > 0 && setScrollBarMode == 1) {
        g.SetForeColor(pictures::palette::SCROLLED_EDGE);
        g.DrawLine(0, 0, width, 0);
    }
    return true;
}

} // namespace tovarin

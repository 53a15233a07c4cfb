// The separator bar `Canvas1` between the directory and the stack section:
// dragging it sizes the stack block, it snaps to the height that shows every
// tab, a double click takes it there, and its distance from the window's
// bottom is kept in preference.SeparaterPos (docs/companion.md, "Separator bar").

#include "companion/window1.h"

#include <cstdlib>

#include "pickup/mylistview.h"
#include "rt/core/clock.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/graphics.h"
#include "rt/ui/listbox.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "pictures/palette.h"

namespace tovarin {

namespace {

constexpr int BAR_HEIGHT = 6;
// A drag position closer than this to the fit position snaps to it.
constexpr int SNAP_DISTANCE = 10;
// Two presses closer than these (ticks, pixels) are a double click.
constexpr std::int64_t DOUBLE_CLICK_TICKS = 18;
constexpr int DOUBLE_CLICK_DISTANCE = 5;

} // namespace

void Window1::SeparaterSetting()
{
    Canvas1->SetBounds(0, DisclosureTriangle2->Top() - 2, Width(), BAR_HEIGHT);
}

namespace {

// The bar top at which the stack list shows all its tabs exactly.
int fitPosition(const Window1& w)
{
    return w.Height() - (w.myContainerControl1->GetJustHeight() + w.StaticText2->Height() + 29);
}

// Whether a bar top lies strictly inside the movement bounds.
bool withinBounds(const Window1& w, int t)
{
    return w.ListBox1->Top() + 45 < t && t < w.Height() - 46;
}

// Places the bar at top t and everything the bar carries with it.
void placeAt(Window1& w, int t)
{
    const int H = w.Height();
    const int T = w.ListBox1->Top();
    w.Canvas1->SetTop(t);
    w.Canvas1->Refresh();
    w.ListBox1->SetHeight(t - T - 1);
    w.Line1->SetPoints(w.Line1->X1(), t - 2, w.Line1->X2(), t - 2);
    myContainerControl& stack = *w.myContainerControl1;
    stack.SetTop(t + 22);
    stack.SetHeight(H - (T + w.StaticText2->Height() + 29) - w.ListBox1->Height());
    w.DisclosureTriangle2->SetTop(t + 2);
    w.StaticText2->SetTop(t + 2);
    w.Canvas2->SetTop(t + 7);
    stack.SetCanvasView(stack.Height());
}

} // namespace

void Window1::MoveSeparater(int, int y)
{
    int t = Canvas1->Top() + y - sepDownPosY;
    const int F = fitPosition(*this);
    if (F - SNAP_DISTANCE < t && t < F + SNAP_DISTANCE) {
        t = F;
        tabBlockHeight = -1;
        preference::AutoSeparatePosMode = 0;
        doubleClickFlg = false;
    } else if (doubleClickFlg) {
        return;
    } else {
        // Recorded even when the bounds below refuse the move; the next full
        // layout then follows this height.
        tabBlockHeight = Height() - t - 49;
        preference::AutoSeparatePosMode = 1;
    }
    if (withinBounds(*this, t))
        placeAt(*this, t);
    if (DisclosureTriangle2->Value())
        preference::SeparaterPos = Height() - Canvas1->Top();
}

bool Window1::Canvas1_MouseDown(int x, int y)
{
    // The picked-file list covers the bar.
    if (Canvas4->Visible())
        return false;
    if (DisclosureTriangle2->Value()) {
        const std::int64_t now = rt::Ticks();
        const bool doubleClick = now - doubleClickParam < DOUBLE_CLICK_TICKS
                                 && std::abs(sepDownPosX - x) < DOUBLE_CLICK_DISTANCE
                                 && std::abs(sepDownPosY - y) < DOUBLE_CLICK_DISTANCE;
        if (!doubleClick) {
            doubleClickParam = now;
        } else {
            // doubleClickParam stays: a third press soon after counts again.
            doubleClickFlg = true;
            tabBlockHeight = -1;
            const int t = fitPosition(*this);
            if (withinBounds(*this, t))
                placeAt(*this, t);
        }
    }
    sepDownPosX = x;
    sepDownPosY = y;
    Canvas1->Refresh();
    return true;
}

void Window1::Canvas1_MouseDrag(int x, int y)
{
    MoveSeparater(x, y);
}

void Window1::Canvas1_MouseEnter()
{
    if (Canvas4->Visible())
        return;
    // The bar's own cursor: it shows only while the pointer is over the bar.
    Canvas1->SetMouseCursor(rt::MouseCursor::SplitterNorthSouth);
    canvasSeparaterFlg = true;
    Canvas1->Refresh();
}

void Window1::Canvas1_MouseExit()
{
    if (Canvas4->Visible())
        return;
    canvasSeparaterFlg = false;
    Canvas1->Refresh();
}

void Window1::Canvas1_Paint(rt::Graphics& g)
{
    if (Canvas4->Visible())
        return;
    // Also without hovering when the stack block is dragged almost shut.
    const bool draw = canvasSeparaterFlg
                      || (tabBlockHeight >= 0 && DisclosureTriangle2->Value() && Height() - 50 < Canvas1->Top());
    if (!draw)
        return;
    const int x = Canvas1->Width() / 2 - 6;
    g.SetForeColor(pictures::palette::GRIP);
    g.FillRect(x, 1, 12, 2);
    g.FillRect(x, 4, 12, 2);
}

} // namespace tovarin

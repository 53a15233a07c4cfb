// The vertical layout of the companion window: the directory section, the
// separator bar, the stack section and the 26-pixel toolbar strip. Every
// position is computed afresh from the window's content size, the two
// triangles and tabBlockHeight (docs/companion.md, "Layout").

#include "companion/window1.h"

#include <algorithm>
#include <cstdio>

#include "app/core/appfields.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "stack/mycontainercontrol.h"

namespace tovarin {

namespace {

// The toolbar strip at the bottom of the window.
constexpr int TOOLBAR_STRIP = 26;
// The smallest stack block the user's height is raised to.
constexpr int MIN_STACK_BLOCK = 46;
// Stack header row while the directory section is closed.
constexpr int TOP_HEADER_ROW = 20;

} // namespace

void Window1::SetmyContainerControlPos()
{
    const int H = Height();
    const int W = Width();
    const int T = ListBox1->Top();
    const int hs = StaticText2->Height();
    const int k = tabBlockHeight;
    const bool directoryOpen = DisclosureTriangle1->Value();
    const bool stackOpen = DisclosureTriangle2->Value();
    myContainerControl& stack = *myContainerControl1;

    // 1. The height offered to the stack list; b is the user's height
    //    clamped, or -1 when it does not fit the window.
    int view = 0;
    int b = 0;
    if (stackOpen) {
        view = H - 133;
        if (k >= 0) {
            b = std::max(k, MIN_STACK_BLOCK);
            if (H - (b + 88) < MIN_STACK_BLOCK) {
                view = H - 134;
                b = -1;
            } else {
                view = b;
            }
        }
        stack.SetCanvasView(view);
        stack.SetLeft(0);
        stack.SetWidth(W);
        stack.SetVisible(true);
    }

    // 2. The stack header row and the list's top.
    enum class Case { A, B, C };
    const Case layoutCase = k < 0 ? Case::C : (b == -1 ? Case::A : Case::B);
    if (!directoryOpen) {
        DisclosureTriangle2->SetTop(TOP_HEADER_ROW);
        StaticText2->SetTop(TOP_HEADER_ROW);
        Canvas2->SetTop(TOP_HEADER_ROW + 5);
        if (stack.Visible())
            stack.SetTop(TOP_HEADER_ROW + 19);
        stack.SetCanvasView(stackOpen ? H - 65 : 0);
    } else {
        int listTop = 0;
        switch (layoutCase) {
        case Case::A:
            listTop = 108;
            break;
        case Case::B:
            // k itself, not the clamped b: a small k lets the list reach
            // into the toolbar strip.
            listTop = H - (k + TOOLBAR_STRIP);
            break;
        case Case::C:
            listTop = H - (stack.Height() + TOOLBAR_STRIP);
            break;
        }
        stack.SetTop(listTop);
        const int headerTop = stackOpen ? listTop - 20 : H - 46;
        DisclosureTriangle2->SetTop(headerTop);
        StaticText2->SetTop(headerTop);
        Canvas2->SetTop(headerTop + 4);
    }

    // 3. The folder tree fills what is left above the stack section.
    if (ListBox1->Visible()) {
        int treeHeight = H - (T + hs + 29);
        if (stack.Visible()) {
            switch (layoutCase) {
            case Case::A:
                treeHeight = 43;
                break;
            case Case::B:
                treeHeight = H - (T + k + hs + 29);
                break;
            case Case::C:
                treeHeight = H - (T + stack.Height() + hs + 29);
                break;
            }
        }
        ListBox1->SetHeight(treeHeight);
    }

    // 4. The patch under the add-tab button while both sections are closed.
    if (!directoryOpen && !stackOpen) {
        Rectangle1->SetBounds(Canvas2->Left() - 2, Canvas2->Top() + Canvas2->Height() + 2, Rectangle1->Width(), 2);
        Rectangle1->SetVisible(true);
    } else {
        Rectangle1->SetVisible(false);
    }

    // 5.
    SeparaterSetting();
    SetLinePos();
}

void Window1::LbCloseArrangement()
{
    DisclosureTriangle2->SetTop(TOP_HEADER_ROW);
    StaticText2->SetTop(TOP_HEADER_ROW);
    Canvas2->SetTop(TOP_HEADER_ROW + 5);
}

void Window1::SetLinePos()
{
    const int W = Width();
    if (!DisclosureTriangle1->Value()) {
        Line1->SetVisible(false);
    } else {
        // The tree's last pixel row.
        const int y = ListBox1->Top() + ListBox1->Height() - 1;
        Line1->SetPoints(0, y, W, y);
        Line1->SetVisible(true);
    }
    const int y2 = Height() - TOOLBAR_STRIP;
    Line2->SetPoints(0, y2, W, y2);
    Line2->SetVisible(true);
}

void Window1::DisclosureTriangle1_Action()
{
    const bool open = DisclosureTriangle1->Value();
    ListBox1->SetVisible(open);
    PopupMenu1->SetVisible(open);
    BevelButton1->SetVisible(open);
    Line1->SetVisible(open);
    if (!open) {
        LbCloseArrangement();
        SetmyContainerControlPos();
    } else {
        SetmyContainerControlPos();
        OpenDirectory(AppData().finderWindowPath, false);
    }
    SetLinePos();
}

void Window1::DisclosureTriangle2_Action()
{
    if (!DisclosureTriangle2->Value()) {
        // No full layout here: the patch keeps its state and, with the
        // directory section closed, the header row stays where it was.
        myContainerControl1->SetVisible(false);
        if (ListBox1->Visible()) {
            const int H = Height();
            DisclosureTriangle2->SetTop(H - 46);
            StaticText2->SetTop(H - 46);
            Canvas2->SetTop(H - 42);
            ListBox1->SetHeight(H - (ListBox1->Top() + 49));
        }
        SetLinePos();
        SeparaterSetting();
    } else {
        SetmyContainerControlPos();
        SetLinePos();
    }
}

// ---- The sections' hooks ----

void Window1::openStackSection()
{
    DisclosureTriangle2->SetValue(true);
}

bool Window1::directorySectionOpen() const
{
    return DisclosureTriangle1->Value();
}

void Window1::stackFollowsFolder(const std::string& path)
{
    myContainerControl1->ModifyList(path);
}

void Window1::tellCommandFailed(const std::string& reason)
{
    // Where the person looks: the toolbar's status text, as a refused order
    // shows it; the reason goes to stderr.
    std::fprintf(stderr, "Tovarin: %s\n", reason.c_str());
    StaticText3->SetText(CANNOT_TEXT);
    // An operation's bar keeps its place; the text shows once the bar goes.
    if (!ProgressBar1->Visible())
        StaticText3->SetVisible(true);
}

void Window1::tellCommandDone()
{
    ShowUsualStatus();
}

} // namespace tovarin

// The companion window's toolbar: the lock (or sync) button, the pick-up
// button with its modifier keys, the copy, move, alias and zip buttons, their
// looks, and the hover texts in the status text. A look is a mask picture
// drawn into the shared face's own mask, so every user of that face sees it
// at its next repaint.

#include "pickup/window1pickup.h"

#include <algorithm>
#include <cstdint>

#include "app/core/workers.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "finder/stringutility.h"
#include "finder/textencodmodule.h"
#include "pickup/lockface.h"
#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/core/application.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/graphics.h"
#include "rt/ui/keyboard.h"
#include "rt/ui/picture.h"
#include "rt/ui/window.h"
#include "settings/preference.h"
#include "tree/window1tree.h"

namespace tovarin {

namespace {

// The status text's names of toolbar buttons 2 to 5.
constexpr const char* BUTTON_NAMES[] = {"コピー", "移動", "エイリアス", "アーカイブ"};
// The height of the toolbar strip the picked-file list leaves free.
constexpr int TOOLBAR_STRIP = 26;
// What the older file manager's selection script takes.
constexpr int SELECTION_SCRIPT_PARAM = 200;

using PictureFn = std::shared_ptr<rt::Picture> (*)();

// Faces and masks of buttons 2 to 5: face, on look, off look.
struct OperationFace {
    PictureFn face;
    PictureFn on;
    PictureFn off;
};
const OperationFace OPERATION_FACES[] = {
    {pictures::copybtn, pictures::btnmaskB2, pictures::btnmaskG2},
    {pictures::movebtn, pictures::btnmaskB3, pictures::btnmaskG3},
    {pictures::aliasbtn, pictures::btnmaskB3, pictures::btnmaskG3},
    {pictures::zipbtn, pictures::btnmaskB4, pictures::btnmaskG4},
};

// Draws `mask` whole at the origin over `face`'s mask.
void paintLook(const std::shared_ptr<rt::Picture>& face, const std::shared_ptr<rt::Picture>& mask)
{
    if (!face || !mask || !face->Mask())
        return;
    face->Mask()->Graphics().DrawPicture(mask, 0, 0);
}

void refreshButtons(const std::array<rt::Canvas*, 6>& buttons)
{
    for (rt::Canvas* button : buttons)
        if (button)
            button->Refresh();
}

std::string countText(const std::vector<std::string>& box)
{
    return rt::Str(static_cast<std::int64_t>(box.size())) + "項目";
}

// The file manager's selection as CR-separated colon paths, "" for none.
std::string finderSelection(bool olderFileManager)
{
    if (olderFileManager)
        return finder::TextEncodModule::UTF16toUTF8(finder::getFinderSelectionAS({SELECTION_SCRIPT_PARAM}));
    return finder::FinderAE::GetFinderItemSelectionPathAE();
}

// The folder that holds the folder `win`, or "" when `win` is a volume: a
// volume picked whole has no source folder, the form the helper takes for
// items without one (docs/decisions.md, "A volume picked whole has no source
// folder").
std::string containingFolder(const std::string& win)
{
    const std::string parent = finder::utility::ThruFields(win, ":", 1, -2);
    return parent.empty() ? std::string() : parent + ":";
}

// The pick-up button's release, by the modifier keys held now.
void pickUp(Window1Pickup& w)
{
    // First match: Command or Shift adds, Option clears, Control shows or
    // hides the list, no key replaces.
    const bool add = rt::Keyboard::CommandKey() || rt::Keyboard::ShiftKey();
    if (!add && rt::Keyboard::OptionKey()) {
        w.Canvas4->stackListViewPoint = 0;
        w.selectedFileListsPath.clear();
        w.selectedFileList.clear();
    } else if (!add && rt::Keyboard::ControlKey()) {
        if (!w.Canvas4->Visible()) {
            w.Canvas4->selectedFileListRowPos = -1;
            w.Canvas4->stackListViewPoint = 0;
            w.Canvas4->SetTop(0);
            w.Canvas4->SetLeft(0);
            w.Canvas4->SetHeight(w.sectionWindow().Height() - TOOLBAR_STRIP);
            w.Canvas4->SetWidth(w.sectionWindow().Width());
            w.Canvas4->SetVisible(true);
        } else {
            w.Canvas4->SetVisible(false);
        }
    } else {
        paintLook(pictures::boxbtn(), pictures::btnmaskB1());
        const std::string sel = finderSelection(w.olderFileManager());
        const std::string win = finder::FinderAE::GetFinderWindowPathAE();
        if (add) {
            if (!sel.empty())
                w.AddSelectedFileList(sel);
            else if (!win.empty())
                w.AddSelectedFileList(win);
            if (w.selectedFileListsPath != win)
                w.selectedFileListsPath.clear();
        } else {
            w.selectedFileList.clear();
            w.Canvas4->stackListViewPoint = 0;
            if (!sel.empty()) {
                w.AddSelectedFileList(sel);
                w.selectedFileListsPath = win;
            } else if (!win.empty()) {
                w.AddSelectedFileList(win);
                w.selectedFileListsPath = containingFolder(win);
            }
        }
    }
    w.SyncPickupFaces();
    w.StaticText3->SetText(countText(w.selectedFileList));
    if (w.Canvas4->Visible())
        w.Canvas4->Refresh();
}

} // namespace

void Window1Pickup::SyncPickupFaces()
{
    const bool holdsItems = !selectedFileList.empty();
    const std::shared_ptr<rt::Picture> face = holdsItems ? pictures::catchbtn() : pictures::boxbtn();
    paintLook(face, holdsItems ? pictures::btnmaskB1() : pictures::btnmaskG1());
    if (Canvas3[1] && face)
        Canvas3[1]->SetBackdrop(face);
    for (const OperationFace& f : OPERATION_FACES)
        paintLook(f.face(), holdsItems ? f.on() : f.off());
    refreshButtons(Canvas3);
}

bool Window1Pickup::Canvas3_MouseDown(int index, int, int)
{
    if (index == 0 && preference::SyncFinderState != "NO") {
        // The look the lock will have once the release toggles it.
        PaintLockFace(!preference::targetrock);
    } else if (index == 0) {
        paintLook(pictures::syncicon2(), pictures::btnmaskB1());
    } else if (index == 1) {
        const bool holdsItems = Canvas3[1]->Backdrop() == pictures::catchbtn();
        const bool opposite = rt::Keyboard::CommandKey() || rt::Keyboard::ShiftKey();
        paintLook(Canvas3[1]->Backdrop(), holdsItems != opposite ? pictures::btnmaskB1() : pictures::btnmaskG1());
    } else if (index >= 2 && index <= 5) {
        const OperationFace& f = OPERATION_FACES[index - 2];
        paintLook(f.face(), f.off());
    }
    refreshButtons(Canvas3);
    // The press look reaches the screen before the release is handled.
    if (rt::Application* app = rt::Application::Instance())
        app->DoEvents(-1);
    return true;
}

void Window1Pickup::Canvas3_MouseUp(int index, int x, int y)
{
    const rt::Canvas& button = *Canvas3[index];
    // Both edges count as inside; outside, the press look stays.
    if (x < 0 || y < 0 || x > button.Width() || y > button.Height())
        return;
    if (index == 0 && preference::SyncFinderState != "NO") {
        preference::targetrock = !preference::targetrock;
        PaintLockFace(preference::targetrock);
    } else if (index == 0) {
        treeSection().GetFinderState();
        paintLook(pictures::syncicon2(), pictures::btnmaskG1());
    } else if (index == 1) {
        pickUp(*this);
    } else if (index >= 2 && index <= 5) {
        if (!selectedFileList.empty()) {
            DoFileExec(shared::OperationOf(index - 2));
            SyncPickupFaces();
        }
    }
    refreshButtons(Canvas3);
}

void Window1Pickup::Canvas3_Open(int index)
{
    if (index == 0)
        PaintLockFace(preference::targetrock);
}

void Window1Pickup::Canvas3_MouseEnter(int index)
{
    m_hoveredButton = index;
    // Under an operation's bar the text is hidden: it names nothing.
    if (ProgressBar1->Visible())
        StaticText3->SetText("");
    else
        ShowUsualStatus();
}

void Window1Pickup::Canvas3_MouseExit(int index)
{
    // The next button's enter may come before this one's exit.
    if (m_hoveredButton == index)
        m_hoveredButton = -1;
    StaticText3->SetText("");
}

void Window1Pickup::ShowUsualStatus()
{
    const int index = m_hoveredButton;
    if (index <= 0)
        StaticText3->SetText("");
    else if (index == 1)
        StaticText3->SetText(countText(selectedFileList));
    else if (index >= 2 && index <= 5)
        StaticText3->SetText(BUTTON_NAMES[index - 2]);
}

void Window1Pickup::AddSelectedFileList(const std::string& list)
{
    for (const std::string& path : rt::Split(list, "\r")) {
        if (rt::Len(path) > 5
            && std::find(selectedFileList.begin(), selectedFileList.end(), path) == selectedFileList.end())
            selectedFileList.push_back(path);
    }
}

} // namespace tovarin

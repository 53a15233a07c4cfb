// The companion window's handlers of the stack section: the header, which
// takes the highlight off every tab; the "+" button, which adds a tab for the
// front window's folder (and, as the preferences ask, sends the target
// window home or to the start-up volume's root); and a picked or dropped
// tab, whose folder the open-path worker shows in the target window.

#include "stack/window1stack.h"

#include "app/core/appfields.h"
#include "finder/finderae.h"
#include "pickup/mylistview.h"
#include "pickup/window1pickup.h"
#include "pictures/pictures.h"
#include "rt/files/folderitem.h"
#include "rt/files/specialfolders.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "tree/window1tree.h"

namespace tovarin {

bool Window1Stack::StaticText2_MouseDown(int, int)
{
    // Taken, so that the header receives the release.
    return true;
}

void Window1Stack::StaticText2_MouseUp(int, int)
{
    myContainerControl1->ButtonDownIdx = -1;
    myContainerControl1->Refresh();
}

namespace {

// The "+" button answers inside its own box 1 < x < 11, 1 < y < 11.
bool insideAddBox(int x, int y)
{
    return 1 < x && x < 11 && 1 < y && y < 11;
}

} // namespace

bool Window1Stack::Canvas2_MouseDown(int x, int y)
{
    if (insideAddBox(x, y))
        Canvas2->SetBackdrop(pictures::listaddicondownx());
    // Taken wherever it is, so that the release is delivered.
    return true;
}

void Window1Stack::Canvas2_MouseEnter()
{
    if (!pickupSection().Canvas4->Visible())
        Canvas2->SetBackdrop(pictures::listaddicondown());
}

void Window1Stack::Canvas2_MouseExit()
{
    Canvas2->SetBackdrop(pictures::listaddicon4());
}

void Window1Stack::Canvas2_MouseUp(int x, int y)
{
    if (!insideAddBox(x, y))
        return;
    openStackSection();
    const std::string path = finder::FinderAE::GetFinderWindowPathAE();
    // A value outside 1 and 2 (a hand-edited file) sends the window nowhere.
    const int mode = preference::NewTabPathMode;
    if (mode == 1 || mode == 2) {
        const rt::FolderItem place = mode == 1 ? rt::SpecialFolder::UserHome() : rt::Volume(0);
        if (!place.IsNil()) {
            const std::string target = place.AbsolutePath();
            treeSection().currentSelectedPath = target;
            treeSection().restartOpenPathWorker(target);
        }
    }
    // A file manager that answers no folder gives no tab: an empty path would
    // make a dead tab (docs/decisions.md, "No folder, no tab").
    if (!path.empty())
        myContainerControl1->AddList(path, 0, AppData().targetWindowID);
    SetmyContainerControlPos();
    Canvas2->SetBackdrop(pictures::listaddicon4());
    SeparaterSetting();
}

void Window1Stack::myContainerControl1_Action(int, const std::string& path)
{
    if (path.empty() || rt::GetFolderItem(path).IsNil())
        return;
    Window1Tree& tree = treeSection();
    tree.generalExecMode = 2;
    tree.stopTreeLoader();
    tree.currentSelectedPath = path;
    tree.restartOpenPathWorker(path);
}

} // namespace tovarin

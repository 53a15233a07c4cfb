// The companion window's stack-section handlers, in their first form: the
// header's press and release, and the add-tab button, which adds a tab for
// the target window's folder. Picking a tab does nothing yet: showing its
// folder needs the open-path worker of the folder tree (docs/companion.md,
// "Neighbouring subsystems").

#include "companion/window1.h"

#include "app/appfields.h"
#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "stack/mycontainercontrol.h"

namespace tovarin {

bool Window1::StaticText2_MouseDown(int, int)
{
    // Taken, so that the header receives the release.
    return true;
}

void Window1::StaticText2_MouseUp(int, int)
{
    myContainerControl1->ButtonDownIdx = -1;
    myContainerControl1->Refresh();
}

bool Window1::Canvas2_MouseDown(int, int)
{
    Canvas2->SetBackdrop(pictures::listaddicondownx());
    return true;
}

void Window1::Canvas2_MouseEnter()
{
    if (!Canvas4->Visible())
        Canvas2->SetBackdrop(pictures::listaddicondown());
}

void Window1::Canvas2_MouseExit()
{
    Canvas2->SetBackdrop(pictures::listaddicon4());
}

void Window1::Canvas2_MouseUp(int x, int y)
{
    const bool inside = x >= 0 && y >= 0 && x < Canvas2->Width() && y < Canvas2->Height();
    if (inside && !AppData().finderWindowPath.empty()) {
        DisclosureTriangle2->SetValue(true);
        myContainerControl1->AddList(AppData().finderWindowPath, 0, AppData().targetWindowID);
        SetmyContainerControlPos();
        SeparaterSetting();
    }
    Canvas2->SetBackdrop(pictures::listaddicon4());
}

// Not built yet: showing a picked tab's folder in the target window.
void Window1::myContainerControl1_Action(int, const std::string&) {}

} // namespace tovarin

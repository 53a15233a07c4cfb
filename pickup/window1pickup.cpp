// The companion window's toolbar and pick-up box handlers, in their first
// form: the lock button, the buttons' names in the status text, the pick-up
// box's list of paths, and the progress display's show and hide on the
// socket's events. Picking up the selection, the picked-file list and the
// file operations come with the pick-up box itself; until then they do
// nothing (docs/companion.md, "Neighbouring subsystems").

#include "companion/window1.h"

#include <algorithm>

#include "app/workers.h"
#include "companion/lockface.h"
#include "pickup/mylistview.h"
#include "rt/core/timer.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// The status text's names of toolbar buttons 2 to 5.
constexpr const char* BUTTON_NAMES[] = {"コピー", "移動", "エイリアス", "アーカイブ"};

void showProgress(Window1& w, bool shown)
{
    w.Canvas5->SetVisible(shown);
    w.ProgressBar1->SetVisible(shown);
    w.StaticText3->SetVisible(!shown);
}

} // namespace

bool Window1::Canvas3_MouseDown(int index, int, int)
{
    Canvas3[index]->Refresh();
    return true;
}

void Window1::Canvas3_MouseUp(int index, int x, int y)
{
    const rt::Canvas& button = *Canvas3[index];
    if (x < 0 || y < 0 || x >= button.Width() || y >= button.Height())
        return;
    // Button 0 while following the file manager is on: the target lock.
    if (index == 0 && preference::SyncFinderState != "NO") {
        preference::targetrock = !preference::targetrock;
        PaintLockFace(preference::targetrock);
        Canvas3[0]->Refresh();
    }
}

void Window1::Canvas3_Open(int index)
{
    if (index == 0)
        PaintLockFace(preference::targetrock);
}

void Window1::Canvas3_MouseEnter(int index)
{
    if (ProgressBar1->Visible())
        return;
    if (index == 1)
        StaticText3->SetText(rt::Str(static_cast<std::int64_t>(selectedFileList.size())) + "項目");
    else if (index >= 2 && index <= 5)
        StaticText3->SetText(BUTTON_NAMES[index - 2]);
}

void Window1::Canvas3_MouseExit(int)
{
    StaticText3->SetText("");
}

void Window1::AddSelectedFileList(const std::string& list)
{
    for (const std::string& path : rt::Split(list, "\r")) {
        if (rt::Len(path) > 5 && std::find(selectedFileList.begin(), selectedFileList.end(), path)
                                     == selectedFileList.end())
            selectedFileList.push_back(path);
    }
}

void Window1::Timer1_Action()
{
    if (Canvas4->Visible())
        Canvas4->Refresh();
}

void Window1::Timer2_Action()
{
    if (ProgressBar1->Visible())
        ProgressBar1->SetMaximum(0);
}

void Window1::myIPCSocket1_Connected()
{
    showProgress(*this, true);
}

void Window1::myIPCSocket1_DataAvailable()
{
    // Progress messages are read with the file operations; drop them now.
    (void)myIPCSocket1->ReadAll();
}

void Window1::myIPCSocket1_Error()
{
    showProgress(*this, false);
}

bool Window1::Canvas4_MouseDown(int, int)
{
    return true;
}

bool Window1::Canvas5_MouseDown(int, int)
{
    return true;
}

void Window1::Canvas5_MouseUp(int, int)
{
    showProgress(*this, false);
}

// Not built yet: the picked-file list, order files, TovarinHelper.
void Window1::Canvas4_MouseUp(int, int) {}
void Window1::Canvas4_MouseMove(int, int) {}
void Window1::Canvas4_MouseEnter() {}
void Window1::Canvas4_MouseExit() {}
void Window1::SaveFileExecList(int) {}
void Window1::DoFileExec(int) {}
bool Window1::QuitHelperApp()
{
    return false;
}

} // namespace tovarin

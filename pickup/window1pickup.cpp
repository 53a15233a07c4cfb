// The companion window's file operations as the person gives them: the
// order of a click, the cancel button and the progress watchdog, each
// passed to the section's run (pickup/operationrun.h), which holds the
// operation from the order file to its end. The toolbar
// (pickup/toolbar.cpp) calls DoFileExec; the run's view is
// pickup/progress.cpp. What crosses to TovarinHelper is described in
// docs/order-file.md.

#include "pickup/window1pickup.h"

#include "app/core/appfields.h"
#include "app/common/order.h"
#include "finder/finderae.h"
#include "pickup/helperlaunch.h"
#include "rt/io/process.h"
#include "rt/core/timer.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"

namespace tovarin {

Window1Pickup::Window1Pickup()
    : m_run(*this, pickup::HelperProcess())
{
}

Window1Pickup::~Window1Pickup() = default;

void Window1Pickup::Timer2_Action()
{
    if (ProgressBar1->Visible())
        ProgressBar1->SetMaximum(0);
    // While the helper that another order waits for still runs, the
    // watchdog looks again.
    if (m_run.RelaunchPending() && pickup::HelperProcess().IsRunning()) {
        Timer2->SetMode(rt::Timer::ModeSingle);
        return;
    }
    m_run.Watchdog(AppData().helperApp);
}

bool Window1Pickup::Canvas5_MouseDown(int, int)
{
    return true;
}

// The release cancels wherever the pointer is (OperationRun::Cancel). The
// status text comes back with the socket's report of the lost peer.
void Window1Pickup::Canvas5_MouseUp(int, int)
{
    m_run.Cancel();
}

bool Window1Pickup::SaveFileExecList(shared::Operation operation)
{
    // Shown before the front window is asked for its folder, which may take
    // a while.
    ShowHandingOver();
    shared::Order order;
    order.Mode = operation;
    order.SelectedFileListsPath = selectedFileListsPath;
    // Always the front window's folder, even while locked to another window.
    order.ToPath = finder::FinderAE::GetFinderWindowPathAE();
    order.FileCopyExecType = shared::ClashPolicyOf(preference::FileCopyExecType);
    order.List = selectedFileList;
    return m_run.WriteOrder(order);
}

void Window1Pickup::DoFileExec(shared::Operation operation)
{
    Timer2->SetMode(rt::Timer::ModeSingle);
    if (!SaveFileExecList(operation))
        return; // nothing written: no launch, and the box stays as it was
    if (!m_run.Launch(AppData().helperApp))
        return;
    if (operation == shared::Operation::Move) {
        selectedFileList.clear();
        SyncPickupFaces();
    }
}

bool Window1Pickup::QuitHelperApp()
{
    return m_run.StopHelper();
}

} // namespace tovarin

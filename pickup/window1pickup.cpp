// The companion window's file operations: the order file for TovarinHelper,
// its launch and its stop, the cancel button and the progress watchdog. The
// toolbar (pickup/toolbar.cpp) calls DoFileExec; the progress messages are
// read in pickup/progress.cpp. What crosses to TovarinHelper is described in
// docs/order-file.md.

#include "pickup/window1pickup.h"

#include <cstdio>

#include "app/core/appfields.h"
#include "app/common/handoff.h"
#include "app/common/order.h"
#include "app/common/progressmessage.h"
#include "app/core/workers.h"
#include "finder/finderae.h"
#include "pickup/helperlaunch.h"
#include "rt/core/clock.h"
#include "rt/core/timer.h"
#include "rt/files/textstreams.h"
#include "rt/io/process.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// The order file the last SaveFileExecList wrote, so that a helper that
// cannot be started takes exactly that order back.
std::string g_writtenOrder;
// The window that launched the helper, told of its end; cleared when that
// window goes.
Window1Pickup* g_helperWindow = nullptr;

// The end of a refused order, of one that could not be written and of a
// helper that could not be started: the bar never stays spinning.
void showRefusal(Window1Pickup& w)
{
    w.ProgressBar1->SetMaximum(0);
    w.ProgressBar1->SetVisible(false);
    w.Canvas5->SetVisible(false);
    w.StaticText3->SetText(CANNOT_TEXT);
    w.StaticText3->SetVisible(true);
}

// The socket takes only the helper Tovarin launched: rt refuses another
// user, and the listener is told the launched process id, so any other
// process of ours that connects loses only its own connection while the
// listener stays (rt/io/ipcsocket.h). The check here stands behind that.
void acceptOnlyOurHelper(Window1Pickup& w)
{
    w.myIPCSocket1->SetConnectedHandler([&w] {
        const int peer = w.myIPCSocket1->PeerProcessID();
        if (peer == 0 || peer != pickup::HelperProcess().ProcessID()) {
            w.myIPCSocket1->Close();
            w.myIPCSocket1->Listen();
            return;
        }
        w.myIPCSocket1_Connected();
    });
}

// Listens (unless our helper is still connected) and launches the installed
// helper. When it cannot be started, the order just written is taken back,
// so nothing runs later unasked, and "できません" is shown.
bool startHelper(Window1Pickup& w, const std::string& order)
{
    if (!w.myIPCSocket1->IsConnected()) {
        acceptOnlyOurHelper(w);
        // Nobody is taken until the helper's process id is known.
        w.myIPCSocket1->SetAcceptedPeer(-1);
        w.myIPCSocket1->Listen();
    }
    w.helperRunSettled = false;
    g_helperWindow = &w;
    pickup::HelperProcess().Ended = [] {
        if (g_helperWindow)
            g_helperWindow->HelperEnded();
    };
    if (pickup::LaunchHelper(AppData().helperApp)) {
        w.myIPCSocket1->SetAcceptedPeer(pickup::HelperProcess().ProcessID());
        return true;
    }
    w.helperRunSettled = true;
    w.myIPCSocket1->Close();
    // The order just written goes again, but only that very file: the name
    // may be another's by now.
    if (!order.empty())
        (void)pickup::WithdrawOrder(order);
    showRefusal(w);
    return false;
}

} // namespace

void Window1Pickup::Timer2_Action()
{
    if (ProgressBar1->Visible())
        ProgressBar1->SetMaximum(0);
    // An order written while a helper ran is taken by that helper when it
    // looks again before its end; should it have looked for the last time
    // already, the order is still in the hand-off folder once it has ended,
    // and the next helper takes it.
    if (!pickup::RelaunchPending())
        return;
    if (pickup::HelperProcess().IsRunning()) {
        Timer2->SetMode(rt::Timer::ModeSingle);
        return;
    }
    pickup::SetRelaunchPending(false);
    if (pickup::HasOrderFiles(shared::HandOffFolder()))
        (void)startHelper(*this, {});
}

bool Window1Pickup::Canvas5_MouseDown(int, int)
{
    return true;
}

// The release cancels wherever the pointer is: the orders we wrote that no
// helper has claimed are withdrawn first, so none of them runs later with
// the person's next operation; then the helper is asked, and only the
// process we launched is killed when it does not end by itself. The status
// text comes back with the socket's report of the lost peer.
void Window1Pickup::Canvas5_MouseUp(int, int)
{
    helperRunSettled = true;
    (void)pickup::WithdrawOrders();
    if (myIPCSocket1->IsConnected())
        myIPCSocket1->Write(shared::Frame(shared::CANCEL_MESSAGE));
    (void)QuitHelperApp();
    ProgressBar1->SetVisible(false);
    Canvas5->SetVisible(false);
}

bool Window1Pickup::SaveFileExecList(int mode)
{
    const rt::Date now = rt::Date::Now();
    g_writtenOrder.clear();
    StaticText3->SetVisible(false);
    ProgressBar1->SetMaximum(0);
    ProgressBar1->SetVisible(true);
    ProgressBar1->Refresh();

    shared::Order order;
    order.Dialog = "NO";
    order.Mode = mode;
    order.SelectedFileListsPath = selectedFileListsPath;
    // Always the front window's folder, even while locked to another window.
    order.ToPath = finder::FinderAE::GetFinderWindowPathAE();
    order.FileCopyExecType = preference::FileCopyExecType;
    order.List = selectedFileList;
    if (pickup::DestinationRefused(rt::ColonPath(order.ToPath), order.List)) {
        showRefusal(*this);
        return false;
    }
    // One line write of the whole text, which adds its own line end.
    const std::string text = shared::MakeOrderText(order) + rt::TextOutputStream::EndOfLine;
    const rt::Result<std::string> written =
        pickup::WriteOrderFile(shared::HandOffFolder(), pickup::OrderFileName(now), text);
    if (!written) {
        showRefusal(*this);
        return false;
    }
    g_writtenOrder = written.value();
    // The order is given: an earlier failure is no longer the latest news.
    ShowUsualStatus();
    return true;
}

void Window1Pickup::DoFileExec(int mode)
{
    Timer2->SetMode(rt::Timer::ModeSingle);
    if (!SaveFileExecList(mode))
        return; // nothing written: no launch, and the box stays as it was
    if (pickup::HelperProcess().IsRunning()) {
        // No second helper and no second listener: the running one takes the
        // order, or the watchdog starts the next one once it has ended.
        pickup::SetRelaunchPending(true);
    } else if (!startHelper(*this, g_writtenOrder)) {
        return;
    }
    if (mode == shared::MODE_MOVE) {
        selectedFileList.clear();
        SyncPickupFaces();
    }
}

Window1Pickup::~Window1Pickup()
{
    if (g_helperWindow == this)
        g_helperWindow = nullptr;
}

void Window1Pickup::HelperEnded()
{
    if (helperRunSettled)
        return;
    // Connected, or its connection still waits to be taken: the socket
    // brings the end message, or the lost connection, after what came before.
    if (myIPCSocket1->IsConnected() || myIPCSocket1->AcceptWaiting())
        return;
    // It never connected: nobody is left to listen for.
    myIPCSocket1->Close();
    EndSilentRun();
}

// The bar does not spin on, and the person sees that the operation was not
// carried out. An order the helper had not claimed stays in the hand-off
// folder for the next helper.
void Window1Pickup::EndSilentRun()
{
    helperRunSettled = true;
    const rt::Process& helper = pickup::HelperProcess();
    std::fprintf(stderr, "Tovarin: TovarinHelper (process %d) ended without reporting the end of its run",
                 helper.ProcessID());
    if (helper.TerminationSignal() != 0)
        std::fprintf(stderr, " (signal %d)\n", helper.TerminationSignal());
    else
        std::fprintf(stderr, "\n");
    showRefusal(*this);
}

bool Window1Pickup::QuitHelperApp()
{
    pickup::SetRelaunchPending(false);
    return pickup::StopHelper();
}

} // namespace tovarin

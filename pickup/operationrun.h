#pragma once

// One file operation of the pick-up box from the click to the status text:
// the order written into the hand-off folder, the TovarinHelper launched for
// it (or the running one left to take it, and the next one launched once
// that has ended), its reports on the socket, the failures it and Tovarin
// meet, the person's cancel, and the end. The run holds all of that state;
// the window that holds the run (Window1Pickup) is its view: it answers
// RunView, gives the run its socket and passes the socket's events and the
// watchdog's on. Every failure is logged with its reason
// (app/core/failurelog.h) and ends in できません. Everything runs on the
// main thread. What crosses to TovarinHelper: docs/order-file.md.

#include <string>

#include "app/common/handoff.h"
#include "app/common/order.h"
#include "rt/core/result.h"

namespace rt {
class FolderItem;
class Process;
} // namespace rt

namespace tovarin {
class myIPCSocket;
}

namespace tovarin::pickup {

// What a run shows, answered by the window that holds it.
class RunView {
public:
    // The order is being handed over: the bar busy, the status text hidden.
    virtual void ShowHandingOver() = 0;
    // The helper is heard: the bar and the cancel button in the status
    // text's place.
    virtual void ShowProgressDisplay() = 0;
    // A report: `current` of `total` (total 0: busy), and the watchdog
    // re-armed, which turns the bar busy once reports stop.
    virtual void ShowProgress(int total, int current) = 0;
    // The bar and the cancel button hidden at a cancel; the status text
    // comes back with the socket's report of the lost peer (ShowEnd).
    virtual void HideProgressControls() = 0;
    // The end of a run: the bar back to 0/0 and hidden, the status text
    // shown, reading できません when `cannot`.
    virtual void ShowEnd(bool cannot) = 0;
    // The order is given: the status text as the toolbar usually shows it.
    virtual void ShowUsualStatus() = 0;
    // The socket the helper reports on (owned by the window).
    virtual myIPCSocket& RunSocket() = 0;

protected:
    ~RunView() = default;
};

class OperationRun final {
public:
    // `helper` is the one TovarinHelper process Tovarin launches
    // (pickup::HelperProcess); the run sets its Ended event while it lives.
    OperationRun(RunView& view, rt::Process& helper);
    // The helper's end is no longer told to this run.
    ~OperationRun();
    OperationRun(const OperationRun&) = delete;
    OperationRun& operator=(const OperationRun&) = delete;

    // ---- The click ----

    // Writes `order` into the hand-off folder (the view shows the hand-over
    // already, ShowHandingOver): false when it was refused (a
    // destination inside a picked item, none at all) or could not be
    // written: logged, できません shown, the bar gone.
    bool WriteOrder(const shared::Order& order);
    // Hands the order written last to a helper: the one running takes it
    // (or the watchdog launches the next one once it has ended), else the
    // helper of `bundle` is launched. False when it could not be: the order
    // is taken back, the failure logged and できません shown.
    bool Launch(const rt::FolderItem& bundle);

    // ---- While it runs ----

    // The socket's events.
    void Connected();
    void DataAvailable();
    void SocketError();
    // The watchdog: launches the helper of `bundle` for an order written
    // while another ran, once that one has ended.
    void Watchdog(const rt::FolderItem& bundle);
    // The person's cancel: the orders we wrote that no helper has claimed
    // are withdrawn, the helper is asked to stop and, when it does not,
    // killed; the bar and the cancel button go.
    void Cancel();
    // Stops the helper we launched (QuitHelperApp); true when it ran.
    bool StopHelper();
    // The helper's process has ended. A run that ended without its end
    // message, and whose socket will not report it either, ends with
    // できません.
    void HelperEnded();

    // ---- What it holds ----

    // What arrived after the last complete message.
    const std::string& Received() const { return m_received; }
    // The launched helper's run is accounted for: its end message came, the
    // person cancelled it, or its end without that message was told.
    bool Settled() const { return m_settled; }
    // An order was written while a helper ran.
    bool RelaunchPending() const { return m_relaunchPending; }
    void SetRelaunchPending(bool pending) { m_relaunchPending = pending; }
    // The orders this run wrote and no helper has claimed (WriteOrderFile).
    shared::OrderWriter& Orders() { return m_orders; }

private:
    // Logs a failure of `item` for `reason` and ends the display with
    // できません.
    void fail(const std::string& item, const std::string& reason);
    bool startHelper(const rt::FolderItem& bundle, const std::string& order);
    void listenForOurHelper();
    void applyMessage(const std::string& message);
    // The end of a helper run without its end message.
    void endSilentRun();

    RunView& m_view;
    rt::Process& m_helper;
    shared::OrderWriter m_orders;
    // The order file WriteOrder wrote last, so that a helper that cannot be
    // started takes exactly that order back.
    std::string m_writtenOrder;
    std::string m_received;
    // The failures the helper told since its connection began: the run's
    // end shows できません.
    int m_itemsFailed = 0;
    bool m_settled = true;
    bool m_relaunchPending = false;
    // This run set the helper process's Ended handler.
    bool m_toldOfEnd = false;
};

} // namespace tovarin::pickup

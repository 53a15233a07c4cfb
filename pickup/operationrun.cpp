#include "pickup/operationrun.h"

#include <vector>

#include "app/common/progressmessage.h"
#include "app/core/failurelog.h"
#include "app/core/workers.h"
#include "pickup/helperlaunch.h"
#include "rt/core/clock.h"
#include "rt/files/folderitem.h"
#include "rt/files/textstreams.h"
#include "rt/io/process.h"

namespace tovarin::pickup {

namespace {

// Neither the end message, nor a failure, nor the text that applyMessage
// ignores.
bool isProgressReport(const std::string& message)
{
    return message != shared::END_MESSAGE && message != shared::ORDER_TEXT
           && !message.starts_with(shared::FAILURE_PREFIX);
}

} // namespace

OperationRun::OperationRun(RunView& view, rt::Process& helper)
    : m_view(view)
    , m_helper(helper)
{
}

OperationRun::~OperationRun()
{
    if (m_toldOfEnd)
        m_helper.Ended = nullptr;
}

void OperationRun::fail(const std::string& item, const std::string& reason)
{
    LogFailure(item, reason);
    m_view.ShowEnd(true);
}

bool OperationRun::WriteOrder(const shared::Order& order)
{
    const rt::Date now = rt::Date::Now();
    m_writtenOrder.clear();
    if (DestinationRefused(rt::ColonPath(order.ToPath), order.List)) {
        fail(order.ToPath.empty() ? std::string("the front window's folder") : order.ToPath,
             order.ToPath.empty() ? "no folder to carry the items into; the order was refused"
                                  : "the destination lies inside a picked item; the order was refused");
        return false;
    }
    // One line write of the whole text, which adds its own line end.
    const std::string text = shared::MakeOrderText(order) + rt::TextOutputStream::EndOfLine;
    const std::string name = OrderFileName(now);
    const rt::Result<std::string> written = WriteOrderFile(m_orders, shared::HandOffFolder(), name, text);
    if (!written) {
        fail("the order " + name, "could not be written: " + written.error().message);
        return false;
    }
    m_writtenOrder = written.value();
    // The order is given: an earlier failure is no longer the latest news.
    m_view.ShowUsualStatus();
    return true;
}

bool OperationRun::Launch(const rt::FolderItem& bundle)
{
    if (m_helper.IsRunning()) {
        // No second helper and no second listener: the running one takes the
        // order, or the watchdog starts the next one once it has ended.
        m_relaunchPending = true;
        return true;
    }
    return startHelper(bundle, m_writtenOrder);
}

// The socket takes only the helper Tovarin launched: rt refuses another
// user, and the listener is told the launched process id, so any other
// process of ours that connects loses only its own connection while the
// listener stays (rt/io/ipcsocket.h). The check here stands behind that.
void OperationRun::listenForOurHelper()
{
    myIPCSocket& socket = m_view.RunSocket();
    socket.SetConnectedHandler([this] {
        myIPCSocket& connected = m_view.RunSocket();
        const int peer = connected.PeerProcessID();
        if (peer == 0 || peer != m_helper.ProcessID()) {
            connected.Close();
            connected.Listen();
            return;
        }
        Connected();
    });
    // Nobody is taken until the helper's process id is known.
    socket.SetAcceptedPeer(-1);
    socket.Listen();
}

// Listens (unless our helper is still connected) and launches the installed
// helper. When it cannot be started, the order just written is taken back,
// so nothing runs later unasked, and the failure is told.
bool OperationRun::startHelper(const rt::FolderItem& bundle, const std::string& order)
{
    myIPCSocket& socket = m_view.RunSocket();
    if (!socket.IsConnected())
        listenForOurHelper();
    m_settled = false;
    m_toldOfEnd = true;
    m_helper.Ended = [this] { HelperEnded(); };
    const rt::Result<void> launched = LaunchHelper(bundle);
    if (launched) {
        socket.SetAcceptedPeer(m_helper.ProcessID());
        return true;
    }
    m_settled = true;
    socket.Close();
    // The order just written goes again, but only that very file: the name
    // may be another's by now.
    if (!order.empty())
        (void)m_orders.Withdraw(order);
    fail("TovarinHelper", "could not be launched: " + launched.error().message);
    return false;
}

void OperationRun::Watchdog(const rt::FolderItem& bundle)
{
    // An order written while a helper ran is taken by that helper when it
    // looks again before its end; should it have looked for the last time
    // already, the order is still in the hand-off folder once it has ended,
    // and the next helper takes it.
    if (!m_relaunchPending || m_helper.IsRunning())
        return;
    m_relaunchPending = false;
    if (HasOrderFiles(shared::HandOffFolder()))
        (void)startHelper(bundle, {});
}

void OperationRun::Cancel()
{
    m_settled = true;
    (void)m_orders.WithdrawAll();
    myIPCSocket& socket = m_view.RunSocket();
    if (socket.IsConnected())
        socket.Write(shared::Frame(shared::CANCEL_MESSAGE));
    (void)StopHelper();
    m_view.HideProgressControls();
}

bool OperationRun::StopHelper()
{
    m_relaunchPending = false;
    return pickup::StopHelper();
}

void OperationRun::HelperEnded()
{
    if (m_settled)
        return;
    myIPCSocket& socket = m_view.RunSocket();
    // Connected, or its connection still waits to be taken: the socket
    // brings the end message, or the lost connection, after what came before.
    if (socket.IsConnected() || socket.AcceptWaiting())
        return;
    // It never connected: nobody is left to listen for.
    socket.Close();
    endSilentRun();
}

// The bar does not spin on, and the person sees that the operation was not
// carried out. An order the helper had not claimed stays in the hand-off
// folder for the next helper.
void OperationRun::endSilentRun()
{
    m_settled = true;
    std::string reason = "ended without reporting the end of its run";
    if (m_helper.TerminationSignal() != 0)
        reason += " (signal " + std::to_string(m_helper.TerminationSignal()) + ")";
    fail("TovarinHelper (process " + std::to_string(m_helper.ProcessID()) + ")", reason);
}

void OperationRun::Connected()
{
    // A new connection starts with a new message.
    m_received.clear();
    m_itemsFailed = 0;
    m_view.ShowProgressDisplay();
}

void OperationRun::DataAvailable()
{
    const std::vector<std::string> messages = shared::TakeMessages(m_received, m_view.RunSocket().ReadAll());
    // A progress message that another one follows in the same read sets
    // nothing that the later one does not set again, and no event is
    // handled between them, so the user sees only the last: of a run of
    // them only that one is applied. TovarinHelper sends its reports in
    // batches, hundreds in one read.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i + 1 < messages.size() && isProgressReport(messages[i]) && isProgressReport(messages[i + 1]))
            continue;
        applyMessage(messages[i]);
    }
}

void OperationRun::applyMessage(const std::string& message)
{
    if (message == shared::ORDER_TEXT)
        return;
    const shared::ProgressReport report = shared::ReadProgressMessage(message);
    if (report.failed) {
        // Logged as it comes; the person sees it when the run ends.
        ++m_itemsFailed;
        LogFailure(report.name, report.reason.empty() ? "TovarinHelper gave no reason" : report.reason);
        return;
    }
    if (report.end) {
        m_settled = true;
        // An item that was not carried out whole is told as a refusal is.
        m_view.ShowEnd(m_itemsFailed > 0);
        m_itemsFailed = 0;
        return;
    }
    m_view.ShowProgress(report.total, report.current);
}

void OperationRun::SocketError()
{
    // An unfinished message of a connection that ended never completes.
    m_received.clear();
    m_view.ShowEnd(false);
    // The helper's connection went before its end message came.
    if (!m_settled && m_view.RunSocket().LastErrorCode() == rt::IPCSocket::LostConnection)
        endSilentRun();
}

} // namespace tovarin::pickup

#include "helper/appcore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/common/destinationcheck.h"
#include "app/common/handoff.h"
#include "app/common/order.h"
#include "app/common/progressmessage.h"
#include "rt/files/copyengine.h"
#include "rt/files/posixio.h"
#include "helper/copypool.h"
#include "helper/myipcsocket.h"
#include "helper/names.h"
#include "helper/tempjournal.h"
#include "helper/window1.h"
#include "rt/core/clock.h"
#include "rt/core/thread.h"
#include "rt/files/posixpath.h"
#include "rt/text/strings.h"
#include "rt/ui/controls.h"

namespace helper {

AppCore::AppCore(Host& host)
    : m_host(host)
{
}

AppCore::~AppCore()
{
    CloseJournal(false);
}

void AppCore::OpenJournal(const std::string& folder, const std::string& formerFolder)
{
    CloseJournal(false);
    m_journalFolder = folder;
    m_journal = std::make_unique<TemporaryJournal>(folder, formerFolder);
    rt::engine::SetTemporaryLog([this](const std::string& path, bool made) { m_journal->Note(path, made); });
    rt::engine::SetHiddenLog([this](const rt::engine::HiddenItem& item) {
        const bool kept = m_journal->NoteHidden(item);
        // An item of the user's the journal could not record is not hidden:
        // the replace puts the new item beside it, which the order tells.
        if (!kept && item.kind != rt::engine::HiddenItem::Kind::Temporary) {
            const std::string told = (item.kind == rt::engine::HiddenItem::Kind::Moving ? item.target : item.home)
                                     + " was not replaced: " + m_journal->Refusal()
                                     + "; the new item stands beside it under a numbered name";
            const std::lock_guard lock(m_unrecordedMutex);
            if (std::find(m_unrecorded.begin(), m_unrecorded.end(), told) == m_unrecorded.end())
                m_unrecorded.push_back(told);
        }
        return kept;
    });
}

void AppCore::CloseJournal(bool asEnded)
{
    // The pool's threads log to the journal until their last step; after
    // the join nothing but this thread can reach the logs.
    StopCopies();
    if (!m_journal)
        return;
    rt::engine::SetTemporaryLog({});
    rt::engine::SetHiddenLog({});
    m_journal.reset();
    if (asEnded)
        (void)TemporaryJournal(m_journalFolder);
}

void AppCore::StopCopies()
{
    if (m_pool)
        m_pool->Join();
}

void AppCore::Event_Open()
{
    myIPCSocket1 = std::make_unique<myIPCSocket>(*this);
    // The socket lives in the private runtime folder (docs/order-file.md);
    // without that folder there is no path, and connecting fails.
    myIPCSocket1->SetPath(shared::SocketPath().valueOr(std::string()));
    GetListFile();
}

void AppCore::GetListFile()
{
    // Orders that arrive while the run works are carried out too: the folder
    // is looked at again until a pass claims nothing. An order left alone
    // (not ours, unreadable) is not tried again in this run.
    std::set<std::string> leftAlone;
    for (;;) {
        const rt::FolderItem folder = shared::HandOffFolder();
        if (folder.IsNil() || !folder.Exists() || !folder.Directory())
            break;
        // Opened and listed once a pass; every order of it is claimed
        // through that descriptor.
        const auto opened = shared::OpenHandOffFolder(folder, false);
        if (!opened)
            break;
        const auto listing = opened.value().list();
        if (!listing)
            break;
        shared::RemoveEndedPlaceholders(opened.value(), listing.value());
        std::vector<std::string> names = shared::BringBackClaimedOrders(opened.value(), listing.value());
        for (const rt::FolderEntry& entry : listing.value())
            names.push_back(entry.name);
        std::erase_if(names, [&leftAlone](const std::string& name) {
            return !shared::IsOrderFileName(name) || leftAlone.count(name) > 0;
        });
        std::sort(names.begin(), names.end());
        const int claimedBefore = m_ordersClaimed;
        for (const std::string& name : names) {
            const int before = m_ordersClaimed;
            ReadOrder(opened.value(), name);
            if (StopRequested())
                return;
            if (m_ordersClaimed == before)
                leftAlone.insert(name);
            rt::Yield();
        }
        if (m_ordersClaimed == claimedBefore)
            break;
    }
    if (StopRequested())
        return;
    // An item of the user's that a replace hid and that cannot be brought
    // back now is the run's failure: told like any other, before the end.
    // The pool's threads have ended first: they log to the journal.
    StopCopies();
    if (m_journal) {
        for (const auto& [name, reason] : m_journal->Finish())
            ReportFailure(name, reason);
    }
    m_host.OrdersDone();
    // A run that never connected has nobody to tell.
    if (myIPCSocket1 && myIPCSocket1->IsConnected())
        myIPCSocket1->WriteMessage(shared::END_MESSAGE);
    m_host.Quit(m_failed ? 1 : 0);
}

void AppCore::ReadOrder(const rt::Folder& folder, const std::string& name)
{
    shared::Claim claimed;
    {
        const shared::OrderFile seen(folder, name);
        const std::optional<std::string> text = seen.Text();
        // Claimed only once someone hears the reports: an order that nobody
        // listens for stays for the next run. Only its Dialog value counts
        // here: the whole order is read once, from the claimed file.
        if (text && ensureListener(shared::ReadOwnProgressWindow(*text)))
            claimed = shared::ClaimOrder(folder, name, seen);
    }
    if (!claimed.claimed)
        return;
    ++m_ordersClaimed;
    // Read once: the order object that carries it out takes this value.
    shared::Order order = shared::ReadOrderText(*claimed.text);
    m_ownWindow = order.ownProgressWindow;
    if (!ensureListener(order.ownProgressWindow))
        return;

    // Whatever goes wrong in an order (memory run out, say) fails it, told,
    // and the run goes on to its end message: an exception that left here
    // would end the program with nothing told. A copy order's object takes
    // the order itself (its list is not copied), so the destination is kept
    // here for that message.
    const std::string toPath = order.ToPath;
    try {
        if (order.Mode < shared::Operation::Zip)
            ExecFileCopy(std::move(order));
        else if (order.Mode == shared::Operation::Zip)
            ExecZipArchive(order);
    } catch (const std::exception& error) {
        ReportFailure(rt::LastColonName(toPath),
                      std::string("the order stopped on an unexpected error: ") + error.what());
    }
}

bool AppCore::ensureListener(bool ownWindow)
{
    if (StopRequested())
        return false;
    if (ownWindow) {
        ProgressWindow().Show();
        return true;
    }
    if (myIPCSocket1->IsConnected())
        return true;
    const std::int64_t deadline = rt::Microseconds() + std::int64_t{CONNECT_PATIENCE_MS} * 1000;
    for (;;) {
        myIPCSocket1->Connect();
        if (myIPCSocket1->IsConnected())
            return true;
        // Nobody at the path yet (Tovarin makes its listener anew for each
        // operation), or its queue full: worth another try. A listener of
        // another user, a path too long, are not.
        const int code = myIPCSocket1->LastErrorCode();
        const bool passing =
            code == rt::IPCSocket::NameResolutionError
            || (code == rt::IPCSocket::OpenDriverError && myIPCSocket1->LastError().code == EAGAIN);
        if (!passing || rt::Microseconds() >= deadline)
            break;
        // Drops the failed try's Error, which would end the run.
        myIPCSocket1->Close();
        m_host.DoEvents();
        if (StopRequested())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(CONNECT_RETRY_MS));
    }
    // The failed connect raises the socket's Error on the next pass, whose
    // handler ends the run; should it not come, the run ends here all the same.
    m_host.DoEvents();
    if (!StopRequested()) {
        cancelFlg = true;
        CancelExecute();
    }
    return false;
}

void AppCore::ProcessProgress(int total, int current, const std::string& name)
{
    if (m_ownWindow) {
        Window1& window = ProgressWindow();
        window.ProgressBar1().SetMaximum(total);
        window.ProgressBar1().SetValue(current);
        window.ProgressBar1().Refresh();
        window.StaticText1().SetText(name);
        window.StaticText1().Refresh();
    } else if (myIPCSocket1 && myIPCSocket1->IsConnected()) {
        myIPCSocket1->HoldMessage(shared::ProgressMessage(total, current, name));
    }
    // An order's opening report goes out at once: Tovarin shows its bar from
    // it, and the order's checks before it have just passed events, so the
    // next pass by the clock is up to an interval away.
    pollEvents(current == 0);
}

void AppCore::CancelExecute()
{
    m_host.Quit(0);
}

void AppCore::ReportFailure(const std::string& name, const std::string& reason)
{
    m_failed = true;
    std::fprintf(stderr, "TovarinHelper: %s was not carried out whole: %s\n", name.c_str(), reason.c_str());
    if (m_ownWindow)
        ProgressWindow().StaticText1().SetText(name + ": " + reason);
    else if (myIPCSocket1 && myIPCSocket1->IsConnected())
        myIPCSocket1->HoldMessage(shared::FailureMessage(name, reason));
}

Window1& AppCore::ProgressWindow()
{
    if (!m_window1)
        m_window1 = std::make_unique<Window1>(*this);
    return *m_window1;
}

bool AppCore::StopRequested() const
{
    return cancelFlg || m_host.IsQuitting();
}

bool AppCore::keepGoing()
{
    pollEvents();
    return !StopRequested();
}

void AppCore::pollEvents(bool now)
{
    if (StopRequested())
        return;
    const std::int64_t time = rt::Microseconds();
    if (!now && m_polled && time - m_lastPoll < std::int64_t{POLL_INTERVAL_MS} * 1000)
        return;
    m_polled = true;
    m_lastPoll = time;
    // The peer sees every report before a cancel it sends is looked at.
    if (myIPCSocket1)
        myIPCSocket1->FlushMessages();
    m_host.DoEvents();
}

bool AppCore::sourceFolderStands(const shared::Order& order)
{
    const std::string& path = order.SelectedFileListsPath;
    if (path.empty())
        return true;
    const rt::FolderItem source = rt::GetFolderItem(path);
    if (!source.IsNil() && source.Exists())
        return true;
    ReportFailure(rt::LastColonName(path),
                  "the folder the items were picked from, " + path + ", is gone; the order was not carried out");
    return false;
}

rt::FolderItem AppCore::destinationFolder(const shared::Order& order)
{
    const std::string& toPath = order.ToPath;
    if (toPath.empty()) {
        ReportFailure("", "the order names no destination folder; it was not carried out");
        return {};
    }
    const rt::FolderItem destination = rt::GetFolderItem(toPath);
    if (!destination.IsNil() && destination.Exists() && destination.Directory())
        return destination;
    ReportFailure(rt::LastColonName(toPath),
                  "the destination folder " + toPath + " is gone; the order was not carried out");
    return {};
}

std::shared_ptr<const rt::Folder> AppCore::openDestination(const shared::Order& order,
                                                           const rt::FolderItem& destination)
{
    auto opened = rt::Folder::open(destination.ShellPath());
    if (!opened) {
        ReportFailure(rt::LastColonName(order.ToPath), opened.error().message + "; the order was not carried out");
        return nullptr;
    }
    return std::make_shared<const rt::Folder>(std::move(opened.value()));
}

void AppCore::ReportUnrecorded(const std::string& name)
{
    std::vector<std::string> reasons;
    {
        const std::lock_guard lock(m_unrecordedMutex);
        reasons.swap(m_unrecorded);
    }
    for (const std::string& reason : reasons)
        ReportFailure(name, reason);
}

void AppCore::ReportItemGone(const std::string& colonPath)
{
    ReportFailure(rt::LastColonName(colonPath), colonPath + " is gone; it was not carried out");
}

bool AppCore::destinationAllowed(const shared::Order& order, bool followAliases)
{
    const std::string& toPath = order.ToPath;
    const shared::DestinationCheck check(rt::ColonPath(toPath), order.List);
    for (const std::string& entry : order.List) {
        if (StopRequested())
            return false;
        if (check.RefusesEntry(entry, followAliases)) {
            // A folder cannot go into itself: the whole order is refused.
            ReportFailure(rt::LastColonName(entry), "the destination folder " + toPath
                                                        + " lies inside the picked item " + entry
                                                        + ", by the text of the paths or with links resolved;"
                                                        + " the order was not carried out");
            return false;
        }
        pollEvents();
        rt::Yield();
    }
    return !StopRequested();
}

} // namespace helper

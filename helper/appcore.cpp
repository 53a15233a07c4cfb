#include "helper/appcore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/common/destinationcheck.h"
#include "app/common/handoff.h"
#include "app/common/order.h"
#include "app/common/progressmessage.h"
#include "rt/files/copyengine.h"
#include "helper/copypool.h"
#include "helper/myipcsocket.h"
#include "helper/tempjournal.h"
#include "helper/window1.h"
#include "rt/core/clock.h"
#include "rt/core/thread.h"
#include "rt/files/posixpath.h"
#include "rt/text/strings.h"
#include "rt/ui/controls.h"

namespace helper {

namespace {

// An order file is a few lines of paths; anything far larger is no order.
constexpr off_t ORDER_SIZE_LIMIT = 64 << 20;

// The text of an order file, or nothing when the item is no regular file of
// this user (a link, a folder, a pipe, someone else's file): only our own
// orders are ever read.
std::optional<std::string> readOwnOrderFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || st.st_size > ORDER_SIZE_LIMIT) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace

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
    rt::engine::SetHiddenLog([this](const rt::engine::HiddenItem& item) { return m_journal->NoteHidden(item); });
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
        const int claimedBefore = m_ordersClaimed;
        std::vector<std::string> names;
        const int count = folder.Count();
        for (int i = 1; i <= count; ++i) {
            const rt::FolderItem item = folder.TrueItem(i);
            if (!item.IsNil() && shared::IsOrderFileName(item.Name()) && !leftAlone.count(item.Name()))
                names.push_back(item.Name());
        }
        for (const std::string& name : names) {
            const int before = m_ordersClaimed;
            ReadOrder(folder.TrueChild(name));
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

void AppCore::ReadOrder(const rt::FolderItem& file)
{
    if (file.IsNil() || !file.Exists())
        return;
    const std::string path = file.ShellPath();
    const std::optional<std::string> seen = readOwnOrderFile(path);
    if (!seen)
        return;
    shared::Order order = shared::ReadOrderText(*seen);
    // Claimed only once someone hears the reports: an order that nobody
    // listens for stays for the next run.
    if (!ensureListener(order.Dialog))
        return;

    // The claim: the order's name goes out of the hand-off folder in one
    // step, which succeeds for one run only; that run reads what it took.
    const std::string claimed = rt::engine::TemporaryPath(file.Parent().ShellPath(), "claimed");
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, claimed.c_str(), RENAME_NOREPLACE) != 0)
        return;
    const std::optional<std::string> text = readOwnOrderFile(claimed);
    ::unlink(claimed.c_str());
    ++m_ordersClaimed;
    if (!text)
        return;
    // Another order may have taken the name since it was first read.
    if (*text != *seen)
        order = shared::ReadOrderText(*text);

    showDialogMode = order.Dialog;
    if (!ensureListener(showDialogMode))
        return;
    SelectedFileListsPath = order.SelectedFileListsPath;
    toPath = order.ToPath;
    // Every order starts from its own items only.
    SelectedFileList = std::move(order.List);
    FileCopyExecType = order.FileCopyExecType;

    if (order.Mode < shared::MODE_ZIP)
        ExecFileCopy(order.Mode);
    else if (order.Mode == shared::MODE_ZIP)
        ExecZipArchive();
}

bool AppCore::ensureListener(const std::string& dialog)
{
    if (StopRequested())
        return false;
    if (dialog == "YES") {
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
        ::usleep(CONNECT_RETRY_MS * 1000);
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
    if (showDialogMode == "YES") {
        Window1& window = ProgressWindow();
        window.ProgressBar1().SetMaximum(total);
        window.ProgressBar1().SetValue(current);
        window.ProgressBar1().Refresh();
        window.StaticText1().SetText(name);
        window.StaticText1().Refresh();
    } else if (myIPCSocket1 && myIPCSocket1->IsConnected()) {
        myIPCSocket1->HoldMessage(shared::ProgressMessage(total, current, name));
    }
    pollEvents();
}

void AppCore::CancelExecute()
{
    m_host.Quit(0);
}

void AppCore::ReportFailure(const std::string& name, const std::string& reason)
{
    m_failed = true;
    std::fprintf(stderr, "TovarinHelper: %s was not carried out whole: %s\n", name.c_str(), reason.c_str());
    if (showDialogMode == "YES")
        ProgressWindow().StaticText1().SetText(name + ": " + reason);
    else if (myIPCSocket1 && myIPCSocket1->IsConnected())
        myIPCSocket1->HoldMessage(shared::FailureMessage(name));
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

void AppCore::pollEvents()
{
    if (StopRequested())
        return;
    const std::int64_t now = rt::Microseconds();
    if (m_polled && now - m_lastPoll < std::int64_t{POLL_INTERVAL_MS} * 1000)
        return;
    m_polled = true;
    m_lastPoll = now;
    // The peer sees every report before a cancel it sends is looked at.
    if (myIPCSocket1)
        myIPCSocket1->FlushMessages();
    m_host.DoEvents();
}

bool AppCore::destinationAllowed(bool followAliases)
{
    const shared::DestinationCheck check(toPath, SelectedFileList);
    for (const std::string& entry : SelectedFileList) {
        if (StopRequested() || check.Refuses(entry, followAliases))
            return false;
        pollEvents();
        rt::Yield();
    }
    return !StopRequested();
}

} // namespace helper

#include "pickup/helperlaunch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/common/destinationcheck.h"
#include "app/common/handoff.h"
#include "rt/files/posixpath.h"
#include "rt/io/process.h"

namespace tovarin::pickup {

namespace {

// Inside the bundle: where its program lies.
constexpr const char* HELPER_PROGRAM = "Contents/MacOS/TovarinHelper";
// The temporary name's start; hidden, and without the order prefix, so
// TovarinHelper never takes a half-written order.
constexpr const char* TEMPORARY_TEMPLATE = ".tovarin-order-XXXXXX";
// A name taken by an order not read yet gets a suffix; past this many
// the order is given up (an Error) rather than searched for ever.
constexpr int MAX_NAME_SUFFIX = 1000;

bool g_relaunchPending = false;

// An order this Tovarin wrote and has not seen claimed. The descriptor keeps
// the file's identity (device, inode) from passing to another file while we
// may still look for it under its name.
struct WrittenOrder {
    std::string folder;
    std::string name;
    int fd = -1;
};
std::vector<WrittenOrder> g_writtenOrders;

enum class Withdrawal { Withdrawn, Gone, Failed };

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a placeholder of ours in `folder` (TEMPORARY_TEMPLATE), locked: its
// lock is held for as long as it stands under that name, so that a helper
// knows a placeholder whose lock is free for one whose writer has ended, and
// removes it (docs/order-file.md). A placeholder removed so before it was
// locked is found without a name once locked, and another is made. The
// descriptor, or -1 with errno set; `path` is set to its path.
int makePlaceholder(const std::string& folder, std::string& path)
{
    for (int attempt = 0; attempt < MAX_NAME_SUFFIX; ++attempt) {
        path = folder + "/" + TEMPORARY_TEMPLATE;
        const int fd = ::mkstemp(path.data());
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
            const int code = errno;
            ::unlink(path.c_str());
            ::close(fd);
            errno = code;
            return -1;
        }
        if (st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Links `from` into `folder` under `name`, or `name` + "-1", "-2", ... when
// taken: link() never replaces, so an order not read yet keeps its name.
rt::Result<std::string> linkUnderFreeName(const std::string& from, const std::string& folder,
                                          const std::string& name)
{
    for (int suffix = 0; suffix <= MAX_NAME_SUFFIX; ++suffix) {
        const std::string target = folder + "/" + name + (suffix == 0 ? "" : "-" + std::to_string(suffix));
        if (::link(from.c_str(), target.c_str()) == 0)
            return target;
        if (errno != EEXIST)
            return rt::osError(target, errno);
    }
    return rt::Error{folder + "/" + name + ": every name is taken", EEXIST};
}

// Drops the remembered orders that have left the file system (claimed and
// removed by a helper, or emptied away with the hand-off folder).
void forgetRemovedOrders()
{
    std::erase_if(g_writtenOrders, [](const WrittenOrder& order) {
        struct stat st {};
        if (::fstat(order.fd, &st) == 0 && st.st_nlink > 0)
            return false;
        ::close(order.fd);
        return true;
    });
}

// The order's name is renamed onto a hidden placeholder of ours, which is
// what a helper's claim does too (docs/order-file.md): the kernel lets one of
// the two renames have the file and the other finds nothing, so no helper can
// run an order once it is withdrawn. Only then is it looked at: a file that is
// not ours (ours was claimed and another order took its name) goes back.
Withdrawal withdraw(const WrittenOrder& order)
{
    struct stat ours {};
    if (::fstat(order.fd, &ours) != 0 || ours.st_nlink == 0)
        return Withdrawal::Gone;
    std::string aside;
    const int placeholder = makePlaceholder(order.folder, aside);
    if (placeholder < 0)
        return Withdrawal::Failed;
    ::close(placeholder);
    // Once renamed onto the placeholder's name, the order file stands there
    // in its place: it is locked as the placeholder was, through the
    // descriptor that keeps it, until it is gone or back. A helper that
    // holds its lock is claiming it, and its claim decides.
    const bool locked = ::flock(order.fd, LOCK_EX | LOCK_NB) == 0;
    const auto unlock = [&] {
        if (locked)
            (void)::flock(order.fd, LOCK_UN);
    };
    const std::string path = order.folder + "/" + order.name;
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        const int code = errno;
        ::unlink(aside.c_str());
        unlock();
        return code == ENOENT ? Withdrawal::Gone : Withdrawal::Failed;
    }
    struct stat taken {};
    if (::lstat(aside.c_str(), &taken) == 0 && taken.st_dev == ours.st_dev && taken.st_ino == ours.st_ino) {
        ::unlink(aside.c_str());
        unlock();
        return Withdrawal::Withdrawn;
    }
    if (linkUnderFreeName(aside, order.folder, order.name))
        ::unlink(aside.c_str());
    unlock();
    return Withdrawal::Gone;
}

} // namespace

std::string OrderFileName(const rt::Date& when)
{
    std::string name = shared::ORDER_FILE_PREFIX;
    for (const int part : {when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second})
        name += std::to_string(part);
    return name;
}

bool DestinationRefused(const std::string& destination, const std::vector<std::string>& entries)
{
    if (destination.empty())
        return true;
    // A picked link to a folder stands for that folder here.
    const shared::DestinationCheck check(destination, entries);
    return std::any_of(entries.begin(), entries.end(),
                       [&check](const std::string& entry) { return check.Refuses(entry, true); });
}

rt::Result<std::string> WriteOrderFile(const rt::FolderItem& handOff, const std::string& name,
                                       const std::string& text)
{
    if (handOff.IsNil())
        return rt::Error{"hand-off folder: not a private folder of this user", EACCES};
    const std::string folder = handOff.ShellPath();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return rt::osError(folder, errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return rt::osError(folder, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return rt::Error{folder + ": not a folder of this user", ENOTDIR};

    std::string temporary;
    const int fd = makePlaceholder(folder, temporary);
    if (fd < 0)
        return rt::osError(temporary, errno);
    const bool written = writeAll(fd, text);
    const int writeErrno = errno;
    // Kept to know the order again when it is to be withdrawn.
    const int pin = written ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    const int pinErrno = errno;
    // The pin shares the placeholder's lock, which stays held after this.
    if (::close(fd) != 0 || !written || pin < 0) {
        const int code = !written ? writeErrno : pin < 0 ? pinErrno : errno;
        ::unlink(temporary.c_str());
        if (pin >= 0)
            ::close(pin);
        return rt::osError(temporary, code);
    }
    rt::Result<std::string> linked = linkUnderFreeName(temporary, folder, name);
    // Let go of the lock as soon as the order stands under its name, so
    // that a helper can claim it; the placeholder is then no longer the
    // order's only name, and a helper removes only a placeholder of one.
    (void)::flock(pin, LOCK_UN);
    ::unlink(temporary.c_str());
    if (!linked) {
        ::close(pin);
        return linked;
    }
    forgetRemovedOrders();
    g_writtenOrders.push_back({folder, rt::baseName(linked.value()), pin});
    return linked;
}

namespace {

// Takes back each written order that `which` names; answers how many were
// withdrawn. One that could not be taken back stays listed, still ours.
int withdrawWhere(const std::function<bool(const WrittenOrder&)>& which)
{
    int withdrawn = 0;
    std::erase_if(g_writtenOrders, [&](const WrittenOrder& order) {
        if (!which(order))
            return false;
        const Withdrawal result = withdraw(order);
        if (result == Withdrawal::Failed)
            return false;
        if (result == Withdrawal::Withdrawn)
            ++withdrawn;
        ::close(order.fd);
        return true;
    });
    return withdrawn;
}

} // namespace

int WithdrawOrders()
{
    return withdrawWhere([](const WrittenOrder&) { return true; });
}

bool WithdrawOrder(const std::string& path)
{
    return withdrawWhere([&path](const WrittenOrder& order) { return order.folder + "/" + order.name == path; })
           > 0;
}

bool HasOrderFiles(const rt::FolderItem& handOff)
{
    if (handOff.IsNil())
        return false;
    DIR* dir = ::opendir(handOff.ShellPath().c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (shared::IsOrderFileName(entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string HelperExecutable(const rt::FolderItem& bundle)
{
    return bundle.IsNil() ? std::string() : bundle.ShellPath() + "/" + HELPER_PROGRAM;
}

rt::Process& HelperProcess()
{
    static rt::Process process;
    return process;
}

rt::Result<void> LaunchHelper(const rt::FolderItem& bundle)
{
    const std::string program = HelperExecutable(bundle);
    if (program.empty())
        return rt::Error{"TovarinHelper: no installed bundle", ENOENT};
    // Start looks the program up on PATH when the name holds no "/"; a
    // bundle path always holds one, so only this file is ever run.
    if (::access(program.c_str(), X_OK) != 0)
        return rt::osError(program, errno);
    // Reaped by the event loop as soon as it ends: no zombie waits for the
    // next operation, and no later cancel can signal its id.
    HelperProcess().SetReapsAtEnd(true);
    return HelperProcess().Start({program});
}

bool StopHelper(int waitMs)
{
    rt::Process& helper = HelperProcess();
    if (!helper.IsRunning())
        return false;
    if (!helper.Wait(waitMs)) {
        // Only the process id we started, which stays ours until reaped.
        (void)helper.Signal(SIGKILL);
        (void)helper.Wait(-1);
    }
    return true;
}

bool RelaunchPending()
{
    return g_relaunchPending;
}

void SetRelaunchPending(bool pending)
{
    g_relaunchPending = pending;
}

} // namespace tovarin::pickup

#include "pickup/helperlaunch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shared/destinationcheck.h"
#include "app/shared/handoff.h"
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

    std::string temporary = folder + "/" + TEMPORARY_TEMPLATE;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return rt::osError(temporary, errno);
    const bool written = writeAll(fd, text);
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        const int code = written ? errno : writeErrno;
        ::unlink(temporary.c_str());
        return rt::osError(temporary, code);
    }
    // link() never replaces: a name taken by an order that TovarinHelper has
    // not read yet keeps that order, and this one takes the next suffix.
    for (int suffix = 0; suffix <= MAX_NAME_SUFFIX; ++suffix) {
        const std::string target = folder + "/" + name + (suffix == 0 ? "" : "-" + std::to_string(suffix));
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return target;
        }
        if (errno != EEXIST) {
            const int code = errno;
            ::unlink(temporary.c_str());
            return rt::osError(target, code);
        }
    }
    ::unlink(temporary.c_str());
    return rt::Error{folder + "/" + name + ": every name is taken", EEXIST};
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

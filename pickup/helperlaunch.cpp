#include "pickup/helperlaunch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <utility>
#include <vector>

#include "app/common/destinationcheck.h"
#include "app/common/handoff.h"
#include "rt/io/process.h"

namespace tovarin::pickup {

namespace {

// Inside the bundle: where its program lies.
constexpr const char* HELPER_PROGRAM = "Contents/MacOS/TovarinHelper";

} // namespace

std::string OrderFileName(const rt::Date& when)
{
    std::string name = shared::ORDER_FILE_PREFIX;
    for (const int part : {when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second})
        name += std::to_string(part);
    return name;
}

bool DestinationRefused(const rt::ColonPath& destination, const std::vector<std::string>& entries)
{
    if (destination.empty())
        return true;
    // A picked link to a folder stands for that folder here.
    const shared::DestinationCheck check(destination, entries);
    return std::any_of(entries.begin(), entries.end(),
                       [&check](const std::string& entry) { return check.RefusesEntry(entry, true); });
}

rt::Result<std::string> WriteOrderFile(shared::OrderWriter& orders, const rt::FolderItem& handOff,
                                       const std::string& name, const std::string& text)
{
    auto folder = shared::OpenHandOffFolder(handOff, true);
    if (!folder)
        return folder.error();
    return orders.Write(std::make_shared<const rt::Folder>(std::move(folder.value())), name, text);
}

bool HasOrderFiles(const rt::FolderItem& handOff)
{
    const auto folder = shared::OpenHandOffFolder(handOff, false);
    return folder && shared::HoldsOrderFiles(folder.value());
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
    if (const rt::Result<void> runnable = rt::Process::Runnable(program); !runnable)
        return runnable;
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

} // namespace tovarin::pickup

#include "finder/finderscripts.h"

#include <chrono>
#include <string>
#include <thread>

#include "finder/finderae.h"
#include "finder/shared/sharedscripts.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "rt/files/folderitem.h"
#include "rt/files/volumes.h"
#include "rt/io/process.h"

namespace finder::scripts {
namespace {

constexpr const char* FINDER = "MACS";
constexpr const char* SYSTEM_EVENTS = "sevs";
constexpr const char* SUITE = "stnd";
constexpr const char* STANDIN_PROGRAM = "TovarinStandin";
// How long the unmount tool may take before the eject counts as failed.
constexpr int UNMOUNT_WAIT_MS = 30'000;
// How long a started event service has to answer.
constexpr int SERVICE_START_WAIT_MS = 5'000;

rt::AppleEvent suiteEvent(const std::string& id)
{
    rt::AppleEvent event = rt::NewAppleEvent(SUITE, id, FINDER);
    event.SetTimeout(SCRIPT_TIMEOUT);
    return event;
}

std::string okOrNg(rt::AppleEvent& event)
{
    // An answer carrying an error (no such window, a bad parameter) did not
    // do what was asked.
    return event.Send() && event.Reply().errorNumber == 0 ? "OK" : "NG";
}

std::string utf16Param(const ScriptParams& params, std::size_t index)
{
    return TextEncodModule::UTF16toUTF8(TextParam(params, index));
}

} // namespace

std::optional<std::string> FileOpenScript(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("shwf");
    event.SetStringParam("wnid", TextParam(params, 0));
    event.SetStringParam("path", utf16Param(params, 1));
    event.SetStringParam("vmod", TextParam(params, 2));
    return okOrNg(event);
}

std::optional<std::string> FileOpen2Script(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("shwf");
    event.SetStringParam("wnid", TextParam(params, 0));
    event.SetStringParam("path", utf16Param(params, 1));
    rt::AppleEventDescList settings;
    for (std::size_t i = 2; i <= 12; ++i)
        settings.AppendString(TextParam(params, i));
    event.SetDescListParam("vset", settings);
    return okOrNg(event);
}

std::optional<std::string> SelectPathScript(const ScriptParams&)
{
    return TextEncodModule::UTF8toUTF16(FinderAE::GetFinderWindowPathAE());
}

std::optional<std::string> WindowExistsScript(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("wexi");
    event.SetStringParam("wnid", TextParam(params, 0));
    if (!event.Send())
        return "NG";
    return event.ReplyBoolean() ? "YES" : "NO";
}

std::optional<std::vector<std::string>> UnmountCommand(const std::string& volumeName)
{
    const std::vector<rt::VolumeMount> volumes = rt::VolumeTable();
    // Volume 0 is the start-up volume: never ejected.
    for (std::size_t i = 1; i < volumes.size(); ++i) {
        if (volumes[i].name == volumeName)
            return std::vector<std::string>{"umount", "--", volumes[i].posixPath};
    }
    return std::nullopt;
}

std::optional<std::string> EjectDiskScript(const ScriptParams& params)
{
    const std::optional<std::vector<std::string>> command = UnmountCommand(utf16Param(params, 0));
    if (!command)
        return "NG";
    rt::Process unmount;
    if (!unmount.Start(*command).ok() || !unmount.Wait(UNMOUNT_WAIT_MS).ok())
        return "NG";
    return unmount.ExitCode() == 0 ? "OK" : "NG";
}

std::optional<std::string> OpenNewWindowScript(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("opnw");
    event.SetStringParam("path", utf16Param(params, 0));
    event.SetStringParam("vmod", TextParam(params, 1));
    return okOrNg(event);
}

std::optional<std::string> ShowInfoScript(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("info");
    event.SetStringParam("path", utf16Param(params, 0));
    return okOrNg(event);
}

std::optional<std::string> SortScript(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("sort");
    event.SetStringParam("skey", TextParam(params, 0));
    okOrNg(event);
    return std::nullopt;
}

std::optional<std::string> RevealScript(const ScriptParams& params)
{
    rt::AppleEvent event = suiteEvent("revl");
    event.SetStringParam("path", TextParam(params, 0));
    return okOrNg(event);
}

std::optional<std::string> SelectionScript(const ScriptParams&)
{
    // The parameter (200) asks for nothing more here: the whole selection
    // is read, as the event query reads it.
    return TextEncodModule::UTF8toUTF16(FinderAE::GetFinderItemSelectionPathAE());
}

std::optional<std::string> ActivateSystemEventsScript(const ScriptParams&)
{
    StartEventService(StandinProgramPath(), SERVICE_START_WAIT_MS);
    return std::nullopt;
}

std::string StandinProgramPath()
{
    const rt::FolderItem folder = rt::GetFolderItem("");
    if (folder.IsNil())
        return {};
    return folder.ShellPath() + "/" + STANDIN_PROGRAM;
}

bool SystemEventsAnswers()
{
    rt::AppleEvent event = rt::NewAppleEvent("misc", "actv", SYSTEM_EVENTS);
    event.SetTimeout(1);
    return event.Send();
}

bool StartEventService(const std::string& program, int waitMs)
{
    if (SystemEventsAnswers())
        return true;
    if (program.empty())
        return false;
    // Started for this program's use: it opens its window on the home folder
    // and does not outlive this program unless the person opened windows in
    // it (docs/platform.md, "The stand-in file manager").
    rt::Process service;
    if (!service.Start({program, "--owner-pid", std::to_string(rt::Process::OwnID())}).ok())
        return false;
    // The service answers once it listens; until then a send fails at once
    // (no socket), so ask again on a short beat.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!service.IsRunning())
            return SystemEventsAnswers();
        if (SystemEventsAnswers())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace finder::scripts

#pragma once

// Tovarin's scripts: C++ functions that the script runner calls by number
// (finder/scriptitems.h binds them). They ask the stand-in file manager
// through its own event suite (standin/service.h: "stnd" events) or the
// common get-data events, and touch the file system through rt. Paths and
// names are handed on as data, as event parameters or file-system
// arguments; no script composes a command line or a script text from them.
//
// Text answers that callers convert back (the folder path, the selection)
// are UTF-16; the others ("OK"/"NG", "YES"/"NO") are plain ASCII.

#include <optional>
#include <string>
#include <vector>

#include "finder/shared/scriptitem.h"

namespace finder::scripts {

// Time-outs, in seconds, of the scripts' events.
inline constexpr int SCRIPT_TIMEOUT = 5;

std::optional<std::string> FileOpenScript(const ScriptParams& params);
std::optional<std::string> FileOpen2Script(const ScriptParams& params);
std::optional<std::string> SelectPathScript(const ScriptParams& params);
std::optional<std::string> WindowExistsScript(const ScriptParams& params);
std::optional<std::string> EjectDiskScript(const ScriptParams& params);
std::optional<std::string> OpenNewWindowScript(const ScriptParams& params);
std::optional<std::string> ShowInfoScript(const ScriptParams& params);
std::optional<std::string> SortScript(const ScriptParams& params);
std::optional<std::string> RevealScript(const ScriptParams& params);
std::optional<std::string> SelectionScript(const ScriptParams& params);
std::optional<std::string> ActivateSystemEventsScript(const ScriptParams& params);

// The argument vector that unmounts the volume of that name: the system's
// unmount tool and the volume's mount folder. Nothing for the start-up
// volume (volume 0) and for a name that is no listed volume, so nothing
// else can ever be unmounted.
std::optional<std::vector<std::string>> UnmountCommand(const std::string& volumeName);

// The stand-in program that serves the file manager's and the system
// events' events: "TovarinStandin" in the folder that holds the running
// program's bundle (docs/platform.md, "The stand-in file manager").
std::string StandinProgramPath();
// True when the system-events process answers an activate event.
bool SystemEventsAnswers();
// Starts `program` (owned by this process: --owner-pid) unless the
// system-events process answers already, then waits up to `waitMs` of real
// time for it to answer. True when it answers.
bool StartEventService(const std::string& program, int waitMs);

} // namespace finder::scripts

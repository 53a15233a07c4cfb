#pragma once

// The script runner: each program has its own table from script number to
// script, filled at start-up, and the framework's calls run them by number.
//
// A script is a C++ function of ours that takes its parameters in order
// (each an integer or a text) and answers a text (run as a function) or
// nothing. Scripts talk to other programs through AppleEvent; a path or
// name they are given is data for the target or the file system, never
// part of a command line or a script text.
//
// The framework's calls and their names here (C++ reserves a leading
// underscore with a capital; docs/architecture.md):
//   _ScriptFunction               rt_ScriptFunction
//   _ScriptExecute                rt_ScriptExecute
//   _StartParamScript             rt_StartParamScript
//   _AddIntegerScriptParam        rt_AddIntegerScriptParam
//   _AddStringScriptParam         rt_AddStringScriptParam
//   _CompleteParamScriptFunction  rt_CompleteParamScriptFunction
//   _CompleteParamScriptExecute   rt_CompleteParamScriptExecute
//
// A number with no script runs nothing and answers "". A run handle that was
// never begun or is already completed is ignored (adding to it does nothing,
// completing it answers ""). A script's exception passes to the caller. The
// calls run on the caller's thread (a cooperative thread too) and return when
// the script has finished.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rt/text/variant.h"

namespace rt {

class ScriptRunner final {
public:
    using Script = std::function<std::optional<std::string>(const std::vector<Variant>& parameters)>;

    ScriptRunner() = delete;

    // Binds `number` to `script`; an empty script removes the number.
    static void SetScript(int number, Script script);
    static bool HasScript(int number);
    // Empties the table and forgets every begun run.
    static void Clear();
};

std::string rt_ScriptFunction(int number);
void rt_ScriptExecute(int number);
// Begins a run with parameters; answers its handle (never 0).
int rt_StartParamScript(int number);
void rt_AddIntegerScriptParam(int handle, std::int64_t value);
void rt_AddStringScriptParam(int handle, const std::string& text);
// Runs the script with the parameters added, in order, and ends the run.
std::string rt_CompleteParamScriptFunction(int handle);
void rt_CompleteParamScriptExecute(int handle);

} // namespace rt

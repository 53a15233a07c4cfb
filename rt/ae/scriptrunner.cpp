/*
 * Keeps one process-wide table of scripts by number and one of parameter runs in progress, both in
 * a single State guarded by one mutex. A plain call looks the script up and calls it with no
 * parameters. A parameter run gets a handle, collects integer and text Variants in the order they
 * are added, and is then taken out of the table and its script called with them. The lock covers
 * only reading or changing the tables, never the script itself, and a script that answers nullopt
 * gives the caller "".
 */
#include "rt/ae/scriptrunner.h"

#include <map>
#include <mutex>

namespace rt {
namespace {

struct Run {
    int number = 0;
    std::vector<Variant> parameters;
};

struct State {
    std::mutex mutex;
    std::map<int, ScriptRunner::Script> scripts;
    std::map<int, Run> runs;
    int nextHandle = 1;
};

State& state()
{
    // A function-local static, built on first use; C++ makes that first construction thread-safe,
    // so no call depends on another having run first.
    static State s;
    return s;
}

ScriptRunner::Script scriptFor(int number)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.scripts.find(number);
    // The Script is returned by copy so the caller can call it after the lock is released; an
    // unknown number gives an empty Script, which run treats as "nothing to run".
    return it == s.scripts.end() ? ScriptRunner::Script() : it->second;
}

// Runs outside the lock: a script may itself run scripts.
std::string run(int number, const std::vector<Variant>& parameters)
{
    const ScriptRunner::Script script = scriptFor(number);
    if (!script)
        return {};
    // A script run for its side effects answers nullopt, which becomes ""; an exception from the
    // script is not caught here.
    return script(parameters).value_or(std::string());
}

std::optional<Run> takeRun(int handle)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.runs.find(handle);
    if (it == s.runs.end())
        return std::nullopt;
    // Moving the run out and erasing it under the same lock makes completion one-shot: a second
    // completion of the handle finds nothing and answers "".
    Run taken = std::move(it->second);
    s.runs.erase(it);
    return taken;
}

void addParameter(int handle, Variant value)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.runs.find(handle);
    if (it != s.runs.end())
        it->second.parameters.push_back(std::move(value));
}

} // namespace

void ScriptRunner::SetScript(int number, Script script)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (script)
        s.scripts[number] = std::move(script);
    else
        s.scripts.erase(number);
}

bool ScriptRunner::HasScript(int number)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.scripts.count(number) != 0;
}

void ScriptRunner::Clear()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.scripts.clear();
    s.runs.clear();
}

std::string rt_ScriptFunction(int number)
{
    return run(number, {});
}

void rt_ScriptExecute(int number)
{
    (void)run(number, {});
}

int rt_StartParamScript(int number)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A run begun and never completed (its thread was killed between two
    // parameters) stays in the table until Clear; it is a few bytes.
    if (s.nextHandle <= 0)
        s.nextHandle = 1;
    const int handle = s.nextHandle++;
    // Only the number is stored; the script is looked up at completion, so a SetScript between
    // start and completion decides what runs.
    s.runs[handle] = Run{number, {}};
    return handle;
}

void rt_AddIntegerScriptParam(int handle, std::int64_t value)
{
    addParameter(handle, Variant(value));
}

void rt_AddStringScriptParam(int handle, const std::string& text)
{
    addParameter(handle, Variant(text));
}

std::string rt_CompleteParamScriptFunction(int handle)
{
    std::optional<Run> taken = takeRun(handle);
    if (!taken)
        return {};
    // takeRun has already released the lock, so the script may itself start, fill and complete
    // other runs.
    return run(taken->number, taken->parameters);
}

void rt_CompleteParamScriptExecute(int handle)
{
    (void)rt_CompleteParamScriptFunction(handle);
}

} // namespace rt

/*
 * Wraps each of Tovarin's numbered scripts in a named free function that forwards its parameters
 * to RunScriptFunction or RunScriptProcedure, and binds those numbers to C++ script functions. A
 * wrapper only names a number; what runs is whatever RegisterTovarinScripts bound to that number
 * in the script runner.
 */
#include "finder/scriptitems.h"

#include "finder/finderscripts.h"
#include "rt/ae/scriptrunner.h"

namespace finder {

std::string fileOpenAS(const ScriptParams& params)
{
    return RunScriptFunction(FILE_OPEN, params);
}

std::string fileOpen2AS(const ScriptParams& params)
{
    return RunScriptFunction(FILE_OPEN_2, params);
}

std::string selectPathAS(const ScriptParams& params)
{
    return RunScriptFunction(SELECT_PATH, params);
}

std::string ckFinderWindowWIDAS(const ScriptParams& params)
{
    return RunScriptFunction(CK_FINDER_WINDOW_WID, params);
}

std::string ejectDiskAS(const ScriptParams& params)
{
    return RunScriptFunction(EJECT_DISK, params);
}

std::string openNewWindow(const ScriptParams& params)
{
    return RunScriptFunction(OPEN_NEW_WINDOW, params);
}

std::string showinfoAS(const ScriptParams& params)
{
    return RunScriptFunction(SHOW_INFO, params);
}

void FinderSortAS(const ScriptParams& params)
{
    // This runs as a procedure, so whatever SortScript's event answers never reaches this caller;
    // SortScript itself returns nothing.
    RunScriptProcedure(FINDER_SORT, params);
}

std::string revealFileAS(const ScriptParams& params)
{
    return RunScriptFunction(REVEAL_FILE, params);
}

std::string getFinderSelectionAS(const ScriptParams& params)
{
    return RunScriptFunction(GET_FINDER_SELECTION, params);
}

void activateSystemEventsAS(const ScriptParams& params)
{
    // ActivateSystemEventsScript also returns nothing, so whether the service started is not
    // visible to this caller.
    RunScriptProcedure(ACTIVATE_SYSTEM_EVENTS, params);
}

void RegisterTovarinScripts()
{
    using rt::ScriptRunner;
    ScriptRunner::SetScript(FILE_OPEN, scripts::FileOpenScript);
    ScriptRunner::SetScript(FILE_OPEN_2, scripts::FileOpen2Script);
    ScriptRunner::SetScript(SELECT_PATH, scripts::SelectPathScript);
    ScriptRunner::SetScript(CK_FINDER_WINDOW_WID, scripts::WindowExistsScript);
    ScriptRunner::SetScript(EJECT_DISK, scripts::EjectDiskScript);
    ScriptRunner::SetScript(OPEN_NEW_WINDOW, scripts::OpenNewWindowScript);
    ScriptRunner::SetScript(SHOW_INFO, scripts::ShowInfoScript);
    ScriptRunner::SetScript(FINDER_SORT, scripts::SortScript);
    // Numbers 183 and 184 run the shared scripts, bound here alongside Tovarin's own numbers.
    ScriptRunner::SetScript(TOVARIN_GET_SHELL_PATH, scripts::ShellPathScript);
    ScriptRunner::SetScript(TOVARIN_MAKE_ALIAS, scripts::MakeAliasScript);
    ScriptRunner::SetScript(REVEAL_FILE, scripts::RevealScript);
    ScriptRunner::SetScript(GET_FINDER_SELECTION, scripts::SelectionScript);
    ScriptRunner::SetScript(ACTIVATE_SYSTEM_EVENTS, scripts::ActivateSystemEventsScript);
    // Called after the two SetScript calls above, with the same two numbers, 183 and 184.
    SetSharedScriptNumbers(TOVARIN_GET_SHELL_PATH, TOVARIN_MAKE_ALIAS);
}

} // namespace finder

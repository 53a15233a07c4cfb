#include "finder/shared/scriptitem.h"

#include "rt/ae/scriptrunner.h"
#include "rt/core/thread.h"

namespace finder {
namespace {

// Begins a run and adds the parameters. The list's size is read afresh
// before every element, since a yield lets other code run in between.
int startRun(int number, const ScriptParams& params)
{
    const int handle = rt::rt_StartParamScript(number);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const rt::Variant& value = params[i];
        if (value.Type() == rt::Variant::TypeInteger)
            rt::rt_AddIntegerScriptParam(handle, value.IntegerValue());
        else
            rt::rt_AddStringScriptParam(handle, value.StringValue());
        rt::Yield();
    }
    return handle;
}

} // namespace

std::string RunScriptFunction(int number, const ScriptParams& params)
{
    if (params.empty())
        return rt::rt_ScriptFunction(number);
    return rt::rt_CompleteParamScriptFunction(startRun(number, params));
}

void RunScriptProcedure(int number, const ScriptParams& params)
{
    if (params.empty()) {
        rt::rt_ScriptExecute(number);
        return;
    }
    rt::rt_CompleteParamScriptExecute(startRun(number, params));
}

} // namespace finder

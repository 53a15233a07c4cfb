#pragma once

// The common steps of every script item: hand a parameter list to the
// script runner (rt/ae/scriptrunner.h) and run one numbered script of the
// running program's table. An empty list runs the script without
// parameters; otherwise each element is added in list order, an integer as
// an integer parameter and anything else as its text, with one yield to the
// cooperative threads after each. Nothing is converted or checked: what the
// script answers (or raises) passes to the caller unchanged.

#include <string>
#include <vector>

#include "rt/text/variant.h"

namespace finder {

using ScriptParams = std::vector<rt::Variant>;

// Runs script `number` as a function; answers its text.
std::string RunScriptFunction(int number, const ScriptParams& params);
// Runs script `number` as a procedure.
void RunScriptProcedure(int number, const ScriptParams& params);

} // namespace finder

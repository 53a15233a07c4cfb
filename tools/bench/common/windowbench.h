#pragma once

// What the benchmarks that run the companion window share: their one option
// (--rounds N), the environment that points every folder the window, the
// helper or Qt reads at a workspace of the run's own, and the settings the
// companion window starts with in the tests (following on, the lock on, a
// 44-pixel toolbar, the default colour).

#include <filesystem>

namespace bench {

// The number of rounds from "--rounds N" (at least 1), `fallback` without
// it; -1 after printing the usage for anything else.
int ParseRounds(int argc, char** argv, int fallback, const char* program);

// Sets QT_QPA_PLATFORM to offscreen and HOME, XDG_CONFIG_HOME, XDG_DATA_HOME
// and XDG_RUNTIME_DIR to the given folders. Before the application object
// is made: Qt reads them when it starts.
void UseWorkspaceEnvironment(const std::filesystem::path& home, const std::filesystem::path& config,
                             const std::filesystem::path& data, const std::filesystem::path& runtime);

// Every setting at its start value, then following on, the target lock on,
// a 44-pixel toolbar and the default window colour.
void ResetCompanionSettings();

} // namespace bench

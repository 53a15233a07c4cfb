#pragma once

// What the benchmarks that run the companion window share: their one option
// (--rounds N), the environment that points every folder the window, the
// helper or Qt reads at a workspace of the run's own, and the settings the
// companion window starts with in the tests (following on, the lock on, a
// 44-pixel toolbar, the default colour).

#include <filesystem>
#include <memory>

#include "rt/core/screen.h"
#include "standin/model.h"
#include "standin/service.h"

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

// What the companion window needs around it in a benchmark, as its tests
// have it: a 1440 x 900 screen, the bundle's pictures from `resources`, no
// key held, the stand-in file manager answering in-process (`model`), Tovarin's
// scripts, App's fields and the settings at their start values. Made after
// the application object; going, it destroys the window and puts the
// screen, the pictures and the keyboard back.
class WindowRig {
public:
    explicit WindowRig(const std::string& resources);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    standin::Model model;

private:
    rt::FixedScreen m_screen{1440, 900};
    standin::Service m_service{model};
    std::unique_ptr<standin::Service::Installation> m_installed;
};

} // namespace bench

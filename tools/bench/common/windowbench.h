#pragma once

// What the benchmarks that run the companion window share: their one option
// (--rounds N), the environment that points every folder the window, the
// helper or Qt reads at a workspace of the run's own, and the settings the
// companion window starts with in the tests (following on, the lock on, a
// 44-pixel toolbar, the default colour).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/application.h"

#include "rt/core/screen.h"
#include "standin/model.h"
#include "standin/service.h"

namespace bench {

// The number of rounds from "--rounds N" (at least 1), `fallback` without
// it; -1 after printing the usage for anything else.
int ParseRounds(int argc, char** argv, int fallback, const char* program);

// Ends the benchmark at once with `message` after the program's name (as
// given to ParseRounds): the window and the runtime are not taken down, only
// the workspace is removed.
[[noreturn]] void Fail(const std::string& message);

// The middle value of `values` (not empty).
double Median(std::vector<double> values);

// The benchmark's own folders under the system's temporary folder: a home,
// the preferences, the data folder and the private runtime folder (0700, as
// rt checks it). Removed when the object goes, or by Fail.
class Workspace {
public:
    // `name` goes into the folder's name: tovarin-<name>-XXXXXX.
    explicit Workspace(const std::string& name);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::filesystem::path home() const { return root / "home"; }
    std::filesystem::path config() const { return root / "config"; }
    std::filesystem::path data() const { return root / "data"; }
    std::filesystem::path runtime() const { return root / "runtime"; }

    std::filesystem::path root;
};

// The application object. An exception that escapes a handler is reported
// and the program goes on, as in Tovarin; the benchmark then fails.
class BenchApplication final : public rt::Application {
public:
    using rt::Application::Application;

    bool Event_UnhandledException(const rt::RuntimeException& error) override;

    int unhandled = 0;
};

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

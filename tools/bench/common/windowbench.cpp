#include "tools/bench/common/windowbench.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stdlib.h>

#include "app/core/appfields.h"
#include "companion/window1.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/ui/keyboard.h"
#include "rt/ui/resourcefork.h"
#include "settings/preference.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// The program's name for messages, and the workspace Fail removes.
std::string g_program = "bench";
// Set by Workspace's constructor and cleared by its destructor, so an empty path means Fail has
// nothing to remove. Only the latest workspace is tracked: a second one replaces the first.
fs::path g_workspaceRoot;

} // namespace

int ParseRounds(int argc, char** argv, int fallback, const char* program)
{
    // Stored before any argument is checked, so messages carry the name even after a usage error.
    g_program = program;
    int rounds = fallback;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--rounds" && i + 1 < argc) {
            // A value that is zero, negative or not a number is raised to 1. A "--rounds" with no
            // value after it falls to the usage branch.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N]\n", program);
            return -1;
        }
    }
    return rounds;
}

void Fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", g_program.c_str(), message.c_str());
    std::error_code ignored;
    if (!g_workspaceRoot.empty())
        fs::remove_all(g_workspaceRoot, ignored);
    // _Exit runs no destructors and flushes nothing, so buffered output is flushed here.
    std::fflush(nullptr);
    std::_Exit(1);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle value: {1, 2, 3, 4} gives 3.
    return values[values.size() / 2];
}

Workspace::Workspace(const std::string& name)
{
    std::string pattern = (fs::temp_directory_path() / ("tovarin-" + name + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it made.
    if (!::mkdtemp(pattern.data()))
        Fail("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    root = pattern;
    g_workspaceRoot = root;
    for (const fs::path& p : {home(), config(), data(), runtime()})
        fs::create_directories(p);
    // replace sets exactly owner read, write and execute, dropping any group or other bits the
    // umask left.
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
}

Workspace::~Workspace()
{
    std::error_code ignored;
    fs::remove_all(root, ignored);
    g_workspaceRoot.clear();
}

bool BenchApplication::Event_UnhandledException(const rt::RuntimeException& error)
{
    std::fprintf(stderr, "%s: unhandled %s: %s\n", g_program.c_str(), error.TypeName().c_str(),
                 error.Message().c_str());
    // Counted rather than fatal, so the run goes on and the benchmark can fail on a nonzero count
    // afterwards.
    ++unhandled;
    return true;
}

void UseWorkspaceEnvironment(const std::filesystem::path& home, const std::filesystem::path& config,
                             const std::filesystem::path& data, const std::filesystem::path& runtime)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

void ResetCompanionSettings()
{
    namespace pref = tovarin::preference;
    pref::resetToStartValues();
    // These overrides must follow the reset, which would otherwise undo them.
    pref::SyncFinderState = "YES";
    pref::targetrock = true;
    pref::TopLine = 44;
    pref::WinColorMode = 0;
    pref::WindowBaseColor = rt::RGB(214, 221, 229);
}

WindowRig::WindowRig(const std::string& resources)
{
    rt::SetScreenSource(&m_screen);
    rt::SetAppResourceFolder(resources);
    // No modifier held: Alt, say, would open a tree row without its
    // remembered folders.
    rt::Keyboard::Inject(rt::KeyState{});
    m_installed = m_service.InstallInProcess();
    finder::RegisterTovarinScripts();
    finder::FinderAE::finderFrontWindowId.clear();
    // App's fields go back to value-initialised state, clearing anything an earlier rig left.
    tovarin::AppData() = {};
    ResetCompanionSettings();
}

WindowRig::~WindowRig()
{
    // The window goes first, before the pictures, keyboard and screen it was made with are put
    // back.
    tovarin::Window1::DestroyInstance();
    pictures::ReleasePictures();
    rt::Keyboard::Inject(std::nullopt);
    rt::SetScreenSource(nullptr);
}

} // namespace bench

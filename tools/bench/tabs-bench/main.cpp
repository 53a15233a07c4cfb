// bench-tabs: the stack list's tabs going through the preferences file, with
// 10,000 and 100,000 tabs, through the code the program runs:
//   load: preference::readPrefs of a file holding the tabs, then what the
//         companion window's open handler does with them: the stack list's
//         InitTabList and the stack section's layout (SetmyContainerControlPos);
//   save: what the window's close handler does: SaveTabList(0), then
//         preference::savePrefs.
// Each figure is the median of the rounds. The reference of the 100,000-tab
// figure is the 10,000-tab one of the same run: both grow linearly when
// their ratio is near 10 (a quadratic step gives about 100); the target is
// at most 14. The tabs name
// 1,000 real folders of a volume of the benchmark's own, in turn, so that
// working out each tab's name reads the disk as it does for the user.
// Every load is checked to give the tabs saved, in their order, and every
// save to give the text loaded.
//
// The window is the real Window1 under the offscreen platform, with the
// stand-in file manager in-process. Nothing of the user's is read or
// written: the volume, the home, the preferences and the private runtime
// folder all lie in one temporary folder, removed at the end.
//
//   bench-tabs [--rounds N]

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

#include "companion/window1.h"
#include "rt/core/application.h"
#include "rt/core/clock.h"
#include "rt/files/volumes.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "tools/bench/common/windowbench.h"

namespace {

namespace fs = std::filesystem;
namespace pref = tovarin::preference;

constexpr int SMALL = 10'000;
constexpr int LARGE = 100'000;
constexpr int FOLDERS = 1'000;
constexpr const char* VOLUME = "Disk";
// Linear growth gives 10 for ten times the tabs, less where a fixed cost
// weighs on the smaller list (the file's sync to disk, its other lines); the
// limit leaves room for the caches and the allocator and stays far below a
// quadratic step's 100.
constexpr double RATIO_LIMIT = 14.0;

double msSince(std::int64_t startMicros)
{
    return static_cast<double>(rt::Microseconds() - startMicros) / 1000.0;
}

// The benchmark's own folders under the system's temporary folder, removed
// when the object goes.
class Workspace : public bench::Workspace {
public:
    Workspace()
        : bench::Workspace("bench-tabs")
    {
        fs::create_directories(disk());
        for (int i = 0; i < FOLDERS; ++i)
            fs::create_directory(disk() / folderName(i));
    }

    static std::string folderName(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "folder %04d", i);
        return name;
    }

    fs::path disk() const { return root / "Disk"; }
};

struct Figures {
    double load = 0;
    double save = 0;
};

class Bench {
public:
    explicit Bench(bench::BenchApplication& app)
        : m_app(app)
    {
    }

    Figures measure(int tabs, int rounds)
    {
        tovarin::myContainerControl& list = stack();
        // The tabs as the window would hold them: every mark, ids of the
        // file manager's form; tab i names one of the real folders.
        clear(list);
        for (int i = 0; i < tabs; ++i) {
            const std::string path = std::string(VOLUME) + ":" + Workspace::folderName(i % FOLDERS) + ":";
            list.FileNameList.push_back(Workspace::folderName(i % FOLDERS));
            list.PathList.push_back(path);
            list.RowTypeMode.push_back(i % 3);
            list.FinderWindowIDList.push_back(std::to_string(10'000 + i));
        }
        const std::vector<std::string> paths = list.PathList;
        list.SaveTabList(0);
        const std::string text = pref::TabList;
        if (!pref::savePrefs())
            bench::Fail("the first save failed");

        std::vector<double> loads;
        std::vector<double> saves;
        for (int round = 0; round < rounds; ++round) {
            clear(list);
            pref::TabList.clear();
            const std::int64_t loadStart = rt::Microseconds();
            pref::readPrefs();
            list.InitTabList();
            window().SetmyContainerControlPos();
            loads.push_back(msSince(loadStart));
            if (list.PathList != paths || list.ListCount() != tabs)
                bench::Fail("loading gave other tabs than were saved");

            pref::TabList.clear();
            const std::int64_t saveStart = rt::Microseconds();
            list.SaveTabList(0);
            const bool saved = pref::savePrefs().ok();
            saves.push_back(msSince(saveStart));
            if (!saved)
                bench::Fail("saving the preferences failed");
            if (pref::TabList != text)
                bench::Fail("saving gave another tab-list text than was loaded");
            checkNoFault();
        }
        std::printf("  %7d tabs: load", tabs);
        for (const double v : loads)
            std::printf(" %8.1f", v);
        std::printf(" ms\n  %7d tabs: save", tabs);
        for (const double v : saves)
            std::printf(" %8.1f", v);
        std::printf(" ms   (tab-list text %zu bytes)\n", pref::TabList.size());
        return {bench::Median(loads), bench::Median(saves)};
    }

private:
    tovarin::Window1& window() { return tovarin::Window1::Instance(); }
    tovarin::myContainerControl& stack() { return *window().myContainerControl1; }

    static void clear(tovarin::myContainerControl& list)
    {
        list.FileNameList.clear();
        list.PathList.clear();
        list.RowTypeMode.clear();
        list.FinderWindowIDList.clear();
    }

    void checkNoFault()
    {
        if (m_app.unhandled > 0)
            bench::Fail("the window raised an exception (above)");
    }

    bench::BenchApplication& m_app;
};

void printRow(const char* figure, double value, const std::string& reference, const std::string& ratio,
              const char* target, const char* met)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1fms", value);
    std::printf("%-44s %10s %-14s %8s %-16s %s\n", figure, text, reference.c_str(), ratio.c_str(), target, met);
}

void printGrowth(const char* figure, double large, double small, const char* what)
{
    char reference[32];
    std::snprintf(reference, sizeof reference, "%.1fms %s", small, what);
    const double ratio = small > 0 ? large / small : 0;
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.1fx", ratio);
    char target[32];
    std::snprintf(target, sizeof target, "at most %.0fx", RATIO_LIMIT);
    printRow(figure, large, reference, ratioText, target, ratio > 0 && ratio <= RATIO_LIMIT ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::ParseRounds(argc, argv, 7, "bench-tabs");
    if (rounds < 0)
        return 2;

    // Everything the window reads or writes lies in the workspace; Qt reads
    // the platform and the runtime folder when the application starts.
    const Workspace work;
    bench::UseWorkspaceEnvironment(work.home(), work.config(), work.data(), work.runtime());

    bench::BenchApplication app(argc, argv);
    rt::SetVolumeTable({{VOLUME, work.disk().string()}});
    {
        const bench::WindowRig rig(TOVARIN_RESOURCES_DIR);
        Bench bench(app);
        std::printf("bench-tabs: tabs over %d folders of %s, %d rounds (ms, each round)\n", FOLDERS,
                    work.disk().c_str(), rounds);
        const Figures small = bench.measure(SMALL, rounds);
        const Figures large = bench.measure(LARGE, rounds);
        std::printf("\n%-44s %10s %-14s %8s %-16s %s\n", "figure", "value", "reference", "ratio", "target", "met");
        printRow("load 10,000 tabs, median", small.load, "-", "-", "-", "-");
        printRow("save 10,000 tabs, median", small.save, "-", "-", "-", "-");
        printGrowth("load 100,000 tabs against 10,000, median", large.load, small.load, "load");
        printGrowth("save 100,000 tabs against 10,000, median", large.save, small.save, "save");
    }
    rt::ResetVolumeTable();
    return 0;
}

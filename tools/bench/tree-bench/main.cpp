// bench-tree: the folder tree of the companion window on a folder BIG of
// 10,000 subfolders, against `find BIG -mindepth 1 -maxdepth 1 -type d` run
// as a process on the same folder in the same run (the median of its runs):
//   (a) the click that expands BIG's row: ListBox1.SetExpanded(row, true).
//       The expand handler runs on the main thread, so its whole time is
//       time the window cannot paint. Median of the rounds, the row
//       collapsed between them; the first round is also shown alone.
//   (b) the tree loader's walk to BIG:d05000: from a collapsed tree, started
//       by Thread1.RestartWith: its total time, and the longest stretch in
//       which the window could not paint, that is the longest gap between
//       two actions of a 1 ms repeating timer while the loader runs.
//   (c) the tree loader's walk to a folder 30 levels deep beside a folder
//       WIDE of 100,000 subfolders whose row is open (listed and
//       remembered): its total time and the process's CPU time, with find
//       on WIDE as the reference.
// The window is the real Window1 under the offscreen platform, with the
// stand-in file manager in-process and a volume "Disk" of its own. rt keeps a
// folder's listing only once the folder has been still for 3 s, so BIG is
// left to settle first: the first reading of BIG is then made from the disk
// and every later one is served from rt's listing cache; the output says
// which rounds were which. Nothing of the user's is read or written: the
// volume, the home, the preferences and the private runtime folder all lie
// in one temporary folder, removed at the end.
//
//   bench-tree [--rounds N]

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/core/appfields.h"
#include "app/core/workers.h"
#include "companion/window1.h"
#include "rt/core/application.h"
#include "rt/core/clock.h"
#include "rt/core/thread.h"
#include "rt/core/timer.h"
#include "rt/files/volumes.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "settings/preference.h"
#include "standin/model.h"
#include "tools/bench/common/windowbench.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int SUBFOLDERS = 10000;
constexpr const char* VOLUME = "Disk";
constexpr const char* BIG_ROW = "Disk:BIG:";
constexpr const char* WALK_TARGET = "Disk:BIG:d05000:";
// (c): the open folder of many subfolders, and the deep folder beside it.
constexpr int WIDE_SUBFOLDERS = 100000;
constexpr const char* WIDE_ROW = "Disk:WIDE:";
constexpr int DEEP_LEVELS = 30;
// The walk beside the open folder stays within a second.
constexpr double DEEP_WALK_TARGET_MS = 1000.0;
// rt keeps no listing of a folder changed less than this many seconds before
// the reading (rt/files/listing.cpp); one second more covers the whole
// seconds that the folder times are compared in.
constexpr int SETTLE_SECONDS = 3 + 1;
// The targets: the expansion within 3 times find; no stretch of the walk
// without a pass of the event loop longer than 100 ms.
constexpr double EXPAND_RATIO_TARGET = 3.0;
constexpr double STRETCH_TARGET_MS = 100.0;
// A pass of the loop while the loader walks: the probe timer's period.
constexpr int PROBE_PERIOD_MS = 1;
// A worker that has not ended after this many passes never will.
constexpr long MAX_PASSES = 10'000'000;

double ms(std::int64_t micros)
{
    return static_cast<double>(micros) / 1000.0;
}

// The benchmark's own folders under the system's temporary folder: the
// volume with BIG, a home, the preferences, the data folder and the private
// runtime folder (0700, as rt checks it). Removed when the object goes.
class Workspace : public bench::Workspace {
public:
    Workspace()
        : bench::Workspace("bench-tree")
    {
        fs::create_directories(disk());
    }

    fs::path disk() const { return root / VOLUME; }
    fs::path big() const { return disk() / "BIG"; }
    fs::path wide() const { return disk() / "WIDE"; }

    // BIG with its subfolders d00000 ... d09999.
    void makeBig() const { makeSubfolders(big(), SUBFOLDERS); }
    // WIDE with its subfolders d000000 ... d099999, and beside it the folder
    // ZDEEP:l01:...:l30, listed after WIDE, so below WIDE's rows.
    void makeWideAndDeep() const
    {
        makeSubfolders(wide(), WIDE_SUBFOLDERS);
        fs::path deep = disk() / "ZDEEP";
        for (int level = 1; level <= DEEP_LEVELS; ++level) {
            char name[8];
            std::snprintf(name, sizeof name, "l%02d", level);
            deep /= name;
        }
        fs::create_directories(deep);
    }

private:
    static void makeSubfolders(const fs::path& folder, int count)
    {
        fs::create_directory(folder);
        char name[16];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, count > 10000 ? "d%06d" : "d%05d", i);
            if (::mkdir((folder / name).c_str(), 0755) != 0)
                bench::Fail("cannot make " + (folder / name).string() + ": " + std::strerror(errno));
        }
    }
};

// The colon path of ZDEEP's deepest folder.
std::string deepTarget()
{
    std::string path = std::string(VOLUME) + ":ZDEEP:";
    for (int level = 1; level <= DEEP_LEVELS; ++level) {
        char name[8];
        std::snprintf(name, sizeof name, "l%02d", level);
        path += std::string(name) + ":";
    }
    return path;
}

// The CPU time the whole process has used, in microseconds.
std::int64_t processCpuMicros()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Runs `find DIR -mindepth 1 -maxdepth 1 -type d` and waits for it, reading
// its output as a caller would; answers the microseconds of the whole run,
// from the start of the process to its end. The lines it printed must be the
// folder's subfolders.
std::int64_t timedFind(const fs::path& folder, long expected = SUBFOLDERS)
{
    const std::string dir = folder.string();
    std::vector<const char*> argv = {"find", dir.c_str(), "-mindepth", "1",    "-maxdepth",
                                     "1",    "-type",     "d",         nullptr};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        bench::Fail("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::int64_t start = rt::Microseconds();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0)
        bench::Fail("cannot start find: " + std::string(std::strerror(rc)));
    long lines = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        lines += std::count(buffer, buffer + n, '\n');
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::int64_t took = rt::Microseconds() - start;
    ::close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lines != expected)
        bench::Fail("find failed or listed " + std::to_string(lines) + " folders");
    return took;
}

// The last change of `folder` (its content or its entry), in whole seconds.
std::time_t lastChange(const fs::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        bench::Fail("cannot stat " + folder.string());
    return std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
}

class Bench {
public:
    Bench(bench::BenchApplication& app, const Workspace& work)
        : m_app(app)
        , m_work(work)
    {
    }

    void run(int rounds);

private:
    tovarin::Window1& window() { return tovarin::Window1::Instance(); }
    rt::Listbox& list() { return *window().ListBox1; }

    int rowOf(const std::string& path)
    {
        for (int row = 0; row < list().ListCount(); ++row) {
            if (list().Cell(row, tovarin::TREE_COLUMN_PATH) == path)
                return row;
        }
        return -1;
    }

    bool anyWorkerRunning()
    {
        tovarin::Window1& w = window();
        return w.Thread1->State() == rt::Thread::Running || w.Thread2->State() == rt::Thread::Running
               || w.myOpenPathThread1->State() == rt::Thread::Running;
    }

    // Runs the loop until no worker runs, then one pass more for what their
    // end posted (paints, the scroll bar's layout).
    void settleLoop()
    {
        for (long pass = 0; anyWorkerRunning(); ++pass) {
            if (pass == MAX_PASSES)
                bench::Fail("a worker of the tree did not end");
            m_app.DoEvents(-1);
        }
        m_app.DoEvents(-1);
        checkNoFault();
    }

    void checkNoFault()
    {
        if (m_app.unhandled > 0)
            bench::Fail("the tree raised an exception (above)");
    }

    // The tree as the user leaves it collapsed: nothing selected (as the
    // tree's own change, so nothing navigates), the volume's row closed and
    // no folder remembered as open.
    void collapseTree()
    {
        tovarin::Window1& w = window();
        if (list().ListIndex() >= 0) {
            w.ckListRowIdxFlg = true;
            list().SetListIndex(-1);
        }
        w.ckListRowIdxFlg = false;
        if (const int disk = rowOf(std::string(VOLUME) + ":"); disk >= 0)
            list().SetExpanded(disk, false);
        w.openDirectoryList.clear();
        w.ckListBoxChangeFlg = false;
        settleLoop();
    }

    std::int64_t expandRound();
    struct Walk {
        std::int64_t total = 0;
        std::int64_t longestStretch = 0;
        std::int64_t longestPass = 0;
        std::int64_t cpu = 0;
        long passes = 0;
    };
    Walk walkRound();
    Walk deepWalkRound();
    // Runs the tree loader to `target` pass by pass, with the probe timer.
    Walk walkTo(const std::string& target);

    bench::BenchApplication& m_app;
    const Workspace& m_work;
};

// One click on BIG's triangle: the time SetExpanded takes (the handler with
// the listing of BIG, its 10,000 rows and the replay), then the row is closed
// again and the loop let run.
std::int64_t Bench::expandRound()
{
    const int big = rowOf(BIG_ROW);
    if (big < 0)
        bench::Fail(std::string("no row ") + BIG_ROW);
    const int before = list().ListCount();
    const std::int64_t start = rt::Microseconds();
    list().SetExpanded(big, true);
    const std::int64_t took = rt::Microseconds() - start;
    checkNoFault();
    if (list().ListCount() - before != SUBFOLDERS)
        bench::Fail("the expansion added " + std::to_string(list().ListCount() - before) + " rows");
    list().SetExpanded(big, false);
    settleLoop();
    return took;
}

// One walk of the tree loader from a collapsed tree to WALK_TARGET.
Bench::Walk Bench::walkRound()
{
    collapseTree();
    return walkTo(WALK_TARGET);
}

// One walk of the tree loader to ZDEEP's deepest folder, WIDE's row open (its
// 100,000 rows listed and the folder remembered) and the rest collapsed.
Bench::Walk Bench::deepWalkRound()
{
    collapseTree();
    const int disk = rowOf(std::string(VOLUME) + ":");
    list().SetExpanded(disk, true);
    settleLoop();
    const int wide = rowOf(WIDE_ROW);
    if (wide < 0)
        bench::Fail(std::string("no row ") + WIDE_ROW);
    list().SetExpanded(wide, true);
    settleLoop();
    return walkTo(deepTarget());
}

// A probe timer of 1 ms stamps each pass of the loop in which timers can run
// (and the window could paint); the loop is run pass by pass until the
// loader ends, which must have selected the target's row.
Bench::Walk Bench::walkTo(const std::string& target)
{
    tovarin::Window1& w = window();
    std::vector<std::int64_t> stamps;
    stamps.reserve(1 << 16);
    rt::Timer probe;
    probe.SetPeriod(PROBE_PERIOD_MS);
    probe.SetActionHandler([&stamps] { stamps.push_back(rt::Microseconds()); });

    Walk walk;
    const std::int64_t cpuStart = processCpuMicros();
    const std::int64_t start = rt::Microseconds();
    stamps.push_back(start);
    probe.SetMode(rt::Timer::ModeMultiple);
    w.Thread1->RestartWith(target);
    while (w.Thread1->State() == rt::Thread::Running) {
        if (walk.passes == MAX_PASSES)
            bench::Fail("the tree loader did not end");
        const std::int64_t passStart = rt::Microseconds();
        m_app.DoEvents(-1);
        walk.longestPass = std::max(walk.longestPass, rt::Microseconds() - passStart);
        ++walk.passes;
    }
    const std::int64_t end = rt::Microseconds();
    walk.cpu = processCpuMicros() - cpuStart;
    probe.SetMode(rt::Timer::ModeOff);
    stamps.push_back(end);
    walk.total = end - start;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        walk.longestStretch = std::max(walk.longestStretch, stamps[i] - stamps[i - 1]);

    checkNoFault();
    const int selected = list().ListIndex();
    if (selected < 0 || list().Cell(selected, tovarin::TREE_COLUMN_PATH) != target)
        bench::Fail("the walk did not select " + target);
    settleLoop();
    return walk;
}

void Bench::run(int rounds)
{
    std::printf("bench-tree: %d subfolders in %s, %d rounds\n", SUBFOLDERS, m_work.big().c_str(), rounds);
    m_work.makeBig();

    // The window opens on the volume list; the volume's row is opened once,
    // so that BIG's row is there to click.
    tovarin::Window1& w = window();
    settleLoop();
    const int disk = rowOf(std::string(VOLUME) + ":");
    if (disk < 0)
        bench::Fail("no row for the volume");
    list().SetExpanded(disk, true);
    settleLoop();
    if (!w.DisclosureTriangle1->Value())
        bench::Fail("the directory section is closed");

    // Let BIG settle, so that rt may keep its listing.
    const std::time_t changed = lastChange(m_work.big());
    while (std::time(nullptr) < changed + SETTLE_SECONDS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_app.DoEvents(-1);
    }
    const std::time_t settledFor = std::time(nullptr) - lastChange(m_work.big());

    std::vector<double> finds;
    (void)timedFind(m_work.big()); // warm-up: the program and its libraries
    std::vector<double> expands;
    std::printf("\n(a) expanding BIG's row (SetExpanded on the main thread), BIG still for %lds:\n",
                static_cast<long>(settledFor));
    for (int i = 0; i < rounds; ++i) {
        finds.push_back(ms(timedFind(m_work.big())));
        expands.push_back(ms(expandRound()));
        std::printf("  round %d: %8.1f ms   find %6.1f ms   %s\n", i + 1, expands.back(), finds.back(),
                    i == 0 ? "BIG read from the disk (first reading)" : "BIG's listing from rt's cache");
    }

    std::vector<double> totals;
    std::vector<double> stretches;
    std::printf("\n(b) tree loader from a collapsed tree to %s (BIG's listing from rt's cache):\n", WALK_TARGET);
    for (int i = 0; i < rounds; ++i) {
        finds.push_back(ms(timedFind(m_work.big())));
        const Walk walk = walkRound();
        totals.push_back(ms(walk.total));
        stretches.push_back(ms(walk.longestStretch));
        std::printf("  round %d: total %8.1f ms   longest stretch %6.1f ms   longest pass %6.1f ms   %ld passes"
                    "   find %6.1f ms\n",
                    i + 1, totals.back(), stretches.back(), ms(walk.longestPass), walk.passes, finds.back());
    }

    // (c): WIDE and ZDEEP are made only now, so that (a) and (b) read the
    // volume as before.
    m_work.makeWideAndDeep();
    std::vector<double> wideFinds;
    std::vector<double> deepTotals;
    std::vector<double> deepCpus;
    std::printf("\n(c) tree loader to %s, beside WIDE's open row of %d subfolders:\n", deepTarget().c_str(),
                WIDE_SUBFOLDERS);
    for (int i = 0; i < rounds; ++i) {
        wideFinds.push_back(ms(timedFind(m_work.wide(), WIDE_SUBFOLDERS)));
        const Walk walk = deepWalkRound();
        deepTotals.push_back(ms(walk.total));
        deepCpus.push_back(ms(walk.cpu));
        std::printf("  round %d: total %8.1f ms   cpu %8.1f ms   longest stretch %6.1f ms   find WIDE %6.1f ms\n",
                    i + 1, deepTotals.back(), deepCpus.back(), ms(walk.longestStretch), wideFinds.back());
    }

    const double find = bench::Median(finds);
    const double expand = bench::Median(expands);
    const double total = bench::Median(totals);
    const double stretch = *std::max_element(stretches.begin(), stretches.end());
    const bool expandMet = expand <= EXPAND_RATIO_TARGET * find;
    const bool stretchMet = stretch <= STRETCH_TARGET_MS;

    std::printf("\nfind median over %zu runs: %.1f ms\n\n", finds.size(), find);
    std::printf("%-44s %10s %10s %8s %-16s %s\n", "figure", "value", "find", "ratio", "target", "met");
    std::printf("%-44s %8.1fms %8.1fms %7.1fx %-16s %s\n", "(a) expand BIG, median of rounds", expand, find,
                expand / find, "<= 3x find", expandMet ? "yes" : "NO");
    std::printf("%-44s %8.1fms %8.1fms %7.1fx %-16s %s\n", "(a) expand BIG, first round (colder)", expands.front(),
                find, expands.front() / find, "-", "-");
    std::printf("%-44s %8.1fms %8.1fms %7.1fx %-16s %s\n", "(b) loader walk, total, median", total, find,
                total / find, "-", "-");
    std::printf("%-44s %8.1fms %10s %8s %-16s %s\n", "(b) loader walk, longest stretch, worst round", stretch, "-",
                "-", "<= 100 ms", stretchMet ? "yes" : "NO");
    const double wideFind = bench::Median(wideFinds);
    const double deepTotal = bench::Median(deepTotals);
    const double deepCpu = bench::Median(deepCpus);
    std::printf("%-44s %8.1fms %8.1fms %7.1fx %-16s %s\n", "(c) walk beside WIDE, total, median", deepTotal,
                wideFind, deepTotal / wideFind, "<= 1000 ms", deepTotal <= DEEP_WALK_TARGET_MS ? "yes" : "NO");
    std::printf("%-44s %8.1fms %8.1fms %7.1fx %-16s %s\n", "(c) walk beside WIDE, cpu, median", deepCpu, wideFind,
                deepCpu / wideFind, "<= 1000 ms", deepCpu <= DEEP_WALK_TARGET_MS ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::ParseRounds(argc, argv, 7, "bench-tree");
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
        Bench(app, work).run(rounds);
    }
    rt::ResetVolumeTable();
    return 0;
}

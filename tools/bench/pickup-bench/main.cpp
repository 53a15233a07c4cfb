// bench-pickup: 10,000 small files picked up and copied through the whole
// path of the pick-up box, against `cp -r` of the folder that holds them, run
// as a process in the same run (the median of the rounds of each, the first
// round included: a user's first copy is as real as the tenth). The files
// are picked one by one, as a user picks a folder's whole selection, so the
// helper reports each of them: 10,000 progress messages for the display.
//   - the copy: from Window1::DoFileExec (the order file written by
//     SaveFileExecList into the hand-off folder, TovarinHelper launched from
//     its built bundle) until the window has applied the helper's end
//     message (the bar hidden again). Target: half the time of cp -r.
//   - its fixed part: DoFileExec's own time, and the time from the press to
//     the first read of the helper's reports (medians), and the first round
//     on its own against its cp -r.
//   - the display's lag: from the helper's last progress message (10000 of
//     10000) to the bar showing that count. The helper sends that message
//     before it copies the last item, once all but REPORTS_AHEAD of the items
//     before it are in place, so the message was sent no earlier than the
//     change time (ctime in the destination) of the item that completed that
//     many: the lag printed is measured from there, an upper bound, and the
//     file system's coarse clock can only make it larger.
//     Target: 100 ms.
//   - Tovarin's CPU time while the helper works (getrusage of this process,
//     which runs the window and the in-process stand-in file manager).
//   - the copy with the helper on one processor: each round runs the copy
//     twice, the helper once free to use every processor and once pinned to
//     the first one this program may use (as `taskset -c` pins it), the two
//     taking turns to go first, against cp -r pinned to that processor in
//     the same round. Targets: on one processor at most 1.2 times cp -r
//     there, and every processor no slower than one (its copy threads must
//     never cost more than they give).
//   - the kernel's floor: the same files copied by this program with no
//     more than the calls a copy that shows only whole files must make
//     (open, fstat, an unnamed file made, copy_file_range, its times set,
//     linked under its name), on as many threads as the helper copies on
//     and pinned on one, in the same round: what no order of the helper
//     can beat on this machine, so that a target below it is seen as such.
//   - the machine's load (the 1-minute load average) at the start and the
//     end, since other work on the machine moves every figure.
// The window is the real Window1 under the offscreen platform, in the real
// event loop (App.Run), so Tovarin waits for the socket as the program does
// and its CPU time is only what it spends. The helper works on the real
// volumes, so the files lie in a temporary folder on them; nothing of the
// user's is read or written: the files, the home, the preferences and the
// private runtime folder all lie in that folder, removed at the end.
//
//   bench-pickup [--rounds N]      (10 rounds unless told)

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/core/appfields.h"
#include "app/common/order.h"
#include "app/common/progressmessage.h"
#include "app/core/workers.h"
#include "companion/window1.h"
#include "pickup/helperlaunch.h"
#include "rt/core/application.h"
#include "rt/core/clock.h"
#include "rt/core/timer.h"
#include "rt/files/folderitem.h"
#include "rt/files/volumes.h"
#include "rt/io/process.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"
#include "standin/model.h"
#include "tools/bench/common/windowbench.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int FILES = 10000;
constexpr double RATIO_TARGET = 0.5;
constexpr double ONE_PROCESSOR_TARGET = 1.2;
constexpr double LAG_TARGET_MS = 100.0;
// A round of the helper that has not ended by then never will.
constexpr std::int64_t ROUND_DEADLINE_US = 300LL * 1000 * 1000;
// How often the bench looks whether the helper has gone after its end.
constexpr int EXIT_POLL_MS = 2;

fs::path workspaceRoot;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench-pickup: %s\n", message.c_str());
    (void)tovarin::pickup::StopHelper(0);
    std::error_code ignored;
    if (!workspaceRoot.empty())
        fs::remove_all(workspaceRoot, ignored);
    std::fflush(nullptr);
    std::_Exit(1);
}

// The wall clock in microseconds, the clock file times are kept in.
std::int64_t realMicros()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

// The CPU time (user and system) in microseconds of this process, or of its
// children that have been reaped (RUSAGE_CHILDREN).
std::int64_t cpuMicros(int who = RUSAGE_SELF)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return (std::int64_t{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) * 1'000'000 + usage.ru_utime.tv_usec
           + usage.ru_stime.tv_usec;
}

// The benchmark's folders under the system's temporary folder (on a real
// volume, where the helper works): the source folder with the files, the
// helper's destination, cp's destinations, a home, the preferences, the data
// folder and the private runtime folder (0700, as rt checks it).
class Workspace : public bench::Workspace {
public:
    Workspace()
        : bench::Workspace("bench-pickup")
    {
        workspaceRoot = root;
        for (const fs::path& p : {source(), destination()})
            fs::create_directories(p);
    }

    fs::path source() const { return root / "src"; }
    fs::path destination() const { return root / "dst"; }
    fs::path cpDestination() const { return root / "cpdst"; }

    static std::string fileName(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        return name;
    }

    // The source folder's files, of 100 bytes each.
    void makeFiles() const
    {
        const std::string text(100, 'x');
        for (int i = 0; i < FILES; ++i) {
            const fs::path path = source() / fileName(i);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                fail("cannot write " + path.string() + ": " + std::strerror(errno));
            ::close(fd);
        }
    }

    // Makes the helper's destination anew before each round, as cp -r makes
    // its own: a folder that already held the files keeps its grown
    // directory blocks, and filling it again costs less than filling a new
    // one (about a third less for cp itself), so an emptied folder would
    // favour every round of the helper but the first.
    void renewDestination() const
    {
        fs::remove_all(destination());
        fs::create_directory(destination());
    }
};

// Runs `cp -r SOURCE TARGET` and waits for it; answers the microseconds from
// the start of the process to its end. TARGET is removed afterwards.
std::int64_t timedCp(const Workspace& work)
{
    const std::string source = work.source().string();
    const std::string target = work.cpDestination().string();
    std::vector<const char*> argv = {"cp", "-r", source.c_str(), target.c_str(), nullptr};
    const std::int64_t start = rt::Microseconds();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ);
    if (rc != 0)
        fail("cannot start cp: " + std::string(std::strerror(rc)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const std::int64_t took = rt::Microseconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("cp -r failed");
    std::error_code error;
    const auto copied =
        std::distance(fs::directory_iterator(work.cpDestination(), error), fs::directory_iterator());
    if (error || copied != FILES)
        fail("cp -r copied " + std::to_string(copied) + " files");
    fs::remove_all(work.cpDestination());
    return took;
}

// The threads the helper copies on here: its own and its pool's, one less
// than the processors it may use, at most three.
int helperThreads()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? CPU_COUNT(&allowed)
                               : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1, 3) + 1;
}

// The kernel's floor: copies the source folder's files into a new folder on
// `threads` threads with only the calls a copy that shows whole files only
// must make, and answers the microseconds it took (the folder's listing
// included, as cp lists it). The folder is removed afterwards.
std::int64_t timedFloor(const Workspace& work, int threads)
{
    const fs::path target = work.root / "floordst";
    const std::int64_t start = rt::Microseconds();
    const int from = ::open(work.source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0 || ::mkdir(target.c_str(), 0755) != 0)
        fail("the floor cannot open its folders");
    const int into = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(work.source()))
        names.push_back(entry.path().filename().string());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto copyAll = [&] {
        for (std::size_t i = next++; i < names.size(); i = next++) {
            const int in = ::openat(from, names[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            const int out = in < 0 || ::fstat(in, &st) != 0
                                ? -1
                                : ::openat(into, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, st.st_mode & 07777);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            if (out < 0 || ::copy_file_range(in, nullptr, out, nullptr, 1 << 23, 0) < 0
                || ::futimens(out, times) != 0 || ::linkat(out, "", into, names[i].c_str(), AT_EMPTY_PATH) != 0)
                failed = true;
            if (out >= 0)
                ::close(out);
            if (in >= 0)
                ::close(in);
        }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(copyAll);
    copyAll();
    for (std::thread& thread : others)
        thread.join();
    const std::int64_t took = rt::Microseconds() - start;
    ::close(into);
    ::close(from);
    if (failed)
        fail("the floor could not copy every file");
    fs::remove_all(target);
    return took;
}

// The machine's load averages as /proc/loadavg gives them (1, 5 and 15
// minutes), or "unknown".
std::string loadAverages()
{
    char text[64] = {};
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    if (fd >= 0)
        ::close(fd);
    if (n <= 0)
        return "unknown";
    // The first three fields.
    std::string fields(text, static_cast<std::size_t>(n));
    std::size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i)
        end = fields.find(' ', end + (i ? 1 : 0));
    return fields.substr(0, end);
}

// Pins this thread, and so the programs it starts from now on, to the first
// processor it may use, for the life of the object; then gives it back every
// processor it had.
class OneProcessor final {
public:
    explicit OneProcessor(bool pin)
    {
        if (!pin || ::sched_getaffinity(0, sizeof m_all, &m_all) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        m_pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (m_pinned)
            (void)::sched_setaffinity(0, sizeof m_all, &m_all);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t m_all{};
    bool m_pinned = false;
};

class Bench;

// The application object: Event_Open starts the benchmark inside the running
// loop. An exception that escapes a handler is reported and the program goes
// on, as in Tovarin; the benchmark then fails.
class BenchApplication final : public rt::Application {
public:
    using rt::Application::Application;

    void Event_Open() override;
    bool Event_UnhandledException(const rt::RuntimeException& error) override
    {
        std::fprintf(stderr, "bench-pickup: unhandled %s: %s\n", error.TypeName().c_str(), error.Message().c_str());
        ++unhandled;
        return true;
    }

    Bench* bench = nullptr;
    int unhandled = 0;
};

// The rounds, driven by timers and the socket's events in the real loop:
// each round times cp -r, then starts the helper's copy and returns to the
// loop; the window's DataAvailable handler, wrapped, stamps what the bar
// shows after each read; after the end message the bench waits for the
// helper to exit, checks the files and starts the next round.
class Bench {
public:
    Bench(BenchApplication& app, const Workspace& work, int rounds)
        : m_app(app)
        , m_work(work)
        , m_rounds(rounds)
    {
    }

    void start();

private:
    tovarin::Window1& window() { return tovarin::Window1::Instance(); }

    void startRound();
    void afterRead();
    void checkEnded();
    void finishRound();
    void nextCopy();
    void report();

    void schedule(int milliseconds, std::function<void()> action)
    {
        m_step.SetActionHandler(std::move(action));
        m_step.SetPeriod(milliseconds);
        m_step.SetMode(rt::Timer::ModeSingle);
    }

    void checkNoFault()
    {
        if (m_app.unhandled > 0)
            fail("the window raised an exception (above)");
    }

    BenchApplication& m_app;
    const Workspace& m_work;
    const int m_rounds;
    std::vector<std::string> m_picked;
    rt::Timer m_step;

    // The round under way, and which of its two copies: the helper on one
    // processor or on all of them.
    int m_round = 0;
    int m_side = 0;
    bool m_oneProcessor = false;
    bool m_running = false;
    std::int64_t m_start = 0;
    std::int64_t m_cpuStart = 0;
    std::int64_t m_shownReal = 0; // the bar first showing FILES of FILES (wall clock)
    std::int64_t m_end = 0;
    std::int64_t m_cpuEnd = 0;
    std::int64_t m_childCpuStart = 0;
    std::int64_t m_firstRead = 0;
    std::int64_t m_written = 0; // DoFileExec returned: the order written, the helper launched
    long m_reads = 0;

    std::vector<double> m_cps;
    std::vector<double> m_copies;
    std::vector<double> m_oneProcessorCopies;
    std::vector<double> m_oneProcessorCps;
    std::vector<double> m_floors;
    std::vector<double> m_oneProcessorFloors;
    std::vector<double> m_lags;
    std::vector<double> m_cpus;
    std::vector<double> m_writes;
    std::vector<double> m_firstReads;
};

void BenchApplication::Event_Open()
{
    bench->start();
}

void Bench::start()
{
    std::printf("bench-pickup: %d files of 100 bytes in %s, %d rounds; load average %s\n", FILES,
                m_work.source().c_str(), m_rounds, loadAverages().c_str());
    m_work.makeFiles();
    for (int i = 0; i < FILES; ++i)
        m_picked.push_back(
            rt::FolderItem::fromPosix((m_work.source() / Workspace::fileName(i)).string(), false).AbsolutePath());

    tovarin::Window1& w = window();
    // Every read of the socket goes to the window's own handler; the bench
    // only looks at the bar afterwards.
    w.myIPCSocket1->SetDataAvailableHandler([this, &w] {
        w.myIPCSocket1_DataAvailable();
        afterRead();
    });
    (void)timedCp(m_work); // warm-up: cp, its libraries and the files' pages
    schedule(1, [this] { startRound(); });
}

void Bench::startRound()
{
    if (m_side == 0) {
        // cp -r free and pinned, taking turns to go first as the helper's
        // two sides do.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (m_round % 2 == 0)) {
                m_cps.push_back(static_cast<double>(timedCp(m_work)) / 1000.0);
            } else {
                const OneProcessor pinned(true);
                m_oneProcessorCps.push_back(static_cast<double>(timedCp(m_work)) / 1000.0);
            }
        }
        m_floors.push_back(static_cast<double>(timedFloor(m_work, helperThreads())) / 1000.0);
        {
            const OneProcessor pinned(true);
            m_oneProcessorFloors.push_back(static_cast<double>(timedFloor(m_work, 1)) / 1000.0);
        }
    }
    m_work.renewDestination();
    // The two sides take turns to go first.
    m_oneProcessor = (m_side == 0) == (m_round % 2 == 1);

    tovarin::Window1& w = window();
    w.selectedFileList = m_picked;
    w.selectedFileListsPath = rt::FolderItem::fromPosix(m_work.source().string(), true).AbsolutePath();
    m_shownReal = 0;
    m_end = 0;
    m_reads = 0;
    m_firstRead = 0;
    m_running = true;
    m_childCpuStart = cpuMicros(RUSAGE_CHILDREN);
    m_cpuStart = cpuMicros();
    m_start = rt::Microseconds();
    {
        // The helper keeps the processors it was started with.
        const OneProcessor pinned(m_oneProcessor);
        w.DoFileExec(shared::Operation::Copy);
    }
    m_written = rt::Microseconds();
    checkNoFault();
    if (!tovarin::pickup::HelperProcess().IsRunning() && !w.ProgressBar1->Visible())
        fail("DoFileExec started no helper (the status text reads \"" + w.StaticText3->Text() + "\")");
    schedule(static_cast<int>(ROUND_DEADLINE_US / 1000), [] { fail("the helper's copy did not end in time"); });
}

void Bench::afterRead()
{
    if (!m_running)
        return;
    if (m_reads++ == 0)
        m_firstRead = rt::Microseconds();
    tovarin::Window1& w = window();
    const bool lastShown =
        w.ProgressBar1->Visible() && w.ProgressBar1->Maximum() == FILES && w.ProgressBar1->Value() == FILES;
    const bool ended = !w.ProgressBar1->Visible();
    // The last count and the end may come in one read: both were applied by
    // the handler that just returned, so the count was shown now too.
    if (m_shownReal == 0 && (lastShown || ended))
        m_shownReal = realMicros();
    if (!ended)
        return;
    m_end = rt::Microseconds();
    m_cpuEnd = cpuMicros();
    m_running = false;
    schedule(EXIT_POLL_MS, [this] { checkEnded(); });
}

void Bench::checkEnded()
{
    if (tovarin::pickup::HelperProcess().IsRunning()) {
        if (rt::Microseconds() - m_start > ROUND_DEADLINE_US)
            fail("the helper did not exit after its end message");
        schedule(EXIT_POLL_MS, [this] { checkEnded(); });
        return;
    }
    finishRound();
}

void Bench::finishRound()
{
    checkNoFault();
    if (tovarin::pickup::HelperProcess().ExitCode() != 0)
        fail("the helper exited with " + std::to_string(tovarin::pickup::HelperProcess().ExitCode()));
    std::error_code error;
    const auto copied =
        std::distance(fs::directory_iterator(m_work.destination(), error), fs::directory_iterator());
    if (error || copied != FILES)
        fail("the helper copied " + std::to_string(copied) + " files");

    // The last progress message went out once all but REPORTS_AHEAD of the
    // items before the last were in place (the helper copies several at
    // once): the change time of the item that completes that many, the
    // (FILES - 1 - REPORTS_AHEAD)-th earliest, is no later than the message.
    std::vector<std::int64_t> placed;
    placed.reserve(FILES - 1);
    for (int i = 0; i < FILES - 1; ++i) {
        struct stat st {};
        const fs::path item = m_work.destination() / Workspace::fileName(i);
        if (::stat(item.c_str(), &st) != 0)
            fail("cannot stat " + item.string());
        placed.push_back(std::int64_t{st.st_ctim.tv_sec} * 1'000'000 + st.st_ctim.tv_nsec / 1000);
    }
    const auto completing = placed.begin() + (FILES - 2 - shared::REPORTS_AHEAD);
    std::nth_element(placed.begin(), completing, placed.end());
    const std::int64_t sentNoEarlier = *completing;

    const double copy = static_cast<double>(m_end - m_start) / 1000.0;
    const double lag = static_cast<double>(m_shownReal - sentNoEarlier) / 1000.0;
    const double cpu = static_cast<double>(m_cpuEnd - m_cpuStart) / 1000.0;
    // The helper has been reaped by now; cp's runs were counted before the start.
    const double helperCpu = static_cast<double>(cpuMicros(RUSAGE_CHILDREN) - m_childCpuStart) / 1000.0;
    const double firstRead = static_cast<double>(m_firstRead - m_start) / 1000.0;
    const double written = static_cast<double>(m_written - m_start) / 1000.0;
    if (m_oneProcessor) {
        m_oneProcessorCopies.push_back(copy);
        std::printf("  round %d: helper %7.1f ms on one processor   cp -r %6.1f ms there\n", m_round + 1, copy,
                    m_oneProcessorCps.back());
        std::fflush(stdout);
        nextCopy();
        return;
    }
    m_copies.push_back(copy);
    m_lags.push_back(lag);
    m_cpus.push_back(cpu);
    m_writes.push_back(written);
    m_firstReads.push_back(firstRead);
    std::printf("  round %d: helper %7.1f ms   cp -r %6.1f ms   lag <= %5.1f ms   CPU: Tovarin %6.1f ms,"
                " helper %6.1f ms   DoFileExec %5.1f ms   first read after %5.1f ms   %ld reads\n",
                m_round + 1, copy, m_cps.back(), lag, cpu, helperCpu, written, firstRead, m_reads);
    std::fflush(stdout);
    nextCopy();
}

void Bench::nextCopy()
{
    if (++m_side == 2) {
        m_side = 0;
        ++m_round;
    }
    if (m_round < m_rounds) {
        schedule(1, [this] { startRound(); });
        return;
    }
    report();
    m_app.Quit(0);
}

void Bench::report()
{
    const double cp = bench::Median(m_cps);
    const double copy = bench::Median(m_copies);
    const double lag = *std::max_element(m_lags.begin(), m_lags.end());
    const double cpu = bench::Median(m_cpus);
    const bool copyMet = copy <= RATIO_TARGET * cp;
    const double oneProcessor = bench::Median(m_oneProcessorCopies);
    const bool processorsMet = copy <= oneProcessor;
    const double oneProcessorCp = bench::Median(m_oneProcessorCps);
    const bool oneProcessorMet = oneProcessor <= ONE_PROCESSOR_TARGET * oneProcessorCp;
    const bool lagMet = lag <= LAG_TARGET_MS;
    timespec tick{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);

    std::printf("\nfile times' clock tick: %.1f ms; load average at the end %s\n\n",
                static_cast<double>(tick.tv_nsec) / 1e6, loadAverages().c_str());
    std::printf("%-40s %10s %12s %8s %-14s %s\n", "figure", "value", "reference", "ratio", "target", "met");
    std::printf("%-40s %8.1fms %8.1fms cp %7.2fx %-14s %s\n", "copy through the helper, median", copy, cp,
                copy / cp, "<= 0.5x cp -r", copyMet ? "yes" : "NO");
    std::printf("%-40s %8.1fms %8.1fms cp %7.2fx %-14s %s\n", "copy on one processor, median", oneProcessor,
                oneProcessorCp, oneProcessor / oneProcessorCp, "<= 1.2x cp -r", oneProcessorMet ? "yes" : "NO");
    std::printf("%-40s %8.1fms %6.1fms one %7.2fx %-14s %s\n", "copy on every processor vs one, median", copy,
                oneProcessor, copy / oneProcessor, "<= 1.0x one", processorsMet ? "yes" : "NO");
    const double floor = bench::Median(m_floors);
    const double oneProcessorFloor = bench::Median(m_oneProcessorFloors);
    std::printf("%-40s %8.1fms %8.1fms cp %7.2fx %-14s %s\n",
                ("the kernel's floor, " + std::to_string(helperThreads()) + " threads").c_str(), floor, cp,
                floor / cp, "-", "-");
    std::printf("%-40s %8.1fms %8.1fms cp %7.2fx %-14s %s\n", "the kernel's floor on one processor",
                oneProcessorFloor, oneProcessorCp, oneProcessorFloor / oneProcessorCp, "-", "-");
    std::printf("%-40s %8.1fms %8.1fms cp %7.2fx %-14s %s\n", "first round's copy", m_copies.front(), m_cps.front(),
                m_copies.front() / m_cps.front(), "-", "-");
    std::printf("%-40s %8.1fms %12s %8s %-14s %s\n", "DoFileExec, median", bench::Median(m_writes), "-", "-", "-",
                "-");
    std::printf("%-40s %8.1fms %12s %8s %-14s %s\n", "press to first report, median", bench::Median(m_firstReads),
                "-", "-", "-", "-");
    std::printf("%-40s %8.1fms %12s %8s %-14s %s\n", "last count to bar, worst round (<=)", lag, "-", "-",
                "<= 100 ms", lagMet ? "yes" : "NO");
    std::printf("%-40s %8.1fms %6.1fms copy %7.2fx %-14s %s\n", "Tovarin CPU during the copy, median", cpu, copy,
                cpu / copy, "-", "-");
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::ParseRounds(argc, argv, 10, "bench-pickup");
    if (rounds < 0)
        return 2;

    // Everything the window or the helper reads or writes lies in the
    // workspace; the helper inherits the runtime folder, where the hand-off
    // folder and the socket are.
    const Workspace work;
    bench::UseWorkspaceEnvironment(work.home(), work.config(), work.data(), work.runtime());

    BenchApplication app(argc, argv);
    // The stand-in file manager answers in-process, its front window on the
    // destination; the helper is the built bundle.
    bench::WindowRig rig(TOVARIN_RESOURCES_DIR);
    standin::Model& model = rig.model;
    tovarin::AppData().helperApp = rt::FolderItem::fromPosix(HELPER_BUNDLE, true);

    standin::Window front;
    front.name = "dst";
    front.classCode = "cfol";
    front.kind = "フォルダ";
    front.target = rt::FolderItem::fromPosix(work.destination().string(), true).AbsolutePath();
    front.bounds = {100, 100, 700, 500};
    model.AddWindow(front);

    Bench bench(app, work, rounds);
    app.bench = &bench;
    (void)tovarin::Window1::Instance();
    const int code = app.Run();

    (void)tovarin::pickup::StopHelper(0);
    return code;
}

// bench-helper: TovarinHelper carrying out one order against the system's
// own tool doing the same work on the same tree, in the same run:
//   copy of 10,000 small files in 100 folders   against  cp -r
//   copy of four files of 256 MiB               against  cp -r
//   move of the small tree within a file system against  mv
//   move of the small tree from /dev/shm to the work folder's file system
//                                               against  mv
//   copy of a tree of 2,000 files of two names each (hard links)
//                                               against  cp -a
//   zip of the small tree                       against  /usr/bin/zip -r
//   copy of a sparse 2 GiB file, 4 KiB of data  against  cp -a (and the
//                                                        room each copy takes)
// Each pair runs `--rounds` times, the sides taking turns to go first; the
// medians are printed with the median of the rounds' ratios. The helper is the built program
// started from its bundle, as Tovarin starts it, reporting to a listener of
// this program. Its figure is the order itself, from its opening report to
// its end message; the whole run with the program's start-up (the runtime
// and its window system) is printed beside it.
//
// `--compare PROGRAM` runs another build of TovarinHelper (one built from an
// earlier commit, say) in the same rounds as a further side of every pair,
// and prints its figures after this build's, against the same tool runs: a change is measured against what it
// replaced on the same machine at the same moment.
//
//   bench-helper [--work DIR] [--rounds N] [--compare PROGRAM]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/common/handoff.h"
#include "app/common/order.h"
#include "rt/files/folderitem.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int SMALL_FOLDERS = 100;
constexpr int SMALL_FILES_PER_FOLDER = 100;
constexpr int SMALL_FILE_BYTES = 1024;
constexpr int LINK_GROUPS = 2000;
constexpr int BIG_FILES = 4;
constexpr std::size_t BIG_FILE_BYTES = std::size_t{256} << 20;
constexpr off_t SPARSE_FILE_BYTES = off_t{2} << 30;
constexpr std::size_t SPARSE_DATA_BYTES = 4096;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a program from an argument vector in `folder` and waits for it;
// answers the seconds it took. A failure ends the benchmark.
double timed(const std::vector<std::string>& arguments, const std::string& folder = {})
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc == 0)
        ::waitpid(pid, &status, 0);
    const double taken = seconds(Clock::now() - start);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench-helper: %s failed\n", arguments.front().c_str());
        std::exit(1);
    }
    return taken;
}

// Tovarin's end of the socket for one run of the helper: accepts it and
// notes when the opening report and the end message arrive.
class Listener {
public:
    explicit Listener(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        const mode_t old = ::umask(0177);
        const bool ok =
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 4) == 0;
        ::umask(old);
        if (!ok) {
            std::perror("bench-helper: listen");
            std::exit(1);
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~Listener()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Waits for the connection to end; answers the seconds from the opening
    // report to the end message.
    double finish()
    {
        m_thread.join();
        if (!m_sawEnd) {
            std::fprintf(stderr, "bench-helper: the helper sent no end message\n");
            std::exit(1);
        }
        return seconds(m_end - m_open);
    }

private:
    void serve()
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        std::string pending;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::read(c, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            const auto now = Clock::now();
            pending.append(buffer.data(), static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find('\0')) != std::string::npos) {
                const std::string message = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!m_opened) {
                    m_opened = true;
                    m_open = now;
                }
                if (message == "\t\tend") {
                    m_sawEnd = true;
                    m_end = now;
                }
            }
        }
        ::close(c);
    }

    int m_fd = -1;
    std::thread m_thread;
    bool m_opened = false;
    bool m_sawEnd = false;
    Clock::time_point m_open;
    Clock::time_point m_end;
};

struct HelperTimes {
    double order = 0;
    double whole = 0;
};

class Bench {
public:
    explicit Bench(fs::path work)
        : m_work(std::move(work))
        , m_run(m_work / "run")
    {
        fs::create_directories(m_run / shared::HAND_OFF_FOLDER_NAME);
        fs::permissions(m_run, fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", m_run.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    const fs::path& work() const { return m_work; }

    // One order carried out by the helper `program`, started as Tovarin
    // starts it.
    HelperTimes helper(const std::string& program, shared::Operation mode, const fs::path& item,
                       const fs::path& destination)
    {
        shared::Order order;
        order.ownProgressWindow = false;
        order.Mode = mode;
        order.SelectedFileListsPath = colon(item.parent_path(), true);
        order.ToPath = colon(destination, true);
        order.List = {colon(item, fs::is_directory(item))};
        std::ofstream(m_run / shared::HAND_OFF_FOLDER_NAME / "_sidebar_order_1", std::ios::binary)
            << shared::MakeOrderText(order) << "\n";
        Listener listener((m_run / shared::SOCKET_NAME).string());
        HelperTimes times;
        times.whole = timed({program});
        times.order = listener.finish();
        return times;
    }

    // The start-up of the helper `program` alone: a run that finds no order.
    double startUp(const std::string& program) { return timed({program}); }

private:
    static std::string colon(const fs::path& path, bool folder)
    {
        return rt::FolderItem::fromPosix(path.string(), folder).AbsolutePath();
    }

    fs::path m_work;
    fs::path m_run;
};

void writeFile(const fs::path& path, std::size_t bytes, char fill)
{
    std::ofstream out(path, std::ios::binary);
    const std::string block(std::min<std::size_t>(bytes, std::size_t{1} << 20), fill);
    for (std::size_t done = 0; done < bytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
}

void makeSmallTree(const fs::path& root)
{
    for (int d = 0; d < SMALL_FOLDERS; ++d) {
        const fs::path folder = root / ("folder" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < SMALL_FILES_PER_FOLDER; ++f)
            writeFile(folder / ("file" + std::to_string(f) + ".txt"), SMALL_FILE_BYTES, char('a' + f % 26));
    }
}

// LINK_GROUPS small files in one folder, each with a second name in another.
void makeLinkTree(const fs::path& root)
{
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    for (int i = 0; i < LINK_GROUPS; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        writeFile(root / "one" / name, SMALL_FILE_BYTES, char('a' + i % 26));
        fs::create_hard_link(root / "one" / name, root / "two" / name);
    }
}

void makeBigTree(const fs::path& root)
{
    fs::create_directories(root);
    for (int i = 0; i < BIG_FILES; ++i)
        writeFile(root / ("big" + std::to_string(i) + ".bin"), BIG_FILE_BYTES, char('A' + i));
}

// A file of SPARSE_FILE_BYTES holding SPARSE_DATA_BYTES of data in its
// middle, the rest holes.
void makeSparseFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string data(SPARSE_DATA_BYTES, 'S');
    if (fd < 0 || ::pwrite(fd, data.data(), data.size(), SPARSE_FILE_BYTES / 2) != static_cast<ssize_t>(data.size())
        || ::ftruncate(fd, SPARSE_FILE_BYTES) != 0) {
        std::perror("bench-helper: sparse file");
        std::exit(1);
    }
    ::close(fd);
}

// The room a file takes on its disk, in KiB.
long long kibOnDisk(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) / 2 : -1;
}

// Empties a folder and lets the writes of the previous side reach the disk,
// so that neither side pays for the other's write-back.
void clean(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::sync();
}

// Empties the destinations of both the tool and the helpers before a side
// of a copy: no side starts with another side's result still held in
// memory (a gigabyte of cached pages for the large files, which the kernel
// must reclaim before it can cache the new copy), whichever side ran before.
void cleanDestinations(const fs::path& byTool, const fs::path& byHelper)
{
    for (const fs::path& folder : {byTool, byHelper}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ::sync();
}

// The tool's times and, for each helper program, its order's and its whole
// run's, one of each a round.
struct Pair {
    std::vector<double> tool;
    std::vector<std::vector<double>> order;
    std::vector<std::vector<double>> whole;
};

// Runs the sides of one pair in a round: the tool (side 0) and each helper
// program (side 1 on), the first side moving on by one each round.
void runSides(int round, std::size_t helpers, const std::function<void()>& tool,
              const std::function<void(std::size_t helper)>& helper)
{
    const std::size_t sides = helpers + 1;
    for (std::size_t k = 0; k < sides; ++k) {
        const std::size_t side = (k + static_cast<std::size_t>(round)) % sides;
        if (side == 0)
            tool();
        else
            helper(side - 1);
    }
}

// The median of the rounds' own ratios: each round's two sides ran back to
// back, so a slow moment of the machine touches both.
double pairedRatio(const std::vector<double>& helper, const std::vector<double>& tool)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < helper.size() && i < tool.size(); ++i)
        ratios.push_back(helper[i] / tool[i]);
    return median(ratios);
}

void print(const std::string& name, const char* toolName, const Pair& pair, std::size_t helper)
{
    const std::vector<double>& order = pair.order[helper];
    const std::vector<double>& whole = pair.whole[helper];
    std::printf("%-30s %-7s %7.3f s   helper %7.3f s   ratio %5.2f   (whole run %7.3f s, ratio %5.2f)\n",
                name.c_str(), toolName, median(pair.tool), median(order), pairedRatio(order, pair.tool),
                median(whole), pairedRatio(whole, pair.tool));
}

} // namespace

int main(int argc, char** argv)
{
    fs::path work;
    int rounds = 5;
    std::vector<std::string> helpers{HELPER_EXECUTABLE};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--work") == 0)
            work = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--compare") == 0)
            helpers.push_back(fs::absolute(argv[i + 1]).string());
    }
    bool removeWork = false;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "tovarin-bench-helper-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return 1;
        work = pattern;
        removeWork = true;
    }
    Bench bench(work);
    const fs::path source = work / "source";
    const fs::path small = source / "small";
    const fs::path big = source / "big";
    const fs::path byTool = work / "by-tool";
    const fs::path byHelper = work / "by-helper";
    std::printf("bench-helper: %d rounds in %s\n", rounds, work.c_str());
    makeSmallTree(small);
    makeBigTree(big);
    const fs::path linked = source / "linked";
    makeLinkTree(linked);
    // Another file system for the moves across file systems: memory.
    const fs::path otherFs = fs::path("/dev/shm") / ("tovarin-bench-helper-" + std::to_string(::getpid()));
    const fs::path sparse = source / "sparse" / "sparse.bin";
    makeSparseFile(sparse);

    const std::size_t programs = helpers.size();
    Pair copySmall, copyBig, moveSmall, moveAcross, copyLinked, zipSmall, copySparse;
    // The room the last copy of the sparse file took: the tool's, each helper's.
    long long toolSparseKib = 0;
    std::vector<long long> helperSparseKib(helpers.size());
    for (Pair* pair : {&copySmall, &copyBig, &moveSmall, &moveAcross, &copyLinked, &zipSmall, &copySparse}) {
        pair->order.resize(programs);
        pair->whole.resize(programs);
    }
    const auto note = [](Pair& pair, std::size_t helper, const HelperTimes& t) {
        pair.order[helper].push_back(t.order);
        pair.whole[helper].push_back(t.whole);
    };
    std::vector<std::vector<double>> startUps(programs);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t h = 0; h < programs; ++h)
            startUps[h].push_back(bench.startUp(helpers[h]));

        // Copies: cp -r against the helper's copy order.
        for (auto [tree, pair] : {std::pair{small, &copySmall}, std::pair{big, &copyBig}}) {
            runSides(
                round, programs,
                [&, tree = tree, pair = pair] {
                    cleanDestinations(byTool, byHelper);
                    pair->tool.push_back(timed({"/bin/cp", "-r", tree.string(), byTool.string() + "/"}));
                },
                [&, tree = tree, pair = pair](std::size_t h) {
                    cleanDestinations(byTool, byHelper);
                    note(*pair, h, bench.helper(helpers[h], shared::Operation::Copy, tree, byHelper));
                });
        }

        // Moves within one file system: each side moves its own copy of
        // the small tree, made beforehand, into a folder of its own.
        const fs::path toolStart = work / "move-tool";
        clean(byTool);
        clean(toolStart);
        timed({"/bin/cp", "-r", small.string(), toolStart.string() + "/"});
        std::vector<fs::path> helperStarts, helperEnds;
        for (std::size_t h = 0; h < programs; ++h) {
            helperStarts.push_back(work / ("move-helper" + (h ? "-" + std::to_string(h) : std::string())));
            helperEnds.push_back(h ? work / ("by-helper-" + std::to_string(h)) : byHelper);
            clean(helperEnds.back());
            clean(helperStarts.back());
            timed({"/bin/cp", "-r", small.string(), helperStarts.back().string() + "/"});
        }
        ::sync();
        runSides(
            round, programs,
            [&] {
                moveSmall.tool.push_back(timed({"/bin/mv", (toolStart / "small").string(), byTool.string() + "/"}));
            },
            [&](std::size_t h) {
                note(moveSmall, h,
                     bench.helper(helpers[h], shared::Operation::Move, helperStarts[h] / "small", helperEnds[h]));
            });
        for (std::size_t h = 1; h < programs; ++h)
            fs::remove_all(helperEnds[h]);

        // Moves across file systems: each side moves its own copy of the
        // small tree, made beforehand on /dev/shm, into the work folder.
        {
            clean(byTool);
            clean(otherFs / "tool");
            timed({"/bin/cp", "-r", small.string(), (otherFs / "tool").string() + "/"});
            std::vector<fs::path> starts, ends;
            for (std::size_t h = 0; h < programs; ++h) {
                starts.push_back(otherFs / ("helper-" + std::to_string(h)));
                ends.push_back(h ? work / ("by-helper-" + std::to_string(h)) : byHelper);
                clean(ends.back());
                clean(starts.back());
                timed({"/bin/cp", "-r", small.string(), starts.back().string() + "/"});
            }
            ::sync();
            runSides(
                round, programs,
                [&] {
                    moveAcross.tool.push_back(
                        timed({"/bin/mv", (otherFs / "tool" / "small").string(), byTool.string() + "/"}));
                },
                [&](std::size_t h) {
                    note(moveAcross, h,
                         bench.helper(helpers[h], shared::Operation::Move, starts[h] / "small", ends[h]));
                });
            for (std::size_t h = 1; h < programs; ++h)
                fs::remove_all(ends[h]);
            fs::remove_all(otherFs);
        }

        // A tree of hard links: cp -a, which keeps them, against the helper.
        runSides(
            round, programs,
            [&] {
                cleanDestinations(byTool, byHelper);
                copyLinked.tool.push_back(timed({"/bin/cp", "-a", linked.string(), byTool.string() + "/"}));
            },
            [&](std::size_t h) {
                cleanDestinations(byTool, byHelper);
                note(copyLinked, h, bench.helper(helpers[h], shared::Operation::Copy, linked, byHelper));
            });

        // Zip: /usr/bin/zip run directly against the helper's zip order.
        runSides(
            round, programs,
            [&] {
                clean(byTool);
                zipSmall.tool.push_back(
                    timed({"/usr/bin/zip", "-r", "-q", (byTool / "small.zip").string(), "small"}, source.string()));
            },
            [&](std::size_t h) {
                clean(byHelper);
                note(zipSmall, h, bench.helper(helpers[h], shared::Operation::Zip, small, byHelper));
            });

        // The sparse file: cp -a, which keeps holes, against the helper.
        runSides(
            round, programs,
            [&] {
                cleanDestinations(byTool, byHelper);
                copySparse.tool.push_back(timed({"/bin/cp", "-a", sparse.string(), byTool.string() + "/"}));
                toolSparseKib = kibOnDisk(byTool / "sparse.bin");
            },
            [&](std::size_t h) {
                cleanDestinations(byTool, byHelper);
                note(copySparse, h, bench.helper(helpers[h], shared::Operation::Copy, sparse, byHelper));
                helperSparseKib[h] = kibOnDisk(byHelper / "sparse.bin");
            });
        std::fflush(stdout);
    }

    for (std::size_t h = 0; h < programs; ++h) {
        // The compared program's figures follow, marked, after this build's.
        const std::string mark = h ? "compared " + std::to_string(h) + ": " : std::string();
        if (h)
            std::printf("compared %zu: %s\n", h, helpers[h].c_str());
        std::printf("%shelper start-up without an order: %.3f s (median)\n", mark.c_str(), median(startUps[h]));
        print(mark + "copy 10,000 small files", "cp -r", copySmall, h);
        print(mark + "copy 4 files of 256 MiB", "cp -r", copyBig, h);
        print(mark + "move the small tree (one fs)", "mv", moveSmall, h);
        print(mark + "move the small tree (two fs)", "mv", moveAcross, h);
        print(mark + "copy 2,000 hard-link groups", "cp -a", copyLinked, h);
        print(mark + "zip the small tree", "zip -r", zipSmall, h);
        print(mark + "copy a sparse 2 GiB file", "cp -a", copySparse, h);
        std::printf("%s  on disk: cp -a %lld KiB, helper %lld KiB\n", mark.c_str(), toolSparseKib,
                    helperSparseKib[h]);
    }
    if (removeWork)
        fs::remove_all(work);
    return 0;
}

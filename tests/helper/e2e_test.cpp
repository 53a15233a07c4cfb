// The built TovarinHelper, started from its bundle as Tovarin starts it (no
// arguments), against a real listener in this process.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/common/handoff.h"
#include "app/common/order.h"
#include "app/common/progressmessage.h"
#include "listener.h"
#include "rt/files/folderitem.h"
#include "rt/files/posixio.h"
#include "rt/io/ipcsocket.h"
#include "rt/io/process.h"
#include "rt/io/shell.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::vector<std::string>;

using helpertest::Listener;

// Everything written to this process's standard output and error (the
// started program's included, which inherits both) goes to a file while it
// lives. zip writes its complaints to its standard output.
class OutputCapture final {
public:
    OutputCapture()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int file = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        for (int fd : {1, 2}) {
            m_saved[fd - 1] = ::dup(fd);
            ::dup2(file, fd);
        }
        ::close(file);
    }
    ~OutputCapture() { restore(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture and answers what was written.
    std::string text()
    {
        restore();
        return rt::testing::readFile(m_file.string());
    }

private:
    void restore()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : {1, 2}) {
            if (m_saved[fd - 1] < 0)
                continue;
            ::dup2(m_saved[fd - 1], fd);
            ::close(m_saved[fd - 1]);
            m_saved[fd - 1] = -1;
        }
    }

    rt::testing::TempDir m_dir;
    fs::path m_file = m_dir.path() / "output";
    int m_saved[2] = {-1, -1};
};

class HelperProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", m_run.path().c_str(), 1);
        ::setenv("XDG_STATE_HOME", m_state.path().c_str(), 1);
        fs::create_directories(m_run.path() / shared::HAND_OFF_FOLDER_NAME);
        fs::create_directories(m_files.path() / "dst");
    }
    void TearDown() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_STATE_HOME");
    }
    // Where the helper keeps its journals.
    fs::path journals() const { return m_state.path() / "com.varnoke.tovarin"; }

    std::string file(const std::string& relative) const { return (m_files.path() / relative).string(); }
    // A folder of 512 MiB, which takes a while to copy.
    void makeBigFolder()
    {
        fs::create_directories(file("big"));
        const std::string block(1 << 20, 'z');
        for (int i = 0; i < 4; ++i) {
            std::ofstream out(file("big/part" + std::to_string(i)), std::ios::binary);
            for (int mb = 0; mb < 128; ++mb)
                out << block;
        }
    }
    // The colon path of a file of the test, as both programs spell it.
    std::string colon(const std::string& relative, bool folder = false) const
    {
        return rt::FolderItem::fromPosix(file(relative), folder).AbsolutePath();
    }
    void writeOrder(const shared::Order& order)
    {
        std::ofstream(m_run.path() / shared::HAND_OFF_FOLDER_NAME / "_sidebar_order_200835972", std::ios::binary)
            << shared::MakeOrderText(order) << "\n";
    }
    Tree orderFiles() const
    {
        Tree names;
        for (const auto& entry : fs::directory_iterator(m_run.path() / shared::HAND_OFF_FOLDER_NAME))
            names.push_back(entry.path().filename().string());
        return names;
    }
    Tree names(const std::string& relative) const { return rt::testing::namesIn(file(relative)); }
    void listen()
    {
        m_listener.SetPath((m_run.path() / shared::SOCKET_NAME).string());
        m_listener.Listen();
        m_listening = true;
    }
    // Starts the program and handles events until it has ended and, when
    // the test listens, the listener has seen the connection go. The program
    // can end before the listener has read a byte; the Error of the peer
    // going away comes after the last data is read, so nothing is missed.
    void runProgram()
    {
        ASSERT_TRUE(m_program.Start({HELPER_EXECUTABLE}).ok());
        EXPECT_TRUE(rt::testing::RunEventsUntil(
            [this] { return !m_program.IsRunning() && (!m_listening || m_listener.errors > 0); }, 60000))
            << "running " << m_program.IsRunning() << ", connected " << m_listener.connected << ", messages "
            << m_listener.messages.size();
    }

    rt::testing::TempDir m_run;
    rt::testing::TempDir m_state;
    rt::testing::TempDir m_files;
    Listener m_listener;
    bool m_listening = false;
    rt::Process m_program;
};

TEST_F(HelperProgramTest, CopiesAndReportsOverTheSocketThenEndsWithZero)
{
    std::ofstream(file("a.txt")) << "a";
    fs::create_directories(file("dir/sub"));
    std::ofstream(file("dir/sub/b")) << "b";
    shared::Order order;
    order.ownProgressWindow = false;
    order.SelectedFileListsPath = colon("", true);
    order.ToPath = colon("dst", true);
    order.List = {colon("a.txt"), colon("dir", true)};
    writeOrder(order);
    listen();

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(m_listener.messages, (Tree{"2|0|", "2|1|a.txt", "2|2|dir", "||end"}));
    EXPECT_EQ(names("dst"), (Tree{"a.txt", "dir"}));
    EXPECT_TRUE(fs::exists(file("dst/dir/sub/b")));
    EXPECT_EQ(orderFiles(), Tree{});
}

TEST_F(HelperProgramTest, WithNobodyListeningItEndsWithZeroAndLeavesTheOrder)
{
    std::ofstream(file("a.txt")) << "a";
    shared::Order order;
    order.ToPath = colon("dst", true);
    order.List = {colon("a.txt")};
    writeOrder(order);

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(orderFiles().size(), 1u);
    EXPECT_EQ(names("dst"), Tree{});
}

TEST_F(HelperProgramTest, CancelDuringACopyEndsWithZeroAndNoPartialItem)
{
    makeBigFolder();
    shared::Order order;
    order.ToPath = colon("dst", true);
    order.List = {colon("big", true)};
    writeOrder(order);
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "1|1|big")
            listener.send(shared::CANCEL_MESSAGE);
    };
    listen();

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(m_listener.messages, (Tree{"1|0|", "1|1|big"}));
    EXPECT_EQ(names("dst"), Tree{});
}

// Qt warns on every start without XDG_RUNTIME_DIR, which a normal session
// may well lack; the helper keeps its private folder itself.
TEST_F(HelperProgramTest, AStartWithoutXdgRuntimeDirPrintsNoWarningAboutIt)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    OutputCapture capture;
    runProgram();
    const std::string printed = capture.text();
    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(printed.find("XDG_RUNTIME_DIR"), std::string::npos) << printed;
}

TEST_F(HelperProgramTest, ARunThatDrawsNothingLoadsNoFontConfiguration)
{
    // A configuration that is not there: fontconfig says so on stderr the
    // moment it loads one, which a run without its window never needs.
    const fs::path missing = m_run.path() / "no-fonts.conf";
    ::setenv("FONTCONFIG_FILE", missing.c_str(), 1);
    OutputCapture capture;
    runProgram();
    ::unsetenv("FONTCONFIG_FILE");
    const std::string printed = capture.text();
    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(printed.find("Fontconfig"), std::string::npos) << printed;
}

TEST_F(HelperProgramTest, APeerThatGoesAwayEndsTheRunWithZeroNotASignal)
{
    for (int i = 0; i < 200; ++i)
        std::ofstream(file("f" + std::to_string(i))) << i;
    shared::Order order;
    order.ToPath = colon("dst", true);
    for (int i = 0; i < 200; ++i)
        order.List.push_back(colon("f" + std::to_string(i)));
    writeOrder(order);
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "200|1|f0")
            listener.Close();
    };
    listen();

    ASSERT_TRUE(m_program.Start({HELPER_EXECUTABLE}).ok());
    ASSERT_TRUE(rt::testing::RunEventsUntil([this] { return !m_program.IsRunning(); }, 60000));

    EXPECT_EQ(m_program.TerminationSignal(), 0);
    EXPECT_EQ(m_program.ExitCode(), 0);
    for (const std::string& name : names("dst"))
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(HelperProgramTest, AYesOrderShowsItsOwnWindowAndNeedsNoListener)
{
    std::ofstream(file("a.txt")) << "a";
    shared::Order order;
    order.ownProgressWindow = true;
    order.Mode = shared::Operation::Zip;
    order.ToPath = colon("dst", true);
    order.List = {colon("a.txt")};
    writeOrder(order);

    runProgram();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(names("dst"), Tree{"a.zip"});
    EXPECT_EQ(orderFiles(), Tree{});
}

// A chain of `levels` folders of one-byte names below `root`, then the file
// "deep": made relative to open folders, so any depth can be made.
bool makeNarrowDeepTree(const std::string& root, int levels)
{
    fs::create_directories(root);
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && folder >= 0; ++level) {
        ::mkdirat(folder, "d", 0755);
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    const int file = ::openat(folder, "deep", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(folder);
    const bool written = file >= 0 && ::write(file, "x", 1) == 1;
    ::close(file);
    return written;
}

struct DeepTreeRemoval {
    std::string root;
    ~DeepTreeRemoval() { (void)rt::removeTree(root); }
};

// zip holds one open folder per level it descends and leaves out in silence
// what lies below the level where its descriptors run out. Under the usual
// limit of 1024 (soft and hard, so nothing can raise it) a zip is whole, or
// refused and told: too deep for the limit, or deeper than a path reaches.
TEST_F(HelperProgramTest, UnderTheUsualOpenFileLimitAZipIsWholeOrRefusedAndTold)
{
    struct Row {
        const char* name;
        int levels;         // below the picked folder
        const char* reason; // nullptr: the archive is whole
    };
    const Row rows[] = {
        {"AsDeepAsZipCanOpen", 1020, nullptr},
        {"OneLevelDeeper", 1021,
         "1022 levels of folders, deeper than zip can open under the open-file limit of 1024"},
        {"FifteenHundredLevelsWithinAPath", 1500, "1501 levels of folders"},
        {"ThreeThousandLevelsPastAPath", 3000, "File name too long"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed relative to open folders whatever the row's end: deeper
        // than a path, the tree outlasts the temporary folder's own removal.
        const DeepTreeRemoval removal{file("t")};
        ASSERT_TRUE(makeNarrowDeepTree(file("t"), row.levels));
        shared::Order order;
        order.Mode = shared::Operation::Zip;
        order.SelectedFileListsPath = colon("", true);
        order.ToPath = colon("dst", true);
        order.List = {colon("t", true)};
        writeOrder(order);
        m_listener.messages.clear();
        m_listener.errors = 0;
        listen();
        OutputCapture capture;

        ASSERT_TRUE(m_program.Start({"prlimit", "--nofile=1024", HELPER_EXECUTABLE}).ok());
        ASSERT_TRUE(rt::testing::RunEventsUntil([this] { return !m_program.IsRunning() && m_listener.errors > 0; },
                                                120000));
        const std::string printed = capture.text();

        if (!row.reason) {
            EXPECT_EQ(m_program.ExitCode(), 0) << printed;
            EXPECT_EQ(m_listener.messages, (Tree{"1|0|", "||end"}));
            rt::Shell shell;
            ASSERT_TRUE(shell.Execute("unzip -Z1 '" + file("dst/t.zip") + "' | wc -l").ok());
            EXPECT_EQ(std::stoi(shell.Result()), row.levels + 2);
            std::string leaf = "t";
            for (int level = 0; level < row.levels; ++level)
                leaf += "/d";
            ASSERT_TRUE(shell.Execute("unzip -p '" + file("dst/t.zip") + "' '" + leaf + "/deep'").ok());
            EXPECT_EQ(shell.Result(), "x");
        } else {
            EXPECT_EQ(m_program.ExitCode(), 1);
            EXPECT_EQ(m_listener.messages, (Tree{"1|0|", "||failed|t.zip", "||end"}));
            EXPECT_EQ(names("dst"), Tree{});
            EXPECT_NE(printed.find("TovarinHelper: t.zip was not carried out whole: "), std::string::npos)
                << printed;
            EXPECT_NE(printed.find(row.reason), std::string::npos) << printed;
        }
        fs::remove_all(file("dst"));
        fs::create_directories(file("dst"));
    }
}

// The program stopped by a signal in the middle of a copy or a zip: a stop
// signal counts as a cancel (exit code 0, nothing left behind); SIGKILL
// leaves a hidden temporary that the next run removes. zip never outlives
// the program.
class HelperStoppedTest : public HelperProgramTest {
protected:
    // The process ids of a process's children.
    static std::vector<int> childrenOf(int pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        std::vector<int> children;
        for (int child = 0; in >> child;)
            children.push_back(child);
        return children;
    }
    static bool ended(int pid)
    {
        const std::string state = rt::testing::processState(pid);
        return state.empty() || state == "Z";
    }
    // What a run may leave: the destination's items and journals, in the
    // state folder or the runtime folder.
    Tree leftovers() const
    {
        Tree found = names("dst");
        for (const fs::path& folder : {m_run.path(), journals()})
            if (fs::exists(folder))
                for (const auto& entry : fs::directory_iterator(folder))
                    if (entry.path().extension() == ".journal")
                        found.push_back(entry.path().filename().string());
        return found;
    }
    // Two files of 48 MiB that do not compress, which keep zip busy.
    void makeNoise()
    {
        std::string noise(48 << 20, '\0');
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(noise.data() + i, &value, 8);
        }
        for (const char* name : {"noise1", "noise2"})
            std::ofstream(file(name), std::ios::binary) << noise;
    }
    // Runs the order, sends `signalNumber` once `ready` holds, and waits
    // for the program's end.
    void runAndStop(int signalNumber, const std::function<bool()>& ready)
    {
        m_listener.onMessage = {};
        listen();
        ASSERT_TRUE(m_program.Start({HELPER_EXECUTABLE}).ok());
        ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return ready() || !m_program.IsRunning(); }, 60000));
        ASSERT_TRUE(m_program.IsRunning()) << "ended before the signal";
        ASSERT_EQ(::kill(m_program.ProcessID(), signalNumber), 0);
        ASSERT_TRUE(rt::testing::RunEventsUntil([this] { return !m_program.IsRunning(); }, 60000));
    }
    // Runs the program once more with no order: it only cleans up.
    void runAgain()
    {
        m_listening = false;
        runProgram();
        EXPECT_EQ(m_program.ExitCode(), 0);
    }
    bool seen(const std::string& message) const
    {
        return std::find(m_listener.messages.begin(), m_listener.messages.end(), message)
               != m_listener.messages.end();
    }
};

TEST_F(HelperStoppedTest, ACopyStoppedByASignalLeavesNothingOnceRunAgain)
{
    makeBigFolder();
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        shared::Order order;
        order.ToPath = colon("dst", true);
        order.List = {colon("big", true)};
        writeOrder(order);
        m_listener.messages.clear();

        runAndStop(signalNumber, [this] { return seen("1|1|big"); });

        if (signalNumber == SIGKILL) {
            EXPECT_EQ(m_program.TerminationSignal(), SIGKILL);
            // Anything left is hidden: no half item under a real name.
            for (const std::string& name : names("dst"))
                EXPECT_EQ(name[0], '.') << name;
        } else {
            EXPECT_EQ(m_program.TerminationSignal(), 0);
            EXPECT_EQ(m_program.ExitCode(), 0);
            EXPECT_EQ(names("dst"), Tree{});
        }
        runAgain();
        EXPECT_EQ(leftovers(), Tree{});
        EXPECT_EQ(orderFiles(), Tree{});
    }
}

// The journal of a killed run lives in the user's state folder, private to
// the user, and not in the runtime folder, which the system empties at
// logout: after a kill and a logout the next run still removes the half
// copy.
TEST_F(HelperStoppedTest, AKilledCopysJournalOutlivesALogout)
{
    makeBigFolder();
    shared::Order order;
    order.ToPath = colon("dst", true);
    order.List = {colon("big", true)};
    writeOrder(order);
    // The half copy stands, with a file in it.
    const auto halfCopyStands = [this] {
        for (const auto& entry : fs::directory_iterator(file("dst")))
            if (entry.path().filename().string()[0] == '.' && entry.is_directory() && !fs::is_empty(entry.path()))
                return true;
        return false;
    };

    runAndStop(SIGKILL, halfCopyStands);

    ASSERT_EQ(names("dst").size(), 1u);
    Tree kept;
    for (const auto& entry : fs::directory_iterator(journals())) {
        kept.push_back(entry.path().filename().string());
        EXPECT_EQ(entry.symlink_status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::status(journals()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The logout: the runtime folder emptied.
    for (const auto& entry : fs::directory_iterator(m_run.path()))
        fs::remove_all(entry.path());
    fs::create_directories(m_run.path() / shared::HAND_OFF_FOLDER_NAME);

    runAgain();

    EXPECT_EQ(leftovers(), Tree{});
}

// A cancel stops zip; nothing of zip's own complaint about being stopped
// reaches the helper's output (Tovarin's, in a run).
TEST_F(HelperStoppedTest, ACancelledZipPrintsNothing)
{
    makeNoise();
    shared::Order order;
    order.Mode = shared::Operation::Zip;
    order.SelectedFileListsPath = colon("", true);
    order.ToPath = colon("dst", true);
    order.List = {colon("noise1"), colon("noise2")};
    writeOrder(order);
    int zip = 0;
    OutputCapture capture;

    runAndStop(SIGTERM, [&] {
        const std::vector<int> children = childrenOf(m_program.ProcessID());
        zip = children.empty() ? 0 : children.front();
        return seen("0|0|") && zip != 0;
    });
    EXPECT_TRUE(rt::testing::RunEventsUntil([zip] { return ended(zip); }, 10000)) << "zip " << zip << " runs on";
    const std::string printed = capture.text();

    EXPECT_EQ(m_program.ExitCode(), 0);
    EXPECT_EQ(names("dst"), Tree{});
    EXPECT_EQ(printed, "");
}

TEST_F(HelperStoppedTest, AZipStoppedByASignalEndsZipAndLeavesNothingOnceRunAgain)
{
    makeNoise();
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        shared::Order order;
        order.Mode = shared::Operation::Zip;
        order.SelectedFileListsPath = colon("", true);
        order.ToPath = colon("dst", true);
        order.List = {colon("noise1"), colon("noise2")};
        writeOrder(order);
        m_listener.messages.clear();
        int zip = 0;

        runAndStop(signalNumber, [&] {
            const std::vector<int> children = childrenOf(m_program.ProcessID());
            zip = children.empty() ? 0 : children.front();
            return seen("0|0|") && zip != 0;
        });

        EXPECT_TRUE(rt::testing::RunEventsUntil([zip] { return ended(zip); }, 10000))
            << "zip " << zip << " runs on";
        if (signalNumber != SIGKILL) {
            EXPECT_EQ(m_program.ExitCode(), 0);
            EXPECT_EQ(names("dst"), Tree{});
        }
        runAgain();
        EXPECT_EQ(leftovers(), Tree{});
    }
}

} // namespace

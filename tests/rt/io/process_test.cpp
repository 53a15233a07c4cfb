#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/files/posixio.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

using rt::testing::processState;
using rt::testing::readFile;

class ProcessTest : public ::testing::Test {
protected:
    rt::testing::TempDir dir;
    rt::Process process;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUninterpretedInTheWorkingFolder)
{
    // Each name is one argument of touch, created relative to the working folder.
    const std::vector<std::string> names = {"$(touch X)", "`touch Y`", "a'b\"c d", "*", "; touch Z", "-n"};
    std::vector<std::string> arguments = {"touch", "--"};
    arguments.insert(arguments.end(), names.begin(), names.end());

    ASSERT_TRUE(process.Start(arguments, dir.path().string()).ok());
    ASSERT_TRUE(process.Wait().ok());
    EXPECT_EQ(process.ExitCode(), 0);

    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(ProcessTest, ReportsExitCodeAndProcessID)
{
    ASSERT_TRUE(process.Start({"sh", "-c", "echo $$ > pid; exit 7"}, dir.path().string()).ok());
    ASSERT_TRUE(process.Wait().ok());
    EXPECT_FALSE(process.IsRunning());
    EXPECT_EQ(process.ExitCode(), 7);
    EXPECT_EQ(process.TerminationSignal(), 0);
    EXPECT_EQ(readFile(dir.path() / "pid"), std::to_string(process.ProcessID()) + "\n");
}

TEST_F(ProcessTest, SignalEndsTheChildAndIsRefusedOnceItHasEnded)
{
    ASSERT_TRUE(process.Start({"sleep", "60"}).ok());
    EXPECT_TRUE(process.IsRunning());
    // A second child while the first runs is refused.
    EXPECT_FALSE(process.Start({"true"}).ok());
    // Not ended yet: the wait runs out and the child still runs.
    EXPECT_FALSE(process.Wait(0).ok());
    EXPECT_TRUE(process.IsRunning());

    ASSERT_TRUE(process.Signal(SIGTERM).ok());
    ASSERT_TRUE(process.Wait().ok());
    EXPECT_EQ(process.TerminationSignal(), SIGTERM);
    EXPECT_EQ(process.ExitCode(), -1);
    EXPECT_FALSE(process.Signal(SIGKILL).ok());
}

TEST_F(ProcessTest, ProgramOrFolderThatCannotBeUsedIsAnError)
{
    EXPECT_FALSE(process.Start({"/nonexistent/tool"}).ok());
    EXPECT_FALSE(process.Start({"true"}, (dir.path() / "missing").string()).ok());
    EXPECT_FALSE(process.Start({}).ok());
    EXPECT_EQ(process.ProcessID(), 0);
    EXPECT_FALSE(process.Wait().ok());
}

TEST_F(ProcessTest, ChildInheritsNoDescriptorOfOurs)
{
    const int leaky = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(leaky, 3);
    ASSERT_TRUE(process.Start({"sh", "-c", "test ! -e /proc/$$/fd/" + std::to_string(leaky)}).ok());
    ASSERT_TRUE(process.Wait().ok());
    EXPECT_EQ(process.ExitCode(), 0);
    ::close(leaky);
}

TEST_F(ProcessTest, ChildOfADestroyedProcessIsReapedLater)
{
    int pid = 0;
    {
        rt::Process detached;
        ASSERT_TRUE(detached.Start({"sleep", "60"}).ok());
        pid = detached.ProcessID();
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return processState(pid) == "Z"; }));
    // The next start reaps it.
    ASSERT_TRUE(process.Start({"true"}).ok());
    EXPECT_EQ(processState(pid), "");
    ASSERT_TRUE(process.Wait().ok());
}

// A child reaped at its end: the event loop alone sees it end, with nobody
// asking, so no zombie stays, the end is recorded, and no signal goes out
// afterwards (the id may already belong to another process).
TEST_F(ProcessTest, AChildReapedAtEndLeavesNoZombieAndTakesNoSignalAfterwards)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        bool killedByOthers;
        int exitCode;
        int signal;
    };
    const Row rows[] = {
        {"exits by itself", {"sh", "-c", "exit 3"}, false, 3, 0},
        {"killed by another process", {"sleep", "60"}, true, -1, SIGKILL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rt::Process child;
        child.SetReapsAtEnd(true);
        ASSERT_TRUE(child.Start(row.arguments).ok());
        const int pid = child.ProcessID();
        if (row.killedByOthers) {
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
        }

        EXPECT_TRUE(rt::testing::RunEventsUntil([pid] { return processState(pid).empty(); }, 20000))
            << "state " << processState(pid);
        EXPECT_EQ(child.ExitCode(), row.exitCode);
        EXPECT_EQ(child.TerminationSignal(), row.signal);
        EXPECT_FALSE(child.Signal(SIGKILL).ok());
        EXPECT_FALSE(child.IsRunning());
    }
}

// The Ended event comes once per child from the loop, however its end was
// seen; not at all for a child started without the end watch, nor for one
// whose Process is gone.
TEST_F(ProcessTest, EndedIsRaisedOnceFromTheLoopWhenAWatchedChildEnds)
{
    struct Row {
        const char* name;
        bool watched;
        bool waited; // the end is seen by Wait, not by the loop's watch
        bool destroyed;
        bool restarted; // another child is started before the loop runs
        int raised;
    };
    const Row rows[] = {
        {"seen by the watch", true, false, false, false, 1},
        {"seen by Wait", true, true, false, false, 1},
        {"not watched", false, true, false, false, 0},
        {"Process destroyed first", true, true, true, false, 0},
        // Only the second child's end is told.
        {"another child started first", true, true, false, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto child = std::make_unique<rt::Process>();
        int raised = 0;
        child->Ended = [&raised] { ++raised; };
        child->SetReapsAtEnd(row.watched);
        ASSERT_TRUE(child->Start({"true"}).ok());
        if (row.waited) {
            ASSERT_TRUE(child->Wait().ok());
            EXPECT_EQ(raised, 0) << "never from inside the call";
        }
        if (row.destroyed)
            child.reset();
        if (row.restarted) {
            ASSERT_TRUE(child->Start({"sleep", "0.2"}).ok());
            rt::testing::ProcessEvents(5);
            EXPECT_EQ(raised, 0) << "the first child's end is not told";
        }
        if (row.raised > 0) {
            EXPECT_TRUE(rt::testing::RunEventsUntil([&raised] { return raised > 0; }, 20000));
        }
        rt::testing::ProcessEvents(5);
        EXPECT_EQ(raised, row.raised);
        if (child) {
            EXPECT_FALSE(child->IsRunning());
        }
    }
}

// A child that is to end with us is started another way (fork, then exec);
// it keeps every promise of a plain start.
TEST_F(ProcessTest, AChildThatEndsWithUsKeepsTheContractOfAStart)
{
    process.SetEndsWithUs(true);
    const int leaky = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(leaky, 3);
    // Looked up on PATH, in the working folder, arguments as given, no
    // descriptor of ours, standard input empty.
    ASSERT_TRUE(
        process
            .Start({"sh", "-c",
                    "test ! -e /proc/$$/fd/" + std::to_string(leaky) + " && test -z \"$(cat)\" && pwd > \"$1\"",
                    "sh", "a 'b"},
                   dir.path().string())
            .ok());
    ASSERT_TRUE(process.Wait().ok());
    ::close(leaky);
    EXPECT_EQ(process.ExitCode(), 0);
    EXPECT_EQ(readFile(dir.path() / "a 'b"), dir.path().string() + "\n");

    EXPECT_FALSE(process.Start({"/nonexistent/tool"}).ok());
    EXPECT_FALSE(process.Start({"no-such-tool-anywhere"}).ok());
    EXPECT_FALSE(process.Start({"true"}, (dir.path() / "missing").string()).ok());
    EXPECT_FALSE(process.IsRunning());
}

// A child started in an open folder works in that very folder: the folder's
// path swapped for a link to another folder after it was opened leads the
// child nowhere else, with or without ending with us.
TEST_F(ProcessTest, AChildStartedInAnOpenFolderWorksThereWhateverItsPathLeadsToNow)
{
    for (const bool endsWithUs : {false, true}) {
        SCOPED_TRACE(endsWithUs ? "ends with us" : "outlives us");
        fs::remove_all(dir.path() / "work");
        fs::remove_all(dir.path() / "work.kept");
        fs::remove_all(dir.path() / "other");
        fs::create_directories(dir.path() / "work");
        fs::create_directories(dir.path() / "other");
        auto work = rt::Folder::open((dir.path() / "work").string());
        ASSERT_TRUE(work.ok());
        fs::rename(dir.path() / "work", dir.path() / "work.kept");
        fs::create_directory_symlink(dir.path() / "other", dir.path() / "work");

        process.SetEndsWithUs(endsWithUs);
        ASSERT_TRUE(process.Start({"touch", "made"}, work.value()).ok());
        ASSERT_TRUE(process.Wait().ok());
        EXPECT_EQ(process.ExitCode(), 0);
        EXPECT_TRUE(fs::exists(dir.path() / "work.kept" / "made"));
        EXPECT_TRUE(fs::is_empty(dir.path() / "other"));
    }
}

// Two processes of the test's own each start `sleep`, one asking for it to
// end with it, and both end by SIGKILL: only that sleep goes. The one that
// goes is the clock for the one that stays.
TEST_F(ProcessTest, OnlyAChildThatEndsWithUsGoesWhenItsParentIsKilled)
{
    const auto startParent = [](bool endsWithUs, pid_t& parent, int& sleeper) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            rt::Process child;
            child.SetEndsWithUs(endsWithUs);
            const int pid = child.Start({"sleep", "60"}).ok() ? child.ProcessID() : 0;
            [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &pid, sizeof pid);
            ::pause();
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        ASSERT_EQ(::read(pipeFds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
        ::close(pipeFds[0]);
        ASSERT_GT(sleeper, 0);
    };
    pid_t ending = 0;
    pid_t staying = 0;
    int endingSleeper = 0;
    int stayingSleeper = 0;
    startParent(true, ending, endingSleeper);
    startParent(false, staying, stayingSleeper);
    for (const pid_t parent : {ending, staying}) {
        ASSERT_EQ(::kill(parent, SIGKILL), 0);
        ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    }

    // Killed, the sleep is a zombie until its new parent reaps it.
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] {
        const std::string state = processState(endingSleeper);
        return state.empty() || state == "Z";
    }));
    const std::string stayingState = processState(stayingSleeper);
    EXPECT_TRUE(!stayingState.empty() && stayingState != "Z") << "state " << stayingState;
    ::kill(stayingSleeper, SIGKILL);
}

} // namespace

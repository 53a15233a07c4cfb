/*
 * Runs commands through rt::Shell and checks two things: the exit code it reports, and the one
 * text it gathers from the command's output and error streams. A table of commands covers plain
 * output, exit status, interleaved error output, empty input, death by a signal, a missing program
 * and a pipeline over many bytes. The other tests cover three more cases. Execute must return
 * while a background job still holds the output open. A time-out must kill the command's process
 * group but keep what was already printed. The child must get none of the test's own descriptors.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "rt/io/shell.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

using rt::testing::processState;

struct ShellCase {
    const char* name;
    const char* command;
    int errorCode;
    const char* result;
};

class ShellTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellTest, ReportsExitCodeAndEverythingTheCommandWrote)
{
    const ShellCase& c = GetParam();
    rt::Shell shell;
    // Execute succeeds for every case, even for non-zero exits and signals, so the command's
    // outcome is read only through ErrorCode and Result.
    ASSERT_TRUE(shell.Execute(c.command).ok());
    EXPECT_EQ(shell.ErrorCode(), c.errorCode);
    EXPECT_EQ(shell.Result(), c.result);
}

// Following the shell's convention, a command killed by a signal is reported as 128 plus the
// signal number, and a command that cannot be found as 127.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShellTest,
    ::testing::Values(ShellCase{"output", "printf 'a\\nb'", 0, "a\nb"},
                      ShellCase{"exitCode", "echo partial; exit 3", 3, "partial\n"},
                      ShellCase{"errorOutputInOrder", "echo out; echo err >&2; echo again", 0, "out\nerr\nagain\n"},
                      // Input is /dev/null: a command that reads it ends at once.
                      ShellCase{"inputIsEmpty", "cat; echo done", 0, "done\n"},
                      ShellCase{"endedBySignal", "kill -TERM $$", 128 + SIGTERM, ""},
                      ShellCase{"commandNotFound", "/nonexistent/tool 2>/dev/null", 127, ""},
                      ShellCase{"largeOutput", "head -c 300000 /dev/zero | tr '\\0' x | wc -c", 0, "300000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellWait, ReturnsWhenTheCommandEndsThoughABackgroundJobHoldsItsOutput)
{
    rt::Shell shell;
    // The background sleep keeps the output pipe open after the shell exits. The test passes only
    // if Execute returns when the shell ends, rather than waiting for end of file on that pipe.
    ASSERT_TRUE(shell.Execute("sleep 60 & echo $!").ok());
    EXPECT_EQ(shell.ErrorCode(), 0);
    // std::stoi reads the printed pid and stops at the trailing newline.
    const int background = std::stoi(shell.Result());
    EXPECT_GT(background, 0);
    ::kill(background, SIGKILL);
}

TEST(ShellWait, TimeOutKillsTheCommandAndWhatItStartedAndKeepsItsOutput)
{
    rt::Shell shell;
    // Long enough for a loaded machine to start the shell and print the
    // background job's id before the time-out.
    shell.SetTimeOut(2000);
    const auto result = shell.Execute("sleep 60 & echo $!; wait");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ETIMEDOUT);
    // After a time-out ErrorCode is -1, but Result still holds the pid echoed before the kill.
    EXPECT_EQ(shell.ErrorCode(), -1);
    ASSERT_FALSE(shell.Result().empty()) << "the shell printed nothing before its time-out";
    const int background = std::stoi(shell.Result());
    // Killed with its process group: soon gone, or a zombie waiting for init.
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] {
        const std::string state = processState(background);
        return state.empty() || state == "Z";
    }));
}

TEST(ShellWait, CommandInheritsNoDescriptorOfOurs)
{
    // A descriptor opened without close-on-exec, as a library might.
    const int leaky = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(leaky, 3);
    rt::Shell shell;
    // $$ is the shell's own pid, so the check looks in the child's own descriptor table for the
    // number the test opened.
    ASSERT_TRUE(shell.Execute("test -e /proc/$$/fd/" + std::to_string(leaky) + " && echo leaked").ok());
    EXPECT_EQ(shell.Result(), "");
    ::close(leaky);
}

} // namespace

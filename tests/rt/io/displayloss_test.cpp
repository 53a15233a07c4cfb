// A program whose X server ends under it: rt raises the lost-display event
// (by default the program's quit, with its Close events), removes the files
// of its listening sockets and ends with the quit's code, where Qt's X
// platform would end it with exit(1). The program is this test binary run
// again on an Xvfb of the test's own, with only the program-side test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "rt/io/ipcsocket.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

// Set for the program side only: the folder it reports through.
constexpr const char* FOLDER_VARIABLE = "RT_LOST_DISPLAY_FOLDER";

class LostDisplay : public ::testing::Test {};

// The program side: listens on a socket, notes its Close event, says it is
// ready, then runs the loop until its display goes. Ending any other way
// (the loop's time up) fails it with code 1.
TEST_F(LostDisplay, ProgramSideRunsUntilItsDisplayGoes)
{
    const char* folder = std::getenv(FOLDER_VARIABLE);
    if (!folder)
        GTEST_SKIP() << "run by EndsAsItsQuitDoesWithTheQuitsCodeAndRemovesItsSocketFiles";
    const fs::path dir(folder);
    rt::IPCSocket socket;
    socket.SetPath((dir / "listening").string());
    socket.Listen();
    ASSERT_TRUE(fs::exists(dir / "listening"));
    rt::testing::App().onClose = [dir] { std::ofstream(dir / "closed") << "closed"; };
    std::ofstream(dir / "ready") << "ready";
    rt::testing::RunEventsUntil([] { return false; }, 60000);
    ADD_FAILURE() << "the loop ran on without its display";
}

TEST_F(LostDisplay, EndsAsItsQuitDoesWithTheQuitsCodeAndRemovesItsSocketFiles)
{
    if (!rt::testing::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    rt::testing::XvfbServer server;
    ASSERT_TRUE(server.start("640x480x24"));
    rt::testing::TempDir dir;

    rt::Process program;
    {
        const rt::testing::ScopedEnv display("DISPLAY", server.display());
        const rt::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        const rt::testing::ScopedEnv folder(FOLDER_VARIABLE, dir.path().string());
        char self[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(length, 0);
        ASSERT_TRUE(program
                        .Start({std::string(self, static_cast<std::size_t>(length)),
                                "--gtest_filter=LostDisplay.ProgramSideRunsUntilItsDisplayGoes"})
                        .ok());
    }
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return fs::exists(dir.path() / "ready"); }, 20000))
        << "the program did not come up";

    server.stop();
    ASSERT_TRUE(program.Wait(20000).ok());
    ASSERT_FALSE(program.IsRunning()) << "the program runs on without its display";
    EXPECT_EQ(program.TerminationSignal(), 0);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "closed")) << "no Close event";
    EXPECT_FALSE(fs::exists(dir.path() / "listening")) << "the socket file stayed";
}

} // namespace

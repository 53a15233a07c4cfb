// A program that starts on X and cannot have its connection (no DISPLAY,
// no server there, a server that turns it away for want of the cookie) ends
// with one line saying what failed and what to do, and the status 1, where
// Qt's X platform would abort (a core dump). The program is this test binary
// run again (its start-up makes the application object), with no test.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rt/core/xserver.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

std::string self()
{
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// A display number no server answers on: no socket file of that number.
std::string unusedDisplay()
{
    for (int number = 987; number < 1100; ++number)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            return ":" + std::to_string(number);
    return ":1099";
}

TEST(XServerRefusal, EachCauseIsOneLineWithWhatToDoAndStatusOneNeverACoreDump)
{
    if (!rt::testing::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    rt::testing::CookieXServer server;
    ASSERT_TRUE(server.start("320x240x24"));
    const fs::path cookie = server.cookie(), otherCookie = server.otherCookie();

    struct Row {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> said; // empty: the program runs
    };
    const std::string display = "DISPLAY=" + server.display();
    const Row rows[] = {
        {"the server's cookie", {display, "XAUTHORITY=" + cookie.string(), "QT_QPA_PLATFORM=xcb"}, {}},
        {"another cookie",
         {display, "XAUTHORITY=" + otherCookie.string(), "QT_QPA_PLATFORM=xcb"},
         {"the X server at " + server.display() + " refused the connection", "set XAUTHORITY",
          "XAUTHORITY is " + otherCookie.string(), "Wayland"}},
        {"no authority file",
         {display, "XAUTHORITY=" + (server.folder() / "missing").string(), "QT_QPA_PLATFORM=xcb"},
         {"refused the connection", "set XAUTHORITY"}},
        {"the platform unnamed",
         {display, "XAUTHORITY=" + otherCookie.string(), "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"},
         {"refused the connection"}},
        {"off screen", {display, "XAUTHORITY=" + otherCookie.string(), "QT_QPA_PLATFORM=offscreen"}, {}},
        {"no DISPLAY", {"DISPLAY", "QT_QPA_PLATFORM=xcb"}, {"DISPLAY is not set", "xvfb-run"}},
        {"no server there",
         {"DISPLAY=" + unusedDisplay(), "QT_QPA_PLATFORM=xcb"},
         {"cannot reach the X server at " + unusedDisplay(), "set DISPLAY"}},
        {"no display name",
         {"DISPLAY=not-a-display", "QT_QPA_PLATFORM=xcb"},
         {"names no X display", "set DISPLAY"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const rt::testing::ProgramRun run =
            rt::testing::runProgram({self(), "--gtest_filter=-*"}, row.environment, 60000);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.signal, 0) << "ended by a signal";
        if (row.said.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
            continue;
        }
        rt::testing::ExpectOneLineAndStatusOne(run, "test_rt_core: ", row.said);
    }
}

TEST(XServerReset, AProgramThatIsTheServersFirstClientAlwaysStarts)
{
    // A server without -noreset starts itself again as its last client
    // leaves: the start-up probe was that client, and the program's own
    // connection fell into the reset (Qt's abort). Each run is again the
    // first client after the reset the previous run's end began. The
    // server runs at the lowest priority, as on a busy machine: it is slow
    // to notice the probe's end, so the program's own connection comes
    // before the reset that end begins. It takes only clients with its
    // cookie, as a session's server does.
    if (!rt::testing::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const rt::testing::TempDir folder;
    const fs::path cookie = folder.path() / "cookie";
    rt::testing::writeXAuthority(cookie, "reset-cookie");
    rt::testing::XvfbServer server;
    ASSERT_TRUE(server.startResetting("320x240x24", cookie));
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(server.pid()), 19), 0);
    constexpr int RUNS = 30;
    int started = 0;
    for (int run = 0; run < RUNS; ++run) {
        const rt::testing::ProgramRun result = rt::testing::runProgram(
            {self(), "--gtest_filter=-*"},
            {"DISPLAY=" + server.display(), "XAUTHORITY=" + cookie.string(), "QT_QPA_PLATFORM=xcb"}, 60000);
        ASSERT_TRUE(result.ended);
        if (result.signal == 0 && result.exitCode == 0 && result.errorOutput.empty())
            ++started;
        else
            ADD_FAILURE() << "run " << run << ": signal " << result.signal << ", status " << result.exitCode
                          << ", said: " << result.errorOutput;
    }
    EXPECT_EQ(started, RUNS);
}

} // namespace

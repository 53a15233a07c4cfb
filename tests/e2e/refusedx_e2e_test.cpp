// An X server that turns the programs away (a shell of a Wayland session
// without the session's XAUTHORITY: XWayland takes only the session's
// cookie) or is not there: each program on X, and tools/run, end with one
// line naming the cause and what to set, and a status of 1, where Qt's X
// platform aborted with a core dump. Skipped without Xvfb.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

const std::string BUILD = TOVARIN_BUILD_FOLDER;

TEST(RefusedX, EachProgramAndToolsRunSayWhyInOneLineAndEndWithStatusOne)
{
    if (!rt::testing::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    rt::testing::CookieXServer server;
    ASSERT_TRUE(server.start("640x480x24"));
    const fs::path home = server.folder(), other = server.otherCookie();

    // A Wayland session's terminal: DISPLAY names XWayland, the platform is
    // left to the programs (tools/run sets xcb itself).
    const std::vector<std::string> wayland{"DISPLAY=" + server.display(), "XAUTHORITY=" + other.string(),
                                           "WAYLAND_DISPLAY=wayland-9",   "XDG_SESSION_TYPE=wayland",
                                           "QT_QPA_PLATFORM=xcb",         "HOME=" + home.string(),
                                           "BUILD_DIR=" + BUILD,          "XDG_RUNTIME_DIR=" + home.string()};
    std::vector<std::string> toolsRun = wayland;
    toolsRun.push_back("QT_QPA_PLATFORM"); // tools/run names the platform itself
    const std::vector<std::string> refused{"refused the connection", "set XAUTHORITY",
                                           "XAUTHORITY is " + other.string()};

    struct Row {
        const char* name;
        std::vector<std::string> command;
        std::vector<std::string> environment;
        std::string program; // the line's first word
        std::vector<std::string> said;
    };
    const Row rows[] = {
        {"Tovarin", {BUILD + "/Tovarin.app/Contents/MacOS/Tovarin"}, wayland, "Tovarin", refused},
        {"TovarinHelper",
         {BUILD + "/helper/TovarinHelper.app/Contents/MacOS/TovarinHelper"},
         wayland,
         "TovarinHelper",
         refused},
        {"TovarinStandin", {BUILD + "/TovarinStandin"}, wayland, "TovarinStandin", refused},
        {"tools/run", {"/bin/bash", TOVARIN_SOURCE_DIR "/tools/run"}, toolsRun, "TovarinStandin", refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const rt::testing::ProgramRun run = rt::testing::runProgram(row.command, row.environment, 120000);
        rt::testing::ExpectOneLineAndStatusOne(run, row.program + ": the X server at " + server.display() + " ",
                                               row.said);
    }
}

} // namespace

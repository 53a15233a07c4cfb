// The stand-in program, started as a process on the offscreen platform,
// answering the Finder bridge over its real sockets.

#include <csignal>
#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2efixture.h"
#include "finder/finderae.h"
#include "finder/finderscripts.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/scriptrunner.h"
#include "rt/files/folderitem.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
namespace ae = finder::FinderAE;

using e2etest::SocketFolder;

// Connects a stream socket to the Unix socket at `path`. The zeroed address keeps sun_path
// NUL-terminated even when the path is cut to fit. Answers -1 when the connect fails; a descriptor
// it answers is the caller's to close.
int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class StandinProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The front window id is kept between queries in a global, so a value from an earlier test
        // must not carry over.
        ae::finderFrontWindowId.clear();
        folder.mkdir("Users/me/Docs");
        folder.write("Users/me/a.txt", "x");
        // home is the path in the colon-separated form the queries answer, which the tests extend
        // with "Docs:" and "a.txt".
        home = rt::FolderItem::fromPosix((folder.path() / "Users/me").string(), true).AbsolutePath();
        ASSERT_FALSE(home.empty());
        ASSERT_TRUE(
            standin
                .Start({TOVARIN_STANDIN_PROGRAM, "--socket-folder", sockets.path(), "--window",
                        (folder.path() / "Users/me").string(), "--bounds", "100,60,900,600", "--sidebar", "160"})
                .ok());
        rt::SetAppleEventSocketFolder(sockets.path());
        // The program takes real time to start listening.
        ASSERT_TRUE(e2etest::standinAnswers());
    }

    void TearDown() override
    {
        // Reset first, so no later query reaches this test's socket folder.
        rt::SetAppleEventSocketFolder("");
        // EndsOnTermAndRemovesItsSockets has already ended the program, so the kill is made only
        // while it still runs.
        if (standin.IsRunning()) {
            (void)standin.Signal(SIGKILL);
            (void)standin.Wait(e2etest::DEADLINE_MS);
        }
        ae::finderFrontWindowId.clear();
        // Drops the scripts that RegisterTovarinScripts adds in some tests.
        rt::ScriptRunner::Clear();
    }

    rt::testing::TempDir folder;
    SocketFolder sockets;
    rt::Process standin;
    std::string home;
};

TEST_F(StandinProgramTest, AnswersTheFrontWindowQueries)
{
    EXPECT_EQ(ae::GetFinderWindowBoundsAE(), "100,60,900,600");
    // 100 is the starting window's id, which later tests check still exists after other windows
    // open.
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "100");
    EXPECT_TRUE(ae::LastFinderWindowIdQueryAnswered());
    EXPECT_EQ(ae::GetFinderWindowPathAE(), home);
    EXPECT_EQ(ae::GetFinderWindowSideBarSizeAE(), "160");
    EXPECT_EQ(ae::GetFinderWindowNameAE(), "me");
    EXPECT_EQ(ae::GetFinderWindowClassAE(), "cfol");
    EXPECT_EQ(ae::GetFinderWindowKindAE(), "フォルダ");
    EXPECT_FALSE(ae::CkFinderFrontWindowCollapsedAE());
    EXPECT_EQ(ae::GetFinderVersionAE(), "10.5");
    EXPECT_TRUE(ae::CkFinderFrontAE());
    EXPECT_TRUE(ae::CkAppActivateAE("System Events"));
    // The starting window has nothing selected.
    EXPECT_EQ(ae::GetFinderItemSelectionPathAE(), "");
}

TEST_F(StandinProgramTest, CommandsAndScriptsChangeTheWindow)
{
    // Bounds and sidebar width set here read back changed, the width of 0 included.
    EXPECT_EQ(ae::SetFinderWindowBoundsAE(10, 22, 610, 422), "OK");
    EXPECT_EQ(ae::SetFinderWindowSidebarWidthAE(0), "OK");
    EXPECT_EQ(ae::GetFinderWindowBoundsAE(), "10,22,610,422");
    EXPECT_EQ(ae::GetFinderWindowSideBarSizeAE(), "0");

    finder::RegisterTovarinScripts();
    // The Docs folder in colon-separated form, handed to the script as UTF-16.
    const std::string docs = home + "Docs:";
    EXPECT_EQ(finder::fileOpenAS(
                  {rt::Variant(""), rt::Variant(finder::TextEncodModule::UTF8toUTF16(docs)), rt::Variant("1")}),
              "OK");
    EXPECT_EQ(ae::GetFinderWindowPathAE(), docs);
    // Window 100 still exists after the open.
    EXPECT_EQ(finder::ckFinderWindowWIDAS({rt::Variant("100")}), "YES");
    // Revealing a file selects it and shows its parent folder in the front window.
    EXPECT_EQ(finder::revealFileAS({rt::Variant(home + "a.txt")}), "OK");
    EXPECT_EQ(ae::GetFinderItemSelectionPathAE(), home + "a.txt");
    EXPECT_EQ(ae::GetFinderWindowPathAE(), home);
}

TEST_F(StandinProgramTest, EndsOnTermAndRemovesItsSockets)
{
    ASSERT_TRUE(standin.Signal(SIGTERM).ok());
    ASSERT_TRUE(standin.Wait(e2etest::DEADLINE_MS).ok());
    EXPECT_EQ(standin.ExitCode(), 0);
    // Both socket files, one per served signature, are gone after the end, and a query then
    // answers empty.
    EXPECT_FALSE(fs::exists(fs::path(sockets.path()) / "ae.MACS"));
    EXPECT_FALSE(fs::exists(fs::path(sockets.path()) / "ae.sevs"));
    EXPECT_EQ(ae::GetFinderWindowBoundsAE(), "");
}

// tools/run's way back to a window in a stand-in that runs already: the
// query tool opens a new front window on a POSIX folder.
TEST_F(StandinProgramTest, QueryToolOpensAWindowOnAFolderInFront)
{
    rt::Process query;
    ASSERT_TRUE(query
                    .Start({TOVARIN_QUERY_PROGRAM, "--socket-folder", sockets.path(), "open-window",
                            (folder.path() / "Users/me/Docs").string()})
                    .ok());
    ASSERT_TRUE(query.Wait(e2etest::DEADLINE_MS).ok());
    EXPECT_EQ(query.ExitCode(), 0);
    EXPECT_EQ(ae::GetFinderWindowPathAE(), home + "Docs:");
    // The new front window has an id other than the starting 100, while window 100 remains.
    EXPECT_NE(ae::GetFinderWindowIdFrontAE(), "100");
    finder::RegisterTovarinScripts();
    EXPECT_EQ(finder::ckFinderWindowWIDAS({rt::Variant("100")}), "YES");
}

TEST_F(StandinProgramTest, SecondStandinRefusesToServeTheSameSignatures)
{
    rt::Process second;
    ASSERT_TRUE(second.Start({TOVARIN_STANDIN_PROGRAM, "--socket-folder", sockets.path()}).ok());
    ASSERT_TRUE(second.Wait(e2etest::DEADLINE_MS).ok());
    // A second program on the same socket folder exits with 1, and the first still answers with
    // its bounds.
    EXPECT_EQ(second.ExitCode(), 1);
    EXPECT_EQ(ae::GetFinderWindowBoundsAE(), "100,60,900,600");
}

// A target that takes the event and never answers: the query gives up at
// its time-out with the failure value (the kept id for the id query).
TEST(FinderBridgeTimeout, UnansweredQueryGivesUpWithTheFailureValue)
{
    SocketFolder sockets;
    const std::string path = sockets.path() + "/ae.MACS";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A backlog of 4 lets the query's connection complete while nothing accepts or answers it.
    ASSERT_EQ(::listen(listener, 4), 0); // connections wait in the backlog, unanswered
    rt::SetAppleEventSocketFolder(sockets.path());
    // The kept id set before the query is what the unanswered id query returns.
    ae::finderFrontWindowId = "517";
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "517");
    EXPECT_FALSE(ae::LastFinderWindowIdQueryAnswered());
    rt::SetAppleEventSocketFolder("");
    ::close(listener);
    ae::finderFrontWindowId.clear();
}

// activateSystemEventsAS's service start: with nothing serving the system
// events, the stand-in program is started and answers.
TEST(StandinStart, StartsTheEventServiceWhenNothingServesIt)
{
    SocketFolder runtime;
    // With the socket folder reset, the event sockets are looked for in XDG_RUNTIME_DIR, here a
    // fresh folder where nothing serves them yet.
    rt::testing::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    rt::SetAppleEventSocketFolder("");
    EXPECT_FALSE(finder::scripts::SystemEventsAnswers());
    EXPECT_TRUE(finder::scripts::StartEventService(TOVARIN_STANDIN_PROGRAM, e2etest::DEADLINE_MS));

    // Stop the started service: its process id from the socket's peer.
    const int fd = connectTo(runtime.path() + "/ae.sevs");
    ASSERT_GE(fd, 0);
    ucred peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    ::close(fd);
    ::kill(peer.pid, SIGTERM);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return !fs::exists(fs::path(runtime.path()) / "ae.sevs"); },
                                            e2etest::DEADLINE_MS));
}

} // namespace

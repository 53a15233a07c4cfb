// The cancel button and the socket's peer check, with the real TovarinHelper
// started from its built bundle: a cancel stops the helper Tovarin launched
// (only that process, reaped) with nothing left under a real name, also when
// the helper has to be killed before it cleans up; a helper that ends is
// reaped at once; a process that Tovarin did not launch is not taken as the
// helper; orders run through the real helper to their end.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <csignal>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/core/appfields.h"
#include "app/core/failurelog.h"
#include "app/common/handoff.h"
#include "app/common/order.h"
#include "app/core/workers.h"
#include "companion/window1.h"
#include "pickup/helperlaunch.h"
#include "rt/files/volumes.h"
#include "rt/io/ipcsocket.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "tests/companion/fixture.h"

namespace {

namespace fs = std::filesystem;
using tovarin::Window1;
using Names = std::vector<std::string>;

// A client of the socket that is not the launched helper.
class Stranger final : public rt::IPCSocket {
public:
    int errors = 0;
    void Event_Error() override { ++errors; }
};

// The companion window with a private runtime folder of its own and the real
// helper installed. The helper runs on the real volumes, so the test's
// files are named on them too (the front window's folder included).
class CancelTest : public companiontest::CompanionTest {
protected:
    void SetUp() override
    {
        CompanionTest::SetUp();
        rt::ResetVolumeTable();
        tovarin::AppData().helperApp = rt::FolderItem::fromPosix(HELPER_BUNDLE, true);
        fs::create_directories(m_files.path() / "dst");
        standin::Window front;
        front.name = "dst";
        front.classCode = "cfol";
        front.target = colon("dst", true);
        front.bounds = {100, 100, 700, 500};
        model.AddWindow(front);
    }

    void TearDown() override
    {
        (void)tovarin::pickup::StopHelper(0);
        CompanionTest::TearDown();
    }

    std::string colon(const std::string& relative, bool folder = false) const
    {
        return rt::FolderItem::fromPosix((m_files.path() / relative).string(), folder).AbsolutePath();
    }

    // Data that does not compress keeps zip, and so the helper, busy.
    void writeNoise(const std::string& relative, std::size_t megabytes)
    {
        std::mt19937_64 random(7);
        std::ofstream out(m_files.path() / relative, std::ios::binary);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::size_t i = 0; i < megabytes; ++i) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }

    Names visibleNames(const std::string& relative) const
    {
        Names names;
        for (const std::string& name : allNames(relative))
            if (name.front() != '.')
                names.push_back(name);
        return names;
    }

    // Hidden ones included, sorted.
    Names allNames(const std::string& relative) const { return rt::testing::namesIn(m_files.path() / relative); }

    // Whether Tovarin's failure log tells `item` (the start of its text),
    // then `reason`.
    bool logTells(const std::string& item, const std::string& reason) const
    {
        const fs::path log = m_state.path() / tovarin::FAILURE_LOG_FOLDER / tovarin::FAILURE_LOG_NAME;
        const std::string text = fs::exists(log) ? rt::testing::readFile(log) : std::string();
        const std::size_t at = text.find(" " + item);
        return at != std::string::npos && text.find(reason, at) != std::string::npos;
    }

    rt::testing::TempDir m_run;
    rt::testing::TempDir m_state;
    rt::testing::TempDir m_files;
    rt::testing::ScopedEnv m_runtimeDir{"XDG_RUNTIME_DIR", m_run.path().string()};
    // The helper keeps its journal there, not in the home of whoever runs the tests.
    rt::testing::ScopedEnv m_stateDir{"XDG_STATE_HOME", m_state.path().string()};
};

TEST_F(CancelTest, QuitHelperAppAnswersFalseWhenNoHelperOfOursRuns)
{
    EXPECT_FALSE(window().QuitHelperApp());
}

TEST_F(CancelTest, CancelStopsOurRunningHelperAndLeavesNothingUnderARealName)
{
    writeNoise("one.bin", 48);
    writeNoise("two.bin", 48);
    Window1& w = window();
    w.selectedFileList = {colon("one.bin"), colon("two.bin")};
    w.selectedFileListsPath = colon("", true);

    w.DoFileExec(shared::Operation::Zip);
    const int helper = tovarin::pickup::HelperProcess().ProcessID();
    ASSERT_NE(helper, 0);
    // Connected and reporting: the cancel button is shown.
    ASSERT_TRUE(rt::testing::RunEventsUntil([&w] { return w.Canvas5->Visible(); }, 20000));
    ASSERT_TRUE(tovarin::pickup::HelperProcess().IsRunning());

    // Pressed on the button, released anywhere.
    EXPECT_TRUE(w.Canvas5_MouseDown(5, 5));
    w.Canvas5_MouseUp(-40, 300);

    EXPECT_FALSE(w.ProgressBar1->Visible());
    EXPECT_FALSE(w.Canvas5->Visible());
    EXPECT_FALSE(tovarin::pickup::HelperProcess().IsRunning());
    EXPECT_EQ(rt::testing::processState(helper), ""); // reaped, not a zombie
    EXPECT_EQ(visibleNames("dst"), Names{});
    // The lost connection brings the status text back.
    EXPECT_TRUE(rt::testing::RunEventsUntil([&w] { return w.StaticText3->Visible(); }));
}

// A helper that cannot end within the grace (here it is stopped, as one
// stuck in a slow write would be) is killed before it removes what it was
// building. That stays hidden, never under a real name, the sources are
// whole, the display ends, and the next operation's run clears it away.
TEST_F(CancelTest, AHelperKilledBeforeItCleansUpLeavesNothingAfterTheNextRun)
{
    writeNoise("one.bin", 48);
    writeNoise("two.bin", 48);
    std::ofstream(m_files.path() / "a.txt") << "a";
    Window1& w = window();
    w.selectedFileList = {colon("one.bin"), colon("two.bin")};
    w.selectedFileListsPath = colon("", true);
    w.DoFileExec(shared::Operation::Zip);
    const int helper = tovarin::pickup::HelperProcess().ProcessID();
    // zip is at work in its hidden folder of the destination.
    ASSERT_TRUE(
        rt::testing::RunEventsUntil([&] { return w.Canvas5->Visible() && !allNames("dst").empty(); }, 20000));
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);

    EXPECT_TRUE(w.Canvas5_MouseDown(5, 5));
    w.Canvas5_MouseUp(5, 5);

    EXPECT_EQ(rt::testing::processState(helper), "");
    EXPECT_EQ(tovarin::pickup::HelperProcess().TerminationSignal(), SIGKILL);
    EXPECT_FALSE(w.ProgressBar1->Visible());
    EXPECT_FALSE(w.Canvas5->Visible());
    EXPECT_TRUE(rt::testing::RunEventsUntil([&w] { return w.StaticText3->Visible(); }));
    // What it was building stays, hidden.
    EXPECT_NE(allNames("dst"), Names{});
    EXPECT_EQ(visibleNames("dst"), Names{});
    EXPECT_EQ(fs::file_size(m_files.path() / "one.bin"), 48u << 20);
    EXPECT_EQ(fs::file_size(m_files.path() / "two.bin"), 48u << 20);

    w.selectedFileList = {colon("a.txt")};
    w.DoFileExec(shared::Operation::Copy);
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&w] { return !tovarin::pickup::HelperProcess().IsRunning() && !w.ProgressBar1->Visible(); }, 20000));
    EXPECT_EQ(allNames("dst"), Names{"a.txt"});
    EXPECT_TRUE(w.StaticText3->Visible());
}

// The helper that ends is reaped by the event loop without anyone asking, so
// no zombie waits for the next operation; a cancel afterwards signals nothing.
TEST_F(CancelTest, AnEndedHelperIsReapedAtOnceAndALaterCancelSignalsNothing)
{
    std::ofstream(m_files.path() / "a.txt") << "a";
    Window1& w = window();
    w.selectedFileList = {colon("a.txt")};
    w.selectedFileListsPath = colon("", true);
    w.DoFileExec(shared::Operation::Copy);
    const int helper = tovarin::pickup::HelperProcess().ProcessID();
    ASSERT_NE(helper, 0);

    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] { return rt::testing::processState(helper).empty() && w.StaticText3->Visible(); }, 20000))
        << "state " << rt::testing::processState(helper);
    EXPECT_EQ(tovarin::pickup::HelperProcess().ExitCode(), 0);

    w.Canvas5_MouseUp(5, 5);
    EXPECT_FALSE(w.QuitHelperApp());
    EXPECT_FALSE(tovarin::pickup::HelperProcess().Signal(SIGKILL).ok());
    EXPECT_EQ(visibleNames("dst"), Names{"a.txt"});
}

TEST_F(CancelTest, AnOrderRunsThroughTheRealHelperAndEndsTheDisplay)
{
    std::ofstream(m_files.path() / "a.txt") << "a";
    Window1& w = window();
    w.selectedFileList = {colon("a.txt")};
    w.selectedFileListsPath = colon("", true);

    w.DoFileExec(shared::Operation::Copy);

    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&w] { return !tovarin::pickup::HelperProcess().IsRunning() && !w.ProgressBar1->Visible(); }, 20000));
    EXPECT_EQ(tovarin::pickup::HelperProcess().ExitCode(), 0);
    EXPECT_EQ(visibleNames("dst"), Names{"a.txt"});
    EXPECT_TRUE(w.StaticText3->Visible());
    EXPECT_NE(w.StaticText3->Text(), "できません");
}

// Through the whole path: an archive gets the mode of a file the user makes
// (zip alone leaves 0600), and two listed items of which one is gone still
// make the several-items archive.
TEST_F(CancelTest, ZipOrdersGiveTheUsersFileModeAndTheSeveralItemsName)
{
    std::ofstream(m_files.path() / "a.txt") << "a";
    const mode_t mask = ::umask(022);
    struct Row {
        const char* name;
        Names items;
        const char* archive;
    };
    const Row rows[] = {
        {"one item", {"a.txt"}, "a.zip"},
        {"two listed, the second gone", {"a.txt", "gone.txt"}, "アーカイブ.zip"},
        {"two listed, the first gone", {"gone.txt", "a.txt"}, "アーカイブ.zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_files.path() / "dst");
        fs::create_directories(m_files.path() / "dst");
        Window1& w = window();
        w.selectedFileList.clear();
        for (const std::string& item : row.items)
            w.selectedFileList.push_back(colon(item));
        w.selectedFileListsPath = colon("", true);

        w.DoFileExec(shared::Operation::Zip);

        ASSERT_TRUE(rt::testing::RunEventsUntil(
            [&w] { return !tovarin::pickup::HelperProcess().IsRunning() && !w.ProgressBar1->Visible(); }, 20000));
        EXPECT_EQ(visibleNames("dst"), Names{row.archive});
        struct stat st {};
        ASSERT_EQ(::stat((m_files.path() / "dst" / row.archive).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
    ::umask(mask);
}

// A helper that ends without its end message, whether it never reached the
// socket or was ended by something else while it reported: the display
// ends and the person sees できません; an order it never claimed stays for
// the next helper.
TEST_F(CancelTest, AHelperThatEndsWithoutItsEndMessageEndsTheDisplayAndIsTold)
{
    // A helper that ends at once, without a word.
    {
        SCOPED_TRACE("never connected");
        const fs::path program = m_files.path() / "mute.app/Contents/MacOS/TovarinHelper";
        rt::testing::writeFile(program, "#!/bin/sh\nexit 0\n");
        fs::permissions(program, fs::perms::owner_all);
        tovarin::AppData().helperApp = rt::FolderItem::fromPosix((m_files.path() / "mute.app").string(), true);
        std::ofstream(m_files.path() / "a.txt") << "a";
        Window1& w = window();
        w.selectedFileList = {colon("a.txt")};
        w.selectedFileListsPath = colon("", true);
        w.StaticText3->SetText("");

        w.DoFileExec(shared::Operation::Copy);
        ASSERT_TRUE(w.ProgressBar1->Visible());

        ASSERT_TRUE(rt::testing::RunEventsUntil([&w] { return w.StaticText3->Visible(); }, 20000));
        EXPECT_FALSE(w.ProgressBar1->Visible());
        EXPECT_FALSE(w.Canvas5->Visible());
        EXPECT_EQ(w.StaticText3->Text(), "できません");
        EXPECT_FALSE(fs::exists(shared::SocketPath().value())) << "nobody is listened for any more";
        EXPECT_TRUE(tovarin::pickup::HasOrderFiles(shared::HandOffFolder())) << "the order waits";
        EXPECT_TRUE(w.Run().Orders().WithdrawAll() > 0);
        EXPECT_TRUE(logTells("TovarinHelper (process", "ended without reporting the end of its run"));
    }
    // The real helper, killed by another process while it reports.
    {
        SCOPED_TRACE("killed while connected");
        tovarin::AppData().helperApp = rt::FolderItem::fromPosix(HELPER_BUNDLE, true);
        writeNoise("one.bin", 48);
        writeNoise("two.bin", 48);
        Window1& w = window();
        w.selectedFileList = {colon("one.bin"), colon("two.bin")};
        w.selectedFileListsPath = colon("", true);
        w.StaticText3->SetText("");

        w.DoFileExec(shared::Operation::Zip);
        ASSERT_TRUE(rt::testing::RunEventsUntil([&w] { return w.Canvas5->Visible(); }, 20000));
        ASSERT_EQ(::kill(tovarin::pickup::HelperProcess().ProcessID(), SIGKILL), 0);

        ASSERT_TRUE(rt::testing::RunEventsUntil([&w] { return w.StaticText3->Visible(); }, 20000));
        EXPECT_FALSE(w.ProgressBar1->Visible());
        EXPECT_FALSE(w.Canvas5->Visible());
        EXPECT_EQ(w.StaticText3->Text(), "できません");
        EXPECT_TRUE(logTells("TovarinHelper (process", "ended without reporting the end of its run (signal 9)"));
    }
}

TEST_F(CancelTest, TheSocketTakesOnlyTheHelperTovarinLaunched)
{
    const fs::path program = m_files.path() / "quiet.app/Contents/MacOS/TovarinHelper";
    rt::testing::writeFile(program, "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(program, fs::perms::owner_all);
    tovarin::AppData().helperApp = rt::FolderItem::fromPosix((m_files.path() / "quiet.app").string(), true);
    Window1& w = window();
    w.selectedFileList = {colon("a.txt")};
    w.DoFileExec(shared::Operation::Copy);
    ASSERT_TRUE(tovarin::pickup::HelperProcess().IsRunning());

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Stranger stranger;
        stranger.SetPath(shared::SocketPath().value());
        stranger.Connect();
        ASSERT_TRUE(rt::testing::RunEventsUntil([&stranger] { return stranger.errors > 0; }));
        EXPECT_NE(stranger.LastErrorCode(), rt::IPCSocket::NameResolutionError)
            << "the socket listens again after dropping a stranger";
        EXPECT_FALSE(w.Canvas5->Visible());
        EXPECT_FALSE(w.myIPCSocket1->IsConnected());
    }
}

} // namespace

// The order file and the helper's launch: the file's name, the destination
// check on text and on disk, the exclusive write under a temporary name,
// each mode byte for byte and read back as TovarinHelper reads it, the
// refusals and failures that show "できません" and never leave the bar
// spinning, orders given while a helper runs, and the withdrawal of the
// orders no helper claimed.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/core/appfields.h"
#include "app/common/destinationcheck.h"
#include "app/common/handoff.h"
#include "app/common/order.h"
#include "companion/window1.h"
#include "pickup/helperlaunch.h"
#include "rt/core/clock.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"
#include "tests/app/failurelogfolder.h"
#include "tests/companion/fixture.h"

namespace {

namespace fs = std::filesystem;
using tovarin::Window1;
using Names = std::vector<std::string>;

TEST(OrderFileName, IsThePrefixAndTheDateDigitsWithoutLeadingZeros)
{
    struct Row {
        rt::Date when;
        const char* name;
    };
    const Row rows[] = {
        {{2008, 3, 5, 9, 7, 2}, "_sidebar_order_200835972"},
        {{2008, 11, 12, 14, 30, 45}, "_sidebar_order_20081112143045"},
        {{2008, 1, 5, 1, 2, 3}, "_sidebar_order_200815123"},
        {{2026, 12, 31, 23, 59, 59}, "_sidebar_order_20261231235959"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tovarin::pickup::OrderFileName(row.when), row.name);
}

// The orders this Tovarin wrote, taken back from a folder of the test's own;
// a helper's claim is played by its rename (helper/appcore.cpp).
class OrderWithdrawalTest : public ::testing::Test {
protected:
    void TearDown() override { (void)m_orders.WithdrawAll(); }

    std::string write(const std::string& name, const std::string& text)
    {
        const rt::Result<std::string> written = tovarin::pickup::WriteOrderFile(
            m_orders, rt::FolderItem::fromPosix(m_dir.path().string(), true), name, text);
        EXPECT_TRUE(written.ok());
        return written.ok() ? written.value() : std::string();
    }

    // A helper's claim: the order's name leaves the folder in one step.
    bool claim(const std::string& path) const
    {
        const std::string claimed = (m_dir.path() / ".claimed").string();
        return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, claimed.c_str(), RENAME_NOREPLACE) == 0;
    }

    // Every name in the folder with its text, sorted; hidden ones included.
    Names contents() const
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string() + "=" + rt::testing::readFile(entry.path()));
        std::sort(names.begin(), names.end());
        return names;
    }

    rt::testing::TempDir m_dir;
    shared::OrderWriter m_orders;
};

TEST_F(OrderWithdrawalTest, TakesBackOnlyTheUnclaimedOrdersItWrote)
{
    const std::string ours = "_sidebar_order_2026121418300";
    const std::string other = "_sidebar_order_other=not ours";
    struct Row {
        const char* name;
        bool claimed;
        bool anotherUnderItsName;
        int withdrawn;
        Names left;
    };
    const Row rows[] = {
        {"ours, unclaimed", false, false, 1, {other}},
        {"ours, claimed by a helper", true, false, 0, {".claimed=ours", other}},
        {"ours claimed, another order under its name since",
         true,
         true,
         0,
         {".claimed=ours", ours + "=another", other}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_dir.path());
        fs::create_directories(m_dir.path());
        rt::testing::writeFile(m_dir.path() / "_sidebar_order_other", "not ours");
        const std::string path = write(ours, "ours");
        if (row.claimed) {
            ASSERT_TRUE(claim(path));
        }
        if (row.anotherUnderItsName)
            rt::testing::writeFile(path, "another");

        EXPECT_EQ(m_orders.WithdrawAll(), row.withdrawn);

        EXPECT_EQ(contents(), row.left);
        // Nothing is remembered any more: a second withdrawal finds nothing.
        EXPECT_EQ(m_orders.WithdrawAll(), 0);
        EXPECT_EQ(contents(), row.left);
    }
}

// A helper claims at the very moment the order is withdrawn: exactly one of
// the two has it, and no order is left behind under its name.
TEST_F(OrderWithdrawalTest, AnOrderIsClaimedOrWithdrawnNeverBoth)
{
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::string path = write("_sidebar_order_race", "round " + std::to_string(round));
        std::atomic<bool> go{false};
        bool claimed = false;
        std::thread helper([&] {
            while (!go.load())
                std::this_thread::yield();
            claimed = claim(path);
        });
        go.store(true);
        const int withdrawn = m_orders.WithdrawAll();
        helper.join();

        EXPECT_EQ(withdrawn + (claimed ? 1 : 0), 1);
        EXPECT_EQ(contents(), claimed ? Names{".claimed=round " + std::to_string(round)} : Names{});
        fs::remove(m_dir.path() / ".claimed");
    }
}

// The companion window with a private runtime folder of the test's own, a
// front file-manager window and stand-in helper programs (small scripts)
// whose launch can be seen without TovarinHelper taking the order.
class OrderFileTest : public companiontest::CompanionTest {
protected:
    void SetUp() override
    {
        CompanionTest::SetUp();
        m_disk.mkdir("Dest/Inner");
        m_disk.mkdir("Pick");
        m_disk.write("Pick/a.txt", "a");
        tovarin::preference::FileCopyExecType = 1;
        frontWindowOn("Disk:Dest:");
        tovarin::AppData().helperApp = bundle("quick", "exit 0");
    }

    void TearDown() override
    {
        (void)tovarin::pickup::StopHelper(0);
        window().Run().SetRelaunchPending(false);
        CompanionTest::TearDown();
    }

    void frontWindowOn(const std::string& target)
    {
        standin::Window w;
        w.name = "front";
        w.classCode = "cfol";
        w.kind = "フォルダ";
        w.target = target;
        w.bounds = {100, 100, 700, 500};
        model.AddWindow(w);
    }

    // A helper bundle whose program is a shell script with `body`.
    rt::FolderItem bundle(const std::string& name, const std::string& body)
    {
        const fs::path program =
            m_bundles.write(name + ".app/Contents/MacOS/TovarinHelper", "#!/bin/sh\n" + body + "\n");
        fs::permissions(program, fs::perms::owner_all);
        return rt::FolderItem::fromPosix((m_bundles.path() / (name + ".app")).string(), true);
    }

    fs::path handOff() const { return m_run.path() / shared::HAND_OFF_FOLDER_NAME; }

    // Every name in the hand-off folder, sorted; hidden ones included.
    Names handOffNames() const
    {
        Names names;
        if (fs::exists(handOff()))
            for (const auto& entry : fs::directory_iterator(handOff()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string onlyOrderText() const
    {
        const Names names = handOffNames();
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : rt::testing::readFile(handOff() / names.front());
    }

    // The toolbar's state after a refusal or failure: no bar, "できません".
    void expectCannot(Window1& w)
    {
        EXPECT_FALSE(w.ProgressBar1->Visible());
        EXPECT_EQ(w.ProgressBar1->Maximum(), 0);
        EXPECT_FALSE(w.Canvas5->Visible());
        EXPECT_TRUE(w.StaticText3->Visible());
        EXPECT_EQ(w.StaticText3->Text(), "できません");
    }

    rt::testing::TempDir m_run;
    rt::testing::TempDir m_bundles;
    rt::testing::ScopedEnv m_runtimeDir{"XDG_RUNTIME_DIR", m_run.path().string()};
    apptest::FailureLogFolder m_log;
};

TEST_F(OrderFileTest, DestinationCheckRefusesByTextAndOnDisk)
{
    fs::create_symlink(m_disk.path() / "Pick", m_disk.path() / "LinkToPick");
    m_disk.mkdir("Pick/Deep/Deeper");
    m_disk.mkdir("a/bc");
    m_disk.mkdir("a/b");
    struct Row {
        const char* name;
        std::string destination;
        Names entries;
        bool refused;
    };
    const Row rows[] = {
        {"the picked folder itself", "Disk:Pick:", {"Disk:Dest:x", "Disk:Pick:"}, true},
        {"inside a picked folder", "Disk:Pick:Deep:", {"Disk:Pick:"}, true},
        {"begins with a picked file's text", "Disk:ab:", {"Disk:a"}, true},
        {"a sibling whose name is longer", "Disk:a:b:", {"Disk:a:bc:"}, false},
        {"a different folder", "Disk:Dest:", {"Disk:Pick:", "Disk:Pick:a.txt"}, false},
        {"empty entries are not checked", "Disk:Dest:", {"", "Disk:Pick:"}, false},
        {"reached through a link into a picked folder", "Disk:LinkToPick:Deep:", {"Disk:Pick:"}, true},
        {"two folders below a picked one, through a link", "Disk:LinkToPick:Deep:Deeper:", {"Disk:Pick:"}, true},
        {"through a link, beside a picked folder",
         "Disk:LinkToPick:Deep:",
         {"Disk:a:bc:", "Disk:Pick:Deep:Deeper:"},
         false},
        {"a picked link to the folder that holds it", "Disk:Pick:Deep:", {"Disk:LinkToPick"}, true},
        {"no destination", "", {"Disk:Pick:"}, true},
        {"an empty box", "Disk:Dest:", {}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tovarin::pickup::DestinationRefused(rt::ColonPath(row.destination), row.entries), row.refused)
            << row.name;
}

TEST_F(OrderFileTest, DestinationCheckSeesTheFolderAndTheLinkAmongManyFilesOfOneFolder)
{
    // So many items of one folder that the check lists the folder rather
    // than stat each one; the folder and the link among them still count.
    // The destination is reached through another link, so no text matches.
    m_disk.mkdir("Many/Holder/Dest");
    fs::create_symlink(m_disk.path() / "Many" / "Holder", m_disk.path() / "Many" / "LinkToHolder");
    fs::create_symlink(m_disk.path() / "Many" / "Holder", m_disk.path() / "Elsewhere");
    Names files;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        m_disk.write("Many/" + name, "x");
        files.push_back("Disk:Many:" + name);
    }
    Names withFolder = files;
    withFolder.insert(withFolder.begin() + 50, "Disk:Many:Holder:");
    Names withLink = files;
    withLink.push_back("Disk:Many:LinkToHolder");
    const rt::ColonPath destination("Disk:Elsewhere:Dest:");

    EXPECT_FALSE(tovarin::pickup::DestinationRefused(destination, files));
    EXPECT_TRUE(tovarin::pickup::DestinationRefused(destination, withFolder));
    EXPECT_TRUE(tovarin::pickup::DestinationRefused(destination, withLink))
        << "a picked alias stands for its folder";
    const shared::DestinationCheck copyCheck(destination, withLink);
    EXPECT_FALSE(copyCheck.Refuses(rt::ColonPath("Disk:Many:LinkToHolder"), false))
        << "a copy takes the link itself";
    EXPECT_TRUE(copyCheck.Refuses(rt::ColonPath("Disk:Many:Holder"), false));
    EXPECT_FALSE(copyCheck.Refuses(rt::ColonPath("Disk:Many:f7.txt"), false));

    // A name with a ":" on Linux ("/" in its colon path), a folder that holds
    // the destination and a file, found as the listing shows them.
    m_disk.mkdir("Many/Sub:folder/Dest");
    m_disk.write("Many/f:7.txt", "x");
    fs::create_symlink(m_disk.path() / "Many" / "Sub:folder", m_disk.path() / "Elsewhere2");
    Names withColons = files;
    withColons.push_back("Disk:Many:f/7.txt");
    const shared::DestinationCheck colonCheck(rt::ColonPath("Disk:Elsewhere2:Dest:"), withColons);
    EXPECT_TRUE(colonCheck.Refuses(rt::ColonPath("Disk:Many:Sub/folder"), false));
    EXPECT_FALSE(colonCheck.Refuses(rt::ColonPath("Disk:Many:f/7.txt"), false));
}

TEST_F(OrderFileTest, OrdersOfOneNameAreBothKeptAndAppearOnlyComplete)
{
    const rt::FolderItem folder = shared::HandOffFolder();
    const auto first =
        tovarin::pickup::WriteOrderFile(window().Run().Orders(), folder, "_sidebar_order_200835972", "first");
    const auto second =
        tovarin::pickup::WriteOrderFile(window().Run().Orders(), folder, "_sidebar_order_200835972", "second");
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(second.ok()) << second.error().message;

    EXPECT_EQ(handOffNames(), (Names{"_sidebar_order_200835972", "_sidebar_order_200835972-1"}));
    EXPECT_EQ(rt::testing::readFile(first.value()), "first");
    EXPECT_EQ(rt::testing::readFile(second.value()), "second");
    struct stat st {};
    ASSERT_EQ(::stat(handOff().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(OrderFileTest, AHandOffNameHeldByAFileWritesNothing)
{
    rt::testing::writeFile(handOff(), "not a folder");
    const auto written =
        tovarin::pickup::WriteOrderFile(window().Run().Orders(), shared::HandOffFolder(), "_sidebar_order_1", "x");
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(rt::testing::readFile(handOff()), "not a folder");
}

TEST_F(OrderFileTest, EachModeIsWrittenByteForByteAndReadBackWhole)
{
    // Names that are not UTF-8 (beside the U+FFFD form of one) keep their
    // bytes: the order file is bytes, never Shift_JIS or UTF-16.
    const Names picked = {"Disk:Pick:日本語 ファイル.txt",
                          "Disk:Pick:say \"hi\" & 'bye'",
                          "Disk:Pick:<tag>x</List>",
                          "Disk:Pick:line\rbreak",
                          "Disk:Pick:Folder:",
                          "Disk:Pick:caf\xE9.txt",
                          "Disk:Pick:caf\uFFFD.txt",
                          "Disk:Pick:\xED\xA0\x80&\xFF:"};
    const std::string listLines =
        "Disk:Pick:日本語 ファイル.txt\rDisk:Pick:say \"hi\" &amp; 'bye'\r"
        "Disk:Pick:&lt;tag&gt;x&lt;/List&gt;\rDisk:Pick:line&#13;break\rDisk:Pick:Folder:\r"
        "Disk:Pick:caf\xE9.txt\rDisk:Pick:caf\uFFFD.txt\rDisk:Pick:\xED\xA0\x80&amp;\xFF:\r";
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        Window1& w = window();
        w.selectedFileList = picked;
        w.selectedFileListsPath = "Disk:Pick:";
        fs::remove_all(handOff());

        w.DoFileExec(shared::OperationOf(mode));

        const std::string expected = "<Dialog>NO</Dialog>\r<Mode>" + std::to_string(mode)
                                     + "</Mode>\r<SelectedFileListsPath>Disk:Pick:</SelectedFileListsPath>\r"
                                       "<ToPath>Disk:Dest:</ToPath>\r<FileCopyExecType>1</FileCopyExecType>\r"
                                       "<List>\r"
                                     + listLines + "</List>\r\n";
        const std::string text = onlyOrderText();
        EXPECT_EQ(text, expected);
        const shared::Order read = shared::ReadOrderText(text);
        EXPECT_EQ(read.Mode, shared::OperationOf(mode));
        EXPECT_EQ(read.ToPath, "Disk:Dest:");
        EXPECT_EQ(read.SelectedFileListsPath, "Disk:Pick:");
        EXPECT_EQ(read.FileCopyExecType, shared::ClashPolicy::NumberedName);
        EXPECT_EQ(read.List, picked);
        // Handed over: the bar stays busy until the helper reports.
        EXPECT_TRUE(w.ProgressBar1->Visible());
        EXPECT_FALSE(w.StaticText3->Visible());
        // Only a move empties the box.
        EXPECT_EQ(w.selectedFileList.empty(), shared::OperationOf(mode) == shared::Operation::Move);
        EXPECT_TRUE(rt::testing::RunEventsUntil([] { return !tovarin::pickup::HelperProcess().IsRunning(); }));
    }
}

TEST_F(OrderFileTest, AnEmptyBoxGivesAnEmptyList)
{
    window().DoFileExec(shared::Operation::Copy);
    const std::string text = onlyOrderText();
    EXPECT_NE(text.find("<List>\r</List>\r"), std::string::npos) << text;
}

// Each is logged with what failed and why (app/core/failurelog.h).
TEST_F(OrderFileTest, RefusalsAndFailuresWriteNothingLaunchNothingAndKeepTheBox)
{
    struct Row {
        const char* name;
        std::string front;
        std::string bundleBody; // "" for a bundle that is missing
        bool programExecutable;
        bool handOffBlocked;
        std::string item;   // what the log line names
        std::string reason; // a part of the reason it gives
    };
    const Row rows[] = {
        {"destination inside a picked folder", "Disk:Pick:", "exit 0", true, false,
         "Disk:Pick:", "the destination lies inside a picked item"},
        {"the file manager gave no folder", "", "exit 0", true, false, "the front window's folder",
         "no folder to carry the items into"},
        {"missing helper bundle", "Disk:Dest:", "", true, false, "TovarinHelper",
         "could not be launched: " + (m_bundles.path() / "missing.app/Contents/MacOS/TovarinHelper").string()},
        {"helper program not executable", "Disk:Dest:", "exit 0", false, false, "TovarinHelper",
         "could not be launched: " + (m_bundles.path() / "row3.app/Contents/MacOS/TovarinHelper").string()},
        {"hand-off folder cannot be made", "Disk:Dest:", "exit 0", true, true, "the order _sidebar_order_",
         "could not be written: hand-off folder: not a private folder"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(handOff());
        if (row.handOffBlocked)
            rt::testing::writeFile(handOff(), "blocked");
        frontWindowOn(row.front);
        rt::FolderItem helper = rt::FolderItem::fromPosix((m_bundles.path() / "missing.app").string(), true);
        if (!row.bundleBody.empty()) {
            helper = bundle("row" + std::to_string(n), row.bundleBody);
            if (!row.programExecutable)
                fs::permissions(helper.ShellPath() + "/Contents/MacOS/TovarinHelper", fs::perms::owner_read);
        }
        tovarin::AppData().helperApp = helper;
        ++n;
        Window1& w = window();
        w.selectedFileList = {"Disk:Pick:"};
        w.selectedFileListsPath = "Disk:";
        const int launchedBefore = tovarin::pickup::HelperProcess().ProcessID();

        w.DoFileExec(shared::Operation::Move);

        expectCannot(w);
        EXPECT_TRUE(m_log.tells(row.item, row.reason)) << ::testing::PrintToString(m_log.lines());
        EXPECT_EQ(w.selectedFileList, Names{"Disk:Pick:"});
        EXPECT_EQ(tovarin::pickup::HelperProcess().ProcessID(), launchedBefore);
        if (row.handOffBlocked)
            EXPECT_EQ(rt::testing::readFile(handOff()), "blocked");
        else
            EXPECT_EQ(handOffNames(), Names{});
        // The watchdog that DoFileExec started changes nothing then.
        clock.advanceMs(5000);
        expectCannot(w);
    }
}

// The status text tells the latest: an order given after a refused one
// takes できません away; with the pointer on the copy button, the text that
// shows once the bar goes is that button's name again.
TEST_F(OrderFileTest, AnOrderGivenAfterARefusedOneClearsTheCannot)
{
    tovarin::AppData().helperApp = bundle("waiting", "sleep 30");
    Window1& w = window();
    w.selectedFileList = {"Disk:Pick:"};
    w.selectedFileListsPath = "Disk:";
    w.Canvas3_MouseEnter(2);
    ASSERT_EQ(w.StaticText3->Text(), "コピー");
    frontWindowOn("Disk:Pick:");
    w.DoFileExec(shared::Operation::Copy);
    expectCannot(w);

    frontWindowOn("Disk:Dest:");
    w.DoFileExec(shared::Operation::Copy);

    EXPECT_EQ(handOffNames().size(), 1u);
    EXPECT_TRUE(w.ProgressBar1->Visible());
    EXPECT_EQ(w.StaticText3->Text(), "コピー");
}

TEST_F(OrderFileTest, TwoOrdersInOneSecondAreBothHandedOver)
{
    Window1& w = window();
    w.selectedFileList = {"Disk:Pick:a.txt"};
    w.DoFileExec(shared::Operation::Copy);
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return !tovarin::pickup::HelperProcess().IsRunning(); }));
    w.selectedFileList = {"Disk:Pick:"};
    w.DoFileExec(shared::Operation::Alias);

    const Names names = handOffNames();
    ASSERT_EQ(names.size(), 2u);
    Names lists;
    for (const std::string& name : names) {
        EXPECT_TRUE(shared::IsOrderFileName(name)) << name;
        lists.push_back(shared::ReadOrderText(rt::testing::readFile(handOff() / name)).List.front());
    }
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(lists, (Names{"Disk:Pick:", "Disk:Pick:a.txt"}));
}

TEST_F(OrderFileTest, AnOrderGivenWhileAHelperRunsIsLeftToItThenToTheNextOne)
{
    tovarin::AppData().helperApp = bundle("slow", "exec sleep 60");
    Window1& w = window();
    w.selectedFileList = {"Disk:Pick:a.txt"};
    w.DoFileExec(shared::Operation::Copy);
    const int first = tovarin::pickup::HelperProcess().ProcessID();
    ASSERT_TRUE(tovarin::pickup::HelperProcess().IsRunning());

    w.DoFileExec(shared::Operation::Zip);

    // No second helper while the first runs; both orders wait for it.
    EXPECT_EQ(tovarin::pickup::HelperProcess().ProcessID(), first);
    EXPECT_EQ(handOffNames().size(), 2u);
    clock.advanceMs(5000);
    EXPECT_EQ(tovarin::pickup::HelperProcess().ProcessID(), first);

    // The first ends without taking them: the watchdog starts the next.
    ASSERT_TRUE(tovarin::pickup::StopHelper(0));
    clock.advanceMs(5000);
    EXPECT_NE(tovarin::pickup::HelperProcess().ProcessID(), first);
    EXPECT_TRUE(tovarin::pickup::HelperProcess().IsRunning());
    EXPECT_EQ(handOffNames().size(), 2u);
}

// A cancel withdraws the orders given while the helper ran, which it never
// claimed, so the person's next operation hands over its own order alone; an
// order this Tovarin did not write stays.
TEST_F(OrderFileTest, ACancelWithdrawsTheOrdersNoHelperClaimedAndOnlyThose)
{
    tovarin::AppData().helperApp = bundle("slow", "exec sleep 60");
    Window1& w = window();
    w.selectedFileList = {"Disk:Pick:a.txt"};
    w.DoFileExec(shared::Operation::Copy);
    w.selectedFileList = {"Disk:Pick:"};
    w.DoFileExec(shared::Operation::Move);
    rt::testing::writeFile(handOff() / "_sidebar_order_other", "not ours");
    ASSERT_EQ(handOffNames().size(), 3u);

    EXPECT_TRUE(w.Canvas5_MouseDown(5, 5));
    w.Canvas5_MouseUp(5, 5);

    EXPECT_FALSE(tovarin::pickup::HelperProcess().IsRunning());
    EXPECT_EQ(handOffNames(), Names{"_sidebar_order_other"});

    w.selectedFileList = {"Disk:Pick:a.txt"};
    w.DoFileExec(shared::Operation::Alias);
    Names modes;
    for (const std::string& name : handOffNames())
        if (name != "_sidebar_order_other")
            modes.push_back(std::to_string(
                static_cast<int>(shared::ReadOrderText(rt::testing::readFile(handOff() / name)).Mode)));
    EXPECT_EQ(modes, Names{std::to_string(static_cast<int>(shared::Operation::Alias))});
}

TEST_F(OrderFileTest, TheWatchdogLaunchesNothingWhenTheRunningHelperTookTheOrders)
{
    tovarin::AppData().helperApp = bundle("slow", "exec sleep 60");
    Window1& w = window();
    w.DoFileExec(shared::Operation::Copy);
    w.DoFileExec(shared::Operation::Copy);
    const int first = tovarin::pickup::HelperProcess().ProcessID();
    fs::remove_all(handOff()); // as a helper that claimed both
    ASSERT_TRUE(tovarin::pickup::StopHelper(0));

    clock.advanceMs(5000);

    EXPECT_EQ(tovarin::pickup::HelperProcess().ProcessID(), first);
    EXPECT_FALSE(tovarin::pickup::HelperProcess().IsRunning());
}

} // namespace

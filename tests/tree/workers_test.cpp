// The tree's workers: the open-path worker, the tree loader, the row
// refresher, and the methods that start them.

#include <filesystem>

#include "app/core/timers.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "treefixture.h"

namespace {

namespace fs = std::filesystem;
namespace pref = tovarin::preference;
using treetest::TreeTest;

class WorkersTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        mkdirs("a/b/c");
        mkdirs("a/x");
        mkdirs("p/q");
        tovarin::AppData().myTimer1 = &m_timer;
    }
    void TearDown() override
    {
        tovarin::AppData().myTimer1 = nullptr;
        TreeTest::TearDown();
    }

    // The show-folder events sent, as (window id, path, view mode).
    struct Shown {
        std::string windowId;
        std::string path;
        std::string viewMode;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown()
    {
        std::vector<Shown> all;
        for (const standin::LogEntry& entry : service.Log()) {
            if (entry.event.EventID() == "shwf")
                all.push_back({entry.event.StringParam("wnid"), entry.event.StringParam("path"),
                               entry.event.StringParam("vmod")});
        }
        return all;
    }

    // A current unmarked tab on `path`.
    void currentTab(const std::string& path) { window().myContainerControl1->AddList(path, 0, ""); }
    std::string currentTabPath() { return window().myContainerControl1->PathList.at(0); }

    void showWithWorker(const std::string& path)
    {
        window().GoPathFinder(path);
        finishWorkers();
    }

    tovarin::myTimer m_timer;
};

TEST_F(WorkersTest, TheOpenPathWorkerShowsTheFolderAndTheTabFollows)
{
    tree();
    const std::string id = addTarget({0, 0, 800, 600}, 150);
    currentTab("Disk:Work:");
    m_timer.SetPeriod(1700);
    window().ckListBoxChangeFlg = true;
    pref::ViewTakeOverFlg = 1;
    service.ClearLog();
    showWithWorker("Disk:a:");
    EXPECT_EQ(shown(), (std::vector<Shown>{{id, "Disk:a:", "1"}}));
    EXPECT_EQ(window().currentSelectedPath, "Disk:a:");
    EXPECT_EQ(currentTabPath(), "Disk:a:");
    EXPECT_EQ(m_timer.Period(), 500);
    EXPECT_FALSE(window().ckListBoxChangeFlg);
    EXPECT_EQ(model.FrontWindow()->target, "Disk:a:");

    // Not following the file manager: no window id.
    pref::SyncFinderState = "NO";
    service.ClearLog();
    showWithWorker("Disk:p:");
    EXPECT_EQ(shown(), (std::vector<Shown>{{"", "Disk:p:", "1"}}));
}

TEST_F(WorkersTest, OwnViewSettingsGoWithTheFolderAndLeaveTheTabAlone)
{
    tree();
    addTarget({0, 0, 800, 600}, 150);
    currentTab("Disk:Work:");
    pref::ViewTakeOverFlg = 2;
    pref::FNDRwindowView = "0";
    pref::FNDRiconSizeA = "64";
    pref::FNDRiconSizeB = "small";
    pref::FNDRtextSize = "12";
    pref::FNDRargmnt = "name";
    pref::FNDRbackColor = "ON";
    pref::FNDRwcR = "255";
    pref::FNDRwcG = "0";
    pref::FNDRwcB = "1";
    service.ClearLog();
    showWithWorker("Disk:a:");
    ASSERT_EQ(service.Log().size(), 1u);
    const rt::AppleEvent& event = service.Log()[0].event;
    EXPECT_EQ(event.EventID(), "shwf");
    EXPECT_EQ(event.StringParam("path"), "Disk:a:");
    const rt::AppleEventDescList settings = event.DescListParam("vset");
    ASSERT_EQ(settings.Count(), 11);
    EXPECT_EQ(settings.StringItem(1), "0");
    EXPECT_EQ(settings.StringItem(3), "64"); // the icon view's size
    EXPECT_EQ(settings.StringItem(9), "65535");
    EXPECT_EQ(settings.StringItem(10), "0");
    EXPECT_EQ(settings.StringItem(11), "257");
    EXPECT_EQ(currentTabPath(), "Disk:Work:");

    // The list view's size; the colour switched off sends no components.
    pref::FNDRwindowView = "1";
    pref::FNDRbackColor = "OFF";
    service.ClearLog();
    showWithWorker("Disk:p:");
    const rt::AppleEventDescList off = service.Log().at(0).event.DescListParam("vset");
    EXPECT_EQ(off.StringItem(3), "small");
    EXPECT_EQ(off.StringItem(9), "");
    EXPECT_EQ(off.StringItem(10), "");
    EXPECT_EQ(off.StringItem(11), "");
}

TEST_F(WorkersTest, ARevealIsSentOnceAfterTheFolder)
{
    tree();
    addTarget({0, 0, 800, 600}, 150);
    window().revealFilePath = "Disk:a:b:";
    service.ClearLog();
    showWithWorker("Disk:a:");
    EXPECT_EQ(sent("revl"), (std::vector<std::string>{"Disk:a:b:"}));
    EXPECT_TRUE(window().revealFilePath.empty());
    EXPECT_EQ(model.Selection(), (std::vector<std::string>{"Disk:a:b:"}));
    showWithWorker("Disk:p:");
    EXPECT_EQ(sent("revl").size(), 1u);
}

TEST_F(WorkersTest, ANewerRequestReplacesTheOlderOne)
{
    tree();
    addTarget({0, 0, 800, 600}, 150);
    service.ClearLog();
    window().GoPathFinder("Disk:a:");
    window().GoPathFinder("Disk:p:");
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:p:"}));
    EXPECT_EQ(window().currentSelectedPath, "Disk:p:");

    // Nothing for "" or a path that does not resolve.
    window().GoPathFinder("");
    window().GoPathFinder("Nowhere:x:");
    window().GoPathFinder("Disk:gone:deeper:");
    finishWorkers();
    EXPECT_EQ(sent("shwf").size(), 1u);
    EXPECT_EQ(window().currentSelectedPath, "Disk:p:");
}

TEST_F(WorkersTest, TheTreeLoaderOpensTheFolderUnlessTheUserJustPickedARow)
{
    tree();
    window().Thread1->RestartWith("Disk:a:b:");
    finishWorkers();
    EXPECT_EQ(selectedPath(), "Disk:a:b:");

    window().ckListBoxChangeFlg = true;
    window().Thread1->RestartWith("Disk:p:q:");
    finishWorkers();
    EXPECT_EQ(selectedPath(), "Disk:a:b:");
    EXPECT_FALSE(window().ckListBoxChangeFlg);
}

TEST_F(WorkersTest, TheTreeLoaderRestartedMidWalkEndsAtTheNewerFolder)
{
    for (int i = 0; i < 30; ++i)
        mkdirs("a/b/c/n" + std::to_string(i));
    tree();
    window().Thread1->RestartWith("Disk:a:b:c:n20:");
    // A few passes: the walk is under way, not done.
    for (int pass = 0; pass < 8; ++pass)
        rt::testing::ProcessEvents();
    ASSERT_EQ(window().Thread1->State(), rt::Thread::Running);
    window().Thread1->RestartWith("Disk:p:q:");
    finishWorkers();
    EXPECT_EQ(selectedPath(), "Disk:p:q:");
    EXPECT_EQ(list().ListIndex(), rowOf("Disk:p:q:"));
    // Every row is where a listing put it: each row's parent row is the
    // nearest row above it one level up.
    for (int row = 1; row < list().ListCount(); ++row) {
        const std::string path = list().Cell(row, tovarin::TREE_COLUMN_PATH);
        const int level = std::stoi(list().Cell(row, tovarin::TREE_COLUMN_LEVEL));
        if (level == 2)
            continue;
        int parent = row - 1;
        while (std::stoi(list().Cell(parent, tovarin::TREE_COLUMN_LEVEL)) >= level)
            --parent;
        EXPECT_EQ(path.rfind(list().Cell(parent, tovarin::TREE_COLUMN_PATH), 0), 0u) << path;
    }
}

TEST_F(WorkersTest, TheRowRefresherRemovesVanishedChildrenAndReopensForNewOnes)
{
    mkdirs("r/a1");
    mkdirs("r/a2");
    mkdirs("r/two/deep");
    mkdirs("r/z");
    tree();
    window().OpenDirectory("Disk:r:two:", false);
    list().SetExpanded(rowOf("Disk:r:two:"), true);
    window().OpenDirectory("Disk:r:", false);
    ASSERT_EQ(selectedPath(), "Disk:r:");
    ASSERT_TRUE(list().Expanded(rowOf("Disk:r:")));

    // Two neighbours go in one run; a deeper row that went stays, and so
    // does the row after the selected folder's rows.
    fs::remove_all(m_disk.path() / "r" / "a1");
    fs::remove_all(m_disk.path() / "r" / "a2");
    fs::remove_all(m_disk.path() / "r" / "two" / "deep");
    window().RegularListModify();
    finishWorkers();
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:a:", "Disk:p:", "Disk:r:", "Disk:r:two:",
                                                    "Disk:r:two:deep:", "Disk:r:z:", "Disk:Work:", "Data:"}));

    // A new visible folder: the row is collapsed and opened again, from the disk.
    int collapses = 0;
    const auto collapse = list().CollapseRow;
    list().CollapseRow = [&](int row) {
        ++collapses;
        collapse(row);
    };
    mkdirs("r/.hidden-new");
    mkdirs("r/Pack.app");
    window().RegularListModify();
    finishWorkers();
    EXPECT_EQ(collapses, 0);
    mkdirs("r/new");
    window().RegularListModify();
    finishWorkers();
    EXPECT_EQ(collapses, 1);
    EXPECT_GE(rowOf("Disk:r:new:"), 0);
    EXPECT_EQ(rowOf("Disk:r:two:deep:"), -1);
    EXPECT_EQ(selectedPath(), "Disk:r:");
}

TEST_F(WorkersTest, TheRowRefresherLeavesCollapsedOrUnselectedRowsAndGivesWayToTheLoader)
{
    tree();
    window().OpenDirectory("Disk:a:", false);
    mkdirs("a/new");
    window().RegularListModify(); // selected but collapsed
    finishWorkers();
    EXPECT_EQ(rowOf("Disk:a:new:"), -1);

    list().SetExpanded(rowOf("Disk:a:"), true);
    mkdirs("a/newer");
    list().SetListIndex(-1);
    window().RegularListModify();
    finishWorkers();
    EXPECT_EQ(rowOf("Disk:a:newer:"), -1);
}

// The refresher's walk below an opened alias row: the rows there carry the
// paths of the alias's original, at whatever depth it lies, so the walk goes
// by the rows' levels. It then neither re-lists the alias row at every pass
// (a shallower original), nor runs on into the rows after it (a deeper one).
TEST_F(WorkersTest, TheRowRefresherWalksJustTheRowsBelowAnOpenedAlias)
{
    struct Case {
        const char* name;
        const char* link;     // on Disk, its own place
        const char* row;      // the alias row's path
        const char* original; // on Disk, what it leads to
        const char* gone;     // a folder removed before the refresh, or ""
        const char* removed;  // the row that goes with it, or ""
    };
    const Case cases[] = {
        {"original less deep than the alias", "p/q/L", "Disk:p:q:L", "a", "", ""},
        {"original less deep, its second child gone", "p/q/L", "Disk:p:q:L", "a", "a/x", "Disk:a:x:"},
        {"original deeper than the alias, a folder after it gone", "L", "Disk:L", "a/b", "p/q", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1::DestroyInstance();
        mkdirs("a/b/c");
        mkdirs("a/x");
        mkdirs("p/q");
        const fs::path link = m_disk.path() / c.link;
        fs::remove(link);
        fs::create_directory_symlink(m_disk.path() / c.original, link);
        tree();
        window().OpenDirectory("Disk:p:q:", false);
        list().SetExpanded(rowOf("Disk:p:q:"), true);
        const std::string aliasPath = c.row;
        const int alias = rowOf(aliasPath);
        ASSERT_GE(alias, 0);
        selectQuietly(alias);
        list().SetExpanded(alias, true);
        finishWorkers();
        ASSERT_EQ(selectedPath(), aliasPath);
        std::vector<std::string> expected = rowPaths();
        ASSERT_GE(rowOf("Disk:p:q:"), 0);
        if (*c.gone != '\0')
            fs::remove_all(m_disk.path() / c.gone);
        if (*c.removed != '\0')
            std::erase(expected, std::string(c.removed));

        int collapses = 0;
        const auto collapse = list().CollapseRow;
        list().CollapseRow = [&](int row) {
            ++collapses;
            collapse(row);
        };
        window().RegularListModify();
        finishWorkers();
        EXPECT_EQ(collapses, 0) << "nothing new below the alias";
        EXPECT_EQ(rowPaths(), expected);
        EXPECT_EQ(selectedPath(), aliasPath);
    }
}

// While the tree loader runs (it rebuilds the rows), the refresher started
// meanwhile does nothing: it does not collapse and re-open its row for a
// new folder.
TEST_F(WorkersTest, TheRowRefresherGivesWayToARunningTreeLoader)
{
    // Enough folders ahead of Data: that the loader's walk to it takes many
    // passes (a walk yields once every few hundred rows it reads).
    for (int i = 0; i < 1000; ++i)
        mkdirs("f" + std::to_string(10000 + i));
    tree();
    window().OpenDirectory("Disk:a:", false);
    list().SetExpanded(rowOf("Disk:a:"), true);
    ASSERT_EQ(selectedPath(), "Disk:a:");
    mkdirs("a/new");
    int collapses = 0;
    const auto collapse = list().CollapseRow;
    list().CollapseRow = [&](int row) {
        ++collapses;
        collapse(row);
    };

    window().Thread1->RestartWith("Data:");
    rt::testing::ProcessEvents(); // the loader is past its start, walking
    ASSERT_EQ(window().Thread1->State(), rt::Thread::Running);
    window().RegularListModify();
    for (int pass = 0; pass < 100000 && window().Thread2->State() == rt::Thread::Running; ++pass)
        rt::testing::ProcessEvents();
    ASSERT_EQ(window().Thread1->State(), rt::Thread::Running) << "the loader still runs";
    EXPECT_EQ(collapses, 0);
    EXPECT_EQ(rowOf("Disk:a:new:"), -1);
    finishWorkers();
    EXPECT_EQ(selectedPath(), "Data:");
}

// The loader's walk down a deep folder beside an open folder of many rows
// takes passes of the loop in proportion to the rows, not to the rows times
// the depth: each level's replay once searched every row for every
// remembered folder, a row a pass, and beside 100,000 rows a walk took
// minutes.
TEST_F(WorkersTest, TheTreeLoaderWalksBesideAnOpenFolderOfManyRowsInFewPasses)
{
    constexpr int WIDE_FOLDERS = 2000;
    constexpr int DEPTH = 20;
    for (int i = 0; i < WIDE_FOLDERS; ++i)
        mkdirs("wide/d" + std::to_string(10000 + i));
    // Listed after wide, so below its rows.
    std::string folders = "zdeep";
    std::string target = "Disk:zdeep:";
    for (int level = 10; level < 10 + DEPTH; ++level) {
        folders += "/l" + std::to_string(level);
        target += "l" + std::to_string(level) + ":";
    }
    mkdirs(folders);
    tree().OpenDirectory("Disk:wide:", false);
    list().SetExpanded(rowOf("Disk:wide:"), true);
    finishWorkers();
    ASSERT_GT(list().ListCount(), WIDE_FOLDERS);

    window().Thread1->RestartWith(target);
    int passes = 0;
    for (; passes < 1000000 && window().Thread1->State() == rt::Thread::Running; ++passes)
        rt::testing::ProcessEvents();
    EXPECT_EQ(selectedPath(), target);
    EXPECT_LT(passes, WIDE_FOLDERS / 20);
}

// The refresher found a new folder, but the user picked another row while
// it was checking: it leaves the row it walked as it is.
TEST_F(WorkersTest, TheRowRefresherLeavesItsRowWhenTheSelectionMovedMeanwhile)
{
    for (int i = 0; i < 10; ++i)
        mkdirs("a/s" + std::to_string(i));
    tree();
    window().OpenDirectory("Disk:a:", false);
    const int row = rowOf("Disk:a:");
    list().SetExpanded(row, true);
    ASSERT_EQ(selectedPath(), "Disk:a:");
    mkdirs("a/new");
    int collapses = 0;
    const auto collapse = list().CollapseRow;
    list().CollapseRow = [&](int r) {
        ++collapses;
        collapse(r);
    };

    window().RegularListModify();
    rt::testing::ProcessEvents(); // the walk is under way
    ASSERT_EQ(window().Thread2->State(), rt::Thread::Running);
    selectQuietly(row + 1);
    finishWorkers();
    EXPECT_EQ(collapses, 0);
    EXPECT_TRUE(list().Expanded(row));
    EXPECT_EQ(rowOf("Disk:a:new:"), -1);
    EXPECT_EQ(list().ListIndex(), row + 1);
}

TEST_F(WorkersTest, GetFinderStateTakesOnlyAFolderWindowsAnswer)
{
    tree();
    currentTab("Disk:Work:");
    struct Case {
        const char* classCode;
        const char* name;
        const char* target;
        bool taken;
    };
    const Case cases[] = {
        {"ccmp", "Computer", "", false}, {"cfol", "ゴミ箱", "Disk:p:", false}, {"cfol", "Trash", "Disk:p:", false},
        {"cdis", "Data", "Data:", true}, {"cfol", "q", "Disk:p:q:", true},
    };
    for (const Case& c : cases) {
        standin::Window w;
        w.classCode = c.classCode;
        w.name = c.name;
        w.target = c.target;
        w.bounds = {0, 0, 800, 600};
        model.AddWindow(w);
        const std::string before = currentTabPath();
        window().GetFinderState();
        if (c.taken) {
            EXPECT_EQ(selectedPath(), c.target) << c.name;
            EXPECT_EQ(currentTabPath(), c.target) << c.name;
        } else {
            EXPECT_EQ(currentTabPath(), before) << c.name;
        }
    }

    // A failed folder query is no answer: the tab and the tree keep theirs.
    service.InjectFault(standin::Fault::NoAnswer().Target("MACS").Event("core", "getd").Property("fvtg"));
    window().GetFinderState();
    EXPECT_EQ(currentTabPath(), "Disk:p:q:");
    EXPECT_EQ(selectedPath(), "Disk:p:q:");
}

} // namespace

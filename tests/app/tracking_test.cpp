// The tracking of the target file-manager window by the fast timer, against
// the stand-in's model on the manual clock.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appfixture.h"

namespace apptest {
namespace {

using tovarin::AppData;
namespace preference = tovarin::preference;

// Each round of the fast timer is three ticks, and the tests lean on which tick does what: tick 0
// asks the front window's id and takes the target, ticks 1 and 2 are docking passes, and only tick
// 2 asks the folder. A test's expectations therefore hold only if it starts counting at a known
// index.
class TrackingTest : public AppFixture {
protected:
    // Start-up and one round of ticks 0, 1, 2: the target is set, the
    // companion window docked and the folder taken. The next tick is 0.
    void settle()
    {
        // Start() leaves the fast timer at index 0, so three ticks make exactly one round and
        // bring it back to 0.
        Start();
        for (int i = 0; i < 3; ++i)
            fastTick();
        // Guards the index, since every later `round()` and every "tick 0/1/2" comment in the
        // tests assumes it.
        ASSERT_EQ(AppData().myTimer1->index, 0);
        // The call and question history is dropped, so a test's expectations see only what happens
        // after settling.
        forgetHistory();
    }

    // Ticks 0, 1, 2.
    void round()
    {
        // Always three ticks from wherever the index stands. It is a whole round starting at tick
        // 0 only after `settle()` or after whole rounds.
        for (int i = 0; i < 3; ++i)
            fastTick();
    }

    // Questions of `what` ("MACS core/getd ----=ID  ", "sevs core/getd")
    // asked while the clock runs `ms` on, in steps of 100 ms.
    int askedWhileRunning(const std::string& what, int ms)
    {
        // The log is cleared first, so the count covers only this stretch of time.
        service.ClearLog();
        // The clock moves in 100 ms steps while t < ms, so 10000 gives 100 steps. A value that is
        // not a multiple of 100, such as 150, runs 200 ms.
        for (int t = 0; t < ms; t += 100)
            clock.advanceMs(100);
        int n = 0;
        // `rfind(what, 0) == 0` is a prefix test. Passing "sevs core/getd" counts every such
        // question, whatever follows.
        for (const std::string& text : service.LogTexts())
            n += text.rfind(what, 0) == 0 ? 1 : 0;
        return n;
    }

    // Builds the same "left,top,right,bottom" form in which `finderWindowBounds` holds the
    // target's bounds, such as "100,60,900,600".
    static std::string boundsText(const standin::Bounds& b)
    {
        return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + ","
               + std::to_string(b.bottom);
    }
};

// Start-up alone takes no target. The first round takes the id, then the bounds and the sidebar
// width, then the folder, and hands the folder once each to the tab list and the tree.
TEST_F(TrackingTest, FirstRoundTakesTheFrontFolderWindowAsTargetAndItsFolder)
{
    Start();
    EXPECT_EQ(AppData().targetWindowID, "");
    round();
    EXPECT_EQ(AppData().targetWindowID, std::to_string(frontId));
    EXPECT_EQ(AppData().finderWindowBounds, "100,60,900,600");
    EXPECT_EQ(AppData().finderSideBarWidth, "160");
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:");
    EXPECT_EQ(window().callsStartingWith("ModifyList"), std::vector<std::string>{"ModifyList Disk:Users:me:"});
    EXPECT_EQ(window().callsStartingWith("TreeLoader"), std::vector<std::string>{"TreeLoader Disk:Users:me:"});
    EXPECT_TRUE(window().visible);
    // The period stays at 500 ms because the folder was only just taken; it grows only while the
    // folder stays.
    EXPECT_EQ(fastTimer().Period(), 500);
}

// Moves the docked target and checks that the companion window re-docks to it and then stays put.
TEST_F(TrackingTest, FollowsTheTargetWhenItMoves)
{
    settle();
    const standin::Bounds moved{200, 100, 1000, 700};
    model.SetWindowBounds(frontId, moved);
    round();
    // The dock call carries the target's bounds text followed by its sidebar width (160).
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds"),
              std::vector<std::string>{"SetWindowBounds 200,100,1000,700 160"});
    EXPECT_EQ(window().left, 200);
    // The companion sits at the target's left and TopLine below the target's top.
    EXPECT_EQ(window().top, 100 + preference::TopLine);
    // Docked where it stands now: the next passes neither dock nor move the target.
    forgetHistory();
    round();
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    EXPECT_EQ(window().count("SetFinderWindowBounds"), 0);
}

// The bounds change between Start() and the first round, so the first docking pass must read them
// afresh rather than use any start-up value.
TEST_F(TrackingTest, TargetMovedBeforeTheFirstDockingPassIsFollowed)
{
    Start();
    model.SetWindowBounds(frontId, {200, 100, 1000, 700});
    round();
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds"),
              std::vector<std::string>{"SetWindowBounds 200,100,1000,700 160"});
}

// A new folder window comes to the front while the target is locked, then the target is brought
// back.
TEST_F(TrackingTest, LockedTargetHidesWhileAnotherWindowIsInFrontAndShowsWhenItReturns)
{
    settle();
    addFolderWindow("Disk:Users:", {300, 200, 800, 600}, 120);
    // The front id differs from the locked target, so tick 0 hides the companion and keeps the
    // target.
    fastTick(); // tick 0
    EXPECT_EQ(window().calls, std::vector<std::string>{"Hide"});
    EXPECT_EQ(AppData().targetWindowID, std::to_string(frontId));
    fastTick();
    fastTick(); // ticks 1 and 2: no docking, no folder taken from the other window
    EXPECT_FALSE(window().visible);
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:");

    // BringToFront reports success. The assertion stops the test before it checks showing on a
    // model whose front window did not change.
    ASSERT_TRUE(model.BringToFront(frontId));
    fastTick(); // tick 0: no docking pass
    EXPECT_FALSE(window().visible);
    // Showing waits for a docking pass, so tick 0 alone leaves the companion hidden.
    fastTick(); // tick 1: the docking pass shows it again
    EXPECT_TRUE(window().visible);
    EXPECT_EQ(AppData().targetWindowID, std::to_string(frontId));
}

TEST_F(TrackingTest, UnlockedTargetIsWhicheverWindowIsInFront)
{
    settle();
    // With the lock off, tick 0 takes whatever window is in front as the target.
    preference::targetrock = false;
    const standin::Bounds otherBounds{300, 200, 800, 600};
    const int other = addFolderWindow("Disk:Users:", otherBounds, 120);
    round();
    EXPECT_EQ(AppData().targetWindowID, std::to_string(other));
    // The dock uses the new target's bounds and its own sidebar width (120), not the old target's.
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds").front(), "SetWindowBounds 300,200,800,600 120");
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:");
    // With the lock off every docking pass docks.
    forgetHistory();
    round();
    // A round has two docking passes (ticks 1 and 2), so two dock calls come even with nothing
    // moved.
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds").size(), 2u);
}

// The last file-manager window closed. The file manager answers the
// questions about its front window with an error, which reads as the empty
// text (the id, the class) and False (collapsed): the id "" differs from a
// locked target, so the companion window hides; with the lock off "" becomes
// the target, and the class, which no docking pass takes, ends each pass
// before it docks or shows anything, so nothing hides the companion window:
// it stays where it was (docs/decisions.md, "The last file-manager window").
// The file manager, with no window of any program holding the focus, stays
// frontmost meanwhile.
struct LastWindowCase {
    // Used as the suffix of the generated test name.
    const char* name;
    // Written into `preference::targetrock` before the window closes.
    bool locked;
    // Whether the companion is expected visible after the close, and so whether no Hide may
    // appear.
    bool shown;
};

// Inherits the tracking helpers together with `GetParam()`.
class LastWindowClosedTest : public TrackingTest, public ::testing::WithParamInterface<LastWindowCase> {};

TEST_P(LastWindowClosedTest, HidesTheCompanionWindowOnlyForALockedTarget)
{
    settle();
    preference::targetrock = GetParam().locked;
    ASSERT_TRUE(window().visible);
    // Two rounds follow, so the error answers pass through tick 0 and through both docking passes
    // twice.
    model.CloseWindow(frontId);
    round();
    round();
    EXPECT_EQ(window().visible, GetParam().shown);
    // Hide appears exactly when the companion is expected hidden: once or more for LockOn, never
    // for LockOff.
    EXPECT_EQ(window().count("Hide") == 0, GetParam().shown);
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    // Locked keeps the closed window's id. Unlocked takes the empty id from the error answer.
    EXPECT_EQ(AppData().targetWindowID, GetParam().locked ? std::to_string(frontId) : "");
    // Still frontmost: the slow timer lets the passes run.
    EXPECT_TRUE(AppData().gFinderFrontFlg);
}

// The name generator gives test names ending in LockOn and LockOff; gtest accepts these since they
// are letters only.
INSTANTIATE_TEST_SUITE_P(Tracking, LastWindowClosedTest,
                         ::testing::Values(LastWindowCase{"LockOn", true, false},
                                           LastWindowCase{"LockOff", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingTest, NoTargetWhileTheFrontWindowIsOfAnotherClass)
{
    // The default folder window is closed before Start(), so the first round sees only the window
    // of class "hdsk".
    model.CloseWindow(frontId);
    standin::Window disk;
    disk.bounds = {10, 30, 500, 400};
    const int id = model.AddWindow(disk);
    model.UpdateWindow(id, [](standin::Window& w) { w.classCode = "hdsk"; });
    Start();
    round();
    EXPECT_EQ(AppData().targetWindowID, "");
    EXPECT_EQ(window().count("Show"), 0);
    // The class is never taken as a target, so the id stays empty and the companion is hidden and
    // never shown.
    EXPECT_GE(window().count("Hide"), 1);
}

TEST_F(TrackingTest, CollapsedTargetHidesTheWindowAndSkipsTheVolumeCheck)
{
    settle();
    model.SetCollapsed(frontId, true);
    round();
    // All three ticks of the round hide, tick 0 included, and nothing else is called on the
    // companion.
    EXPECT_EQ(window().calls, (std::vector<std::string>{"Hide", "Hide", "Hide"}));
    model.SetCollapsed(frontId, false);
    round();
    EXPECT_TRUE(window().visible);
}

// Counts the folder questions tick by tick, starting from index 0 after settling.
TEST_F(TrackingTest, AsksForTheFolderOnlyOnEveryThirdTick)
{
    settle();
    std::vector<int> folderQueries;
    for (int i = 0; i < 6; ++i) {
        const int before = asked("fvtg");
        fastTick();
        folderQueries.push_back(asked("fvtg") - before);
    }
    // Two rounds give 0, 0, 1 each time: the folder question is asked only on tick 2.
    EXPECT_EQ(folderQueries, (std::vector<int>{0, 0, 1, 0, 0, 1}));
}

// Each of 35 rounds records the period after the round and whether it asked the folder.
TEST_F(TrackingTest, PeriodGrowsWhileTheFolderStaysAndDropsAfterThirtyOneChecks)
{
    settle();
    std::vector<int> periods;
    std::vector<int> queries;
    for (int check = 0; check < 35; ++check) {
        const int before = asked("fvtg");
        round();
        periods.push_back(fastTimer().Period());
        queries.push_back(asked("fvtg") - before);
    }
    std::vector<int> expectedPeriods;
    std::vector<int> expectedQueries;
    for (int i = 1; i <= 31; ++i) {
        // While the folder stays, each check adds 30 ms: check i gives 500 + 30·i, so check 31
        // gives 1430.
        expectedPeriods.push_back(500 + 30 * i);
        expectedQueries.push_back(1);
    }
    // Past the limit the checks alternate. One is skipped and sets 1000, the next asks and adds 30
    // to give 1030, and so on, matching the count stepping 31→30→31 in PastTheLimitTest.
    expectedPeriods.insert(expectedPeriods.end(), {1000, 1030, 1000, 1030});
    expectedQueries.insert(expectedQueries.end(), {0, 1, 0, 1});
    EXPECT_EQ(periods, expectedPeriods);
    EXPECT_EQ(queries, expectedQueries);
    // Anchors the arithmetic: index 30 is check 31, and 500 + 30·31 = 1430.
    EXPECT_EQ(expectedPeriods[30], 1430);

    // A new folder brings the period back to 500 at once.
    model.ShowFolder(frontId, "Disk:Users:me:Docs:", standin::VIEW_MODE_TAKE_OVER);
    round();
    round();
    EXPECT_EQ(fastTimer().Period(), 500);
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:Docs:");
    // The new folder also sets the unchanged-folder count back to 0, so the growth starts over.
    EXPECT_EQ(AppData().getFinderWindowPathAECount, 0);
}

// The folder check once the folder has stayed put for 30 checks and more:
// the Trash is left out before the count is looked at, other kinds of
// window after it.
struct PastTheLimitCase {
    // The case name, printed by PrintTo and used as the test-name suffix.
    const char* name;
    // Applied to the target window before the check, to make it a folder, the Trash or another
    // kind.
    std::function<void(standin::Window&)> make;
    // Written into `getFinderWindowPathAECount` just before the checked tick.
    int countBefore;
    // Expected count afterwards. It rises only when the folder is asked, and drops from 31 to 30
    // when the check is skipped past the limit.
    int countAfter;
    // 1430 = 1400 + 30 when the folder is asked and stays; 1000 when the check is skipped; 1400
    // when nothing changes it.
    int periodAfter; // from 1400
    // Whether the window's kind is asked on the tick.
    bool kindAsked;
    // Whether the folder ("fvtg") is asked on the tick.
    bool folderAsked;
};

// Lets gtest print a case by its name; without it gtest would fall back to dumping the struct's
// bytes, std::function members included.
void PrintTo(const PastTheLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class PastTheLimitTest : public TrackingTest, public ::testing::WithParamInterface<PastTheLimitCase> {};

TEST_P(PastTheLimitTest, FolderCheck)
{
    const PastTheLimitCase& c = GetParam();
    settle();
    model.UpdateWindow(frontId, c.make);
    // The window is changed first, and the timer is moved to the folder tick.
    fastTicksUntilIndex(2);
    AppData().getFinderWindowPathAECount = c.countBefore;
    // Count and period are set after the ticks that lead up to tick 2, so those ticks cannot
    // overwrite them.
    fastTimer().SetPeriod(1400);
    forgetHistory();
    fastTick();
    // The name is asked in every case, since it is how the Trash is left out before the count is
    // looked at.
    EXPECT_EQ(asked("pnam"), 1);
    EXPECT_EQ(AppData().getFinderWindowPathAECount, c.countAfter);
    EXPECT_EQ(fastTimer().Period(), c.periodAfter);
    EXPECT_EQ(asked("kind"), c.kindAsked ? 1 : 0);
    EXPECT_EQ(asked("fvtg"), c.folderAsked ? 1 : 0);
    // No case takes a new folder: the folder is either not asked or unchanged.
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:");
}

// Leaves the window as the default folder window.
const auto folderWindow = [](standin::Window&) {};
const auto trashWindow = [](standin::Window& w) { w.name = "Trash"; };
// The Trash by its Japanese name, which is left out just as "Trash" is.
const auto trashWindowJapanese = [](standin::Window& w) { w.name = "ゴミ箱"; };
// A kind text different from the default window's, so the folder is not followed.
const auto otherKind = [](standin::Window& w) { w.kind = "アプリケーション"; };

INSTANTIATE_TEST_SUITE_P(
    Tracking, PastTheLimitTest,
    ::testing::Values(PastTheLimitCase{"FolderAt30", folderWindow, 30, 31, 1430, true, true},
                      PastTheLimitCase{"FolderAt31", folderWindow, 31, 30, 1000, false, false},
                      PastTheLimitCase{"TrashAt30", trashWindow, 30, 30, 1400, false, false},
                      PastTheLimitCase{"TrashAt31", trashWindow, 31, 31, 1400, false, false},
                      PastTheLimitCase{"JapaneseTrashAt31", trashWindowJapanese, 31, 31, 1400, false, false},
                      PastTheLimitCase{"OtherKindAt30", otherKind, 30, 30, 1400, true, false},
                      PastTheLimitCase{"OtherKindAt31", otherKind, 31, 30, 1000, false, false}),
    [](const ::testing::TestParamInfo<PastTheLimitCase>& info) { return std::string(info.param.name); });

// A new folder in the target reaches both the tab list and the tree within one round, once each.
TEST_F(TrackingTest, FolderChangeLetsTheTabAndTheTreeFollow)
{
    settle();
    model.ShowFolder(frontId, "Disk:Users:me:Docs:", standin::VIEW_MODE_TAKE_OVER);
    round();
    EXPECT_EQ(window().callsStartingWith("ModifyList"), std::vector<std::string>{"ModifyList Disk:Users:me:Docs:"});
    EXPECT_EQ(window().callsStartingWith("TreeLoader"), std::vector<std::string>{"TreeLoader Disk:Users:me:Docs:"});
}

TEST_F(TrackingTest, TrashIsDockedButItsFolderIsNeverAsked)
{
    settle();
    preference::targetrock = false;
    const standin::Bounds trashBounds{50, 50, 600, 500};
    // With the lock off, the new window becomes the target on the next tick 0.
    const int trash = addFolderWindow("Disk:Users:me:.Trash:", trashBounds, 150);
    model.UpdateWindow(trash, [](standin::Window& w) { w.name = "Trash"; });
    // Taken before the rounds, to show that the Trash leaves the unchanged-folder count alone.
    const int count = AppData().getFinderWindowPathAECount;
    forgetHistory();
    round();
    round();
    EXPECT_FALSE(window().callsStartingWith("SetWindowBounds").empty());
    // The Trash is left out before the kind and the folder are asked, so neither question appears.
    EXPECT_EQ(asked("fvtg"), 0);
    EXPECT_EQ(asked("kind"), 0);
    EXPECT_EQ(AppData().getFinderWindowPathAECount, count);
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:");
}

TEST_F(TrackingTest, WindowOfAnotherKindIsDockedButNotFollowed)
{
    settle();
    // The kind and the folder change together, so an asked folder would differ from the known one.
    model.UpdateWindow(frontId, [](standin::Window& w) {
        w.kind = "アプリケーション";
        w.target = "Disk:Users:me:Docs:";
    });
    round();
    EXPECT_EQ(asked("fvtg"), 0);
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:");
    // No folder is taken, so the tree is not reloaded.
    EXPECT_TRUE(window().callsStartingWith("TreeLoader").empty());
}

TEST_F(TrackingTest, ComputerWindowTakesItsNameAsItsFolder)
{
    settle();
    preference::targetrock = false;
    // A new window with an empty target path in the default view. With the lock off it becomes the
    // target.
    model.OpenNewWindow("", standin::VIEW_MODE_DEFAULT);
    round();
    // Its folder is the model's computer name, taken without any folder question.
    EXPECT_EQ(AppData().finderWindowPath, model.ComputerName());
    EXPECT_EQ(asked("fvtg"), 0);
}

TEST_F(TrackingTest, MovingTheCompanionWindowMovesTheTargetOnce)
{
    settle();
    // Moves the companion by 15 so its place no longer matches the target's.
    window().left += 15;
    fastTick(); // tick 0: no docking pass
    EXPECT_EQ(window().count("SetFinderWindowBounds"), 0);
    fastTick(); // tick 1
    // Tick 1 moves the target to the companion once. The next round finds the two matching and
    // leaves them alone.
    EXPECT_EQ(window().count("SetFinderWindowBounds"), 1);
    round();
    EXPECT_EQ(window().count("SetFinderWindowBounds"), 1);
}

TEST_F(TrackingTest, UnlockedAMoveDeliveredWhileTheWindowDocksIsFollowed)
{
    settle();
    preference::targetrock = false;
    // The user's move arrives with the events the docking lets run.
    window().duringDockingEvents = [this] {
        window().left += 40;
        window().top += 20;
    };
    fastTick(); // tick 0
    fastTick(); // tick 1 docks
    ASSERT_EQ(window().callsStartingWith("SetWindowBounds").size(), 1u);
    // The callback has run and been cleared, so the move happened exactly once.
    ASSERT_FALSE(window().duringDockingEvents);
    forgetHistory();
    fastTick(); // tick 2: the target follows, the window stays
    EXPECT_EQ(window().count("SetFinderWindowBounds"), 1);
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    // Docked at the target's left of 100, plus the 40 moved, gives 140. The top is 60 + TopLine +
    // 20 the same way.
    EXPECT_EQ(window().left, 140);
    EXPECT_EQ(AppData().myWinLeftVal, 140);
    EXPECT_EQ(AppData().myWinTopVal, 60 + preference::TopLine + 20);
}

TEST_F(TrackingTest, ResizingTheCompanionWindowSkipsOneDockingAndResetsThePolls)
{
    settle();
    // One more round, so the bounds poll count has grown above zero before the resize.
    round();
    ASSERT_GT(AppData().getFinderWindowBoundsAECount, 0);
    // The resize flag is set and the target moved, so tick 1 would otherwise dock.
    window().resizing = true;
    model.SetWindowBounds(frontId, {120, 60, 900, 600});
    fastTick();
    fastTick(); // tick 1: the changed bounds would dock
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    EXPECT_FALSE(window().resizing);
    // Skipping the dock also clears the flag and sets both poll counts back to zero, so polling
    // starts at full rate again.
    EXPECT_EQ(AppData().getFinderWindowBoundsAECount, 0);
    EXPECT_EQ(AppData().getFinderWindowSideBarSizeAECount, 0);
}

TEST_F(TrackingTest, PollsTheBoundsAndTheSidebarLessWhileTheyStay)
{
    settle();
    std::vector<int> bounds;
    std::vector<int> sidebar;
    // 14 docking passes (ticks 1 and 2 of 7 rounds).
    for (int r = 0; r < 7; ++r) {
        // Tick 0 is no docking pass, so only ticks 1 and 2 are recorded: 14 entries.
        fastTick();
        for (int t = 0; t < 2; ++t) {
            const int b = asked("pbnd");
            const int s = asked("sbwi");
            fastTick();
            bounds.push_back(asked("pbnd") - b);
            sidebar.push_back(asked("sbwi") - s);
        }
    }
    // settle() had two docking passes, start-up one query of each.
    EXPECT_EQ(bounds, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0}));
    // Here the sidebar drops to every other pass after 4 passes, and the bounds after 9.
    EXPECT_EQ(sidebar, (std::vector<int>{1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(TrackingTest, PickedTabSkipsTheNextFolderCheckOnce)
{
    settle();
    // Two ticks from index 0 bring the timer to tick 2, the folder tick.
    fastTick();
    fastTick();
    AppData().serchPassFlg = true;
    fastTick(); // tick 2
    // The flag skips the name question on this tick and is cleared at once.
    EXPECT_EQ(asked("pnam"), 0);
    EXPECT_FALSE(AppData().serchPassFlg);
    round();
    // The following round asks the name as usual, so the skip happened only once.
    EXPECT_EQ(asked("pnam"), 1);
}

TEST_F(TrackingTest, RowRefresherRestartsOnEveryTwentyFirstDockingPass)
{
    settle();
    // Eleven rounds, two docking passes each.
    for (int r = 0; r < 11; ++r)
        round();
    // 2 passes in settle() and 22 here: the counter passed 20 once.
    EXPECT_EQ(window().count("RegularListModify"), 1);
}

TEST_F(TrackingTest, RedockOnceAfterFollowingIsSwitchedBackOn)
{
    settle();
    // Mode 1 makes the very next tick re-dock, even tick 0, which normally never docks.
    AppData().setWindowBoundsMode = 1;
    fastTick();
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds").size(), 1u);
    EXPECT_EQ(AppData().setWindowBoundsMode, 0);

    // With a computer window in front nothing is re-docked; the mode clears all the same.
    model.OpenNewWindow("", standin::VIEW_MODE_DEFAULT);
    forgetHistory();
    AppData().setWindowBoundsMode = 1;
    // This is tick 1. Nothing is re-docked, yet the mode drops back to 0.
    fastTick();
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    EXPECT_EQ(AppData().setWindowBoundsMode, 0);
}

// A failed query is no answer: whatever was known stays.
struct FailedQueryCase {
    const char* name;
    // Injected after the model change, so the failure replaces the answer that would differ.
    standin::Fault fault;
    // What changes in the model before the pass (so that an answer would differ).
    std::function<void(standin::Model&, int)> change;
    // Checked after the pass with the failure.
    std::function<void(const FakeCompanion&)> check;
};

void PrintTo(const FailedQueryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the tracking helpers together with `GetParam()`.
class FailedQueryTest : public TrackingTest, public ::testing::WithParamInterface<FailedQueryCase> {};

TEST_P(FailedQueryTest, KeepsWhatWasKnown)
{
    const FailedQueryCase& c = GetParam();
    settle();
    // Everything known is recorded before the change, to compare after the failed round.
    const std::string bounds = AppData().finderWindowBounds;
    const std::string sidebar = AppData().finderSideBarWidth;
    const std::string folder = AppData().finderWindowPath;
    const std::string target = AppData().targetWindowID;
    c.change(model, frontId);
    service.InjectFault(c.fault);
    round();
    EXPECT_EQ(AppData().finderWindowBounds, bounds);
    EXPECT_EQ(AppData().finderSideBarWidth, sidebar);
    EXPECT_EQ(AppData().finderWindowPath, folder);
    EXPECT_EQ(AppData().targetWindowID, target);
    // No dock and no tree reload: a failed answer does not count as a change.
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    EXPECT_TRUE(window().callsStartingWith("TreeLoader").empty());
    c.check(window());
}

// Fails only the file manager's `core/getd` questions about one property. With no `Times` limit it
// fails each of them.
standin::Fault everyTime(standin::Fault fault, const char* property)
{
    return fault.Target("MACS").Event("core", "getd").Property(property);
}

// For cases whose common expectations say all there is to check.
const auto noCheck = [](const FakeCompanion&) {};

INSTANTIATE_TEST_SUITE_P(
    Tracking, FailedQueryTest,
    ::testing::Values(
        FailedQueryCase{"BoundsNotAnswered", everyTime(standin::Fault::NoAnswer(), "pbnd"),
                        [](standin::Model& m, int id) {
                            // Moves the target, so an answered bounds question would dock.
                            m.SetWindowBounds(id, {200, 100, 1000, 700});
                        },
                        noCheck},
        FailedQueryCase{"BoundsAnsweredWithAnError", everyTime(standin::Fault::ErrorAnswer(), "pbnd"),
                        [](standin::Model& m, int id) {
                            m.SetWindowBounds(id, {200, 100, 1000, 700});
                        },
                        noCheck},
        FailedQueryCase{
            "BoundsThatAreNoRectangle",
            everyTime(standin::Fault::WrongAnswer(rt::AppleEventDescriptor::Rectangle(600, 900, 60, 100)), "pbnd"),
            [](standin::Model&, int) {}, noCheck},
        FailedQueryCase{"SidebarNotAnswered", everyTime(standin::Fault::NoAnswer(), "sbwi"),
                        [](standin::Model& m, int id) { m.SetSidebarWidth(id, 220); }, noCheck},
        FailedQueryCase{"FolderNotAnswered", everyTime(standin::Fault::NoAnswer(), "fvtg"),
                        [](standin::Model& m, int id) {
                            // Changes the folder, so an answered folder question would reload the
                            // tree.
                            m.ShowFolder(id, "Disk:Users:me:Docs:", standin::VIEW_MODE_TAKE_OVER);
                        },
                        noCheck},
        FailedQueryCase{"IdNotAnsweredWhileAnotherWindowIsInFront", everyTime(standin::Fault::NoAnswer(), "ID  "),
                        [](standin::Model& m, int) {
                            // A new window comes to the front, yet its id is never answered.
                            standin::Window w;
                            w.bounds = {300, 200, 800, 600};
                            m.AddWindow(w);
                        },
                        [](const FakeCompanion& w) {
                            // Nothing known of the front window: neither hidden nor shown.
                            EXPECT_TRUE(w.calls.empty());
                        }}),
    [](const ::testing::TestParamInfo<FailedQueryCase>& info) { return std::string(info.param.name); });

TEST_F(TrackingTest, FailedQueryIsTakenUpAgainOnceAnswered)
{
    settle();
    model.SetWindowBounds(frontId, {200, 100, 1000, 700});
    // Only the first bounds question fails. The second docking pass of the same round gets an
    // answer, takes the moved bounds and docks.
    service.InjectFault(everyTime(standin::Fault::NoAnswer(), "pbnd").Times(1));
    round();
    EXPECT_EQ(AppData().finderWindowBounds, "200,100,1000,700");
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds"),
              std::vector<std::string>{"SetWindowBounds 200,100,1000,700 160"});
}

TEST_F(TrackingTest, IdNotAnsweredEndsThePassWithoutFurtherQuestions)
{
    settle();
    // Every id question fails from here on.
    service.InjectFault(everyTime(standin::Fault::NoAnswer(), "ID  "));
    round();
    for (const std::string& text : service.LogTexts()) {
        if (text.rfind("MACS", 0) == 0) {
            // Each file-manager question in the log is the id question: the pass ends there.
            EXPECT_NE(text.find("ID  "), std::string::npos) << text;
        }
    }
}

TEST_F(TrackingTest, AQuestionThatTimesOutMakesTheTimerAskLessOftenUntilAnswered)
{
    constexpr int BACKED_OFF = tovarin::AnswerBackOff::BACKED_OFF_PERIOD_MS;
    settle();
    struct Case {
        const char* name;
        int timeOuts;
    };
    // Ticks 0 and 1 leave the period as it is while every question is answered.
    for (const Case& c : {Case{"none", 0}, Case{"one", 1}, Case{"none again", 0}}) {
        SCOPED_TRACE(c.name);
        // Each case starts at tick 0, whose id question is the one that times out.
        fastTicksUntilIndex(0);
        const int period = fastTimer().Period();
        if (c.timeOuts > 0)
            service.InjectFault(everyTime(standin::Fault::NoAnswer(), "ID  ").Times(c.timeOuts));
        fastTick();
        // One unanswered question on tick 0 sets the period to the back-off value at once.
        EXPECT_EQ(fastTimer().Period(), c.timeOuts > 0 ? BACKED_OFF : period);
        fastTick();
        EXPECT_EQ(fastTimer().Period(), period) << "back to its period once answered";
    }
}

TEST_F(TrackingTest, WhileTheFileManagerDoesNotAnswerItIsAskedLessOften)
{
    constexpr int BACKED_OFF = tovarin::AnswerBackOff::BACKED_OFF_PERIOD_MS;
    const std::string idQuestion = "MACS core/getd ----=ID  ";
    settle();
    // The id question rate over 10 s while everything answers, as the baseline.
    const int answering = askedWhileRunning(idQuestion, 10000);
    service.InjectFault(standin::Fault::NoAnswer().Target("MACS"));
    const int silent = askedWhileRunning(idQuestion, 10000);
    // The back-off allows at most one question per back-off period; the +1 counts one asked at the
    // very start of the stretch.
    EXPECT_LE(silent, 10000 / BACKED_OFF + 1);
    EXPECT_GE(answering, 3 * silent);
    service.ClearFaults();
    // One back-off period is run, so the next question goes out, gets its answer and restores the
    // rate.
    askedWhileRunning(idQuestion, BACKED_OFF);
    EXPECT_GE(askedWhileRunning(idQuestion, 10000), 3 * silent) << "the rate is back";
}

TEST_F(TrackingTest, TheSlowTimerAsksLessOftenWhileSystemEventsDoesNotAnswer)
{
    constexpr int BACKED_OFF = tovarin::AnswerBackOff::BACKED_OFF_PERIOD_MS;
    settle();
    rt::Timer& slow = *AppData().myMainTimer1;
    EXPECT_EQ(slow.Period(), 500);
    service.InjectFault(standin::Fault::NoAnswer().Target("sevs"));
    // Only System Events stops answering; its questions slow to the back-off rate.
    EXPECT_LE(askedWhileRunning("sevs core/getd", 10000), 10000 / BACKED_OFF + 1);
    EXPECT_EQ(slow.Period(), BACKED_OFF);
    service.ClearFaults();
    askedWhileRunning("sevs core/getd", BACKED_OFF);
    EXPECT_EQ(slow.Period(), 500);
    // At 500 ms, 10 s holds 20 slow ticks. At least 19 leaves slack for the edge of the stretch.
    EXPECT_GE(askedWhileRunning("sevs core/getd", 10000), 19);
}

TEST_F(TrackingTest, ComputerWindowWhoseNameIsNotAnsweredKeepsTheFolder)
{
    settle();
    preference::targetrock = false;
    model.OpenNewWindow("", standin::VIEW_MODE_DEFAULT);
    // The computer window's name is its folder, and that question is the one that fails.
    service.InjectFault(everyTime(standin::Fault::NoAnswer(), "pnam"));
    round();
    // The old folder stays, and the tree is not reloaded.
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:");
    EXPECT_TRUE(window().callsStartingWith("TreeLoader").empty());
}

TEST_F(TrackingTest, NothingTracksWhileQuitting)
{
    settle();
    // With the quit mode set, a whole round must leave the file manager and the companion alone.
    AppData().appQuitMode = true;
    round();
    for (const std::string& text : service.LogTexts())
        EXPECT_NE(text.rfind("MACS", 0), 0u) << text;
    EXPECT_TRUE(window().calls.empty());
}

} // namespace
} // namespace apptest

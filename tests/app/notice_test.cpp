// The file manager's change notice: it reaches Tovarin's own socket and has
// the front window checked at once, long before the fast timer's next tick;
// notices close together are one check per gap; a check never runs inside a
// tracking pass; nothing is asked while following is off.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/program/app.h"
#include "appfixture.h"
#include "rt/ae/appleeventserver.h"
#include "rt/ae/changenotice.h"

namespace apptest {
namespace {

using tovarin::AppData;
using tovarin::NoticeTimer;
namespace preference = tovarin::preference;

class NoticeTest : public AppFixture {
protected:
    // Start-up and a round of ticks 0, 1, 2: docked, the folder taken.
    void settle()
    {
        Start();
        for (int i = 0; i < 3; ++i)
            fastTick();
        forgetHistory();
    }

    // Tracking passes since the history was forgotten: each asks the front
    // window's id first.
    int passes() const
    {
        int n = 0;
        for (const std::string& text : service.LogTexts())
            n += text.rfind("MACS core/getd ----=ID   of cwin 1", 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(NoticeTest, NoticeOverTovarinsSocketHasTheTreeFollowAtOnce)
{
    settle();
    // Tovarin's own server, as the program makes it, on a real socket.
    const std::unique_ptr<rt::AppleEventServer> server = tovarin::NewTovarinServer(core());
    ASSERT_TRUE(server->Listen());

    model.ShowFolder(frontId, "Disk:Users:me:Docs:", standin::VIEW_MODE_DEFAULT);
    ASSERT_TRUE(rt::PostChangeNotice());
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return core().ChangeCheckDue(); }, 5000));
    EXPECT_TRUE(window().callsStartingWith("ModifyList").empty()) << "the check runs on the loop's next pass";

    // One millisecond on: the fast timer would take at least 500 more.
    clock.advanceMs(1);
    EXPECT_EQ(window().callsStartingWith("ModifyList"), std::vector<std::string>{"ModifyList Disk:Users:me:Docs:"});
    EXPECT_EQ(window().callsStartingWith("TreeLoader"), std::vector<std::string>{"TreeLoader Disk:Users:me:Docs:"});
    EXPECT_EQ(AppData().finderWindowPath, "Disk:Users:me:Docs:");
    EXPECT_EQ(fastTimer().Period(), 500) << "the fast timer runs on under its own rules";
}

TEST_F(NoticeTest, NoticeAsksWhatStoodStillLongAtOnce)
{
    settle();
    // Long still: the counts of unchanged answers past their limits, where
    // the fast timer's passes skip the bounds and the folder every other time.
    AppData().getFinderWindowBoundsAECount = 11;
    AppData().getFinderWindowSideBarSizeAECount = 6;
    AppData().getFinderWindowPathAECount = 31;
    model.SetWindowBounds(frontId, {200, 100, 1000, 700});
    model.ShowFolder(frontId, "Disk:Users:me:Docs:", standin::VIEW_MODE_DEFAULT);
    core().FinderChangeTold();
    clock.advanceMs(1);
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds"),
              std::vector<std::string>{"SetWindowBounds 200,100,1000,700 160"});
    EXPECT_EQ(window().callsStartingWith("ModifyList"), std::vector<std::string>{"ModifyList Disk:Users:me:Docs:"});
}

TEST_F(NoticeTest, NoticesWithinTheGapAreOneCheckWhenItEnds)
{
    settle();
    core().FinderChangeTold();
    core().FinderChangeTold();
    clock.advanceMs(1);
    EXPECT_EQ(passes(), 1) << "two notices before the check: one check";

    // Notices during the gap, one every 10 ms: none starts the gap anew.
    for (int t = 0; t < NoticeTimer::GAP_MS - 1; t += 10) {
        core().FinderChangeTold();
        clock.advanceMs(std::min(10, NoticeTimer::GAP_MS - 1 - t));
    }
    EXPECT_EQ(passes(), 1) << "one millisecond before the gap's end";
    clock.advanceMs(1);
    EXPECT_EQ(passes(), 2) << "at the gap's end";
    EXPECT_FALSE(core().ChangeCheckDue());

    // Nothing told since: the next gap ends with no check.
    clock.advanceMs(NoticeTimer::GAP_MS);
    EXPECT_EQ(passes(), 2);
    // Told after a gap with nothing told: at once again.
    core().FinderChangeTold();
    clock.advanceMs(1);
    EXPECT_EQ(passes(), 3);
}

TEST_F(NoticeTest, NoticeDuringAPassThatLetsEventsRunIsCheckedAfterIt)
{
    settle();
    fastTicksUntilIndex(1);
    model.SetWindowBounds(frontId, {200, 100, 1000, 700});
    forgetHistory();
    int passesDuringDocking = -1;
    window().duringDockingEvents = [&] {
        core().FinderChangeTold();
        clock.advanceMs(1);
        passesDuringDocking = passes();
    };
    fastTick(); // tick 1 docks, letting events run
    EXPECT_EQ(passesDuringDocking, 1) << "no check inside the running pass";
    EXPECT_TRUE(core().ChangeCheckDue());
    clock.advanceMs(1);
    EXPECT_EQ(passes(), 2) << "the check follows the pass";
    EXPECT_FALSE(core().ChangeCheckDue());
}

TEST_F(NoticeTest, ToldPassesLeaveAResizeByTheUserToTheFastTimer)
{
    // The lock off: every pass docks, but for one while the user resizes.
    settle();
    preference::targetrock = false;
    window().resizing = true;
    core().FinderChangeTold();
    clock.advanceMs(1);
    core().FinderChangeTold();
    clock.advanceMs(NoticeTimer::GAP_MS);
    EXPECT_EQ(passes(), 2);
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty()) << "never docked back while it settles";
    EXPECT_TRUE(window().resizing) << "the mark stays for the fast timer";
    fastTicksUntilIndex(1);
    fastTick(); // the docking pass
    EXPECT_FALSE(window().resizing) << "the fast timer's pass clears it";
}

TEST_F(NoticeTest, NoticeAsksNothingWhileFollowingIsOffOrBeforeStartUp)
{
    core().FinderChangeTold(); // before start-up: no timer to arm
    EXPECT_FALSE(core().ChangeCheckDue());
    settle();
    preference::SyncFinderState = "NO";
    forgetHistory();
    core().FinderChangeTold();
    clock.advanceMs(1);
    EXPECT_EQ(passes(), 0);
    EXPECT_TRUE(window().calls.empty());
}

} // namespace
} // namespace apptest

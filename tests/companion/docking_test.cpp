// Docking of the companion window against the stand-in's target window, in
// both directions, with the answers a failed query gives.

#include "app/core/timers.h"
#include "fixture.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "stack/mycontainercontrol.h"

namespace {

using companiontest::CompanionTest;
using tovarin::AppData;
namespace pref = tovarin::preference;

class DockingTest : public CompanionTest {
protected:
    void SetUp() override
    {
        CompanionTest::SetUp();
        fastTimer.SetPeriod(1430);
        AppData().myTimer1 = &fastTimer;
        window();
        service.ClearLog();
    }

    void TearDown() override
    {
        AppData().myTimer1 = nullptr;
        CompanionTest::TearDown();
    }

    // The tracking's stored answers about the target window.
    void storeAnswers(const std::string& bounds, const std::string& sidebar)
    {
        AppData().finderWindowBounds = bounds;
        AppData().finderSideBarWidth = sidebar;
    }

    struct Geometry {
        int left, top, width, height;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };
    Geometry geometry() { return {window().Left(), window().Top(), window().Width(), window().Height()}; }

    tovarin::myTimer fastTimer;
};

std::string boundsCommand(int left, int top, int right, int bottom)
{
    return "MACS core/setd ----=pbnd of cwin 1 data=[" + std::to_string(left) + ", " + std::to_string(top) + ", "
           + std::to_string(right) + ", " + std::to_string(bottom) + "] timeout=5";
}

std::string sidebarCommand(int width)
{
    return "MACS core/setd ----=sbwi of cwin 1 data=" + std::to_string(width) + " timeout=5";
}

TEST_F(DockingTest, OverTheSidebarTheTargetIsSentItsOwnBoundsBackThroughResized)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");

    window().SetWindowBounds();

    EXPECT_EQ(geometry(), (Geometry{200, 144, 180, 532}));
    EXPECT_EQ(window().windowPositionMode, 0);
    // The size change made by code raised Resized (not Resizing), whose
    // handler let the target follow: its own bounds and sidebar width.
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{boundsCommand(200, 100, 1000, 700), sidebarCommand(180)}));
    EXPECT_FALSE(window().changeVorelPoundsFlg);
    EXPECT_EQ(model.FrontWindow()->bounds, (standin::Bounds{200, 100, 1000, 700}));
    EXPECT_EQ(fastTimer.Period(), 500);
}

TEST_F(DockingTest, WithoutSidebarTheWindowSitsBesideTheTarget)
{
    addTarget({400, 100, 1000, 700}, 0);
    storeAnswers("400,100,1000,700", ""); // a failed sidebar query counts as no sidebar

    window().SetWindowBounds();

    EXPECT_EQ(geometry(), (Geometry{99, 112, 300, 588}));
    EXPECT_EQ(window().windowPositionMode, 1);
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{boundsCommand(400, 100, 1000, 700), sidebarCommand(0)}));
}

TEST_F(DockingTest, TheOlderFileManagerUsesItsOwnOffsets)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");
    window().previousOSMode = 1;

    window().SetWindowBounds();

    EXPECT_EQ(geometry(), (Geometry{206, 144, 178, 531}));
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{boundsCommand(200, 100, 1000, 700), sidebarCommand(180)}));
}

TEST_F(DockingTest, NeverDocksFromBoundsThatAreNoAnswer)
{
    addTarget({200, 100, 1000, 700}, 180);
    const Geometry before = geometry();
    for (const std::string bounds : {"", "NG", "100,200,50,400", "100,200,300", "a,b,c,d", "10,700,800,700"}) {
        storeAnswers(bounds, "180");
        window().SetWindowBounds();
        EXPECT_EQ(geometry(), before) << '"' << bounds << '"';
    }
    rt::testing::ProcessEvents();
    EXPECT_TRUE(commandsSent().empty());
}

TEST_F(DockingTest, TheUserMovingTheWindowMovesTheTargetAndResetsTheFastTimer)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");
    window().SetWindowBounds();
    service.ClearLog();
    fastTimer.SetPeriod(1430);

    window().SetLeft(260);
    window().SetTop(150);
    window().SetFinderWindowBounds();

    // The right edge stays the target's own.
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{boundsCommand(260, 106, 1000, 706), sidebarCommand(180)}));
    EXPECT_EQ(model.FrontWindow()->bounds, (standin::Bounds{260, 106, 1000, 706}));
    EXPECT_EQ(fastTimer.Period(), 500);
}

TEST_F(DockingTest, OnlyTheTargetWhileItIsInFrontIsEverMoved)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");

    // Another window in front.
    standin::Window other;
    other.name = "Other";
    other.target = "Disk:Other:";
    other.bounds = {50, 50, 600, 500};
    model.AddWindow(other);
    window().SetFinderWindowBounds();
    EXPECT_TRUE(commandsSent().empty());
    EXPECT_EQ(fastTimer.Period(), 1430);
}

TEST_F(DockingTest, AnIdQueryThatWasNotAnsweredNamesNoWindow)
{
    const std::string id = addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");
    // The id query keeps the id of its last answer ...
    ASSERT_EQ(finder::FinderAE::GetFinderWindowIdFrontAE(), id);
    // ... which, after the target went behind another window and the query
    // failed, would still match the target.
    standin::Window other;
    other.target = "Disk:Other:";
    other.bounds = {50, 50, 600, 500};
    model.AddWindow(other);
    service.InjectFault(standin::Fault::NoAnswer().Target("MACS").Property("ID  "));
    service.ClearLog();

    window().SetFinderWindowBounds();

    EXPECT_TRUE(commandsSent().empty());
    EXPECT_EQ(model.FrontWindow()->bounds, (standin::Bounds{50, 50, 600, 500}));
    EXPECT_EQ(fastTimer.Period(), 1430);
}

TEST_F(DockingTest, AnEmptyIdIsNotTheTarget)
{
    // No target yet and no file-manager window: the id query answers "".
    AppData().targetWindowID = "";
    storeAnswers("200,100,1000,700", "180");
    window().SetFinderWindowBounds();
    EXPECT_TRUE(commandsSent().empty());
}

TEST_F(DockingTest, TheTargetIsNeverSentBoundsThatAreNoRectangle)
{
    addTarget({400, 100, 1000, 700}, 0);
    storeAnswers("400,100,1000,700", "0");
    window().SetWindowBounds();
    service.ClearLog();

    // Beside the target, moved past its right edge.
    window().SetLeft(800);
    window().SetFinderWindowBounds();
    EXPECT_TRUE(commandsSent().empty());
    EXPECT_EQ(model.FrontWindow()->bounds, (standin::Bounds{400, 100, 1000, 700}));

    // Nor from a right edge that came from no answer.
    window().SetLeft(10);
    storeAnswers("", "0");
    window().SetFinderWindowBounds();
    EXPECT_TRUE(commandsSent().empty());
}

TEST_F(DockingTest, WhileQuittingOrNotFollowingNeitherDirectionAsksAnything)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");
    const Geometry before = geometry();
    service.ClearLog();

    pref::SyncFinderState = "NO";
    window().SetWindowBounds();
    window().SetFinderWindowBounds();
    pref::SyncFinderState = "YES";
    AppData().appQuitMode = true;
    window().SetWindowBounds();
    window().SetFinderWindowBounds();

    EXPECT_EQ(geometry(), before);
    EXPECT_TRUE(service.LogTexts().empty());
}

TEST_F(DockingTest, TheUsersResizeSkipsTheNextDockingAndMovesTheTargetWhenDone)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");
    window().SetWindowBounds();
    service.ClearLog();

    rt::testing::WindowHarness harness(window());
    harness.resizeByUser(220, 500);
    EXPECT_TRUE(window().changeVorelPoundsFlg);
    // Laid out on every step: the toolbar line follows the new bottom.
    EXPECT_EQ(window().Line2->Y1(), 500 - 26);
    EXPECT_TRUE(commandsSent().empty()) << "nothing moves while the user drags";

    // Still for 150 ms: Resized, and the target follows.
    clock.advanceMs(150);
    rt::testing::ProcessEvents();
    EXPECT_EQ(commandsSent(),
              (std::vector<std::string>{boundsCommand(200, 100, 1000, 144 + 500 + 24), sidebarCommand(220)}));
}

TEST_F(DockingTest, ATopOfExactly24StaysWhileOneLessGoesTo50)
{
    struct Case {
        const char* name;
        standin::Bounds target;
        const char* sidebar;
        Geometry expected;
    };
    // The toolbar is 44 high; beside the target the window's top is 12 below its top.
    const Case cases[] = {
        {"over the sidebar, 24", {200, -20, 1000, 700}, "180", {200, 24, 180, 700 - 24 - 24}},
        {"over the sidebar, 23", {200, -21, 1000, 700}, "180", {200, 50, 180, 700 - 50 - 24}},
        {"beside, 24", {400, 12, 1000, 700}, "0", {99, 24, 300, 700 - 24}},
        {"beside, 23", {400, 11, 1000, 700}, "0", {99, 50, 300, 700 - 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1::DestroyInstance();
        addTarget(c.target, std::stoi(c.sidebar));
        storeAnswers(std::to_string(c.target.left) + "," + std::to_string(c.target.top) + ","
                         + std::to_string(c.target.right) + "," + std::to_string(c.target.bottom),
                     c.sidebar);
        window().SetWindowBounds();
        EXPECT_EQ(geometry(), c.expected);
    }
}

TEST_F(DockingTest, DockingRefitsTheStackListsScrollBarToTheNewHeight)
{
    // Ten tabs are 220 high. With the stack fitting its tabs the list is
    // offered the window's height less 133: a window 353 high offers exactly
    // 220, which scrolls; 354 offers one pixel more, which does not.
    tovarin::Window1& w = window();
    for (int i = 0; i < 10; ++i)
        w.myContainerControl1->AddList("Disk:Tab" + std::to_string(i) + ":", 0, "100");
    w.SetmyContainerControlPos();
    addTarget({200, 100, 1000, 700}, 180);
    struct Case {
        int height;
        bool scrollBar;
    };
    // Each docking changes the bar's state, from either side.
    for (const Case c : {Case{354, false}, Case{353, true}, Case{354, false}, Case{353, true}}) {
        SCOPED_TRACE(c.height);
        // Over the sidebar the window's top is 144 and its bottom 24 above the target's.
        storeAnswers("200,100,1000," + std::to_string(144 + c.height + 24), "180");
        w.SetWindowBounds();
        ASSERT_EQ(w.Height(), c.height);
        tovarin::myContainerControl& stack = *w.myContainerControl1;
        EXPECT_EQ(stack.Height(), 220);
        EXPECT_EQ(stack.Width(), 180);
        EXPECT_EQ(stack.ScrollBar1->Visible(), c.scrollBar);
        EXPECT_EQ(stack.Canvas1->Width(), c.scrollBar ? 180 - stack.ScrollBar1->Width() + 1 : 180);
        if (c.scrollBar) {
            EXPECT_EQ(stack.ScrollBar1->Left(), stack.Canvas1->Width());
            EXPECT_EQ(stack.ScrollBar1->Height(), 221);
        }
    }
}

TEST_F(DockingTest, TheTargetFollowingTheWindowLeavesItsNewBoundsKnownToTheTracking)
{
    addTarget({200, 100, 1000, 700}, 180);
    storeAnswers("200,100,1000,700", "180");
    window().SetWindowBounds();
    // Where the docking put the window, as the tracking's next pass expects it.
    EXPECT_EQ(AppData().myWinLeftVal, 200);
    EXPECT_EQ(AppData().myWinTopVal, 144);
    AppData().getFinderWindowBoundsAECount = 11;
    AppData().getFinderWindowSideBarSizeAECount = 6;

    window().SetLeft(260);
    window().SetTop(150);
    window().SetFinderWindowBounds();

    // Known as the file manager answers them, and asked again on the next passes.
    EXPECT_EQ(AppData().finderWindowBounds, "260,106,1000,706");
    EXPECT_EQ(AppData().finderSideBarWidth, "180");
    EXPECT_EQ(AppData().getFinderWindowBoundsAECount, 0);
    EXPECT_EQ(AppData().getFinderWindowSideBarSizeAECount, 0);
    EXPECT_EQ(AppData().finderWindowBounds, finder::FinderAE::GetFinderWindowBoundsAE());
    // A docking from what the tracking knows now leaves the window where the user put it.
    window().SetWindowBounds();
    EXPECT_EQ(geometry().left, 260);
    EXPECT_EQ(geometry().top, 150);
}

} // namespace

/*
 * Exercises rt::Window on the test platform, with a manual clock so that delays pass only when a
 * test advances it. Changes made by code are posted and reported after the next event pass as one
 * Resized or Moved. A user's drag reports Resizing at each step and Resized once it has been still
 * for 150 ms, and locked control edges follow either kind of change. Other tests cover control
 * lookup, the order of Open events, visibility and closing. The fixture sets the window's bounds
 * before opening, and open() drains and forgets the opening events so each test logs only what
 * follows.
 */
#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "uitest.h"

namespace {

using rt::testing::ProcessEvents;
using Log = std::vector<std::string>;

class WindowTest : public ::testing::Test {
protected:
    WindowTest()
    {
        window.SetLeft(40);
        window.SetTop(50);
        window.SetWidth(300);
        window.SetHeight(433);
    }

    void open()
    {
        window.Open();
        ProcessEvents();
        window.log.clear();
    }

    // Declared before the window, so it exists when the window is built and is destroyed after it;
    // time moves only through advanceMs.
    rt::testing::ScopedManualClock clock;
    uitest::RecordingWindow window;
};

TEST_F(WindowTest, BoundsAreTheContentAreaAsSet)
{
    open();
    EXPECT_EQ(window.Left(), 40);
    EXPECT_EQ(window.Top(), 50);
    EXPECT_EQ(window.Width(), 300);
    EXPECT_EQ(window.Height(), 433);
    rt::testing::WindowHarness harness(window);
    // The harness's grab of the window has the same 300 x 433, so no frame or title bar is counted
    // in.
    EXPECT_EQ(harness.grab().width, 300);
    EXPECT_EQ(harness.grab().height, 433);
}

TEST_F(WindowTest, SizeChangesByCodePostOneResizedForTheNextPass)
{
    open();
    // Three calls made before any pass collapse into one Resized with the last size, 260 x 400,
    // and nothing is raised while the calls are made.
    window.SetWidth(250);
    window.SetHeight(400);
    window.SetWidth(260);
    EXPECT_EQ(window.log, Log{});
    ProcessEvents();
    EXPECT_EQ(window.log, Log{"Resized 260x400"});

    window.log.clear();
    // Setting the size the window already has posts nothing, even over two passes.
    window.SetWidth(260); // the size it has already
    ProcessEvents(2);
    EXPECT_EQ(window.log, Log{});
}

TEST_F(WindowTest, UserDragRaisesResizingPerStepAndResizedOnceStill)
{
    open();
    rt::testing::WindowHarness harness(window);
    // Each user step raises Resizing at once, with its size.
    harness.resizeByUser(280, 420);
    harness.resizeByUser(290, 410);
    EXPECT_EQ(window.log, (Log{"Resizing 280x420", "Resizing 290x410"}));

    // Resized waits for 150 ms without a step: at 149 ms nothing has come, at 150 ms one Resized
    // arrives with the last size, and no more follows after that.
    clock.advanceMs(149);
    EXPECT_EQ(window.log.size(), 2u);
    clock.advanceMs(1);
    EXPECT_EQ(window.log, (Log{"Resizing 280x420", "Resizing 290x410", "Resized 290x410"}));
    clock.advanceMs(1000);
    EXPECT_EQ(window.log.size(), 3u);
}

TEST_F(WindowTest, TheEchoOfASizeRtAskedForIsNotTheUsers)
{
    open();
    rt::testing::WindowHarness harness(window);
    // The server's echo of this size, taken in over three passes and 500 ms, raises neither
    // Resizing nor a second Resized.
    window.SetWidth(200);
    ProcessEvents(3);
    clock.advanceMs(500);
    EXPECT_EQ(window.log, Log{"Resized 200x433"});
}

// A window manager that starts while the window is placed replays rt's
// requests: a size in between is taken as another program's, and the size rt
// asked for last then comes back. The window stands at it, so its controls
// are laid out for it and one Resized tells the program.
TEST_F(WindowTest, TheSizeAskedForLastIsTakenWhenItComesBackAfterAnotherOne)
{
    // The toolbar's bottom edge is the window's, 407 + 26 = 433; locked left, right and bottom but
    // not top, it keeps its height and moves with the bottom.
    auto& toolbar = window.AddControl<rt::Canvas>("Canvas1");
    toolbar.SetBounds(0, 407, 300, 26);
    toolbar.SetLocks(true, false, true, true);
    open();
    rt::testing::WindowHarness harness(window);
    // The size asked for is 200 x 552; once it has settled, its Resized is cleared from the log.
    window.SetWidth(200);
    window.SetHeight(552);
    ProcessEvents(3);
    clock.advanceMs(500);
    window.log.clear();

    // The replayed 433 is taken as another program's size: Resizing and Resized report it, and the
    // toolbar goes back to 433 - 26 = 407.
    harness.resizeByUser(200, 433);
    clock.advanceMs(500);
    EXPECT_EQ(window.size(), "200x433");
    EXPECT_EQ(toolbar.Top(), 407);

    // The size asked for last comes back, so the toolbar moves to 526 and one Resized reports it
    // with no Resizing before it.
    harness.resizeByUser(200, 552);
    ProcessEvents(3);
    clock.advanceMs(500);
    EXPECT_EQ(window.size(), "200x552");
    EXPECT_EQ(toolbar.Top(), 552 - 26);
    EXPECT_EQ(window.log, (Log{"Resizing 200x433", "Resized 200x433", "Resized 200x552"}));
}

TEST_F(WindowTest, UserCannotResizePastTheLimits)
{
    // A user's sizes are clamped: 100 x 100 becomes the minimum 135 x 178, and 500 x 1200 becomes
    // the maximum 400 x 1100.
    window.SetMinimumSize(135, 178);
    window.SetMaximumSize(400, 1100);
    open();
    rt::testing::WindowHarness harness(window);
    harness.resizeByUser(100, 100);
    EXPECT_EQ(window.size(), "135x178");
    harness.resizeByUser(500, 1200);
    EXPECT_EQ(window.size(), "400x1100");
}

TEST_F(WindowTest, ControlOpenEventsRunBeforeTheWindowsInOrderOfCreation)
{
    Log order;
    // Controls open in creation order, but a container's own Open runs after its controls' Open,
    // and the window's Open comes last.
    auto& first = window.AddControl<rt::Canvas>("Canvas1");
    auto& box = window.AddControl<rt::ContainerControl>("box");
    auto& inner = box.AddControl<rt::Canvas>("Canvas1");
    auto& last = window.AddControl<rt::StaticText>("StaticText1");
    first.Open = [&] { order.push_back("Canvas1"); };
    box.Open = [&] { order.push_back("box"); };
    inner.Open = [&] { order.push_back("box.Canvas1"); };
    last.Open = [&] { order.push_back("StaticText1"); };
    window.Open();
    order.insert(order.end(), window.log.begin(), window.log.end());
    EXPECT_EQ(order, (Log{"Canvas1", "box.Canvas1", "box", "StaticText1", "Open"}));
}

TEST_F(WindowTest, ControlsAreFoundByNameAndIndexWithinTheirHolder)
{
    auto& lone = window.AddControl<rt::Canvas>("Canvas1");
    // Two controls named Canvas3 with indexes 0 and 1 are told apart by name and index.
    auto& zero = window.AddControl<rt::Canvas>("Canvas3", 0);
    auto& one = window.AddControl<rt::Canvas>("Canvas3", 1);
    auto& box = window.AddControl<rt::ContainerControl>("myContainerControl1");
    auto& inner = box.AddControl<rt::Canvas>("Canvas1");

    // The window's lookup gives its own Canvas1 and the box's lookup gives the inner one, so the
    // same name can stand in two holders.
    EXPECT_EQ(window.FindControl("Canvas1"), &lone);
    EXPECT_EQ(box.FindControl("Canvas1"), &inner);
    EXPECT_EQ(window.FindControl("Canvas3", 1), &one);
    EXPECT_EQ(&window.ControlNamed<rt::Canvas>("Canvas3", 0), &zero);
    // An index with no control gives nullptr from FindControl, whereas ControlNamed throws
    // NilObjectException for a missing name or for a control of another type.
    EXPECT_EQ(window.FindControl("Canvas3", 2), nullptr);
    EXPECT_THROW(window.ControlNamed<rt::Canvas>("Missing"), rt::NilObjectException);
    EXPECT_THROW(window.ControlNamed<rt::StaticText>("Canvas1"), rt::NilObjectException);
    EXPECT_EQ(one.Index(), 1);
    // The TrueWindow of a control inside a container is the window, not the container.
    EXPECT_EQ(&inner.TrueWindow(), &window);
}

// Bounds of a control at (10, 20, 100, 50) in a window grown by 40 x 30.
struct LockCase {
    // Used as the suffix of each test's name by the instantiation's name function.
    const char* name;
    bool left, top, right, bottom;
    // These are the bounds expected after the window grows from 300 x 433 to 340 x 463. A locked
    // right edge adds 40 to the left or the width, and a locked bottom edge adds 30 to the top or
    // the height.
    int expectLeft, expectTop, expectWidth, expectHeight;
};

// Runs the fixture's window and open() once per LockCase.
class LockedEdges : public WindowTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedEdges, FollowEveryResizeByCodeOrByTheUser)
{
    const LockCase& c = GetParam();
    auto& control = window.AddControl<rt::Canvas>("Canvas1");
    control.SetBounds(10, 20, 100, 50);
    control.SetLocks(c.left, c.top, c.right, c.bottom);
    // The same locks on a control inside a container that fills the window.
    auto& box = window.AddControl<rt::ContainerControl>("box");
    // Locked on all four sides and filling the window, the box grows by the same 40 x 30, so its
    // control should end where the one placed in the window does.
    box.SetBounds(0, 0, 300, 433);
    auto& inner = box.AddControl<rt::Canvas>("Canvas1");
    inner.SetBounds(10, 20, 100, 50);
    inner.SetLocks(c.left, c.top, c.right, c.bottom);
    box.SetLocks(true, true, true, true);
    open();

    auto bounds = [](const rt::Control& k) { return std::vector<int>{k.Left(), k.Top(), k.Width(), k.Height()}; };
    const std::vector<int> expected{c.expectLeft, c.expectTop, c.expectWidth, c.expectHeight};

    // The checks come straight after the setters, before any event pass, so the locks are applied
    // as soon as the size is set by code.
    window.SetWidth(340);
    window.SetHeight(463);
    EXPECT_EQ(bounds(control), expected) << "by code";
    EXPECT_EQ(bounds(inner), expected) << "inside a container, by code";

    rt::testing::WindowHarness harness(window);
    // Dragging back to the designed size restores the designed bounds, so locks follow user
    // resizes as well.
    harness.resizeByUser(300, 433);
    EXPECT_EQ(bounds(control), (std::vector<int>{10, 20, 100, 50})) << "by the user";
    EXPECT_EQ(bounds(inner), (std::vector<int>{10, 20, 100, 50})) << "inside a container, by the user";
}

// For example, RightOnly keeps width 100 and moves left from 10 to 50, AllFour grows to 140 x 80,
// and LeftRightBottom grows to width 140 and moves top from 20 to 50.
INSTANTIATE_TEST_SUITE_P(Window, LockedEdges,
                         ::testing::Values(LockCase{"LeftTop", true, true, false, false, 10, 20, 100, 50},
                                           LockCase{"AllFour", true, true, true, true, 10, 20, 140, 80},
                                           LockCase{"RightOnly", false, false, true, false, 50, 20, 100, 50},
                                           LockCase{"BottomOnly", false, false, false, true, 10, 50, 100, 50},
                                           LockCase{"LeftRightBottom", true, false, true, true, 10, 50, 140, 50},
                                           LockCase{"LeftBottom", true, false, false, true, 10, 50, 100, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ContainerPlacedAtAnotherSizeCarriesItsControlsByTheirLocks)
{
    // Designed 257 x 433, placed 8 pixels taller: the bottom-locked button moves.
    auto& panel = window.AddControl<rt::ContainerControl>("panel");
    panel.SetBounds(0, 0, 257, 433);
    auto& button = panel.AddControl<rt::PushButton>("PushButton1", 0);
    button.SetBounds(169, 405, 68, 18);
    button.SetLocks(false, false, true, true);
    auto& label = panel.AddControl<rt::StaticText>("StaticText1");
    label.SetBounds(26, 69, 137, 20);
    // The panel is now eight pixels taller. The button, locked right and bottom, moves from top
    // 405 to 413 and keeps left 169 since the width is unchanged; the label, whose locks are left
    // as they are, stays at 69.
    panel.SetBounds(0, 0, 257, 441);
    EXPECT_EQ(button.Top(), 413);
    EXPECT_EQ(button.Left(), 169);
    EXPECT_EQ(label.Top(), 69);
}

TEST_F(WindowTest, VisibleIsTheOwnFlagWhileTheWindowIsOffScreen)
{
    auto& canvas = window.AddControl<rt::Canvas>("Canvas4");
    open();
    rt::testing::WindowHarness harness(window);
    ASSERT_TRUE(harness.onScreen(canvas));

    // Hiding the window takes its controls off screen, but their Visible keeps reporting their own
    // flag.
    window.Hide();
    EXPECT_FALSE(window.Visible());
    EXPECT_TRUE(canvas.Visible());
    EXPECT_FALSE(harness.onScreen(canvas));

    window.Show();
    EXPECT_TRUE(harness.onScreen(canvas));

    // When the system hides the window, its Visible stays true, and Show brings it back on screen.
    harness.hideBySystem();
    EXPECT_TRUE(window.Visible());
    EXPECT_FALSE(harness.onScreen());
    window.Show();
    EXPECT_TRUE(harness.onScreen());
}

TEST_F(WindowTest, ShowOfAShownWindowDoesNothing)
{
    window.SetFrame(rt::Window::FrameGlobalFloating);
    open();
    const int activations = window.activations;
    // Show and SetVisible(true) on a shown window raise no activation and no event, even after two
    // passes.
    window.Show();
    window.SetVisible(true);
    ProcessEvents(2);
    EXPECT_EQ(window.activations, activations);
    EXPECT_EQ(window.log, Log{});
}

TEST_F(WindowTest, AWindowBuiltHiddenShowsOnlyWhenAsked)
{
    // Hidden before Open, the window opens off screen and appears only on Show.
    window.SetVisible(false);
    open();
    rt::testing::WindowHarness harness(window);
    EXPECT_FALSE(harness.onScreen());
    window.Show();
    EXPECT_TRUE(harness.onScreen());
}

TEST_F(WindowTest, CloseRaisesCloseOnceAndHidesForGood)
{
    open();
    rt::testing::WindowHarness harness(window);
    // A second Close raises nothing, and Show after closing leaves the window off screen.
    window.Close();
    window.Close();
    window.Show();
    EXPECT_EQ(window.log, Log{"Close"});
    EXPECT_TRUE(window.Closed());
    EXPECT_FALSE(harness.onScreen());
}

TEST_F(WindowTest, TheCloseBoxClosesTheWindow)
{
    open();
    rt::testing::WindowHarness harness(window);
    // The user's close box has the same effect: one Close, and the window is closed.
    harness.closeByUser();
    EXPECT_EQ(window.log, Log{"Close"});
    EXPECT_TRUE(window.Closed());
}

TEST_F(WindowTest, MovesByCodeArePostedAndTheUsersComeAtOnce)
{
    open();
    rt::testing::WindowHarness harness(window);
    // Moves by code are posted: nothing is raised until two passes have run, then one Moved covers
    // both setters.
    window.SetLeft(70);
    window.SetTop(80);
    EXPECT_EQ(window.log, Log{});
    ProcessEvents(2);
    EXPECT_EQ(window.log, Log{"Moved"});
    EXPECT_EQ(window.Left(), 70);
    EXPECT_EQ(window.Top(), 80);
    // A user's move reports Moved at once, without an event pass.
    harness.moveByUser(100, 120);
    EXPECT_EQ(window.log, (Log{"Moved", "Moved"}));
    EXPECT_EQ(window.Left(), 100);
}

TEST_F(WindowTest, LocksAreAppliedBeforeResizedRuns)
{
    // Its Resized override logs the canvas's width in place of the size, so the entry shows
    // whether the locks had already run.
    struct Probe : uitest::RecordingWindow {
        rt::Canvas* canvas = nullptr;
        void Event_Resized() override { log.push_back("width " + std::to_string(canvas->Width())); }
    } probe;
    probe.canvas = &probe.AddControl<rt::Canvas>("Canvas1");
    probe.canvas->SetBounds(0, 0, 100, 10);
    // Locked left and right, the canvas widens by as much as the window gains.
    probe.canvas->SetLocks(true, true, true, false);
    probe.Open();
    probe.SetWidth(350);
    ProcessEvents();
    // Open is still logged by RecordingWindow; the single Resized entry shows the canvas already
    // at width 150 when Resized ran.
    EXPECT_EQ(probe.log, (Log{"Open", "width 150"}));
}

} // namespace

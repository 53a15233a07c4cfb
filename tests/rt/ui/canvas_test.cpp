/*
 * Checks how a canvas hands mouse input to its handlers through a WindowHarness. The harness takes
 * window coordinates and each handler gets canvas-local ones, so every expected entry is the
 * window point less the canvas origin (20, 30). The CanvasMouse fixture builds the window, adds
 * the canvas, wires MouseDown, MouseDrag and MouseUp to append to log, and opens the window.
 * MouseDown answers takesPress, and that answer decides whether the drag and release of the same
 * press are delivered. CanvasInput reuses the fixture and swaps in its own handlers for each test.
 */
#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/ui/canvas.h"
#include "rt/ui/menu.h"
#include "uitest.h"

namespace {

using uitest::at;

// A 200 x 200 window with one canvas at (20, 30), 50 x 40, whose mouse
// events are recorded.
class CanvasMouse : public ::testing::Test {
protected:
    CanvasMouse()
    {
        window.SetWidth(200);
        window.SetHeight(200);
        canvas.SetBounds(20, 30, 50, 40);
        canvas.MouseDown = [this](int x, int y) {
            log.push_back(at("down", x, y));
            return takesPress;
        };
        canvas.MouseDrag = [this](int x, int y) { log.push_back(at("drag", x, y)); };
        canvas.MouseUp = [this](int x, int y) { log.push_back(at("up", x, y)); };
        window.Open();
    }

    uitest::RecordingWindow window;
    // Members initialise in declaration order: window must exist before the canvas is added to it,
    // and harness is built on the window after that.
    rt::Canvas& canvas = window.AddControl<rt::Canvas>("Canvas1");
    rt::testing::WindowHarness harness{window};
    std::vector<std::string> log;
    bool takesPress = true;
};

// The press at (25, 35) is canvas (5, 5); the drags at (150, 150), (-30, 260) and (180, 5) become
// (130, 120), (-50, 230) and (160, -25). Once the press is taken, coordinates are neither clipped
// to the 50 x 40 canvas nor kept non-negative.
TEST_F(CanvasMouse, TakenPressBringsDragAndUpEvenOutsideTheCanvas)
{
    harness.press(25, 35);
    harness.drag(150, 150);
    harness.drag(-30, 260);
    harness.drag(180, 5);
    harness.release(180, 5);
    EXPECT_EQ(log,
              (std::vector<std::string>{"down 5,5", "drag 130,120", "drag -50,230", "drag 160,-25", "up 160,-25"}));
}

// MouseDown answers false, so the drag and release that follow reach no handler.
TEST_F(CanvasMouse, RefusedPressIsDropped)
{
    takesPress = false;
    harness.press(25, 35);
    harness.drag(30, 40);
    harness.release(30, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"down 5,5"}));
}

} // namespace

namespace {

using uitest::at;

class CanvasInput : public CanvasMouse {};

// (5, 5) lies outside the canvas and logs nothing, (30, 40) logs enter before its move, and (150,
// 150) logs only exit, with no move for the outside point.
TEST_F(CanvasInput, PointerMovesEnterAndExitComeWithNoButtonDown)
{
    canvas.MouseMove = [this](int x, int y) { log.push_back(at("move", x, y)); };
    canvas.MouseEnter = [this] { log.push_back("enter"); };
    canvas.MouseExit = [this] { log.push_back("exit"); };
    harness.moveTo(5, 5);
    harness.moveTo(30, 40);
    harness.moveTo(31, 41);
    harness.moveTo(150, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "move 10,10", "move 11,11", "exit"}));
}

TEST_F(CanvasInput, WheelStepsComeWithThePointer)
{
    canvas.MouseWheel = [this](int x, int y, int dx, int dy) {
        log.push_back(at("wheel", x, y) + " " + std::to_string(dx) + "," + std::to_string(dy));
        return true;
    };
    harness.wheel(30, 40, 0, 2);
    harness.wheel(30, 40, 0, -1);
    EXPECT_EQ(log, (std::vector<std::string>{"wheel 10,10 0,2", "wheel 10,10 0,-1"}));
}

// Each handler reads the modifiers of the event it is handling, not those of the earlier press,
// and once the release is done Command reads as up again.
TEST_F(CanvasInput, ModifierKeysAreReadFromTheMouseEvent)
{
    std::vector<rt::KeyState> seen;
    canvas.MouseDown = [&](int, int) {
        seen.push_back({rt::Keyboard::CommandKey(), rt::Keyboard::ShiftKey(), rt::Keyboard::OptionKey(),
                        rt::Keyboard::ControlKey()});
        return true;
    };
    canvas.MouseUp = [&](int, int) {
        seen.push_back({rt::Keyboard::CommandKey(), rt::Keyboard::ShiftKey(), rt::Keyboard::OptionKey(),
                        rt::Keyboard::ControlKey()});
    };
    harness.press(30, 40, {.Command = true});
    harness.release(30, 40, {.Option = true, .Control = true});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (rt::KeyState{.Command = true}));
    EXPECT_EQ(seen[1], (rt::KeyState{.Option = true, .Control = true}));
    EXPECT_FALSE(rt::Keyboard::CommandKey());
}

// An injected key state replaces the event's modifiers: Shift comes from the injection, and the
// event's Command is not seen. command starts true so that a false value shows the handler ran.
TEST_F(CanvasInput, InjectedKeysWinOverTheEvent)
{
    rt::Keyboard::Inject(rt::KeyState{.Shift = true});
    bool shift = false;
    bool command = true;
    canvas.MouseDown = [&](int, int) {
        shift = rt::Keyboard::ShiftKey();
        command = rt::Keyboard::CommandKey();
        return false;
    };
    harness.press(30, 40, {.Command = true});
    harness.release(30, 40);
    rt::Keyboard::Inject(std::nullopt);
    EXPECT_TRUE(shift);
    EXPECT_FALSE(command);
    EXPECT_FALSE(rt::Keyboard::ShiftKey());
}

TEST_F(CanvasInput, DisabledCanvasTakesNoInput)
{
    canvas.SetEnabled(false);
    harness.click(30, 40);
    EXPECT_TRUE(log.empty());
    canvas.SetEnabled(true);
    harness.click(30, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,10", "up 10,10"}));
}

// A drag and release fed while MouseDown runs are held until it answers: taken, they follow
// "answered"; refused, they are dropped.
TEST_F(CanvasInput, AReleaseThatArrivesWhileMouseDownRunsComesAfterItsAnswer)
{
    // The toolbar's MouseDown lets pending events run (DoEvents); a quick
    // user has already let go by then.
    canvas.MouseDown = [this](int x, int y) {
        log.push_back(at("down", x, y));
        harness.drag(32, 41);
        harness.release(32, 41);
        log.push_back("answered");
        return takesPress;
    };
    harness.press(30, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,10", "answered", "drag 12,11", "up 12,11"}));

    log.clear();
    takesPress = false;
    harness.press(30, 40);
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,10", "answered"}));
}

// A window's own Event_ overrides get the same protocol in window coordinates. harness stays null
// for the first press, so only the second press releases from inside MouseDown, and that up still
// comes after "answered".
TEST_F(CanvasInput, TheWindowsOwnBackgroundFollowsTheSameProtocol)
{
    struct Background : uitest::RecordingWindow {
        bool Event_MouseDown(int x, int y) override
        {
            log.push_back(at("down", x, y));
            if (harness) {
                harness->release(x, y);
                log.push_back("answered");
            }
            return true;
        }
        void Event_MouseDrag(int x, int y) override { log.push_back(at("drag", x, y)); }
        void Event_MouseUp(int x, int y) override { log.push_back(at("up", x, y)); }
        rt::testing::WindowHarness* harness = nullptr;
    } background;
    background.SetWidth(100);
    background.SetHeight(100);
    background.Open();
    rt::testing::WindowHarness h(background);
    h.press(5, 6);
    h.drag(7, 8);
    h.release(7, 8);
    background.harness = &h;
    h.press(9, 9);
    EXPECT_EQ(background.log, (std::vector<std::string>{"Open", "down 5,6", "drag 7,8", "up 7,8", "down 9,9",
                                                        "answered", "up 9,9"}));
}

// A handler's exception is reported to the application as "type: message" and counts as a refused
// press, so no drag or release is delivered. unhandled is shared, so it is cleared before and
// after.
TEST_F(CanvasInput, AnExceptionInAHandlerGoesToTheApplicationAndRefusesThePress)
{
    auto& app = rt::testing::App();
    app.unhandled.clear();
    canvas.MouseDown = [](int, int) -> bool { throw rt::OutOfBoundsException("row 9"); };
    harness.press(30, 40);
    harness.drag(35, 45);
    harness.release(35, 45);
    EXPECT_EQ(app.unhandled, std::vector<std::string>{"OutOfBoundsException: row 9"});
    EXPECT_TRUE(log.empty());
    app.unhandled.clear();
}

// On a contextual click MouseDown sees IsContextualClick true, and taking the press means the menu
// ConstructContextualMenu would build is not shown, so contextMenu returns no items.
TEST_F(CanvasInput, APressTakenOnAContextualClickShowsNoMenu)
{
    bool contextual = false;
    canvas.MouseDown = [&](int, int) {
        contextual = rt::IsContextualClick();
        return true;
    };
    canvas.ConstructContextualMenu = [](rt::MenuItem& base, int, int) {
        base.Append("never");
        return true;
    };
    EXPECT_TRUE(harness.contextMenu(30, 40).empty());
    EXPECT_TRUE(contextual);
    EXPECT_FALSE(rt::IsContextualClick());
}

} // namespace

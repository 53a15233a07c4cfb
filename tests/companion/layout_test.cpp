// The sections' layout for each combination of the two triangles, and the
// separator bar's drag, snap, double click and grip, at the window's design
// size (300 x 433, the folder tree's top 42, the stack header 20 high).

#include "fixture.h"
#include "pickup/mylistview.h"
#include "rt/core/clock.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/graphics.h"
#include "rt/ui/listbox.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "stack/mycontainercontrol.h"

namespace {

using companiontest::CompanionTest;
namespace pref = tovarin::preference;

// Builds the companion window through the CompanionTest fixture at its design height H, adds stack
// tabs, sets the user's stack height tabBlockHeight (-1 after a fit) and then runs the full layout
// SetmyContainerControlPos, a disclosure triangle, a press or a drag before reading back where the
// controls went. Placed collects the seven positions the layout decides, so one expectation
// compares them all and a failure prints them together. The table tests destroy the window before
// each case, so every case starts from a freshly built window. The separator tests call
// Canvas1_MouseDown and MoveSeparater directly and rewind doubleClickParam to stand for elapsed
// ticks; the last test drags with the pointer through WindowHarness.
constexpr int H = 433;

class LayoutTest : public CompanionTest {
protected:
    // Every expected number below is derived from 300 x 433, so a different starting size stops
    // the test here rather than failing every comparison.
    void SetUp() override
    {
        CompanionTest::SetUp();
        ASSERT_EQ(window().Height(), H);
        ASSERT_EQ(window().Width(), 300);
    }

    // Adds n tabs named Disk:Tab0:, Disk:Tab1: and so on; each tab is a 22-pixel row in the stack
    // list, so 3 tabs make the 66 seen below.
    void addTabs(int n)
    {
        for (int i = 0; i < n; ++i)
            window().myContainerControl1->AddList("Disk:Tab" + std::to_string(i) + ":", 0, "100");
    }

    // What the layout decides, read from the controls.
    struct Placed {
        // listTop and listHeight are the stack list's, headerTop the stack triangle's top,
        // addTabTop that of Canvas2, treeHeight the folder tree's, line1Y the line above the
        // header and separatorTop the bar's top.
        int listTop, listHeight, headerTop, addTabTop, treeHeight, line1Y, separatorTop;
        // The defaulted comparison checks all seven fields in declaration order, so a single
        // EXPECT_EQ fails on any moved control.
        friend bool operator==(const Placed&, const Placed&) = default;
        // Lets gtest print a failing Placed as readable positions instead of raw bytes.
        friend std::ostream& operator<<(std::ostream& out, const Placed& p)
        {
            return out << "list " << p.listTop << "+" << p.listHeight << ", header " << p.headerTop << " ("
                       << p.addTabTop << "), tree " << p.treeHeight << ", line " << p.line1Y << ", bar "
                       << p.separatorTop;
        }
    };
    // Besides reading the seven positions, checks that the stack header's text stands level with
    // its triangle; it is an EXPECT so a mismatch is reported without stopping the caller.
    Placed placed()
    {
        tovarin::Window1& w = window();
        EXPECT_EQ(w.StaticText2->Top(), w.DisclosureTriangle2->Top());
        return {w.myContainerControl1->Top(),
                w.myContainerControl1->Height(),
                w.DisclosureTriangle2->Top(),
                w.Canvas2->Top(),
                w.ListBox1->Height(),
                w.Line1->Y1(),
                w.Canvas1->Top()};
    }
};

TEST_F(LayoutTest, BothSectionsOpenFollowTheStackHeightAndTabs)
{
    struct Case {
        const char* name;
        int tabs;
        int k;
        Placed expected;
        bool scrollBar;
    };
    const Case cases[] = {
        {"3 tabs, fit", 3, -1, {341, 66, 321, 325, 276, 317, 319}, false},
        {"20 tabs, fit", 20, -1, {107, 300, 87, 91, 42, 83, 85}, true},
        {"no tabs, fit", 0, -1, {407, 0, 387, 391, 342, 383, 385}, false},
        {"3 tabs, 100", 3, 100, {307, 66, 287, 291, 242, 283, 285}, false},
        {"10 tabs, 300 does not fit", 10, 300, {108, 220, 88, 92, 43, 84, 86}, false},
        {"3 tabs, 20 raised to 46", 3, 20, {387, 46, 367, 371, 322, 363, 365}, true},
        {"3 tabs, 0 ends on the toolbar line", 3, 0, {407, 46, 387, 391, 342, 383, 385}, true},
    };
    // When the block cannot fit (20 tabs fitted, or 10 tabs at 300) the tree keeps only 42 or 43
    // pixels and the list starts at 107 or 108.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without destroying the window, the tabs and the height of the previous case would carry
        // into this one.
        tovarin::Window1::DestroyInstance();
        addTabs(c.tabs);
        // The height is set before the full layout because the layout reads it; the last
        // expectation checks the layout only read it.
        window().tabBlockHeight = c.k;
        window().SetmyContainerControlPos();
        EXPECT_EQ(placed(), c.expected);
        EXPECT_TRUE(window().myContainerControl1->Visible());
        EXPECT_EQ(window().myContainerControl1->ScrollBar1->Visible(), c.scrollBar);
        EXPECT_FALSE(window().Rectangle1->Visible());
        // The toolbar line stays at 407 in every case, which is why the list's bottom is taken
        // from it.
        EXPECT_EQ(window().Line2->Y1(), H - 26);
        EXPECT_EQ(window().tabBlockHeight, c.k) << "the layout never changes the user's height";
    }
}

TEST_F(LayoutTest, DirectoryClosedPutsTheStackAtTheTop)
{
    addTabs(3);
    tovarin::Window1& w = window();
    // Turning the triangle runs the layout itself: the stack header rises to 20, the add-tab
    // button to 25, the list to 39, and the bar sits at 18 above them.
    w.DisclosureTriangle1->SetValue(false);

    EXPECT_FALSE(w.ListBox1->Visible());
    EXPECT_FALSE(w.PopupMenu1->Visible());
    EXPECT_FALSE(w.BevelButton1->Visible());
    EXPECT_FALSE(w.Line1->Visible());
    EXPECT_TRUE(w.StaticText1->Visible());
    EXPECT_EQ(w.DisclosureTriangle2->Top(), 20);
    EXPECT_EQ(w.Canvas2->Top(), 25);
    EXPECT_EQ(w.myContainerControl1->Top(), 39);
    EXPECT_EQ(w.myContainerControl1->Height(), 66) << "offered H - 65";
    EXPECT_EQ(w.Canvas1->Top(), 18);
    EXPECT_FALSE(w.Rectangle1->Visible());

    // Opening it again restores the layout and leaves the user's height.
    w.tabBlockHeight = 100;
    // Reopening with a height of 100 gives the same places as the "3 tabs, 100" case of the table
    // above.
    w.DisclosureTriangle1->SetValue(true);
    EXPECT_EQ(placed(), (Placed{307, 66, 287, 291, 242, 283, 285}));
    EXPECT_EQ(w.tabBlockHeight, 100);
}

TEST_F(LayoutTest, StackClosedGivesTheTreeTheWholeWindow)
{
    addTabs(3);
    tovarin::Window1& w = window();
    // With the stack closed the header sinks to 387 (H - 46), the add-tab button to 391, the line
    // to 383, the bar to 385, and the tree runs from 42 to 384, 342 high.
    w.DisclosureTriangle2->SetValue(false);

    EXPECT_FALSE(w.myContainerControl1->Visible());
    EXPECT_EQ(w.DisclosureTriangle2->Top(), H - 46);
    EXPECT_EQ(w.Canvas2->Top(), H - 42);
    EXPECT_EQ(w.ListBox1->Height(), H - 91);
    EXPECT_EQ(w.Line1->Y1(), H - 50);
    EXPECT_EQ(w.Canvas1->Top(), H - 48);

    // A full layout (a resize) gives the same places.
    w.SetmyContainerControlPos();
    EXPECT_EQ(w.DisclosureTriangle2->Top(), H - 46);
    EXPECT_EQ(w.Canvas2->Top(), H - 42);
    EXPECT_EQ(w.ListBox1->Height(), H - 91);
    EXPECT_FALSE(w.myContainerControl1->Visible());
}

TEST_F(LayoutTest, BothClosedShowThePatchUnderTheAddTabButton)
{
    addTabs(3);
    tovarin::Window1& w = window();
    w.DisclosureTriangle1->SetValue(false);
    w.DisclosureTriangle2->SetValue(false);
    // Closing the stack section with the directory closed moves nothing and
    // leaves the patch to the next full layout.
    EXPECT_EQ(w.DisclosureTriangle2->Top(), 20);
    EXPECT_FALSE(w.Rectangle1->Visible());

    // Only this full layout shows the 2-pixel patch: at 38, 13 below the add-tab button's top and
    // 2 left of it, while the hidden list is 0 high.
    w.SetmyContainerControlPos();
    EXPECT_EQ(w.DisclosureTriangle2->Top(), 20);
    EXPECT_EQ(w.Canvas2->Top(), 25);
    EXPECT_TRUE(w.Rectangle1->Visible());
    EXPECT_EQ(w.Rectangle1->Top(), 25 + 11 + 2);
    EXPECT_EQ(w.Rectangle1->Left(), w.Canvas2->Left() - 2);
    EXPECT_EQ(w.Rectangle1->Height(), 2);
    EXPECT_EQ(w.myContainerControl1->Height(), 0);
    EXPECT_EQ(w.Canvas1->Top(), 18);

    // Opening the stack section lays it out at the top again.
    w.DisclosureTriangle2->SetValue(true);
    EXPECT_TRUE(w.myContainerControl1->Visible());
    EXPECT_EQ(w.myContainerControl1->Top(), 39);
    EXPECT_FALSE(w.Rectangle1->Visible());
}

TEST_F(LayoutTest, TheStackBlockAndItsTabsFitUpToExactlyTheirLimits)
{
    struct Case {
        const char* name;
        int height;
        int tabs;
        int k;
        Placed expected;
        bool scrollBar;
    };
    const Case cases[] = {
        // A block raised to 46 fits while 46 pixels stay above it and the
        // toolbar strip (H - (46 + 88) = 46 at a height of 180) ...
        {"height 180, block 20 fits", 180, 3, 20, {134, 46, 114, 118, 69, 110, 112}, true},
        // ... and no longer at 179: the list goes to 108 and is offered H - 134.
        {"height 179, block 20 does not fit", 179, 3, 20, {108, 45, 88, 92, 43, 84, 86}, true},
        // Tabs exactly as high as the block scroll; one pixel more and they do not.
        {"3 tabs in a block of 66", H, 3, 66, {341, 66, 321, 325, 276, 317, 319}, true},
        {"3 tabs in a block of 67", H, 3, 67, {340, 66, 320, 324, 275, 316, 318}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1::DestroyInstance();
        addTabs(c.tabs);
        tovarin::Window1& w = window();
        // ProcessEvents lets Resized lay the window out at the new height before the height of the
        // block is set; the ASSERT stops the case if the window refused the size.
        w.SetHeight(c.height);
        rt::testing::ProcessEvents();
        ASSERT_EQ(w.Height(), c.height);
        w.tabBlockHeight = c.k;
        w.SetmyContainerControlPos();
        EXPECT_EQ(placed(), c.expected);
        EXPECT_EQ(w.myContainerControl1->ScrollBar1->Visible(), c.scrollBar);
        EXPECT_EQ(w.tabBlockHeight, c.k);
    }
}

// ---- the separator bar ----------------------------------------------------

TEST_F(LayoutTest, ADoubleClickFitsTheStackToItsTabs)
{
    addTabs(3);
    tovarin::Window1& w = window();
    w.tabBlockHeight = 150;
    w.SetmyContainerControlPos();
    // F is the fit position: H less three 22-pixel rows, the 20-pixel header and 29 more, 433 -
    // 115 = 318.
    const int F = H - (3 * 22 + 20 + 29);
    ASSERT_EQ(F, 318);

    // A press the bar takes returns true; the first is timed but is no double click, and the
    // second comes at once, 2 pixels off on each axis, so it is one.
    ASSERT_TRUE(w.Canvas1_MouseDown(40, 3));
    EXPECT_FALSE(w.doubleClickFlg);
    ASSERT_TRUE(w.Canvas1_MouseDown(42, 1));

    EXPECT_TRUE(w.doubleClickFlg);
    // The double click returns the stack to fitting its tabs: the bar goes to F = 318, one pixel
    // above the 319 a full fit layout gives, while the add-tab button is at 325 in both.
    EXPECT_EQ(w.tabBlockHeight, -1);
    EXPECT_EQ(placed(), (Placed{340, 66, 320, 325, 275, 316, 318}));
    // The next full layout puts the bar, header and tree end one pixel lower.
    w.SetmyContainerControlPos();
    EXPECT_EQ(placed(), (Placed{341, 66, 321, 325, 276, 317, 319}));
}

TEST_F(LayoutTest, TwoPressesAreADoubleClickOnlyWithin18TicksAnd5Pixels)
{
    struct Case {
        const char* name;
        int ticksApart;
        int dx, dy;
        bool stackOpen;
        bool doubleClick;
    };
    const Case cases[] = {
        {"17 ticks, same point", 17, 0, 0, true, true}, {"18 ticks", 18, 0, 0, true, false},
        {"4 pixels apart", 1, 4, 4, true, true},        {"5 pixels across", 1, 5, 0, true, false},
        {"5 pixels down", 1, 0, 5, true, false},        {"stack closed", 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1::DestroyInstance();
        tovarin::Window1& w = window();
        // The stack is opened or closed before the first press; with it closed no press is timed
        // and two presses never make a double click.
        w.DisclosureTriangle2->SetValue(c.stackOpen);
        const std::int64_t before = w.doubleClickParam;
        ASSERT_TRUE(w.Canvas1_MouseDown(30, 2));
        if (!c.stackOpen) {
            EXPECT_EQ(w.doubleClickParam, before) << "no press is timed while the stack is closed";
        }
        // The first press happened `ticksApart` ticks ago.
        w.doubleClickParam -= c.ticksApart;
        const std::int64_t first = w.doubleClickParam;
        ASSERT_TRUE(w.Canvas1_MouseDown(30 + c.dx, 2 + c.dy));
        EXPECT_EQ(w.doubleClickFlg, c.doubleClick);
        if (c.doubleClick) {
            EXPECT_EQ(w.doubleClickParam, first) << "a double click keeps the first press's time";
        }
    }
}

TEST_F(LayoutTest, DraggingSnapsNearTheFitAndPlacesFreelyElsewhere)
{
    addTabs(3);
    tovarin::Window1& w = window();
    const int F = 318;
    // With sepDownPosY at 0, a pointer offset of t minus the bar's top asks MoveSeparater to put
    // the bar's top at t.
    auto dragTo = [&](int t) {
        // The grab offset is kept: a press at y 0, then the pointer at the
        // new top's offset from the bar's top.
        w.sepDownPosY = 0;
        w.MoveSeparater(0, t - w.Canvas1->Top());
    };

    // 327 lies within the snap zone: the bar goes to the fit position 318, the height returns to
    // -1, the auto mode is 0 and the stored distance from the bottom is 115.
    dragTo(F + 9);
    EXPECT_EQ(w.Canvas1->Top(), F);
    EXPECT_EQ(w.tabBlockHeight, -1);
    EXPECT_EQ(pref::AutoSeparatePosMode, 0);
    EXPECT_EQ(pref::SeparaterPos, H - F);

    // 328 is one pixel outside it: the bar stays where dropped, the height becomes 433 - 318 - 59
    // = 56 (that is, H - 328 - 49), the mode 1 and the distance 105; the list runs from 350 to
    // 407, only 57 of its 66 pixels.
    dragTo(F + 10);
    EXPECT_EQ(w.Canvas1->Top(), F + 10);
    EXPECT_EQ(w.tabBlockHeight, H - F - 59);
    EXPECT_EQ(pref::AutoSeparatePosMode, 1);
    EXPECT_EQ(pref::SeparaterPos, H - (F + 10));
    // What the bar carries: tree, line, header row, add-tab button, list.
    EXPECT_EQ(placed(), (Placed{F + 32, 57, F + 12, F + 17, F + 10 - 42 - 1, F + 8, F + 10}));

    // At 150 the list at 172 has room for all 66 pixels, the tree is 107 high (150 - 43) and the
    // height is 433 - 150 - 49 = 234.
    dragTo(150);
    EXPECT_EQ(placed(), (Placed{172, 66, 152, 157, 107, 148, 150}));
    EXPECT_EQ(w.tabBlockHeight, H - 150 - 49);
}

TEST_F(LayoutTest, TheBoundsAreStrictYetTheHeightIsStillRecorded)
{
    addTabs(3);
    tovarin::Window1& w = window();
    const int before = w.Canvas1->Top();
    // 87 (42 + 45) and 387 (H - 46) both lie outside the bar's range: the bar and the stored
    // distance keep their old values, yet the height still takes H - t - 49, 297 and -3.
    for (const int t : {42 + 45, H - 46}) {
        SCOPED_TRACE(t);
        w.sepDownPosY = 0;
        w.MoveSeparater(0, t - w.Canvas1->Top());
        EXPECT_EQ(w.Canvas1->Top(), before) << "nothing moves";
        EXPECT_EQ(w.tabBlockHeight, H - t - 49);
        EXPECT_EQ(pref::SeparaterPos, H - before);
    }
}

TEST_F(LayoutTest, AfterADoubleClickThatCouldNotMoveDragsWaitForTheSnapZone)
{
    // More tabs than fit: the fit position lies above the bounds.
    addTabs(20);
    tovarin::Window1& w = window();
    const int before = w.Canvas1->Top();
    // Two presses at the same point at once make a double click, but with 20 tabs the fit position
    // lies above the range, so the bar stays.
    ASSERT_TRUE(w.Canvas1_MouseDown(10, 2));
    ASSERT_TRUE(w.Canvas1_MouseDown(10, 2));
    EXPECT_TRUE(w.doubleClickFlg);
    EXPECT_EQ(w.Canvas1->Top(), before);

    // Unlike the out-of-range drags of the test above, a drag to 250 after this double click
    // records no height: 77 stays.
    w.tabBlockHeight = 77;
    w.sepDownPosY = 0;
    w.MoveSeparater(0, 250 - w.Canvas1->Top());
    EXPECT_EQ(w.Canvas1->Top(), before) << "ignored outside the snap zone";
    EXPECT_EQ(w.tabBlockHeight, 77);
}

TEST_F(LayoutTest, ThePickedFileListCoversTheBar)
{
    tovarin::Window1& w = window();
    // While the picked-file list is shown over the bar, the press is refused (false) and not
    // timed, and hovering sets neither the hover flag nor the splitter cursor.
    w.Canvas4->SetVisible(true);
    const std::int64_t before = w.doubleClickParam;
    EXPECT_FALSE(w.Canvas1_MouseDown(10, 2));
    EXPECT_EQ(w.doubleClickParam, before);
    w.Canvas1_MouseEnter();
    EXPECT_FALSE(w.canvasSeparaterFlg);
    EXPECT_EQ(w.Canvas1->MouseCursor(), rt::MouseCursor::Standard);

    w.Canvas4->SetVisible(false);
    w.Canvas1_MouseEnter();
    EXPECT_TRUE(w.canvasSeparaterFlg);
    EXPECT_EQ(w.Canvas1->MouseCursor(), rt::MouseCursor::SplitterNorthSouth);
}

TEST_F(LayoutTest, TheGripShowsWhileHoveredOrWhenTheStackIsAlmostShut)
{
    tovarin::Window1& w = window();
    addTabs(3);
    // Paints the bar into a picture 6 high as wide as the bar and samples two pixels either side
    // of its centre, at rows 1 and 5; the grip counts as drawn only if both have the grip colour
    // (180, 180, 185).
    auto gripDrawn = [&] {
        const auto picture = rt::Picture::Create(w.Canvas1->Width(), 6);
        w.Canvas1_Paint(picture->Graphics());
        return rt::PicturePixel(*picture, w.Canvas1->Width() / 2 - 6, 1) == rt::RGB(180, 180, 185)
               && rt::PicturePixel(*picture, w.Canvas1->Width() / 2 + 5, 5) == rt::RGB(180, 180, 185);
    };
    // At the fit position an unhovered bar shows no grip; setting the hover flag shows it.
    w.SetmyContainerControlPos();
    EXPECT_FALSE(gripDrawn());
    w.canvasSeparaterFlg = true;
    EXPECT_TRUE(gripDrawn());
    w.canvasSeparaterFlg = false;

    w.tabBlockHeight = 0; // bar at H - 48
    w.SetmyContainerControlPos();
    ASSERT_EQ(w.Canvas1->Top(), H - 48);
    EXPECT_TRUE(gripDrawn());
    // Two pixels higher, at H - 50, the stack no longer counts as almost shut and the grip is
    // gone.
    w.tabBlockHeight = 2; // bar at H - 50
    w.SetmyContainerControlPos();
    EXPECT_FALSE(gripDrawn());
}

TEST_F(LayoutTest, TheUserDragsTheBarWithThePointer)
{
    addTabs(3);
    tovarin::Window1& w = window();
    rt::testing::WindowHarness harness(w);
    const int top = w.Canvas1->Top();
    // The press lands 3 pixels into the bar; dragging the pointer to 203 keeps that offset, so the
    // bar's top goes to 200, the height to 433 - 200 - 49 = 184 and the tree ends at 199, 157
    // high.
    harness.press(150, top + 3);
    harness.drag(150, 203);
    harness.release(150, 203);
    EXPECT_EQ(w.Canvas1->Top(), 200);
    EXPECT_EQ(w.tabBlockHeight, H - 200 - 49);
    EXPECT_EQ(w.ListBox1->Height(), 200 - 42 - 1);
}

} // namespace

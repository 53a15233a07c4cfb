// The stack list's pointer as its user drives it in the companion window:
// picking a tab, dragging it to a new place (with the 3-pixel dead zone and
// the scrolling at the edges), the mark and delete buttons and their hit
// boxes, hover, the wheel, and the context menu's deletions.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/appfields.h"
#include "pickup/mylistview.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "stack/mycontainercontrol.h"
#include "tests/companion/fixture.h"

namespace {

// This is the height of a row. setTabs asserts that IniHeight equals it, so each rowY below lands
// in the intended row.
constexpr int ROW = 22;
// Points inside a row, relative to its top: the body, the mark button and
// (from the right edge) the delete button.
constexpr int BODY_X = 80;
// Half a row, which is the middle of a row's body.
constexpr int BODY_DY = 11;
constexpr int MARK_X = 20;
// This lies inside the vertical range of both buttons: 7 < dy < 18 for delete and 6 < dy < 20 for
// mark, as HitBoxesHaveStrictEdges pins them.
constexpr int BUTTON_DY = 12;
// W - 8 lies within the delete button's W - 13 < x < W - 3, where W is the rows' canvas width.
constexpr int DELETE_FROM_RIGHT = 8;

// The menu rows are found by their exact text, so these must match the menu's own strings.
const char* const DELETE_UNMARKED = "マークのないタブを削除";
const char* const DELETE_ALL = "すべてのタブを削除";

using Picked = std::pair<int, std::string>;

// Drives the stack list through a WindowHarness on the companion window, in the rows' own
// coordinates, recording every Action in m_picked.
class StackPointerTest : public companiontest::CompanionTest {
protected:
    void TearDown() override
    {
        // The harness is dropped before the base TearDown, so it does not outlast the window it
        // was made around.
        m_harness.reset();
        CompanionTest::TearDown();
    }

    tovarin::myContainerControl& stack() { return *window().myContainerControl1; }

    // Tabs for the folders Disk:T0: ... top first with the given marks, laid
    // out by the window; the top tab is current and highlighted, and every
    // Action is recorded instead of going to the window.
    void setTabs(const std::vector<int>& marks)
    {
        // All four per-tab lists are cleared, not just the paths, before they are refilled.
        tovarin::myContainerControl& s = stack();
        s.FileNameList.clear();
        s.PathList.clear();
        s.RowTypeMode.clear();
        s.FinderWindowIDList.clear();
        // Tabs are added last to first because AddList puts each new tab on top. For three marks,
        // T2 goes in first and T0 ends on top, current and highlighted.
        for (int i = static_cast<int>(marks.size()) - 1; i >= 0; --i)
            s.AddList(pathOf(i), marks[static_cast<std::size_t>(i)], "7");
        // This replaces the handler, so a pick or a drop is seen only as an (index, path) pair in
        // m_picked.
        s.Action = [this](int index, const std::string& path) { m_picked.emplace_back(index, path); };
        // The window lays the list out, which sets the height and the scroll mode that the tests
        // assert.
        window().SetmyContainerControlPos();
        harness();
        ASSERT_TRUE(s.Visible());
        ASSERT_EQ(s.IniHeight, ROW);
    }

    static std::string pathOf(int i) { return "Disk:T" + std::to_string(i) + ":"; }

    // The paths of the tabs, top first, as the names of setTabs: "T0", ...
    std::vector<std::string> order()
    {
        std::vector<std::string> names;
        for (const std::string& path : stack().PathList)
            names.push_back(path.substr(5, path.size() - 6));
        return names;
    }

    rt::testing::WindowHarness& harness()
    {
        // The harness is made on first use, after setTabs has laid the window out; TearDown
        // releases it.
        if (!m_harness)
            m_harness = std::make_unique<rt::testing::WindowHarness>(window());
        return *m_harness;
    }

    // Pointer steps in the rows' own coordinates.
    int winX(int x) { return stack().Left() + x; }
    int winY(int y) { return stack().Top() + y; }
    void press(int x, int y) { harness().press(winX(x), winY(y)); }
    void drag(int x, int y) { harness().drag(winX(x), winY(y)); }
    void release(int x, int y) { harness().release(winX(x), winY(y)); }
    // Drags in steps of at most 10 pixels, as a hand does.
    void dragTo(int x, int fromY, int toY)
    {
        // Going down from 11 to 55, the moves go to 21, 31, 41, 51 and then exactly 55. Going up,
        // the step is -10 and the loop stops before passing toY.
        const int step = toY > fromY ? 10 : -10;
        for (int y = fromY + step; step > 0 ? y < toY : y > toY; y += step)
            drag(x, y);
        drag(x, toY);
    }

    // This is the rows' width, from which the delete button's x is measured.
    int rowsWidth() { return stack().Canvas1->Width(); }
    int deleteX() { return rowsWidth() - DELETE_FROM_RIGHT; }
    // Row 1 with the default offset is at 22 + 11 = 33, before any scroll.
    static int rowY(int row, int dy = BODY_DY) { return row * ROW + dy; }

    std::vector<Picked> m_picked;
    std::unique_ptr<rt::testing::WindowHarness> m_harness;
};

// ---- Picking and dragging ----

TEST_F(StackPointerTest, PressHighlightsATabAndItsReleasePicksIt)
{
    setTabs({0, 0, 0});
    tovarin::myContainerControl& s = stack();

    // The press alone highlights row 1 but raises no Action.
    press(BODY_X, rowY(1));
    EXPECT_EQ(s.ButtonDownIdx, 1) << "highlighted at the press";
    EXPECT_TRUE(m_picked.empty());
    release(BODY_X, rowY(1));

    // The release raises Action once, with the tab's index and path, and makes that tab current.
    EXPECT_EQ(m_picked, (std::vector<Picked>{{1, "Disk:T1:"}}));
    EXPECT_EQ(s.SelectedRowNum, 1);
    EXPECT_TRUE(s.ckButtonDownFlg);
    // A pick sets the app-wide serchPassFlg, which a drop leaves alone.
    EXPECT_TRUE(tovarin::AppData().serchPassFlg);
    EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1", "T2"}));
    EXPECT_FALSE(s.MoveRecordMode);
    // Canvas2 is the drag ghost.
    EXPECT_FALSE(s.Canvas2->Visible()) << "the ghost goes with the release";
}

TEST_F(StackPointerTest, ADragStartsOnlyBeyondThreePixelsFromThePress)
{
    struct Case {
        const char* name;
        int down; // pixels below the press, which is 2 pixels above row 0's bottom
        std::vector<std::string> order;
        std::vector<Picked> picked;
    };
    // Three pixels of travel leave a click, and its release in another row picks nothing and keeps
    // the highlight on 0. Four pixels start a drag that moves T0 to index 1 and raises Action(1,
    // T0).
    const Case cases[] = {
        {"3 px: still a click, released in the next row", 3, {"T0", "T1", "T2"}, {}},
        {"4 px: a drag, dropped in the next row", 4, {"T1", "T0", "T2"}, {{1, "Disk:T0:"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs({0, 0, 0});
        m_picked.clear();
        // y 20 is in row 0, two pixels above its bottom at 22, so both moves end in row 1.
        press(BODY_X, 20);
        drag(BODY_X, 20 + c.down);
        release(BODY_X, 20 + c.down);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(m_picked, c.picked);
        EXPECT_EQ(stack().ButtonDownIdx, c.picked.empty() ? 0 : 1);
    }
}

TEST_F(StackPointerTest, DragMovesTheTabAndRaisesActionWithItsNewIndex)
{
    setTabs({0, 2, 0, 1});
    tovarin::myContainerControl& s = stack();
    // The flag is cleared first, so its staying false shows that a drop does not set it.
    tovarin::AppData().serchPassFlg = false;

    press(BODY_X, rowY(0));
    // The drag runs from y 11 to 55, the middle of row 2.
    dragTo(BODY_X, rowY(0), rowY(2));
    EXPECT_TRUE(s.MoveRecordMode);
    EXPECT_TRUE(s.Canvas2->Visible());
    // Top 44 is 55 - 11: the ghost keeps the 11 pixels between the grab point and its row's top.
    EXPECT_EQ(s.Canvas2->Top(), rowY(2) - BODY_DY) << "the ghost keeps the grab offset";
    release(BODY_X, rowY(2));

    EXPECT_EQ(order(), (std::vector<std::string>{"T1", "T2", "T0", "T3"}));
    // T0's mark 0 moved with it to index 2, and T1's mark 2 slid up to index 0.
    EXPECT_EQ(s.RowTypeMode, (std::vector<int>{2, 0, 0, 1})) << "the mark travels with its tab";
    EXPECT_EQ(m_picked, (std::vector<Picked>{{2, "Disk:T0:"}}));
    EXPECT_EQ(s.ButtonDownIdx, 2);
    EXPECT_EQ(s.SelectedRowNum, 2);
    EXPECT_FALSE(tovarin::AppData().serchPassFlg) << "a drop is not a pick";
    EXPECT_FALSE(s.MoveRecordMode);
    EXPECT_FALSE(s.Canvas2->Visible());
}

TEST_F(StackPointerTest, DropsOutsideTheRowsLandAtTheEnds)
{
    struct Case {
        const char* name;
        int from;     // row pressed
        int releaseY; // relative to the rows' top; the rows are 4 x 22 high
        std::vector<std::string> order;
        int index;
    };
    // A release above the rows drops at index 0, and one below drops at 3, the last index. The
    // ghost is held at that row's top.
    const Case cases[] = {
        {"far above the rows", 2, -40, {"T2", "T0", "T1", "T3"}, 0},
        // (y + 0) / 22 truncates toward zero: -5 lies in row 0, not row -1.
        {"just above the rows", 3, -5, {"T3", "T0", "T1", "T2"}, 0},
        {"just below the rows", 0, 4 * ROW + 1, {"T1", "T2", "T3", "T0"}, 3},
        {"far below the rows", 1, 4 * ROW + 60, {"T0", "T2", "T3", "T1"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs({0, 0, 0, 0});
        m_picked.clear();
        // Four rows fit, so the list does not scroll and y needs no offset.
        ASSERT_EQ(stack().setScrollBarMode, 0);
        press(BODY_X, rowY(c.from));
        dragTo(BODY_X, rowY(c.from), c.releaseY);
        release(BODY_X, c.releaseY);
        EXPECT_EQ(order(), c.order);
        ASSERT_EQ(m_picked.size(), 1u);
        EXPECT_EQ(m_picked[0].first, c.index);
        EXPECT_EQ(stack().ButtonDownIdx, c.index);
        EXPECT_EQ(stack().ScrollBar1->Value(), 0) << "rows that fit never scroll";
        // The ghost never leaves the rows.
        EXPECT_EQ(stack().Canvas2->Top(), c.index * ROW);
    }
}

TEST_F(StackPointerTest, DraggingAwayAndBackPicksAndThenDropsTheSameTab)
{
    setTabs({0, 0, 0});
    press(BODY_X, rowY(1));
    dragTo(BODY_X, rowY(1), rowY(2));
    dragTo(BODY_X, rowY(2), rowY(1));
    release(BODY_X, rowY(1));
    EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1", "T2"}));
    // Back on its own row, the tab is both picked and dropped at index 1. Action comes twice with
    // the same pair, and the order is unchanged.
    EXPECT_EQ(m_picked, (std::vector<Picked>{{1, "Disk:T1:"}, {1, "Disk:T1:"}}));
}

TEST_F(StackPointerTest, ADropWithoutAHighlightedTabMovesNothingButPicksTheTabThere)
{
    setTabs({2, 0, 0});
    tovarin::myContainerControl& s = stack();
    press(BODY_X, rowY(0));
    dragTo(BODY_X, rowY(0), rowY(2));
    // The target window shows another folder meanwhile: the marked current
    // tab keeps its folder and loses the highlight.
    s.SelectedRowNum = 0;
    s.ckButtonDownFlg = false;
    s.ModifyList("Disk:Elsewhere:");
    ASSERT_EQ(s.ButtonDownIdx, -1);
    // With ButtonDownIdx at -1 there is no tab to move, so the release only picks T2 and makes it
    // highlighted and current.
    release(BODY_X, rowY(2));
    EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1", "T2"}));
    EXPECT_EQ(m_picked, (std::vector<Picked>{{2, "Disk:T2:"}}));
    EXPECT_EQ(s.ButtonDownIdx, 2);
    EXPECT_EQ(s.SelectedRowNum, 2);
}

TEST_F(StackPointerTest, ADropOrPickWithNoTabLeftRaisesNothing)
{
    setTabs({0, 0});
    tovarin::myContainerControl& s = stack();
    press(BODY_X, rowY(0));
    dragTo(BODY_X, rowY(0), rowY(1));
    // Called directly with the menu text, this empties the list in the middle of the drag.
    s.ContextualMenu1_Action(DELETE_ALL);
    ASSERT_EQ(s.ListCount(), 0);
    // The drop finds no tab: there is no Action, and both the drag state and the ghost are
    // cleared.
    release(BODY_X, rowY(1));
    EXPECT_TRUE(m_picked.empty());
    EXPECT_FALSE(s.MoveRecordMode);
    EXPECT_FALSE(s.Canvas2->Visible());

    // A pick on the empty list: the press lands where a row was.
    s.Canvas1_MouseDown(BODY_X, rowY(0));
    s.Canvas1_MouseUp(BODY_X, rowY(0));
    EXPECT_TRUE(m_picked.empty());
    // The press found no row to highlight.
    EXPECT_EQ(s.ButtonDownIdx, -1);
}

TEST_F(StackPointerTest, DraggingPastTheEdgesScrollsOneLineStepPerMoveOnlyWhileTheListScrolls)
{
    struct Case {
        const char* name;
        int tabs;
        int startValue;
        bool below;
        int expected; // the bar's value after three drag steps beyond the edge
    };
    // Each move beyond an edge scrolls by 5. Three moves take 0 to 15, while from 12 upward they
    // stop at 0. With 4 tabs the bar stays at 0.
    const Case cases[] = {
        {"below the rows of a scrolling list", 20, 0, true, 15},
        {"above the rows of a scrolling list", 20, 12, false, 0},
        {"below rows that fit", 4, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs(std::vector<int>(static_cast<std::size_t>(c.tabs), 0));
        tovarin::myContainerControl& s = stack();
        // The assertion draws the line at 10 tabs: 20 scroll and 4 do not.
        ASSERT_EQ(s.setScrollBarMode, c.tabs > 10 ? 1 : 0);
        s.ScrollBar1->SetValue(c.startValue);
        const int beyond = c.below ? s.Canvas1->Height() + 5 : -5;
        // Below, this is the last fully shown row; above, it is row 1. Either way it is pressed
        // where it is drawn, minus the current scroll.
        const int row = c.below ? s.Canvas1->Height() / ROW - 1 : 1;
        press(BODY_X, row * ROW - s.ScrollLine + BODY_DY);
        drag(BODY_X, beyond);
        // The middle move shifts by one pixel so that each of the three is a distinct move, and
        // each one scrolls a step.
        drag(BODY_X, beyond + 1);
        drag(BODY_X, beyond);
        EXPECT_EQ(s.ScrollBar1->Value(), c.expected);
        // ScrollLine follows the bar's value.
        EXPECT_EQ(s.ScrollLine, c.expected);
        // The ghost stays within the rows.
        EXPECT_GE(s.Canvas2->Top(), 0);
        EXPECT_LE(s.Canvas2->Top(), s.Canvas1->Height() - ROW);
        release(BODY_X, beyond);
    }
}

// In a list scrolled by a row or more, every press and release acts on the
// tab drawn under the pointer, and the drag ghost lies over it and lands on
// the drop row as drawn.
TEST_F(StackPointerTest, ScrolledByARowOrMoreThePointerActsOnTheTabItShows)
{
    enum class Act { Pick, Mark, Delete, Drag };
    struct Case {
        const char* name;
        Act act;
        int scroll;
        int tab;    // the tab pressed, as drawn at its scrolled place
        int target; // Drag: the tab the release lands on
    };
    // Scrolls of 22 and 47 shift the rows by a whole row and by a row plus 3. At 47, tab 4 is
    // drawn from 88 - 47 = 41, with its body at 52.
    const Case cases[] = {
        {"pick, scrolled one row", Act::Pick, ROW, 2, -1},
        {"pick, scrolled two rows and a bit", Act::Pick, 2 * ROW + 3, 4, -1},
        {"mark, scrolled one row", Act::Mark, ROW, 2, -1},
        {"mark, scrolled two rows and a bit", Act::Mark, 2 * ROW + 3, 4, -1},
        {"delete, scrolled one row", Act::Delete, ROW, 2, -1},
        {"delete, scrolled two rows and a bit", Act::Delete, 2 * ROW + 3, 4, -1},
        {"drag down, scrolled one row", Act::Drag, ROW, 2, 5},
        {"drag up, scrolled two rows and a bit", Act::Drag, 2 * ROW + 3, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs(std::vector<int>(20, 0));
        m_picked.clear();
        tovarin::myContainerControl& s = stack();
        ASSERT_EQ(s.setScrollBarMode, 1);
        s.ScrollBar1->SetValue(c.scroll);
        // ScrollLine takes the bar's value, the offset subtracted from y to find the drawn row.
        ASSERT_EQ(s.ScrollLine, c.scroll);
        // Tab t is drawn from t x 22 - scroll.
        auto shown = [&](int t, int dy) { return t * ROW - c.scroll + dy; };
        const std::string pressed = pathOf(c.tab);
        // This is the untouched order, edited below into what each action should leave.
        std::vector<std::string> expected = order();

        switch (c.act) {
        case Act::Pick:
            press(BODY_X, shown(c.tab, BODY_DY));
            EXPECT_EQ(s.ButtonDownIdx, c.tab);
            EXPECT_EQ(s.Canvas2->Top(), shown(c.tab, 0)) << "the ghost waits over the pressed tab";
            release(BODY_X, shown(c.tab, BODY_DY));
            EXPECT_EQ(m_picked, (std::vector<Picked>{{c.tab, pressed}}));
            break;
        case Act::Mark:
            press(MARK_X, shown(c.tab, BUTTON_DY));
            release(MARK_X, shown(c.tab, BUTTON_DY));
            // Only the pressed tab turns from 0 to 2; its neighbours, drawn a row away, stay at 0.
            for (int t = 0; t < s.ListCount(); ++t)
                EXPECT_EQ(s.RowTypeMode[static_cast<std::size_t>(t)], t == c.tab ? 2 : 0) << "tab " << t;
            break;
        case Act::Delete:
            press(deleteX(), shown(c.tab, BUTTON_DY));
            release(deleteX(), shown(c.tab, BUTTON_DY));
            // Only the tab drawn under the button goes.
            std::erase(expected, "T" + std::to_string(c.tab));
            break;
        case Act::Drag: {
            const int from = shown(c.tab, BODY_DY);
            const int to = shown(c.target, BODY_DY);
            press(BODY_X, from);
            EXPECT_EQ(s.Canvas2->Top(), shown(c.tab, 0)) << "the ghost waits over the pressed tab";
            dragTo(BODY_X, from, to);
            EXPECT_EQ(s.ScrollLine, c.scroll) << "a drag within the rows scrolls nothing";
            EXPECT_EQ(s.Canvas2->Top(), shown(c.target, 0)) << "the ghost keeps the grab offset";
            release(BODY_X, to);
            EXPECT_EQ(s.Canvas2->Top(), shown(c.target, 0)) << "the ghost lands on the drop row";
            // The drop moves the tab from its index to the target. Tab 2 to 5 gives T0 T1 T3 T4 T5
            // T2 T6 and so on.
            expected.erase(expected.begin() + c.tab);
            expected.insert(expected.begin() + c.target, "T" + std::to_string(c.tab));
            EXPECT_EQ(m_picked, (std::vector<Picked>{{c.target, pressed}}));
            break;
        }
        }
        EXPECT_EQ(order(), expected);
    }
}

TEST_F(StackPointerTest, RowsWithoutHeightNeverDivide)
{
    setTabs({0, 0});
    tovarin::myContainerControl& s = stack();
    // With rows of zero height, each hit test and pointer step below must return without finding a
    // row.
    s.IniHeight = 0;
    EXPECT_FALSE(s.CkClickDeleteButton(deleteX(), BUTTON_DY));
    EXPECT_FALSE(s.CkClickModeButton(MARK_X, BUTTON_DY));
    s.Canvas1_MouseDown(BODY_X, BODY_DY);
    s.Canvas1_MouseDrag(BODY_X, 40);
    s.Canvas1_MouseUp(BODY_X, 40);
    s.Canvas1_MouseMove(deleteX(), BUTTON_DY);
    EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1"}));
    EXPECT_TRUE(m_picked.empty());
    // No delete button counts as hovered.
    EXPECT_EQ(s.MouseClosePos, -1);
    // Painting them draws nothing and divides by nothing.
    s.Canvas1->Refresh();
    // grab paints the window, running the rows' paint code at height 0.
    harness().grab();
    s.IniHeight = ROW;
}

// ---- The buttons ----

TEST_F(StackPointerTest, HitBoxesHaveStrictEdges)
{
    setTabs({0, 0, 0});
    tovarin::myContainerControl& s = stack();
    // This is W in the case comments below.
    const int w = rowsWidth();
    struct Case {
        int x;
        int dy; // from the top of row 1
        bool deleteButton;
        bool markButton;
    };
    const Case cases[] = {
        // Delete button: W - 13 < x < W - 3, 7 < dy < 18.
        {w - 13, 12, false, false},
        {w - 12, 12, true, false},
        {w - 4, 12, true, false},
        {w - 3, 12, false, false},
        {w - 8, 7, false, false},
        {w - 8, 8, true, false},
        {w - 8, 17, true, false},
        {w - 8, 18, false, false},
        // Mark button: 13 < x < 28, 6 < dy < 20.
        {13, 12, false, false},
        {14, 12, false, true},
        {27, 12, false, true},
        {28, 12, false, false},
        {20, 6, false, false},
        {20, 7, false, true},
        {20, 19, false, true},
        {20, 20, false, false},
    };
    // 7 is not a multiple of 22, so the boxes must shift by the exact scroll rather than by a
    // whole row.
    for (const int scroll : {0, 7}) {
        // Scrolled, the boxes follow their row.
        s.ScrollLine = scroll;
        for (const Case& c : cases) {
            SCOPED_TRACE("x " + std::to_string(c.x) + " dy " + std::to_string(c.dy) + " scroll "
                         + std::to_string(scroll));
            // This is row 1's point as drawn: 22 + dy - scroll.
            EXPECT_EQ(s.CkClickDeleteButton(c.x, ROW + c.dy - scroll), c.deleteButton);
            EXPECT_EQ(s.CkClickModeButton(c.x, ROW + c.dy - scroll), c.markButton);
        }
    }
    s.ScrollLine = 0;
    // Just above the rows, y / 22 truncates to row 0, whose buttons lie
    // lower: rounding down to row -1 would find its buttons here.
    EXPECT_FALSE(s.CkClickDeleteButton(w - 8, -5));
    EXPECT_FALSE(s.CkClickModeButton(20, -5));
}

TEST_F(StackPointerTest, MarkButtonCyclesTheMarkAtThePressAndPicksOnlyAHighlightedTab)
{
    struct Case {
        int mark;
        int next;
    };
    // The mark cycles from 0 to 2, from 2 to 0 and from 1 to 2; a mark outside these, here 5, is
    // left as it is.
    const Case cases[] = {{0, 2}, {2, 0}, {1, 2}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mark " + std::to_string(c.mark));
        for (const bool highlighted : {false, true}) {
            SCOPED_TRACE(highlighted ? "highlighted" : "not highlighted");
            setTabs({0, c.mark});
            m_picked.clear();
            // Tab 1 is highlighted or not; when it is not, the other tab holds the highlight.
            stack().ButtonDownIdx = highlighted ? 1 : 0;
            press(MARK_X, rowY(1, BUTTON_DY));
            // The mark has changed already at the press, before any release.
            EXPECT_EQ(stack().RowTypeMode[1], c.next) << "at the press";
            EXPECT_EQ(stack().ButtonDownIdx, highlighted ? 1 : 0) << "a button press moves no highlight";
            release(MARK_X, rowY(1, BUTTON_DY));
            EXPECT_EQ(stack().RowTypeMode[1], c.next);
            const std::vector<Picked> expected =
                highlighted ? std::vector<Picked>{{1, "Disk:T1:"}} : std::vector<Picked>{};
            // The release picks only a tab that is already highlighted.
            EXPECT_EQ(m_picked, expected);
        }
    }
}

TEST_F(StackPointerTest, ButtonPressesArmNoDrag)
{
    setTabs({0, 0, 0, 0});
    for (const bool deleteButton : {false, true}) {
        SCOPED_TRACE(deleteButton ? "delete button" : "mark button");
        const int x = deleteButton ? deleteX() : MARK_X;
        stack().ButtonDownIdx = 0;
        const std::vector<int> marks = stack().RowTypeMode;
        press(x, rowY(1, BUTTON_DY));
        // From row 1's button to row 3's body is far past the 3-pixel dead zone, yet no drag
        // starts and the release picks nothing.
        dragTo(x, rowY(1, BUTTON_DY), rowY(3));
        EXPECT_FALSE(stack().MoveRecordMode);
        release(BODY_X, rowY(3));
        EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1", "T2", "T3"}));
        EXPECT_TRUE(m_picked.empty());
        EXPECT_EQ(stack().ButtonDownIdx, 0);
        // Put back the mark the press cycled.
        stack().RowTypeMode = marks;
    }
}

TEST_F(StackPointerTest, DeleteButtonRemovesItsOwnTabAndKeepsTheHighlightOnItsTab)
{
    struct Case {
        const char* name;
        int tabs;
        int highlighted;
        int deleted;
        int highlightAfter;
    };
    // Deleting a tab above the highlight moves the highlight up one, from 2 to 1, and deleting one
    // below leaves it. Deleting the highlighted tab leaves the index on the tab that slides in, or
    // on the new last tab. Deleting the only tab leaves -1.
    const Case cases[] = {
        {"a tab above the highlighted one", 4, 2, 0, 1},
        {"a tab below the highlighted one", 4, 1, 3, 1},
        {"the highlighted tab: the next one moves into its place", 4, 1, 1, 1},
        {"the highlighted last tab: the new last one", 4, 3, 3, 2},
        {"the only tab", 1, 0, 0, -1},
        {"no highlighted tab", 3, -1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs(std::vector<int>(static_cast<std::size_t>(c.tabs), 0));
        m_picked.clear();
        stack().ButtonDownIdx = c.highlighted;
        press(deleteX(), rowY(c.deleted, BUTTON_DY));
        release(deleteX(), rowY(c.deleted, BUTTON_DY));
        std::vector<std::string> expected;
        for (int i = 0; i < c.tabs; ++i) {
            if (i != c.deleted)
                expected.push_back("T" + std::to_string(i));
        }
        EXPECT_EQ(order(), expected);
        EXPECT_EQ(stack().ButtonDownIdx, c.highlightAfter);
        EXPECT_TRUE(m_picked.empty());
        // One row fewer: 22 x (tabs - 1).
        EXPECT_EQ(stack().Height(), ROW * (c.tabs - 1)) << "laid out again";
    }
}

TEST_F(StackPointerTest, OnlyThePressedDeleteButtonDeletes)
{
    setTabs({2, 0, 0, 0});
    tovarin::myContainerControl& s = stack();

    // Pressed on one tab's button, released on another's: nothing goes.
    press(deleteX(), rowY(1, BUTTON_DY));
    dragTo(deleteX(), rowY(1, BUTTON_DY), rowY(0, BUTTON_DY));
    release(deleteX(), rowY(0, BUTTON_DY));
    EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1", "T2", "T3"}));

    // A dragged tab released over another tab's delete button lands there;
    // the marked tab under the pointer stays.
    s.ButtonDownIdx = 0;
    press(BODY_X, rowY(3));
    dragTo(BODY_X, rowY(3), rowY(0, BUTTON_DY));
    // The last move slides onto row 0's delete button, and the release there is a drop, not a
    // button press.
    drag(deleteX(), rowY(0, BUTTON_DY));
    release(deleteX(), rowY(0, BUTTON_DY));
    EXPECT_EQ(order(), (std::vector<std::string>{"T3", "T0", "T1", "T2"}));
    // T0's mark 2 went to index 1 with T0; the marked tab under the release was not deleted.
    EXPECT_EQ(s.RowTypeMode, (std::vector<int>{0, 2, 0, 0}));
    EXPECT_EQ(m_picked, (std::vector<Picked>{{0, "Disk:T3:"}}));
    EXPECT_EQ(s.ButtonDownIdx, 0);

    // A body press released on the delete button of the same tab deletes nothing.
    m_picked.clear();
    press(BODY_X, rowY(2));
    // Released on the delete button of the very row pressed: a release over a button that was not
    // pressed neither deletes nor picks.
    release(deleteX(), rowY(2, BUTTON_DY));
    EXPECT_EQ(s.ListCount(), 4);
    EXPECT_TRUE(m_picked.empty());
}

// ---- Hover and wheel ----

TEST_F(StackPointerTest, HoverFollowsTheDeleteButtonsAndExitKeepsItWhileThePickedListShows)
{
    setTabs({0, 0, 0});
    tovarin::myContainerControl& s = stack();
    harness().moveTo(winX(deleteX()), winY(rowY(2, BUTTON_DY)));
    // MouseClosePos holds the row whose delete button is under the pointer, or -1 when there is
    // none.
    EXPECT_EQ(s.MouseClosePos, 2);
    harness().moveTo(winX(BODY_X), winY(rowY(2, BUTTON_DY)));
    EXPECT_EQ(s.MouseClosePos, -1);

    for (const bool pickedListShown : {true, false}) {
        SCOPED_TRACE(pickedListShown ? "picked list shown" : "picked list hidden");
        // The visibility of Canvas4 decides what an exit does to the hover.
        window().Canvas4->SetVisible(pickedListShown);
        s.MouseClosePos = 1;
        s.Canvas1_MouseExit();
        // An exit clears the hover only while Canvas4 is hidden.
        EXPECT_EQ(s.MouseClosePos, pickedListShown ? 1 : -1);
    }
}

TEST_F(StackPointerTest, WheelScrollsByLineStepsWithinTheBarOnlyWhileTheListScrolls)
{
    struct Case {
        const char* name;
        int tabs;
        int startValue;
        int steps;
        int expected;
    };
    // Each wheel step moves 5. Two steps down from 0 give 10, one up from 10 gives 5, and upward
    // moves stop at 0. Rows that fit stay at 0.
    const Case cases[] = {
        {"two steps down", 20, 0, 2, 10},
        {"one step up", 20, 10, -1, 5},
        {"held at the top", 20, 0, -3, 0},
        {"rows that fit", 4, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs(std::vector<int>(static_cast<std::size_t>(c.tabs), 0));
        tovarin::myContainerControl& s = stack();
        s.ScrollBar1->SetValue(c.startValue);
        harness().wheel(winX(BODY_X), winY(rowY(1)), 0, c.steps);
        EXPECT_EQ(s.ScrollBar1->Value(), c.expected);
        EXPECT_EQ(s.ScrollLine, c.expected);
        // Returning false leaves the wheel event unconsumed.
        EXPECT_FALSE(s.Canvas1_MouseWheel(BODY_X, 10, 0, 0)) << "the wheel is never taken";
    }
    // At the bottom the bar holds its maximum.
    setTabs(std::vector<int>(20, 0));
    tovarin::myContainerControl& s = stack();
    // At two below the maximum, one step of 5 would pass it, so the value is held at the maximum.
    s.ScrollBar1->SetValue(s.ScrollBar1->Maximum() - 2);
    harness().wheel(winX(BODY_X), winY(rowY(1)), 0, 1);
    EXPECT_EQ(s.ScrollLine, s.ScrollBar1->Maximum());
}

// ---- Context menu ----

TEST_F(StackPointerTest, ContextMenuListsItsRowsAndPicksNothing)
{
    setTabs({0, 0});
    // On the highlighted tab, where a plain click would pick it.
    const std::vector<rt::testing::MenuEntry> entries = harness().contextMenu(winX(BODY_X), winY(rowY(0)));
    std::vector<std::string> paths;
    for (const rt::testing::MenuEntry& e : entries) {
        paths.push_back(e.path);
        EXPECT_TRUE(e.enabled);
        // Only "-" is a separator, and each row is enabled.
        EXPECT_EQ(e.separator, e.path == "-");
    }
    EXPECT_EQ(paths, (std::vector<std::string>{DELETE_UNMARKED, DELETE_ALL, "-", "表示オプション", "ソート"}));
    // Neither the press nor its release picks or highlights the row.
    EXPECT_EQ(stack().ButtonDownIdx, 0);
    EXPECT_TRUE(m_picked.empty());
    EXPECT_EQ(stack().Canvas2->Top(), 350) << "the ghost stays where it was made";

    // The two rows without a command change nothing.
    for (const char* row : {"表示オプション", "ソート"}) {
        harness().contextMenu(winX(BODY_X), winY(rowY(0)), row);
        EXPECT_EQ(order(), (std::vector<std::string>{"T0", "T1"}));
    }
}

TEST_F(StackPointerTest, DeleteUnmarkedKeepsEveryMarkedTab)
{
    struct Case {
        const char* name;
        std::vector<int> marks;
        std::vector<std::string> left;
    };
    // The unmarked T2 and T3 stand next to each other, so a walk that skipped the tab sliding into
    // a freed index would leave one of them. Marks 2, 1 and 5 are all kept.
    const Case cases[] = {
        {"mixed marks, unmarked neighbours", {0, 2, 0, 0, 1, 0, 5}, {"T1", "T4", "T6"}},
        {"every tab marked", {1, 2, 2}, {"T0", "T1", "T2"}},
        {"no tab marked", {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTabs(c.marks);
        stack().ButtonDownIdx = 1;
        harness().contextMenu(winX(BODY_X), winY(rowY(0)), DELETE_UNMARKED);
        EXPECT_EQ(order(), c.left);
        EXPECT_EQ(stack().Height(), ROW * static_cast<int>(c.left.size()));
        EXPECT_EQ(stack().ButtonDownIdx, 1) << "the menu leaves the highlight's index";
        EXPECT_TRUE(m_picked.empty());
    }
}

TEST_F(StackPointerTest, DeleteAllEmptiesTheListAndLeavesNoCurrentTab)
{
    setTabs({0, 2, 1});
    // Chosen over row 1, the marked tab: all three tabs go, the marked ones included.
    harness().contextMenu(winX(BODY_X), winY(rowY(1)), DELETE_ALL);
    tovarin::myContainerControl& s = stack();
    EXPECT_EQ(s.ListCount(), 0);
    EXPECT_TRUE(s.FileNameList.empty());
    EXPECT_TRUE(s.RowTypeMode.empty());
    EXPECT_TRUE(s.FinderWindowIDList.empty());
    EXPECT_EQ(s.Height(), 0);
    EXPECT_EQ(s.SelectedRowNum, -1);
    // The next folder of the target window rewrites nothing.
    s.ModifyList("Disk:Work:");
    EXPECT_EQ(s.ListCount(), 0);
    // A new tab is the only one, current and highlighted.
    s.AddList("Disk:Work:", 0, "");
    EXPECT_EQ(s.ListCount(), 1);
    EXPECT_EQ(s.ButtonDownIdx, 0);
    EXPECT_EQ(s.SelectedRowNum, 0);
}

} // namespace

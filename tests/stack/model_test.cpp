// The tab model: adding tabs and their names, the current tab following the
// target window's folder, removing and moving tabs, and the inner controls
// following the list's size.

#include <string>
#include <vector>

#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "stackfixture.h"

namespace {

using stacktest::StackTest;
using stacktest::Tab;
using tovarin::myContainerControl;

// Adds nothing to StackTest: each test here calls myContainerControl's model methods directly and
// checks the tabs through tabs(), with no pointer events.
class ModelTest : public StackTest {};

// The rows mix a folder made on the disk with folders and a volume that are not there, and each
// row expects the plain last piece, so the name must not depend on finding the item.
TEST_F(ModelTest, ANameIsTheItemsNameOrTheLastPieceOfThePath)
{
    m_disk.mkdir("a:b");
    struct Row {
        const char* path;
        const char* name;
    };
    // The trailing colon is dropped before the last piece is taken. "Disk:Work:" gives "Work" and
    // "Disk:Work:Sub" gives "Sub". The volume root "Disk:" gives "Disk", and "Elsewhere", with no
    // colon, is its own name. A slash inside a piece is kept, as in "a/b".
    const Row rows[] = {
        {"Disk:Work:", "Work"},        {"Disk:Work:Sub", "Sub"},     {"Disk:", "Disk"},
        {"Disk:a/b:", "a/b"},          {"Disk:Gone:", "Gone"},       {"Disk:Gone:deeper:", "deeper"},
        {"Elsewhere:Users:me:", "me"}, {"Elsewhere:Users:me", "me"}, {"Elsewhere:", "Elsewhere"},
        {"Elsewhere", "Elsewhere"},
    };
    // The path follows any failure message, naming the row that broke.
    for (const Row& row : rows)
        EXPECT_EQ(myContainerControl::TabName(row.path), row.name) << row.path;
}

TEST_F(ModelTest, AddListPutsTheNewTabOnTopCurrentHighlightedAndInView)
{
    // Twenty tabs are more than the laid-out rows can show, so the list scrolls and the later
    // reset of the scroll can be seen.
    std::vector<Tab> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({"T" + std::to_string(i), "Disk:T" + std::to_string(i) + ":", 0, ""});
    setTabs(many);
    window().SetmyContainerControlPos();
    // Mode 1 is the scrolling layout; the scroll checks below mean nothing without it.
    ASSERT_EQ(list().setScrollBarMode, 1);
    // The list is scrolled to the bottom, and the current and highlighted indexes are set away
    // from 0, so that AddList's reset of all three to 0 is visible.
    list().ScrollBar1->SetValue(list().ScrollBar1->Maximum());
    ASSERT_GT(list().ScrollBar1->Value(), 0);
    list().SelectedRowNum = 5;
    list().ButtonDownIdx = 7;

    // The mark and the last field are stored as given, while the name comes from the path, here
    // "Work".
    list().AddList("Disk:Work:", 2, "33");
    EXPECT_EQ(tabs().front(), (Tab{"Work", "Disk:Work:", 2, "33"}));
    EXPECT_EQ(list().ListCount(), 21);
    // The old top tab is now second, because AddList inserts at index 0 rather than appending.
    EXPECT_EQ(tabs()[1].path, "Disk:T0:");
    EXPECT_EQ(list().ScrollBar1->Value(), 0);
    EXPECT_EQ(list().SelectedRowNum, 0);
    EXPECT_EQ(list().ButtonDownIdx, 0);
    // The window's current path follows the new tab as well.
    EXPECT_EQ(window().currentSelectedPath, "Disk:Work:");
}

TEST_F(ModelTest, GetJustHeightIsEveryTabsRow)
{
    clearTabs();
    // An empty list has no height at all, not one row's worth.
    EXPECT_EQ(list().GetJustHeight(), 0);
    setTabs({{"", "Disk:A:", 0, ""}, {"", "Disk:B:", 0, ""}, {"", "Disk:C:", 0, ""}});
    ASSERT_EQ(list().IniHeight, 22);
    // Three tabs of IniHeight 22 each give 3 x 22 = 66.
    EXPECT_EQ(list().GetJustHeight(), 66);
}

// ModifyList on a list with one tab of each kind of mark; `current` is the
// current tab and starts highlighted.
TEST_F(ModelTest, OnlyTheCurrentUnmarkedTabFollowsTheFolder)
{
    // The marks are 0, 2, 1 and 7. Only mark 0 counts as unmarked, and the rows expect the other
    // three to behave alike.
    const std::vector<Tab> start = {{"A", "Disk:A:", 0, "1"},
                                    {"B", "Disk:B:", 2, "2"},
                                    {"C", "Disk:C:", 1, "3"},
                                    {"D", "Disk:D:", 7, "4"},
                                    {"E", "Disk:E:", 0, "5"}};
    struct Row {
        const char* name;
        int current;
        bool picked; // ckButtonDownFlg before the call
        const char* path;
        const char* newName; // the current tab's name and path after the call, nullptr: unchanged
        int highlighted;     // ButtonDownIdx after
        bool pickedAfter;
    };
    // Take the marked tab B at index 1 with "Disk:Work:". Without a pick, the highlight goes to
    // -1. After a pick, only ckButtonDownFlg clears and the highlight stays 1. Shown its own
    // folder "Disk:B:", nothing changes. A current index of -1 or 5, or an empty path, changes
    // nothing either.
    const Row rows[] = {
        {"unmarked takes the folder", 0, false, "Disk:Work:", "Work", 0, false},
        {"unmarked right after a pick", 0, true, "Disk:Work:", "Work", 0, true},
        {"unmarked, a folder with no item", 0, false, "Disk:Gone:", "Gone", 0, false},
        {"unmarked, a path on no volume", 0, false, "Elsewhere:x:y:", "y", 0, false},
        {"last tab unmarked", 4, false, "Disk:Work:Sub:", "Sub", 4, false},
        {"marked keeps its folder and loses the highlight", 1, false, "Disk:Work:", nullptr, -1, false},
        {"marked right after a pick only clears the pick", 1, true, "Disk:Work:", nullptr, 1, false},
        {"marked shown its own folder", 1, true, "Disk:B:", nullptr, 1, true},
        {"marked shown its own folder, no pick", 1, false, "Disk:B:", nullptr, 1, false},
        {"fixed keeps its folder", 2, false, "Disk:Work:", nullptr, -1, false},
        {"another mark keeps its folder", 3, false, "Disk:Work:", nullptr, -1, false},
        {"no current tab", -1, false, "Disk:Work:", nullptr, -1, false},
        {"current past the last tab", 5, false, "Disk:Work:", nullptr, 5, false},
        {"empty path, unmarked", 0, false, "", nullptr, 0, false},
        {"empty path, marked", 1, false, "", nullptr, 1, false},
        {"empty path, marked after a pick", 1, true, "", nullptr, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from the same five tabs, since a row that rewrites a tab would
        // otherwise leak into the next.
        setTabs(start);
        myContainerControl& l = list();
        l.SelectedRowNum = row.current;
        // The current tab also starts highlighted, so a row expecting -1 shows ModifyList clearing
        // the highlight.
        l.ButtonDownIdx = row.current;
        l.ckButtonDownFlg = row.picked;

        l.ModifyList(row.path);
        std::vector<Tab> expected = start;
        // Only the current tab's name and path may change; its mark and last field stay as in
        // start.
        if (row.newName) {
            Tab& tab = expected[static_cast<std::size_t>(row.current)];
            tab.name = row.newName;
            tab.path = row.path;
        }
        EXPECT_EQ(tabs(), expected);
        EXPECT_EQ(l.ButtonDownIdx, row.highlighted);
        EXPECT_EQ(l.ckButtonDownFlg, row.pickedAfter);
        // ModifyList never moves the current index, whatever it does to the highlight.
        EXPECT_EQ(l.SelectedRowNum, row.current);
    }
}

TEST_F(ModelTest, ModifyListOnAnEmptyListChangesNothing)
{
    clearTabs();
    list().SelectedRowNum = 0;
    list().ButtonDownIdx = 0;
    // Here SelectedRowNum 0 names no tab. ModifyList must leave the empty list and both indexes as
    // they are rather than rewrite a tab that is not there.
    list().ModifyList("Disk:Work:");
    EXPECT_TRUE(tabs().empty());
    EXPECT_EQ(list().SelectedRowNum, 0);
    EXPECT_EQ(list().ButtonDownIdx, 0);
}

TEST_F(ModelTest, TheCurrentTabFollowsFoldersUntilItIsMarked)
{
    // The rewrite of tab A below shows that setTabs leaves the top tab current.
    setTabs({{"A", "Disk:A:", 0, "1"}, {"B", "Disk:B:", 2, "2"}});
    list().ModifyList("Disk:Work:");
    // Each folder replaces the one before: the name and path become Sub's, while mark 0 and the
    // last field "1" stay.
    list().ModifyList("Disk:Work:Sub:");
    EXPECT_EQ(tabs(), (std::vector<Tab>{{"Sub", "Disk:Work:Sub:", 0, "1"}, {"B", "Disk:B:", 2, "2"}}));
    // The tab is marked with 2 directly in RowTypeMode. From here it keeps "Disk:Work:Sub:", and
    // the next folder only clears the highlight to -1.
    list().RowTypeMode[0] = 2;
    list().ModifyList("Disk:Work:");
    EXPECT_EQ(tabs(), (std::vector<Tab>{{"Sub", "Disk:Work:Sub:", 2, "1"}, {"B", "Disk:B:", 2, "2"}}));
    EXPECT_EQ(list().ButtonDownIdx, -1);
}

// Four unmarked tabs, the third current and highlighted; one is removed, then
// the target window shows another folder.
TEST_F(ModelTest, RemovingATabKeepsTheCurrentTabOnItsOwnTab)
{
    const std::vector<Tab> start = {{"T0", "Disk:T0:", 0, "0"},
                                    {"T1", "Disk:T1:", 0, "1"},
                                    {"T2", "Disk:T2:", 0, "2"},
                                    {"T3", "Disk:T3:", 0, "3"}};
    // This carries T2's last field "2". The folder change rewrites only the name and path of
    // whichever index the current tab has moved to.
    const Tab work = {"Work", "Disk:Work:", 0, "2"};
    struct Row {
        const char* name;
        int removed;
        int current;            // SelectedRowNum after the removal
        std::vector<Tab> after; // the tabs after the folder change
    };
    // Removing index 0 or 1, above the current tab, moves SelectedRowNum from 2 to 1. Removing
    // index 2 leaves no current tab (-1), and removing 3 keeps it at 2. Indexes 4 and -1 remove
    // nothing.
    const Row rows[] = {
        {"the top tab", 0, 1, {start[1], work, start[3]}},
        {"the tab just above", 1, 1, {start[0], work, start[3]}},
        {"the current tab itself", 2, -1, {start[0], start[1], start[3]}},
        {"the tab just below", 3, 2, {start[0], start[1], work}},
        {"no tab past the end", 4, 2, {start[0], start[1], work, start[3]}},
        {"no tab before the top", -1, 2, {start[0], start[1], work, start[3]}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setTabs(start);
        list().SelectedRowNum = 2;
        list().ButtonDownIdx = 2;
        list().DeleteRow(row.removed);
        EXPECT_EQ(list().SelectedRowNum, row.current);
        // The highlight is the caller's to move.
        EXPECT_EQ(list().ButtonDownIdx, 2);
        // The folder change shows which tab the current index now names; at -1 no tab follows.
        list().ModifyList("Disk:Work:");
        EXPECT_EQ(tabs(), row.after);
    }
}

// The walk of "delete the unmarked tabs": DeleteRow at i for an unmarked
// tab, else the next i.
TEST_F(ModelTest, DeletingTheUnmarkedTabsKeepsTheCurrentTab)
{
    const std::vector<Tab> start = {{"U0", "Disk:U0:", 0, ""},
                                    {"M", "Disk:M:", 2, ""},
                                    {"U1", "Disk:U1:", 0, ""},
                                    {"F", "Disk:F:", 1, ""},
                                    {"U2", "Disk:U2:", 0, ""}};
    // The number of steps is fixed by the starting size. After a DeleteRow the next tab slides
    // into i, so i only moves past marked tabs. For U0 M U1 F U2, the five steps delete at 0, pass
    // M, delete at 1, pass F and delete at 2.
    const auto deleteUnmarked = [this] {
        const int n = list().ListCount();
        int i = 0;
        for (int k = 0; k < n; ++k) {
            if (list().RowTypeMode[static_cast<std::size_t>(i)] == 0)
                list().DeleteRow(i);
            else
                ++i;
        }
    };

    setTabs(start);
    // F, the current tab, has two unmarked tabs above it, so its index must drop from 3 to 1.
    list().SelectedRowNum = 3;
    deleteUnmarked();
    EXPECT_EQ(tabs(), (std::vector<Tab>{start[1], start[3]}));
    EXPECT_EQ(list().SelectedRowNum, 1);
    // PathList is read directly to see that index 1 really holds F's folder.
    EXPECT_EQ(list().PathList[1], "Disk:F:");

    // The current tab was unmarked and went: no tab follows any more.
    setTabs(start);
    list().SelectedRowNum = 4;
    deleteUnmarked();
    EXPECT_EQ(list().SelectedRowNum, -1);
    list().ModifyList("Disk:Work:");
    EXPECT_EQ(tabs(), (std::vector<Tab>{start[1], start[3]}));
}

TEST_F(ModelTest, DeleteRowLaysTheStackSectionOutAgain)
{
    setTabs({{"", "Disk:A:", 0, ""}, {"", "Disk:B:", 0, ""}, {"", "Disk:C:", 0, ""}});
    window().SetmyContainerControlPos();
    // Laid out by the window first, three rows of 22 make 66.
    ASSERT_EQ(list().Height(), 66);
    list().DeleteRow(0);
    // Each DeleteRow lays the section out again, the canvas with it: 2 x 22 = 44.
    EXPECT_EQ(list().Height(), 44);
    EXPECT_EQ(list().Canvas1->Height(), 44);
    list().DeleteRow(1);
    list().DeleteRow(0);
    EXPECT_EQ(list().ListCount(), 0);
    // With no tab left the section is 0 high.
    EXPECT_EQ(list().Height(), 0);
}

TEST_F(ModelTest, MoveRecordExecMovesTheHighlightedTab)
{
    const std::vector<Tab> start = {
        {"A", "Disk:A:", 0, "1"}, {"B", "Disk:B:", 2, "2"}, {"C", "Disk:C:", 1, "3"}, {"D", "Disk:D:", 0, "4"}};
    const Tab &a = start[0], &b = start[1], &c = start[2], &d = start[3];
    struct Row {
        const char* name;
        int highlighted;
        int target;
        std::vector<Tab> after;
    };
    // MoveRecordExec takes the tab at ButtonDownIdx out and puts it back at the target. 0 to 3
    // gives B C D A, and both 1 to 2 and 2 to 1 swap B and C. A target past the end puts the tab
    // last. An invalid highlight or a negative target moves nothing.
    const Row rows[] = {
        {"top to bottom", 0, 3, {b, c, d, a}},  {"bottom to top", 3, 0, {d, a, b, c}},
        {"down by one", 1, 2, {a, c, b, d}},    {"up by one", 2, 1, {a, c, b, d}},
        {"onto itself", 1, 1, start},           {"past the last index goes last", 0, 4, {b, c, d, a}},
        {"no highlighted tab", -1, 2, start},   {"highlight past the last tab", 4, 0, start},
        {"target above the top", 1, -1, start},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setTabs(start);
        list().ButtonDownIdx = row.highlighted;
        list().SelectedRowNum = 2;
        list().MoveRecordExec(row.target);
        EXPECT_EQ(tabs(), row.after);
        // Neither the highlight nor the current index follows the moved tab; SelectedRowNum stays
        // 2 even where another tab now sits there.
        EXPECT_EQ(list().ButtonDownIdx, row.highlighted);
        EXPECT_EQ(list().SelectedRowNum, 2);
    }

    // A single tab moved onto its own index stays as it was.
    const std::vector<Tab> one = {a};
    setTabs(one);
    list().MoveRecordExec(0);
    EXPECT_EQ(tabs(), one);
}

TEST_F(ModelTest, TheRowsAndTheScrollBarFollowTheListsSize)
{
    std::vector<Tab> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({"", "Disk:T" + std::to_string(i) + ":", 0, ""});
    setTabs(many);
    window().SetmyContainerControlPos();
    myContainerControl& l = list();
    ASSERT_EQ(l.setScrollBarMode, 1);
    ASSERT_TRUE(l.ScrollBar1->Visible());
    // These sizes are taken before the resize, so the checks below compare by difference.
    const int canvasWidth = l.Canvas1->Width();
    const int barLeft = l.ScrollBar1->Left();
    const int barHeight = l.ScrollBar1->Height();

    // Resized directly, without SetCanvasView: the locked edges carry them.
    l.SetWidth(l.Width() + 40);
    EXPECT_EQ(l.Canvas1->Width(), canvasWidth + 40);
    EXPECT_EQ(l.ScrollBar1->Left(), barLeft + 40);
    // The bar keeps its width of 16 while its left edge moves the same 40 pixels.
    EXPECT_EQ(l.ScrollBar1->Width(), 16);
    l.SetHeight(l.Height() - 30);
    // The canvas fills the new height and the bar loses the same 30 pixels; both stay at the top.
    EXPECT_EQ(l.Canvas1->Height(), l.Height());
    EXPECT_EQ(l.Canvas1->Top(), 0);
    EXPECT_EQ(l.ScrollBar1->Height(), barHeight - 30);
    EXPECT_EQ(l.ScrollBar1->Top(), 0);
}

} // namespace

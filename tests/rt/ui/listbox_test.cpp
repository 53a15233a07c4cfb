#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/ui/graphics.h"
#include "rt/ui/listbox.h"
#include "uitest.h"

namespace {

using Log = std::vector<std::string>;

// A hierarchical tree like the folder tree: four columns (only column 0
// seen), the path in column 1. Expanding a row lists its children from
// `children`, each a folder row.
class ListboxTree : public ::testing::Test {
protected:
    ListboxTree()
    {
        window.SetWidth(300);
        window.SetHeight(400);
        list.SetBounds(-1, 42, 302, 341);
        list.SetHierarchical(true);
        list.SetColumnCount(4);
        list.SetColumnWidths("*,0,0,0");
        list.SetDefaultRowHeight(18);
        list.ExpandRow = [this](int row) {
            const std::string path = list.Cell(row, 1);
            log.push_back("expand " + path);
            for (const std::string& child : children[path]) {
                list.AddFolder("");
                list.SetCell(list.LastIndex(), 1, path + child + ":");
                if (onChildAdded)
                    onChildAdded(list.LastIndex());
            }
        };
        list.CollapseRow = [this](int row) { log.push_back("collapse " + list.Cell(row, 1)); };
        list.Change = [this] { log.push_back("change " + std::to_string(list.ListIndex())); };
        for (const char* volume : {"Disk:", "Backup:"}) {
            list.AddFolder("");
            list.SetCell(list.LastIndex(), 1, volume);
        }
    }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.ListCount(); ++i)
            out.push_back(list.Cell(i, 1));
        return out;
    }

    uitest::RecordingWindow window;
    rt::Listbox& list = window.AddControl<rt::Listbox>("ListBox1");
    std::map<std::string, std::vector<std::string>> children{
        {"Disk:", {"Users", "Library"}}, {"Disk:Users:", {"me"}}, {"Backup:", {"Old"}}};
    std::function<void(int)> onChildAdded;
    Log log;
};

TEST_F(ListboxTree, ExpandingRunsTheHandlerBeforeItReturnsAndTheChildrenFollowTheRow)
{
    list.SetExpanded(0, true);
    EXPECT_EQ(log, Log{"expand Disk:"});
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:", "Disk:Users:", "Disk:Library:", "Backup:"}));
    EXPECT_EQ(list.LastIndex(), 2);
    EXPECT_TRUE(list.Expanded(0));

    list.SetExpanded(0, true); // already expanded: nothing
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(ListboxTree, AnExpansionInsideTheHandlerNestsInPlace)
{
    // The handler re-expands remembered rows as it lists them.
    onChildAdded = [this](int row) {
        if (list.Cell(row, 1) == "Disk:Users:")
            list.SetExpanded(row, true);
    };
    list.SetExpanded(0, true);
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:", "Disk:Users:", "Disk:Users:me:", "Disk:Library:", "Backup:"}));
    EXPECT_EQ(log, (Log{"expand Disk:", "expand Disk:Users:"}));
    // Outside any handler, rows are top rows again.
    list.AddRow("top");
    EXPECT_EQ(list.LastIndex(), 5);
}

TEST_F(ListboxTree, CollapsingRemovesEveryDescendantAndRaisesCollapseOnce)
{
    list.SetExpanded(0, true);
    list.SetExpanded(1, true);
    list.SetExpanded(4, true);
    list.SetListIndex(5); // Backup:Old:
    log.clear();

    list.SetExpanded(0, false);
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:", "Backup:", "Backup:Old:"}));
    EXPECT_EQ(log, Log{"collapse Disk:"});
    EXPECT_EQ(list.ListIndex(), 2); // the same row, no change event

    list.SetExpanded(0, true);
    EXPECT_FALSE(list.Expanded(1)) << "a collapsed row's children come back collapsed";
}

TEST_F(ListboxTree, LosingTheSelectedRowIsAChange)
{
    list.SetExpanded(0, true);
    list.SetListIndex(2);
    log.clear();
    list.SetExpanded(0, false);
    EXPECT_EQ(log, (Log{"collapse Disk:", "change -1"}));

    list.SetListIndex(1);
    log.clear();
    list.RemoveRow(1);
    EXPECT_EQ(log, Log{"change -1"});
    list.DeleteAllRows();
    EXPECT_EQ(log, Log{"change -1"}) << "nothing was selected any more";
}

TEST_F(ListboxTree, AddingRowsSelectsNothingAndKeepsTheSelectedRow)
{
    list.SetListIndex(1); // Backup:
    log.clear();
    list.SetExpanded(0, true);
    EXPECT_EQ(list.ListIndex(), 3);
    EXPECT_EQ(list.Cell(list.ListIndex(), 1), "Backup:");
    EXPECT_EQ(log, Log{"expand Disk:"});
}

TEST_F(ListboxTree, TheUserExpandsByTheTriangleAndSelectsByTheRow)
{
    window.Open();
    rt::testing::WindowHarness harness(window);
    // Row 0 spans y 42..59; its triangle lies at x 4..13 of the list.
    harness.click(7, 50);
    EXPECT_EQ(log, Log{"expand Disk:"});
    harness.click(100, 42 + 18 * 1 + 9);
    EXPECT_EQ(list.ListIndex(), 1);
    int doubleClicks = 0;
    list.DoubleClick = [&] { ++doubleClicks; };
    harness.doubleClick(100, 42 + 18 * 2 + 9);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(list.ListIndex(), 2);
    // A click below the rows selects nothing.
    harness.click(100, 42 + 18 * 10);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(log.back(), "change -1");
}

TEST_F(ListboxTree, PaintHooksRunForEveryVisibleCellAndCanReplaceTheListsOwnDrawing)
{
    std::set<int> backgroundRows;
    list.CellBackgroundPaint = [&](rt::Graphics& g, int row, int column) {
        backgroundRows.insert(row);
        EXPECT_EQ(column, 0);
        g.SetForeColor(rt::RGB(214, 221, 229));
        g.FillRect(0, 0, g.Width(), g.Height());
        return row != 1;
    };
    list.SetListIndex(1);
    window.Open();
    rt::testing::WindowHarness harness(window);
    const auto image = harness.grab();
    // Row 0: the hook's colour; row 1 selected and not handled: the highlight.
    EXPECT_EQ(image.pixel(200, 42 + 9), rt::RGB(214, 221, 229));
    EXPECT_NE(image.pixel(200, 42 + 18 + 9), rt::RGB(214, 221, 229));
    // The empty area below the rows is offered to the hook too.
    EXPECT_TRUE(backgroundRows.count(5));
}

TEST_F(ListboxTree, ScrollPositionStaysWithinTheRows)
{
    for (int i = 0; i < 40; ++i)
        list.AddRow("row");
    list.SetScrollPosition(10);
    EXPECT_EQ(list.ScrollPosition(), 10);
    list.SetScrollPosition(-1);
    EXPECT_EQ(list.ScrollPosition(), 10);
    list.SetScrollPosition(1000);
    EXPECT_EQ(list.ScrollPosition(), 42 - 341 / 18);
}

TEST_F(ListboxTree, RowDataStaysWithItsRow)
{
    list.SetRowTag(1, std::string("tag"));
    list.SetCellTag(1, 2, 7);
    list.SetExpanded(0, true);
    EXPECT_EQ(std::any_cast<std::string>(list.RowTag(3)), "tag");
    EXPECT_EQ(std::any_cast<int>(list.CellTag(3, 2)), 7);
    EXPECT_EQ(list.Cell(3, 7), "");
    EXPECT_THROW(list.Cell(4, 0), rt::OutOfBoundsException);
    EXPECT_THROW(list.SetListIndex(4), rt::OutOfBoundsException);
    EXPECT_THROW(list.SetExpanded(-1, true), rt::OutOfBoundsException);
}

} // namespace

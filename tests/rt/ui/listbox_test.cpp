#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/core/thread.h"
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
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"Disk:", "Disk:Users:", "Disk:Users:me:", "Disk:Library:", "Backup:"}));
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

// A handler that yields after each row it adds, as one run by a cooperative
// thread may, while the rest of the program changes the list meanwhile: each
// later add goes to the end of the expanding row's subtree where that row is
// now, or nowhere once the row is gone.
TEST_F(ListboxTree, AYieldingHandlerAddsWhereItsRowIsNow)
{
    struct Case {
        const char* name;
        std::function<void(rt::Listbox&)> meanwhile;
        std::vector<std::string> paths;
        int lastIndex;
        int listIndex; // the selection, "Backup:" before the expansion
    };
    // Before: Disk:, Disk:Users:, Disk:Library:, Backup: (expanding),
    // Backup:One: (added before the yield).
    const Case cases[] = {
        {"RowAboveRemoved",
         [](rt::Listbox& l) { l.RemoveRow(1); },
         {"Disk:", "Disk:Library:", "Backup:", "Backup:One:", "Backup:Two:"},
         4,
         2},
        {"RowsAboveCollapsed",
         [](rt::Listbox& l) { l.SetExpanded(0, false); },
         {"Disk:", "Backup:", "Backup:One:", "Backup:Two:"},
         3,
         1},
        {"RowsAddedAboveByAnotherExpansion",
         [](rt::Listbox& l) { l.SetExpanded(1, true); },
         {"Disk:", "Disk:Users:", "Disk:Users:me:", "Disk:Library:", "Backup:", "Backup:One:", "Backup:Two:"},
         6,
         4},
        {"ItsOwnChildRemoved",
         [](rt::Listbox& l) { l.RemoveRow(4); },
         {"Disk:", "Disk:Users:", "Disk:Library:", "Backup:", "Backup:Two:"},
         4,
         3},
        {"ExpandingRowRemoved",
         [](rt::Listbox& l) { l.RemoveRow(3); },
         {"Disk:", "Disk:Users:", "Disk:Library:"},
         -1,
         -1},
        {"EveryRowDeleted", [](rt::Listbox& l) { l.DeleteAllRows(); }, {}, -1, -1},
    };
    children["Backup:"] = {"One", "Two"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.DeleteAllRows();
        for (const char* volume : {"Disk:", "Backup:"}) {
            list.AddFolder("");
            list.SetCell(list.LastIndex(), 1, volume);
        }
        list.SetExpanded(0, true);
        list.SetListIndex(3);
        bool yielded = false;
        list.ExpandRow = [&](int row) {
            const std::string path = list.Cell(row, 1);
            for (const std::string& child : children[path]) {
                list.AddFolder("");
                if (list.LastIndex() >= 0)
                    list.SetCell(list.LastIndex(), 1, path + child + ":");
                if (path == "Backup:") {
                    yielded = true;
                    rt::Yield();
                }
            }
        };
        rt::Thread thread;
        thread.SetRunHandler([&] { list.SetExpanded(3, true); });
        thread.Run();
        for (int pass = 0; pass < 10 && !yielded; ++pass)
            rt::testing::ProcessEvents();
        ASSERT_TRUE(yielded);
        c.meanwhile(list);
        for (int pass = 0; pass < 10 && thread.State() == rt::Thread::Running; ++pass)
            rt::testing::ProcessEvents();
        ASSERT_EQ(thread.State(), rt::Thread::NotRunning);
        EXPECT_EQ(paths(), c.paths);
        EXPECT_EQ(list.LastIndex(), c.lastIndex);
        EXPECT_EQ(list.ListIndex(), c.listIndex);
    }
}

TEST_F(ListboxTree, RowsKeepTheirCellsWhateverTheStoresFilling)
{
    // Every count of rows from a few to well past the store's first sizes,
    // then a removal far from the last change and an add at the top end:
    // no row loses its text.
    for (int count = 1; count <= 140; ++count) {
        SCOPED_TRACE(count);
        list.DeleteAllRows();
        for (int i = 0; i < count; ++i) {
            list.AddRow("");
            list.SetCell(list.LastIndex(), 1, std::to_string(i));
        }
        list.RemoveRow(0);
        list.AddRow("");
        list.SetCell(list.LastIndex(), 1, "end");
        std::vector<std::string> expected;
        for (int i = 1; i < count; ++i)
            expected.push_back(std::to_string(i));
        expected.push_back("end");
        ASSERT_EQ(paths(), expected);
    }
}

TEST_F(ListboxTree, AHandlerThatRebuildsTheListAddsTopRows)
{
    // As a folder tree does when the expanded folder has gone: it lists the
    // volumes again from inside the handler, and expands one of them.
    list.ExpandRow = [this](int row) {
        if (list.Cell(row, 1) == "Disk:Users:") {
            list.DeleteAllRows();
            for (const char* volume : {"Disk:", "Backup:"}) {
                list.AddFolder("");
                list.SetCell(list.LastIndex(), 1, volume);
            }
            list.SetExpanded(1, true);
            return;
        }
        for (const std::string& child : children[list.Cell(row, 1)]) {
            list.AddFolder("");
            list.SetCell(list.LastIndex(), 1, list.Cell(row, 1) + child + ":");
        }
    };
    list.SetExpanded(0, true);
    list.SetExpanded(1, true);
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:", "Backup:", "Backup:Old:"}));
    list.AddFolder("");
    list.SetCell(list.LastIndex(), 1, "Top:");
    EXPECT_EQ(paths().back(), "Top:");
}

TEST_F(ListboxTree, EachThreadAddsBelowItsOwnExpansion)
{
    // A thread's handler yields; meanwhile the main loop adds a top row and
    // the thread is killed in the middle of a second expansion. Each add
    // goes where its own code's expansion puts it, and nothing of the killed
    // expansion is left behind.
    children["Backup:"] = {"One", "Two"};
    bool yielded = false;
    list.ExpandRow = [&](int row) {
        const std::string path = list.Cell(row, 1);
        for (const std::string& child : children[path]) {
            list.AddFolder("");
            list.SetCell(list.LastIndex(), 1, path + child + ":");
            yielded = true;
            rt::Yield();
        }
    };
    rt::Thread thread;
    thread.SetRunHandler([&] { list.SetExpanded(1, true); });
    thread.Run();
    for (int pass = 0; pass < 10 && !yielded; ++pass)
        rt::testing::ProcessEvents();
    ASSERT_TRUE(yielded);
    list.AddFolder("");
    list.SetCell(list.LastIndex(), 1, "Top:");
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:", "Backup:", "Backup:One:", "Top:"}));
    thread.Kill();
    EXPECT_EQ(thread.State(), rt::Thread::NotRunning);
    list.AddFolder("");
    list.SetCell(list.LastIndex(), 1, "Last:");
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:", "Backup:", "Backup:One:", "Top:", "Last:"}));
}

// The list against a plain model of the same rows (a path and a level each)
// through a fixed mix of expansions, removals, collapses and new top rows.
// Inside a handler, some children are expanded in turn and some rows are
// removed between two adds (as others may do while a handler yields), the
// expanding row itself included. The rows stay in tree order, and LastIndex
// names the row added last, or is -1 once the expanding row is gone.
TEST_F(ListboxTree, RowsStayInTreeOrderThroughAnyMixOfChanges)
{
    struct ModelRow {
        std::string path;
        int depth;
    };
    std::vector<ModelRow> model = {{"Disk:", 0}, {"Backup:", 0}};
    const auto modelIndex = [&](const std::string& path) {
        for (std::size_t i = 0; i < model.size(); ++i)
            if (model[i].path == path)
                return static_cast<int>(i);
        return -1;
    };
    const auto subtreeEnd = [&](int row) {
        std::size_t end = static_cast<std::size_t>(row) + 1;
        while (end < model.size() && model[end].depth > model[static_cast<std::size_t>(row)].depth)
            ++end;
        return static_cast<int>(end);
    };
    const auto remove = [&](int row) {
        list.RemoveRow(row);
        model.erase(model.begin() + row, model.begin() + subtreeEnd(row));
    };
    const auto modelPaths = [&] {
        std::vector<std::string> out;
        for (const ModelRow& r : model)
            out.push_back(r.path);
        return out;
    };
    std::uint32_t seed = 20240611;
    const auto random = [&](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(below));
    };
    int serial = 0;
    int dropped = 0;
    list.ExpandRow = [&](int row) {
        const std::string parent = list.Cell(row, 1);
        const int count = random(12);
        for (int k = 0; k < count; ++k) {
            const std::string path = parent + std::to_string(serial++) + ":";
            list.AddFolder("");
            const int p = modelIndex(parent);
            if (p < 0) {
                ASSERT_EQ(list.LastIndex(), -1) << path;
                ++dropped;
                continue;
            }
            const int at = subtreeEnd(p);
            model.insert(model.begin() + at, {path, model[static_cast<std::size_t>(p)].depth + 1});
            ASSERT_EQ(list.LastIndex(), at) << path;
            list.SetCell(at, 1, path);
            const int change = random(10);
            if (change == 0)
                list.SetExpanded(at, true);
            else if (change == 1)
                remove(random(list.ListCount()));
        }
    };
    for (int step = 0; step < 400; ++step) {
        const int rows = list.ListCount();
        const int op = rows == 0 ? 3 : rows > 200 ? 1 + random(2) : random(4);
        const int row = rows == 0 ? 0 : random(rows);
        switch (op) {
        case 0:
            list.SetExpanded(row, true);
            break;
        case 1:
            remove(row);
            break;
        case 2:
            if (list.Expanded(row)) {
                list.SetExpanded(row, false);
                model.erase(model.begin() + row + 1, model.begin() + subtreeEnd(row));
            }
            break;
        default:
            list.AddFolder("");
            list.SetCell(list.LastIndex(), 1, "Top" + std::to_string(serial) + ":");
            model.push_back({"Top" + std::to_string(serial++) + ":", 0});
            EXPECT_EQ(list.LastIndex(), rows);
        }
        ASSERT_EQ(paths(), modelPaths()) << "step " << step << ", operation " << op << " on row " << row;
    }
    // The mix reached what it is meant to.
    EXPECT_GT(serial, 300);
    EXPECT_GT(dropped, 0);
}

TEST_F(ListboxTree, AddingRowsKeepsTheTopRowAndShowsTheScrollBarByTheNextPass)
{
    window.Open();
    rt::testing::WindowHarness harness(window);
    for (int i = 0; i < 60; ++i)
        children["Disk:"].push_back("f" + std::to_string(i));
    list.SetExpanded(0, true);
    EXPECT_EQ(list.ListCount(), 64);
    rt::testing::ProcessEvents();
    // A click low on the list's right edge: on the scroll bar it scrolls
    // down; without a bar it would select a row.
    harness.click(295, 42 + 300);
    EXPECT_GT(list.ScrollPosition(), 0) << "no scroll bar after the pass";
    EXPECT_EQ(list.ListIndex(), -1);

    // Rows added above the top row push it down with them; the highest
    // position is known at once.
    list.SetScrollPosition(30);
    const std::string top = list.Cell(30, 1);
    list.SetExpanded(1, true); // Disk:Users:, two rows added
    EXPECT_EQ(list.ScrollPosition(), 31);
    EXPECT_EQ(list.Cell(list.ScrollPosition(), 1), top);
    list.SetScrollPosition(1000);
    EXPECT_EQ(list.ScrollPosition(), 65 - 341 / 18);
}

} // namespace

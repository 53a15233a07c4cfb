// The tree's selection, its double click and the painting of its rows.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/core/color.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "settings/preference.h"
#include "tests/tree/treefixture.h"

namespace treetest {
namespace {

namespace fs = std::filesystem;

// The rows of the volume list for the fixture's two volumes, in this order; a tree that falls back
// to the volume list must show exactly these.
const std::vector<std::string> VOLUMES = {"Disk:", "Data:"};

// ---- Selection ----

using TreeSelection = TreeTest;

// SetListIndex raises the list's change event as a user's click does, unlike selectQuietly in the
// next test; the flags checked afterwards tell the two kinds of selection apart.
TEST_F(TreeSelection, UsersSelectionShowsTheFolderAndRebuildsThePopup)
{
    tovarin::Window1& w = tree();
    // A loader is started first so the test can see the user's selection stop it.
    w.Thread1->RestartWith("Disk:");
    // A pending revealed item, which the selection must clear.
    w.revealFilePath = "Disk:Work:";

    list().SetListIndex(rowOf("Data:"));

    // The tree loader is stopped, the next scroll and rebuild are skipped.
    EXPECT_NE(w.Thread1->State(), rt::Thread::Running);
    EXPECT_EQ(w.lbScrollPosMode, 1);
    EXPECT_EQ(w.generalExecMode, 1);
    EXPECT_TRUE(w.ckListBoxChangeFlg);
    EXPECT_FALSE(w.ckListRowIdxFlg);
    EXPECT_EQ(w.revealFilePath, "");
    EXPECT_EQ(w.currentSelectedPath, "Data:");
    EXPECT_EQ(w.PopupMenuDirectory, "Data:");
    // The first entry names the selected folder and is the chosen one, followed by the volumes and
    // a last entry.
    EXPECT_EQ(popupEntries(), (std::vector<std::string>{"Data", "Disk", "Data", "デバイス"}));
    EXPECT_EQ(w.PopupMenu1->ListIndex(), 0);
    // The sent messages are read only after finishWorkers has let the pending work run.
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Data:"}));
    // No reveal message goes out: the revealed item is dropped, not acted on.
    EXPECT_TRUE(sent("revl").empty());
}

TEST_F(TreeSelection, TreesOwnSelectionOnlyClearsItsFlagAndTheRevealedItem)
{
    tovarin::Window1& w = tree();
    w.Thread1->RestartWith("Disk:");
    w.revealFilePath = "Disk:Work:";

    // A quiet selection is set as the tree itself sets one. Only the row flag and the revealed
    // item change; the loader, both modes and the popup stay as they were.
    selectQuietly(rowOf("Data:"));

    EXPECT_FALSE(w.ckListRowIdxFlg);
    EXPECT_EQ(w.revealFilePath, "");
    EXPECT_EQ(w.Thread1->State(), rt::Thread::Running);
    EXPECT_EQ(w.lbScrollPosMode, 0);
    EXPECT_EQ(w.generalExecMode, 0);
    EXPECT_FALSE(w.ckListBoxChangeFlg);
    EXPECT_EQ(w.PopupMenuDirectory, "");
    EXPECT_TRUE(popupEntries().empty());
    // The loader was left running by the quiet selection, so it is stopped here before the workers
    // finish.
    w.Thread1->Kill();
    finishWorkers();
    EXPECT_TRUE(sent("shwf").empty());
}

TEST_F(TreeSelection, UsersClickOnNoRowSetsTheFlagsAndGoesNowhere)
{
    tovarin::Window1& w = tree();
    // A quiet selection comes first, so the -1 below is a real change of selection.
    selectQuietly(rowOf("Disk:"));

    // No row at all still counts as a user's change: the same flags rise, but with no folder
    // nothing is shown and the popup gets no directory.
    list().SetListIndex(-1);

    EXPECT_EQ(w.lbScrollPosMode, 1);
    EXPECT_EQ(w.generalExecMode, 1);
    EXPECT_TRUE(w.ckListBoxChangeFlg);
    EXPECT_EQ(w.PopupMenuDirectory, "");
    finishWorkers();
    EXPECT_TRUE(sent("shwf").empty());
}

TEST_F(TreeSelection, UsersSelectionOfAVanishedFolderRemovesItsRow)
{
    // In each case a folder of the selected row is deleted, then the user selects the stale row.
    // In "folder deleted" Work still exists, so the popup can still be built.
    struct Case {
        const char* name;
        const char* removed; // relative to the volume Disk
        bool popupRebuilt;   // the stale path still resolves
    };
    for (const Case& c :
         {Case{"folder deleted", "Work/Sub", true}, Case{"its parent deleted too", "Work", false}}) {
        SCOPED_TRACE(c.name);
        tovarin::Window1& w = tree();
        // The reveal lists Disk:Work:Sub: so it has a row to select later.
        reveal("Disk:Work:Sub:");
        selectQuietly(rowOf("Data:"));
        // The popup is built for Data: first, so a case that leaves it alone can be told from one
        // that rebuilds it.
        w.PopupMenuDirectory = "Data:";
        w.SetPopupMenu();
        const std::vector<std::string> popupBefore = popupEntries();
        fs::remove_all(m_disk.path() / c.removed);
        // The log is cleared so only messages caused by the stale selection count.
        service.ClearLog();

        list().SetListIndex(rowOf("Disk:Work:Sub:"));

        // Only the stale row goes. Disk:Work: stays listed in both cases, even when its own folder
        // was deleted too.
        EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Data:"}));
        EXPECT_EQ(w.PopupMenuDirectory, "Disk:Work:Sub:");
        if (c.popupRebuilt) {
            EXPECT_EQ(popupEntries().front(), "Sub");
        } else {
            EXPECT_EQ(popupEntries(), popupBefore);
        }
        EXPECT_FALSE(w.lbDoubleClickMode);
        finishWorkers();
        EXPECT_TRUE(sent("shwf").empty());
        // The window is destroyed and the folder restored, so the next case starts from the same
        // tree.
        tovarin::Window1::DestroyInstance();
        m_disk.mkdir("Work/Sub");
    }
}

TEST_F(TreeSelection, AliasRowGivesThePopupTheFoldersTheTreeShows)
{
    m_data.mkdir("Stuff");
    // The link lies on Disk but points into Data. The popup follows where the row sits in the tree
    // (Disk), not where its target lives.
    fs::create_directory_symlink(m_data.path() / "Stuff", m_disk.path() / "link");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");
    ASSERT_GE(rowOf("Disk:link"), 0);

    list().SetListIndex(rowOf("Disk:link"));

    // The entries name the alias and the folders above it in the tree, and
    // the up button leads to the folder the next entry names.
    EXPECT_EQ(popupEntries(), (std::vector<std::string>{"link", "Disk", "Disk", "Data", "デバイス"}));
    finishWorkers();
    // The alias row's path has no final separator, and the message carries it in that form.
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:link"}));
    service.ClearLog();
    // The up button moves the popup to its next entry, index 1, and shows that folder.
    w.BevelButton1_Action();
    EXPECT_EQ(w.PopupMenu1->ListIndex(), 1);
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:"}));
}

// ---- Double click ----

class TreeDoubleClick : public TreeTest {
protected:
    // A double click on `row` as the user makes it (the first click selects it).
    void doubleClickRow(int row)
    {
        rt::testing::WindowHarness harness(window());
        // Rows are 18 pixels high, counted from the scroll position, and +9 aims at a row's
        // middle. For example, row 3 with scroll position 1 is clicked at y = Top + 18 * 2 + 9 =
        // Top + 45.
        harness.doubleClick(list().Left() + 150, list().Top() + 18 * (row - list().ScrollPosition()) + 9);
    }
};

TEST_F(TreeDoubleClick, ReRootsTheTreeAtTheFolderAndReplaysItsOpenRows)
{
    m_disk.mkdir("Work/Sub/Deep");
    m_disk.mkdir("Work/Other");
    tovarin::Window1& w = tree();
    // Revealing the deep folder opens Work and Sub, so they are remembered as open rows for the
    // re-rooted tree to replay.
    reveal("Disk:Work:Sub:Deep:");

    doubleClickRow(rowOf("Disk:Work:"));

    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:Work:");
    // The children at one level below the folder, Sub opened again.
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:Work:Other:", "Disk:Work:Sub:", "Disk:Work:Sub:Deep:"}));
    // Levels still count from the volume: the base Disk:Work: is level 3, its children are 4, and
    // Deep under Sub is 5.
    EXPECT_EQ(list().Cell(0, tovarin::TREE_COLUMN_LEVEL), "4");
    EXPECT_EQ(list().Cell(2, tovarin::TREE_COLUMN_LEVEL), "5");
    // After the rebuild nothing is selected and the view starts at the top.
    EXPECT_EQ(list().ListIndex(), -1);
    EXPECT_EQ(list().ScrollPosition(), 0);
    EXPECT_EQ(w.PopupMenuDirectory, "Disk:Work:");
    EXPECT_EQ(popupEntries(), (std::vector<std::string>{"Work", "Disk", "Disk", "Data", "デバイス"}));
    EXPECT_FALSE(w.lbDoubleClickMode);
    EXPECT_EQ(w.currentSelectedPath, "Disk:Work:");
    finishWorkers();
    // Only the last message is checked; it names the new base folder.
    EXPECT_EQ(sent("shwf").back(), "Disk:Work:");
}

TEST_F(TreeDoubleClick, OnAnAliasRowReRootsAtItsFolderFormIndentedLikeAnyFolder)
{
    m_data.mkdir("Stuff/Inner");
    fs::create_directory_symlink(m_data.path() / "Stuff", m_disk.path() / "link");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");
    // A quiet selection, so the alias row is current without sending a message of its own.
    selectQuietly(rowOf("Disk:link"));

    w.ListBox1_DoubleClick();

    // The base folder and the popup take the folder form of the alias's path,
    // so the top rows start at the same place as in any re-rooted tree.
    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:link:");
    EXPECT_EQ(w.PopupMenuDirectory, "Disk:link:");
    EXPECT_EQ(popupEntries(), (std::vector<std::string>{"link", "Disk", "Disk", "Data", "デバイス"}));
    ASSERT_EQ(list().ListCount(), 1);
    // Level 4, the same as the children of any base at level 3.
    EXPECT_EQ(list().Cell(0, tovarin::TREE_COLUMN_LEVEL), "4");
    finishWorkers();
    // The message still names the alias in its own form, without the final separator.
    EXPECT_EQ(sent("shwf").back(), "Disk:link");
}

TEST_F(TreeDoubleClick, RebuildDropsTheSelectionAsTheTreesOwnChange)
{
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");
    // A running loader, so the test can see that the rebuild does not stop it.
    w.Thread1->RestartWith("Disk:Work:");

    w.ListBox1_DoubleClick();

    // The dropped selection is no user's: the loader runs on, nothing is skipped.
    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:Work:");
    EXPECT_EQ(w.Thread1->State(), rt::Thread::Running);
    EXPECT_EQ(w.generalExecMode, 0);
    EXPECT_EQ(w.lbScrollPosMode, 0);
    EXPECT_FALSE(w.ckListBoxChangeFlg);
    EXPECT_FALSE(w.ckListRowIdxFlg);
    finishWorkers();
}

TEST_F(TreeDoubleClick, OnAPathThatNoLongerResolvesShowsTheVolumes)
{
    m_disk.mkdir("Work/Sub/Deep");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");
    doubleClickRow(rowOf("Disk:Work:Sub:"));
    ASSERT_EQ(w.ListBoxBaseDirectory, "Disk:Work:Sub:");
    // Deep is selected and then all of Work is deleted, so both the selected folder and the base
    // are gone.
    selectQuietly(rowOf("Disk:Work:Sub:Deep:"));
    fs::remove_all(m_disk.path() / "Work");

    w.ListBox1_DoubleClick();

    EXPECT_EQ(rowPaths(), VOLUMES);
    EXPECT_EQ(w.ListBoxBaseDirectory, "");
    EXPECT_FALSE(w.lbDoubleClickMode);
    // The popup reacts to a choice again at once.
    finishWorkers();
    service.ClearLog();
    // Choosing the last entry sends an empty path; a message reaching the log shows the choice was
    // acted on.
    w.PopupMenu1->SetListIndex(w.PopupMenu1->ListCount() - 1);
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{""}));
}

TEST_F(TreeDoubleClick, WithNoRowSelectedChangesNothing)
{
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");
    list().SetListIndex(-1);
    finishWorkers();
    service.ClearLog();
    const std::vector<std::string> rows = rowPaths();

    w.ListBox1_DoubleClick();

    EXPECT_EQ(rowPaths(), rows);
    EXPECT_EQ(w.ListBoxBaseDirectory, "");
    EXPECT_FALSE(w.lbDoubleClickMode);
    finishWorkers();
    // Not only is no folder shown, no message of any kind is sent.
    EXPECT_TRUE(service.Log().empty());
}

// ---- Painting ----

class TreePainting : public TreeTest {
protected:
    // The harness, made from the fixture's window, is dropped before the fixture's own TearDown
    // runs.
    void TearDown() override
    {
        m_harness.reset();
        TreeTest::TearDown();
    }

    rt::testing::GrabbedImage grab()
    {
        // One harness per test, made on the first grab and reused after that.
        if (!m_harness)
            m_harness = std::make_unique<rt::testing::WindowHarness>(window());
        return m_harness->grab();
    }

    // The pixel at (x, y) of row `row`'s cell, in the cell's coordinates.
    rt::Color cellPixel(const rt::testing::GrabbedImage& image, int row, int x, int y = 9)
    {
        // Same row geometry as the double click: 18 pixels per row from the scroll position, x and
        // y inside the cell.
        return image.pixel(list().Left() + x, list().Top() + 18 * (row - list().ScrollPosition()) + y);
    }

    // Pixels of the row between x0 and x1 that are lighter (or darker) than
    // `background` by more than 60 in every component: the name's ink.
    int inkPixels(const rt::testing::GrabbedImage& image, int row, int x0, int x1, rt::Color background,
                  bool lighter)
    {
        int count = 0;
        for (int y = 0; y < 18; ++y) {
            for (int x = x0; x < x1; ++x) {
                const rt::Color c = cellPixel(image, row, x, y);
                const auto apart = [&](int value, int base) {
                    // All three components must be more than 60 away on the same side. For
                    // example, with background 214 and lighter false, each component must be below
                    // 154.
                    return lighter ? value > base + 60 : value < base - 60;
                };
                if (apart(c.Red, background.Red) && apart(c.Green, background.Green)
                    && apart(c.Blue, background.Blue))
                    ++count;
            }
        }
        return count;
    }

    std::unique_ptr<rt::testing::WindowHarness> m_harness;
};

TEST_F(TreePainting, SelectedFoldersRowsAreTintedWithALineAndNamesInTheBackgroundsContrast)
{
    struct Case {
        const char* name;
        rt::Color base;
        rt::Color tint;
        rt::Color line;
        bool whiteText;
    };
    // In every case the line is the tint less 5 per component (204 gives 199, 5 gives 0). The tint
    // is the base less 10, except where that would fall below the floor.
    const Case cases[] = {
        {"light window colour", rt::RGB(214, 221, 229), rt::RGB(204, 211, 219), rt::RGB(199, 206, 214), false},
        // 14 - 10 is below the floor 5 and stays; 15 - 10 reaches it.
        {"components at the tint floor", rt::RGB(14, 15, 120), rt::RGB(14, 5, 110), rt::RGB(9, 0, 105), true},
        // (R + G + B) / 2 of 279 is dark, 280 light.
        {"text limit, dark side", rt::RGB(186, 186, 187), rt::RGB(176, 176, 177), rt::RGB(171, 171, 172), true},
        {"text limit, light side", rt::RGB(187, 187, 186), rt::RGB(177, 177, 176), rt::RGB(172, 172, 171), false},
    };
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");
    // Disk: is selected; its descendants are tinted, while Data: is another volume and stays
    // plain.
    selectQuietly(rowOf("Disk:"));
    // Scroll position 0, so row indexes match the rows on screen.
    list().SetScrollPosition(0);
    ASSERT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Disk:Work:Sub:", "Data:"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::preference::WindowBaseColor = c.base;
        // A repaint, so the grab sees the new base colour.
        w.ListBox1->Refresh();
        const rt::testing::GrabbedImage image = grab();
        // The selected row: the list's highlight, and its name left to the list.
        EXPECT_NE(cellPixel(image, 0, 200), c.base);
        EXPECT_NE(cellPixel(image, 0, 200), c.tint);
        EXPECT_EQ(list().Cell(0, tovarin::TREE_COLUMN_TEXT), "Disk");
        // Rows other than the selected one have their text cell blank, because the paint handler
        // draws their names.
        EXPECT_EQ(list().Cell(1, tovarin::TREE_COLUMN_TEXT), "");
        // A child: plain left of the line at x 3, tinted from there on.
        EXPECT_EQ(cellPixel(image, 1, 2), c.base);
        EXPECT_EQ(cellPixel(image, 1, 3), c.line);
        EXPECT_EQ(cellPixel(image, 1, 4), c.tint);
        EXPECT_EQ(cellPixel(image, 1, 200), c.tint);
        // Two levels down: only the band up to x 27.
        EXPECT_EQ(cellPixel(image, 2, 3), c.line);
        EXPECT_EQ(cellPixel(image, 2, 26), c.tint);
        EXPECT_EQ(cellPixel(image, 2, 27), c.base);
        EXPECT_EQ(cellPixel(image, 2, 200), c.base);
        // Another volume, and the area below the last row.
        EXPECT_EQ(cellPixel(image, 3, 3), c.base);
        EXPECT_EQ(cellPixel(image, 3, 200), c.base);
        EXPECT_EQ(cellPixel(image, 5, 50), c.base);
        // Row 5 lies below the last of the four rows, so no ink of either kind may appear there.
        EXPECT_EQ(inkPixels(image, 5, 1, 250, c.base, true) + inkPixels(image, 5, 1, 250, c.base, false), 0);
        // The names, drawn by the handler in white or black.
        EXPECT_GT(inkPixels(image, 1, 52, 150, c.tint, c.whiteText), 0);
        EXPECT_EQ(inkPixels(image, 1, 52, 150, c.tint, !c.whiteText), 0);
        EXPECT_GT(inkPixels(image, 3, 40, 150, c.base, c.whiteText), 0);
        EXPECT_EQ(inkPixels(image, 3, 40, 150, c.base, !c.whiteText), 0);
    }
}

TEST_F(TreePainting, ReRootedTreeIsIndentedFromItsBaseFolder)
{
    m_disk.mkdir("Work/Sub/Deep/Deeper");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:Deep:Deeper:");
    selectQuietly(rowOf("Disk:Work:"));
    w.ListBox1_DoubleClick();
    ASSERT_EQ(w.ListBoxBaseDirectory, "Disk:Work:");
    ASSERT_EQ(rowPaths(),
              (std::vector<std::string>{"Disk:Work:Sub:", "Disk:Work:Sub:Deep:", "Disk:Work:Sub:Deep:Deeper:"}));
    // The top row of the re-rooted tree is selected, so the rows below it are tinted.
    selectQuietly(0);
    const rt::Color base = tovarin::preference::WindowBaseColor;
    // The tint is the base less 10 in each component, as the light case above shows.
    const rt::Color tint = rt::RGB(base.Red - 10, base.Green - 10, base.Blue - 10);

    const rt::testing::GrabbedImage image = grab();

    // The same places as the volumes' rows of the volume tree.
    EXPECT_EQ(cellPixel(image, 1, 2), base);
    EXPECT_EQ(cellPixel(image, 1, 4), tint);
    EXPECT_EQ(cellPixel(image, 1, 200), tint);
    EXPECT_EQ(cellPixel(image, 2, 26), tint);
    EXPECT_EQ(cellPixel(image, 2, 27), base);
    // Dark text on the tint, as for a light window colour.
    EXPECT_GT(inkPixels(image, 1, 52, 150, tint, false), 0);
}

TEST_F(TreePainting, TintComparesPathsExactly)
{
    m_disk.mkdir("café");
    m_disk.mkdir("cafü");
    tree();
    reveal("Disk:café:");
    list().SetScrollPosition(0);
    const rt::Color base = tovarin::preference::WindowBaseColor;
    const rt::Color tint = rt::RGB(base.Red - 10, base.Green - 10, base.Blue - 10);
    ASSERT_GE(rowOf("Disk:cafü:"), 0);

    const rt::testing::GrabbedImage image = grab();

    // cafü shares a prefix with café but is not below it, so it stays plain.
    EXPECT_EQ(cellPixel(image, rowOf("Disk:cafü:"), 200), base);
    EXPECT_EQ(cellPixel(image, rowOf("Disk:Work:"), 200), base);
    EXPECT_EQ(cellPixel(image, rowOf("Disk:"), 200), base);
    // The selected row shows the list's highlight, not the tint.
    EXPECT_NE(cellPixel(image, rowOf("Disk:café:"), 200), tint); // the highlight
}

TEST_F(TreePainting, NameStartsTwelvePixelsPerLevelButNeverLeftOfForty)
{
    struct Case {
        const char* name;
        const char* base;  // ListBoxBaseDirectory
        const char* level; // the row's level cell
        int x;
    };
    // Names start twelve pixels per level past the tree's top rows, never left of 40. Top rows are
    // level 2 in the volume tree and one below the base when re-rooted. So level 3 in the volume
    // tree gives 40 + 12 = 52, and level 5 under a base at level 3 gives the same 52.
    const Case cases[] = {
        {"one level above the volumes", "", "1", 40},
        {"a volume", "", "2", 40},
        {"a folder on a volume", "", "3", 52},
        {"level of the base folder", "Disk:Work:", "3", 40},
        {"top row of a re-rooted tree", "Disk:Work:", "4", 40},
        {"below a top row of a re-rooted tree", "Disk:Work:", "5", 52},
    };
    tovarin::Window1& w = tree();
    const rt::Color base = tovarin::preference::WindowBaseColor;
    const int row = rowOf("Data:");
    // A name of solid letters, so the first dark column marks where the text starts.
    list().SetCell(row, tovarin::TREE_COLUMN_NAME, "HHHH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.ListBoxBaseDirectory = c.base;
        list().SetCell(row, tovarin::TREE_COLUMN_LEVEL, c.level);
        // A fresh picture for each case, so earlier drawing is not counted.
        const std::shared_ptr<rt::Picture> cell = rt::Picture::Create(300, 18);

        // The handler is expected to return false even though it paints the cell.
        EXPECT_FALSE(w.ListBox1_CellBackgroundPaint(cell->Graphics(), row, 0));

        int left = -1;
        // Columns are scanned left to right for the first pixel darker than the base by more than
        // 60 in every component.
        for (int x = 0; x < 300 && left < 0; ++x) {
            for (int y = 0; y < 18; ++y) {
                const rt::Color p = rt::PicturePixel(*cell, x, y);
                if (p.Red < base.Red - 60 && p.Green < base.Green - 60 && p.Blue < base.Blue - 60) {
                    left = x;
                    break;
                }
            }
        }
        EXPECT_GE(left, c.x);
        // Up to 3 pixels of slack, for the space before the first letter's stroke.
        EXPECT_LE(left, c.x + 3);
    }
}

} // namespace
} // namespace treetest

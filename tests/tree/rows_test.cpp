// The tree's rows: the volume list, expansion and the remembered folders,
// revealing a folder, re-rooting from below, and the scroll to the selection.

#include <algorithm>
#include <filesystem>

#include "rt/ui/controls.h"
#include "treefixture.h"

namespace {

namespace fs = std::filesystem;
using treetest::TreeTest;

class RowsTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        mkdirs("a/b/c/d");
        mkdirs("a/b2");
        mkdirs("a/x");
        m_data.mkdir("Inbox");
    }

    bool remembered(const std::string& path)
    {
        const auto& list = window().openDirectoryList;
        return std::count(list.begin(), list.end(), path) == 1;
    }
};

TEST_F(RowsTest, VolumesAreTheTopRowsButNeverNetwork)
{
    m_disk.mkdir("Network");
    const rt::testing::TempDir network;
    rt::SetVolumeTable(
        {{"Disk", m_disk.path().string()}, {"Network", network.path().string()}, {"Data", m_data.path().string()}});
    tree().ShowVolumeList();
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Data:"}));
    EXPECT_EQ(list().Cell(1, tovarin::TREE_COLUMN_NAME), "Data");
    EXPECT_TRUE(window().ListBoxBaseDirectory.empty());
}

TEST_F(RowsTest, OpenDirectoryWalksDownSelectingTheTargetUnexpanded)
{
    tree();
    service.ClearLog();
    window().OpenDirectory("Disk:a:b:c:", false);
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:a:", "Disk:a:b:", "Disk:a:b:c:", "Disk:a:b2:",
                                                    "Disk:a:x:", "Disk:Work:", "Data:"}));
    const int target = rowOf("Disk:a:b:c:");
    EXPECT_EQ(list().ListIndex(), target);
    EXPECT_FALSE(list().Expanded(target));
    EXPECT_TRUE(list().Expanded(rowOf("Disk:a:b:")));
    EXPECT_EQ(list().Cell(target, tovarin::TREE_COLUMN_LEVEL), "5");
    // The tree's own selection: nothing navigates, nothing is flagged.
    EXPECT_FALSE(window().ckListRowIdxFlg);
    EXPECT_FALSE(window().ckListBoxChangeFlg);
    EXPECT_TRUE(sent("shwf").empty());
    EXPECT_EQ(window().PopupMenuDirectory, "Disk:a:b:c:");
    EXPECT_TRUE(remembered("Disk:") && remembered("Disk:a:") && remembered("Disk:a:b:"));
    EXPECT_FALSE(remembered("Disk:a:b:c:"));
}

TEST_F(RowsTest, AFolderMadeAfterItsParentWasListedIsFollowed)
{
    // Each case: the tree shows Disk:a:b:c: (Disk, a and b listed and
    // expanded), then folders are made below a listed row and revealed.
    struct Case {
        const char* made;
        const char* revealed;
        std::vector<std::string> newRows; // rows that must now exist
    };
    const std::vector<Case> cases = {
        // Below an expanded folder, two levels new (the new parent too).
        {"a/new/src", "Disk:a:new:src:", {"Disk:a:new:", "Disk:a:new:src:"}},
        // The target itself new, directly below the deepest expanded row.
        {"a/b/new", "Disk:a:b:new:", {"Disk:a:b:new:"}},
        // Directly below a volume's row.
        {"top/src", "Disk:top:src:", {"Disk:top:", "Disk:top:src:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revealed);
        tree();
        window().OpenDirectory("Disk:a:b:c:", false);
        ASSERT_EQ(selectedPath(), "Disk:a:b:c:");
        mkdirs(c.made);
        window().OpenDirectory(c.revealed, false);
        EXPECT_EQ(selectedPath(), c.revealed);
        EXPECT_EQ(window().PopupMenuDirectory, c.revealed);
        // The selection the re-listing dropped was the tree's own: nothing
        // navigates, and neither the scroll nor the next rebuild is skipped.
        EXPECT_FALSE(window().ckListRowIdxFlg);
        EXPECT_FALSE(window().ckListBoxChangeFlg);
        EXPECT_EQ(window().lbScrollPosMode, 0);
        EXPECT_TRUE(sent("shwf").empty());
        for (const std::string& row : c.newRows)
            EXPECT_GE(rowOf(row), 0) << row;
        // Re-listing a row keeps what was open below it open.
        EXPECT_TRUE(list().Expanded(rowOf("Disk:a:b:")));
        EXPECT_TRUE(remembered("Disk:") && remembered("Disk:a:") && remembered("Disk:a:b:"));
        // Every row at most once.
        std::vector<std::string> rows = rowPaths();
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
    }

    // A folder on the way that no listing shows (hidden, or not there) lists
    // nothing again: the walk ends as before, the rows and selection stay.
    tree();
    window().OpenDirectory("Disk:a:b:c:", false);
    mkdirs("a/.hidden2/src");
    const std::vector<std::string> rows = rowPaths();
    for (const char* revealed : {"Disk:a:.hidden2:src:", "Disk:a:gone:src:"}) {
        SCOPED_TRACE(revealed);
        window().OpenDirectory(revealed, false);
        EXPECT_EQ(rowPaths(), rows);
        EXPECT_EQ(selectedPath(), "Disk:a:b:c:");
    }
}

TEST_F(RowsTest, OpenDirectoryCases)
{
    tree();
    // Without the final ":" the same row.
    window().OpenDirectory("Disk:a:b", false);
    EXPECT_EQ(selectedPath(), "Disk:a:b:");
    EXPECT_EQ(window().PopupMenuDirectory, "Disk:a:b:");

    // A volume's path selects its row without expanding it.
    window().OpenDirectory("Data:", false);
    EXPECT_EQ(selectedPath(), "Data:");
    EXPECT_FALSE(list().Expanded(rowOf("Data:")));

    // The folder already selected: nothing changes, not even a collapse.
    list().SetExpanded(rowOf("Disk:"), false);
    window().PopupMenuDirectory = "Disk:Work:";
    window().OpenDirectory("Data:", false);
    EXPECT_EQ(window().PopupMenuDirectory, "Disk:Work:");

    // With the directory section closed nothing at all.
    window().DisclosureTriangle1->SetValue(false);
    window().OpenDirectory("Disk:a:x:", false);
    EXPECT_EQ(window().PopupMenuDirectory, "Disk:Work:");
    EXPECT_EQ(selectedPath(), "Data:");
}

TEST_F(RowsTest, OpenDirectoryInAReRootedTree)
{
    tree();
    window().ListBoxBaseDirectory = "Disk:a:";
    window().ShowListBoxBaseDir(rt::GetFolderItem("Disk:a:"), 4);
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:a:b:", "Disk:a:b2:", "Disk:a:x:"}));

    // Below the base: the walk starts at the base's child.
    window().OpenDirectory("Disk:a:b:c:", false);
    EXPECT_EQ(selectedPath(), "Disk:a:b:c:");

    // The base itself, or a folder beside it: only the popup follows.
    list().SetListIndex(-1);
    const std::vector<std::string> rows = rowPaths();
    window().OpenDirectory("Disk:a:", false);
    EXPECT_EQ(window().PopupMenuDirectory, "Disk:a:");
    window().OpenDirectory("Data:Inbox:", false);
    EXPECT_EQ(window().PopupMenuDirectory, "Data:Inbox:");
    EXPECT_EQ(rowPaths(), rows);
    EXPECT_EQ(list().ListIndex(), -1);

    // Above the base: re-rooted there, nothing selected.
    window().OpenDirectory("Disk:", false);
    EXPECT_EQ(window().ListBoxBaseDirectory, "Disk:");
    EXPECT_EQ(window().PopupMenuDirectory, "Disk:");
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:a:", "Disk:Work:"}));
    EXPECT_EQ(list().Cell(0, tovarin::TREE_COLUMN_LEVEL), "3");
    EXPECT_EQ(list().ListIndex(), -1);
}

TEST_F(RowsTest, RememberedFoldersOpenAgainParentsFirst)
{
    tree();
    list().SetExpanded(rowOf("Disk:"), true);
    list().SetExpanded(rowOf("Disk:a:"), true);
    list().SetExpanded(rowOf("Disk:a:b:"), true);
    list().SetExpanded(rowOf("Disk:a:"), true); // a second expansion: still one entry
    EXPECT_TRUE(remembered("Disk:a:"));

    // Collapsing forgets only that row; expanding it again re-opens b.
    list().SetExpanded(rowOf("Disk:a:"), false);
    EXPECT_FALSE(remembered("Disk:a:"));
    EXPECT_TRUE(remembered("Disk:a:b:"));
    list().SetExpanded(rowOf("Disk:a:"), true);
    EXPECT_TRUE(list().Expanded(rowOf("Disk:a:b:")));

    // With Alt held the row opens alone; b stays remembered for the next time.
    list().SetExpanded(rowOf("Disk:a:"), false);
    rt::Keyboard::Inject(rt::KeyState{.Option = true});
    list().SetExpanded(rowOf("Disk:a:"), true);
    EXPECT_FALSE(list().Expanded(rowOf("Disk:a:b:")));
    EXPECT_TRUE(remembered("Disk:a:b:"));
    rt::Keyboard::Inject(rt::KeyState{});
    list().SetExpanded(rowOf("Disk:a:"), false);
    list().SetExpanded(rowOf("Disk:a:"), true);
    EXPECT_TRUE(list().Expanded(rowOf("Disk:a:b:")));

    // The next expansion without Alt opens it, also that of another row.
    list().SetExpanded(rowOf("Disk:a:"), false);
    rt::Keyboard::Inject(rt::KeyState{.Option = true});
    list().SetExpanded(rowOf("Disk:a:"), true);
    rt::Keyboard::Inject(rt::KeyState{});
    ASSERT_FALSE(list().Expanded(rowOf("Disk:a:b:")));
    list().SetExpanded(rowOf("Disk:a:x:"), true);
    EXPECT_TRUE(list().Expanded(rowOf("Disk:a:b:")));

    // Remembered out of order, replayed parent first by a rebuild, which
    // selects the current folder again.
    window().openDirectoryList = {"Disk:a:b:", "Disk:a:", "Disk:"};
    window().currentSelectedPath = "Disk:a:b:c:";
    window().ShowVolumeList();
    EXPECT_TRUE(list().Expanded(rowOf("Disk:a:b:")));
    EXPECT_EQ(selectedPath(), "Disk:a:b:c:");
    EXPECT_TRUE(sent("shwf").empty());
}

TEST_F(RowsTest, AnAliasRowListsItsTargetsChildrenBelowItsOwnLevel)
{
    fs::create_directory_symlink(m_disk.path() / "a" / "b", m_disk.path() / "a" / "link");
    tree();
    window().OpenDirectory("Disk:a:", false);
    list().SetExpanded(rowOf("Disk:a:"), true);
    const int alias = rowOf("Disk:a:link");
    ASSERT_GE(alias, 0);
    EXPECT_EQ(list().Cell(alias, tovarin::TREE_COLUMN_LEVEL), "4");
    list().SetExpanded(alias, true);
    EXPECT_EQ(list().Cell(alias + 1, tovarin::TREE_COLUMN_PATH), "Disk:a:b:c:");
    EXPECT_EQ(list().Cell(alias + 1, tovarin::TREE_COLUMN_LEVEL), "5");
}

TEST_F(RowsTest, AnEmptyFolderOpensWithoutChildren)
{
    tree();
    window().OpenDirectory("Disk:a:b:c:d:", false);
    const int row = rowOf("Disk:a:b:c:d:");
    list().SetExpanded(row, true);
    EXPECT_TRUE(list().Expanded(row));
    EXPECT_EQ(rowOf("Disk:a:b:c:d:") + 1, rowOf("Disk:a:b2:"));
}

TEST_F(RowsTest, ARowWhoseFolderWentAwayFallsBackToTheVolumesOnce)
{
    tree();
    window().OpenDirectory("Disk:a:b:c:", false);
    const int stale = rowOf("Disk:a:b:c:");
    fs::remove_all(m_disk.path() / "a");
    // Remembered, so the rebuild's replay would come back to it.
    window().openDirectoryList.push_back("Disk:a:b:c:");
    list().SetExpanded(stale, true);
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Data:"}));
    EXPECT_EQ(std::count(window().openDirectoryList.begin(), window().openDirectoryList.end(), "Disk:a:b:c:"), 0);
    EXPECT_TRUE(window().ListBoxBaseDirectory.empty());
}

TEST_F(RowsTest, TheVolumeListReplacesAReRootedTreeAsTheVolumeTree)
{
    tree();
    window().ListBoxBaseDirectory = "Disk:a:";
    window().ShowListBoxBaseDir(rt::GetFolderItem("Disk:a:"), 4);
    window().ShowVolumeList();
    EXPECT_TRUE(window().ListBoxBaseDirectory.empty());
    EXPECT_EQ(rowPaths().front(), "Disk:");
}

TEST_F(RowsTest, AUsersSelectionSkipsExactlyOneScroll)
{
    for (int i = 0; i < 40; ++i)
        mkdirs("many/f" + std::to_string(100 + i));
    tree();
    window().OpenDirectory("Disk:many:f110:", false);
    const int target = rowOf("Disk:many:f110:");
    ASSERT_GT(target, 0);
    EXPECT_EQ(list().ScrollPosition(), target);

    list().SetScrollPosition(0);
    window().lbScrollPosMode = 1; // as a user's selection leaves it
    window().SetListBoxScrollPos();
    EXPECT_EQ(list().ScrollPosition(), 0);
    EXPECT_EQ(window().lbScrollPosMode, 0);
    window().SetListBoxScrollPos();
    EXPECT_EQ(list().ScrollPosition(), target);

    // With nothing selected nothing moves.
    list().SetListIndex(-1);
    list().SetScrollPosition(3);
    window().SetListBoxScrollPos();
    EXPECT_EQ(list().ScrollPosition(), 3);
}

TEST_F(RowsTest, PathsThatDifferOnlyInCharactersShiftJisCannotHoldAreApart)
{
    // Both names would read "?" in Shift_JIS.
    mkdirs("\xF0\x9F\x93\x81"); // U+1F4C1
    mkdirs("\xF0\x9F\x93\x82"); // U+1F4C2
    tree();
    window().OpenDirectory("Disk:\xF0\x9F\x93\x82:", false);
    EXPECT_EQ(selectedPath(), "Disk:\xF0\x9F\x93\x82:");
    window().currentSelectedPath = "Disk:\xF0\x9F\x93\x82:";
    window().ShowVolumeList();
    EXPECT_EQ(selectedPath(), "Disk:\xF0\x9F\x93\x82:");
}

TEST_F(RowsTest, ReselectingTheSelectedRowLeavesTheUsersNextChoiceFollowed)
{
    tree();
    addTarget({0, 0, 800, 600}, 150);
    window().OpenDirectory("Disk:a:", false);
    // The rebuild's reselection finds the row already selected: no change
    // event comes, and the tree's flag must not stay up for the next one.
    window().currentSelectedPath = "Disk:a:";
    window().ReviveDirectory(true);
    EXPECT_FALSE(window().ckListRowIdxFlg);
    service.ClearLog();
    list().SetListIndex(rowOf("Disk:Work:"));
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:Work:"}));
}

TEST_F(RowsTest, GetLastItemTakesTheFieldBeforeAFinalSeparator)
{
    EXPECT_EQ(tree().GetLastItem(":", "Disk:a:b:"), "b");
    EXPECT_EQ(window().GetLastItem(":", "Disk:a:file"), "file");
    EXPECT_EQ(window().GetLastItem(":", "Disk:"), "Disk");
}

} // namespace

// The start and navigation both ways, with the real programs: Tovarin docks
// over the stand-in window's sidebar with its tree on the window's folder; a
// folder opened in the file manager is selected in the tree, and the tree
// starts to follow it at once (the stand-in tells Tovarin); a row chosen in
// the tree or an entry of the path popup is shown in the file manager. (The
// up button: tovarin_e2e_test.cpp.)

#include <vector>

#include <gtest/gtest.h>

#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::DEADLINE_MS;
using e2etest::Rect;

class SystemNavigation : public e2etest::SystemTest {
protected:
    // home/Alpha/{Beta,Delta}, home/Zulu; the window opens on Beta. The
    // tree scrolls the folder it follows to its top row, so the row below
    // tells which folder that is: Delta only follows Beta.
    bool launch(e2etest::System& s) override
    {
        fs::create_directories(s.home() / "Alpha/Beta");
        fs::create_directories(s.home() / "Alpha/Delta");
        fs::create_directories(s.home() / "Zulu");
        return s.startStandin(s.home() / "Alpha/Beta", "200,100,1000,640", 170) && s.startTovarin();
    }

    std::string path(const char* relative) { return sys().colonPath(sys().home() / relative); }

    // Clicks the tree row `below` rows under the highlighted one and waits
    // until the file manager shows `relative`.
    ::testing::AssertionResult clickRowShows(int below, const char* relative)
    {
        e2etest::System& s = sys();
        const auto row = s.selectedTreeRow();
        if (!row)
            return ::testing::AssertionFailure() << "no row of the tree is highlighted";
        // Right of the names, clear of the disclosure triangles.
        if (!s.clickTovarin(s.companion()->right() - 25, row->first + row->second * below + row->second / 2))
            return ::testing::AssertionFailure() << "no window of Tovarin's at the row";
        if (!s.waitFrontPath(path(relative)))
            return ::testing::AssertionFailure() << "the file manager shows " << s.frontPath();
        return ::testing::AssertionSuccess();
    }
};

TEST_P(SystemNavigation, StartDocksOverTheSidebarWithTheTreeOnTheWindowsFolder)
{
    e2etest::System& s = sys();
    EXPECT_TRUE(s.docked()) << "companion " << e2etest::describe(s.companion()) << ", docked place "
                            << e2etest::describe(s.dockedPlace());
    ASSERT_TRUE(s.treeSettled()) << "no row of the tree is highlighted";
    EXPECT_TRUE(clickRowShows(1, "Alpha/Delta")) << "the tree is not on Beta";
}

TEST_P(SystemNavigation, FolderOpenedInTheFileManagerIsSelectedInTheTree)
{
    e2etest::System& s = sys();
    // After a row the user chose, the tree skips its next scroll: Zulu
    // takes that one, so that Alpha's row is scrolled to the top.
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Zulu"));
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Alpha"));
    EXPECT_TRUE(clickRowShows(1, "Alpha/Beta")) << "the tree is not on Alpha";
}

TEST_P(SystemNavigation, RowChosenInTheTreeIsShownInTheFileManagerAndStaysInPlace)
{
    e2etest::System& s = sys();
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Zulu"));
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Alpha/Beta"));
    const auto beta = s.selectedTreeRow();
    ASSERT_TRUE(beta);
    // Beta, Delta, then Zulu (Alpha's next sibling).
    EXPECT_TRUE(clickRowShows(2, "Zulu"));
    // A row the user chose is not scrolled to the top.
    EXPECT_TRUE(e2etest::waitFor(
        [&] {
            const auto row = s.selectedTreeRow();
            return row && row->first == beta->first + 2 * beta->second;
        },
        DEADLINE_MS));
}

TEST_P(SystemNavigation, EntryChosenInThePathPopupIsShownInTheFileManager)
{
    e2etest::System& s = sys();
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Alpha/Delta"));
    const std::optional<Rect> window = s.companion();
    ASSERT_TRUE(window);
    // The popup lists the folder (Delta), then its ancestors: the third
    // entry is the home folder.
    ASSERT_TRUE(s.choosePopupEntry(window->left + 70, window->top + 28, 2));
    EXPECT_TRUE(s.waitFrontPath(path(""))) << s.frontPath();
}

TEST_P(SystemNavigation, FolderChangeInTheFileManagerReachesTheTreeAtOnce)
{
    // The stand-in tells Tovarin of the change, and Tovarin checks at once:
    // the tree starts to follow well before the fast timer's folder check,
    // which comes every third tick of 500 ms or more (1.1-2.4 s once the
    // folder stood still). Three changes in a row, each once the tree has
    // settled on the one before, so no timer tick can pass for the notice.
    constexpr int FOLLOW_MS = 800;
    e2etest::System& s = sys();
    ASSERT_TRUE(s.treeSettled()) << "no row of the tree is highlighted";
    for (const char* folder : {"Zulu", "Alpha/Delta", "Alpha"}) {
        SCOPED_TRACE(folder);
        const std::vector<e2etest::Rgb> before = s.treePicture();
        ASSERT_TRUE(s.showFolder(s.home() / folder));
        EXPECT_TRUE(e2etest::waitFor([&] { return s.treePicture() != before; }, FOLLOW_MS))
            << "the tree did not follow within " << FOLLOW_MS << " ms";
        ASSERT_TRUE(s.treeSettled(before));
    }
}

INSTANTIATE_SYSTEM_SUITE(SystemNavigation);

} // namespace

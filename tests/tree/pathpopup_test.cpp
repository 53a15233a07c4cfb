// The path popup above the tree, its entries and the up button.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/testing/windowharness.h"
#include "tests/tree/treefixture.h"

namespace treetest {
namespace {

using Entries = std::vector<std::string>;

// This is the label of the popup's last entry, compared against what popupEntries returns.
const std::string DEVICES = "デバイス";

// The fixture drives the path popup above the tree. It can set the popup's index without running
// its change handler, make a choice as the user would, re-root the tree, or add a third volume.
class PathPopupTest : public TreeTest {
protected:
    rt::PopupMenu& popup() { return *window().PopupMenu1; }

    // Puts the popup on `entry` without running its change handler.
    void showEntry(int entry)
    {
        // Raising lbDoubleClickMode makes the change handler ignore the new index, as
        // ChoicesDoNothingWhileTheFlagIsRaised shows. It is lowered right after, so later choices
        // act.
        window().lbDoubleClickMode = true;
        popup().SetListIndex(entry);
        window().lbDoubleClickMode = false;
    }

    // The user's choice of `entry`.
    void choose(int entry) { popup().SetListIndex(entry); }

    // Re-roots the tree at `path` by a double click on its row.
    void reRootAt(const std::string& path)
    {
        // The double click works on the row that reveal brings into view. Afterwards the workers
        // are finished so the re-rooted listing is complete, and the log is cleared so tests see
        // only their own requests.
        reveal(path);
        window().ListBox1_DoubleClick();
        finishWorkers();
        ASSERT_EQ(window().ListBoxBaseDirectory, path);
        service.ClearLog();
    }

    // Plays the volumes Disk, Network and Data; call before the window is built.
    void withNetworkVolume()
    {
        // Network sits between Disk and Data in this table.
        rt::SetVolumeTable({{"Disk", m_disk.path().string()},
                            {"Network", m_network.path().string()},
                            {"Data", m_data.path().string()}});
    }

    rt::testing::TempDir m_network;
};

// ---- Entries ----

TEST_F(PathPopupTest, EntriesAreTheFolderItsAncestorsTheVolumesAndDevices)
{
    struct Case {
        const char* name;
        const char* folder;
        Entries entries;
    };
    // The entries are the folder, then each ancestor up to its volume, then the volumes, and last
    // the devices entry. A volume folder has no ancestors, so Data: starts directly with the
    // volume list.
    const Case cases[] = {
        {"a folder", "Disk:Work:Sub:", {"Sub", "Work", "Disk", "Disk", "Data", DEVICES}},
        {"a volume", "Data:", {"Data", "Disk", "Data", DEVICES}},
    };
    withNetworkVolume();
    tovarin::Window1& w = tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the index first proves that the 0 checked afterwards is set by SetPopupMenu.
        showEntry(-1);
        w.PopupMenuDirectory = c.folder;

        w.SetPopupMenu();

        EXPECT_EQ(popupEntries(), c.entries);
        EXPECT_EQ(popup().ListIndex(), 0);
        // SetPopupMenu leaves the guard flag lowered after using it for its own rebuild.
        EXPECT_FALSE(w.lbDoubleClickMode);
    }
}

TEST_F(PathPopupTest, FolderThatIsEmptyOrDoesNotResolveKeepsTheEntries)
{
    tovarin::Window1& w = tree();
    w.PopupMenuDirectory = "Disk:Work:";
    w.SetPopupMenu();
    showEntry(1);
    // An empty path, a missing folder and an unknown volume each leave the earlier entries and
    // index untouched.
    for (const char* folder : {"", "Disk:Gone:Sub:", "Nowhere:"}) {
        SCOPED_TRACE(folder);
        w.PopupMenuDirectory = folder;

        w.SetPopupMenu();

        EXPECT_EQ(popupEntries(), (Entries{"Work", "Disk", "Disk", "Data", DEVICES}));
        EXPECT_EQ(popup().ListIndex(), 1);
        EXPECT_FALSE(w.lbDoubleClickMode);
    }
}

TEST_F(PathPopupTest, RebuildReachesNoChoiceHandler)
{
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");
    // Index 4 is a different entry from the one the rebuild picks, so the rebuild moves the index
    // and would fire the handler if it were not guarded.
    showEntry(4);
    w.lbScrollPosMode = 1;
    w.PopupMenuDirectory = "Disk:Work:Sub:";

    w.SetPopupMenu();

    // The handler would have revived the rows and used up the scroll request.
    EXPECT_EQ(w.lbScrollPosMode, 1);
    // An empty selected path shows that the target window was never asked to change.
    EXPECT_EQ(w.currentSelectedPath, "");
    finishWorkers();
    // sent returns the requests logged under the given code; "shwf" asks the target window to show
    // a folder.
    EXPECT_TRUE(sent("shwf").empty());
}

TEST_F(PathPopupTest, ChoicesDoNothingWhileTheFlagIsRaised)
{
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");
    w.lbScrollPosMode = 1;
    w.lbDoubleClickMode = true;

    // These choices cover an ancestor, a volume and the devices entry.
    for (int entry : {1, 3, 5})
        choose(entry);

    w.lbDoubleClickMode = false;
    EXPECT_EQ(w.lbScrollPosMode, 1);
    EXPECT_EQ(w.generalExecMode, 0);
    // The rows stay as reveal left them, so neither a re-root nor a rebuild happened.
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Disk:Work:Sub:", "Data:"}));
    finishWorkers();
    EXPECT_TRUE(sent("shwf").empty());
}

// ---- The child the user came from ----

TEST_F(PathPopupTest, PreviousRootPathIsTheChildOfTheRootOnTheWayToThePath)
{
    // GetPrevRootPath returns the child of root that lies on the way to path. For example, path
    // Disk:Users:bob: with root Disk: gives Disk:Users:, and root "" (the volume list) gives the
    // volume Disk:. It returns "" when generalExecMode is 0, when root is not a strictly shorter
    // prefix of path, or when the two are on different volumes.
    struct Case {
        const char* name;
        const char* path;
        const char* root;
        int execMode;
        const char* result;
    };
    const Case cases[] = {
        {"the volume", "Disk:Users:bob:", "Disk:", 2, "Disk:Users:"},
        {"the parent", "Disk:Users:bob:", "Disk:Users:", 1, "Disk:Users:bob:"},
        {"the volume list", "Disk:Users:bob:", "", 2, "Disk:"},
        {"root one character shorter", "Disk:a:", "Disk:", 2, "Disk:a:"},
        {"before the first navigation", "Disk:Users:bob:", "Disk:", 0, ""},
        {"root as long as the path", "Disk:Users:", "Disk:Users:", 2, ""},
        {"root longer than the path", "Disk:", "Disk:Users:", 2, ""},
        {"another volume", "Disk:Users:bob:", "Data:", 2, ""},
        {"root differing in a character Shift_JIS lacks", "Disk:café:x:", "Disk:cafü:", 2, ""},
    };
    tovarin::Window1& w = tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.generalExecMode = c.execMode;
        EXPECT_EQ(w.GetPrevRootPath(c.path, c.root), c.result);
    }
}

// ---- Choices in the volume tree ----

TEST_F(PathPopupTest, ChoiceInTheVolumeTreeMovesTheTargetWindowAndRevealsInTheTree)
{
    struct Case {
        const char* name;
        int entry;                         // of Sub, Work, Disk, Disk, Data, デバイス
        std::optional<std::string> shown;  // by the open-path worker
        std::vector<std::string> revealed; // asked to be selected there
        std::string selectedRow;
        std::string current;
    };
    // Entry 0 is the folder already shown, so nothing is sent and the loader keeps running. Every
    // other entry sends one show request, stops the loader and sets generalExecMode to 2.
    const Case cases[] = {
        {"the folder itself", 0, std::nullopt, {}, "Disk:Work:Sub:", "Disk:Work:Sub:"},
        {"the parent", 1, "Disk:Work:", {"Disk:Work:Sub:"}, "Disk:Work:", "Disk:Work:"},
        {"the volume as an ancestor", 2, "Disk:", {"Disk:Work:"}, "Disk:", "Disk:"},
        {"its own volume", 3, "Disk:", {"Disk:Work:"}, "Disk:", "Disk:"},
        {"another volume", 4, "Data:", {}, "Data:", "Data:"},
        // The volume list selects the current folder again before it is "".
        {"devices", 5, "", {"Disk:"}, "Disk:Work:Sub:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1& w = tree();
        reveal("Disk:Work:Sub:");
        w.currentSelectedPath = "Disk:Work:Sub:";
        // The popup starts on an entry other than the one chosen, so the choice is a real change
        // that runs the handler.
        showEntry(c.entry == 0 ? 1 : 0);
        w.lbScrollPosMode = 1;
        // The tree loader is restarted so each case can show whether the choice stops it.
        w.Thread1->RestartWith("Disk:Work:Sub:");
        service.ClearLog();

        choose(c.entry);

        EXPECT_EQ(w.currentSelectedPath, c.current);
        EXPECT_EQ(w.generalExecMode, c.shown ? 2 : 0);
        EXPECT_EQ(w.Thread1->State() == rt::Thread::Running, !c.shown);
        EXPECT_EQ(selectedPath(), c.selectedRow);
        // Each choice uses up the pending scroll request, resetting lbScrollPosMode to 0.
        EXPECT_EQ(w.lbScrollPosMode, 0);
        // The popup follows only once the tree opens the new folder.
        EXPECT_EQ(w.PopupMenuDirectory, "Disk:Work:Sub:");
        EXPECT_EQ(popupEntries().front(), "Sub");
        EXPECT_EQ(w.ListBoxBaseDirectory, "");
        EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Disk:Work:Sub:", "Data:"}));
        // The loader is killed and the workers finished so the request log is complete before it
        // is read.
        w.Thread1->Kill();
        finishWorkers();
        EXPECT_EQ(sent("shwf"), c.shown ? std::vector<std::string>{*c.shown} : std::vector<std::string>{});
        EXPECT_EQ(sent("revl"), c.revealed);
        // Each case starts from a fresh window instance.
        tovarin::Window1::DestroyInstance();
    }
}

// ---- Choices in a re-rooted tree ----

TEST_F(PathPopupTest, AncestorChoiceReRootsTheTreeAtIt)
{
    struct Case {
        const char* name;
        int entry; // of Sub, Work, Disk, ...
        std::string root;
        Entries entries;
        std::string topRow;
        std::string topLevel;
    };
    // Choosing Work re-roots the tree there, making Sub the top row at level 4; choosing Disk
    // makes Work the top row at level 3. In both cases the popup is rebuilt for the new root.
    const Case cases[] = {
        {"the parent", 1, "Disk:Work:", {"Work", "Disk", "Disk", "Data", DEVICES}, "Disk:Work:Sub:", "4"},
        {"the volume", 2, "Disk:", {"Disk", "Disk", "Data", DEVICES}, "Disk:Work:", "3"},
    };
    // Sub gets a child folder, Deep, so it is not empty when the tree is rooted at it.
    m_disk.mkdir("Work/Sub/Deep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1& w = tree();
        reRootAt("Disk:Work:Sub:");

        choose(c.entry);

        EXPECT_EQ(w.ListBoxBaseDirectory, c.root);
        EXPECT_EQ(w.PopupMenuDirectory, c.root);
        EXPECT_EQ(popupEntries(), c.entries);
        EXPECT_EQ(rowPaths().front(), c.topRow);
        EXPECT_EQ(list().Cell(0, tovarin::TREE_COLUMN_LEVEL), c.topLevel);
        EXPECT_EQ(list().ListIndex(), -1);
        EXPECT_EQ(w.currentSelectedPath, c.root);
        finishWorkers();
        EXPECT_EQ(sent("shwf"), (std::vector<std::string>{c.root}));
        tovarin::Window1::DestroyInstance();
    }
}

TEST_F(PathPopupTest, FolderItselfInAReRootedTreeDoesNothing)
{
    m_disk.mkdir("Work/Sub/Deep");
    tovarin::Window1& w = tree();
    reRootAt("Disk:Work:Sub:");
    // As in the volume tree, showEntry first moves off entry 0 so that choosing it is a real
    // change.
    showEntry(1);
    w.lbScrollPosMode = 1;
    const std::vector<std::string> rows = rowPaths();

    choose(0);

    EXPECT_EQ(rowPaths(), rows);
    EXPECT_EQ(w.lbScrollPosMode, 1);
    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:Work:Sub:");
    finishWorkers();
    // Not even a show request is logged: choosing the current root has no effect at all.
    EXPECT_TRUE(service.Log().empty());
}

TEST_F(PathPopupTest, AncestorThatIsTheRootClearsTheTreesSelection)
{
    tovarin::Window1& w = tree();
    reRootAt("Disk:Work:");
    // Selecting Sub's row moves the popup to Sub, which the assert then confirms.
    list().SetListIndex(rowOf("Disk:Work:Sub:"));
    finishWorkers();
    ASSERT_EQ(w.PopupMenuDirectory, "Disk:Work:Sub:");
    service.ClearLog();

    // Choosing the root itself reloads its listing without any selection but still asks the target
    // window to show it.
    choose(1); // Work, the tree's root

    EXPECT_EQ(list().ListIndex(), -1);
    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:Work:");
    EXPECT_EQ(w.PopupMenuDirectory, "Disk:Work:");
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:Work:Sub:"}));
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:Work:"}));
}

TEST_F(PathPopupTest, VolumeChoiceInAReRootedTreeListsEveryVolumeWithItsRowOpenAndSelected)
{
    struct Case {
        const char* name;
        int entry; // of Work, Disk, Disk, Data, デバイス
        std::vector<std::string> rows;
        std::string volume;
    };
    // Disk: opens again as remembered.
    const Case cases[] = {
        {"the first volume", 2, {"Disk:", "Disk:Work:", "Network:", "Data:"}, "Disk:"},
        {"another volume", 3, {"Disk:", "Disk:Work:", "Network:", "Data:", "Data:Stuff:"}, "Data:"},
    };
    m_data.mkdir("Stuff");
    withNetworkVolume();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1& w = tree();
        reRootAt("Disk:Work:");
        // The assert checks that the entry number points at the intended volume before the choice
        // is made.
        ASSERT_EQ(popup().List(c.entry) + ":", c.volume);

        choose(c.entry);

        EXPECT_EQ(rowPaths(), c.rows);
        EXPECT_TRUE(list().Expanded(rowOf(c.volume)));
        EXPECT_EQ(selectedPath(), c.volume);
        EXPECT_EQ(w.ListBoxBaseDirectory, "");
        // Selected as the user would: the target window and the popup follow.
        EXPECT_EQ(w.currentSelectedPath, c.volume);
        EXPECT_EQ(popupEntries().front() + ":", c.volume);
        // A volume choice here ends with generalExecMode 1, not the 2 of an ancestor choice in the
        // volume tree.
        EXPECT_EQ(w.generalExecMode, 1);
        finishWorkers();
        EXPECT_EQ(sent("shwf"), (std::vector<std::string>{c.volume}));
        tovarin::Window1::DestroyInstance();
    }
}

TEST_F(PathPopupTest, VolumeChoiceInAReRootedTreeHoldsAgainstTheTreeLoaderMeanwhile)
{
    m_data.mkdir("Stuff");
    tovarin::Window1& w = tree();
    reRootAt("Disk:Work:");
    // The target window has just shown a folder above the old root; the tree
    // loader runs while the chosen volume's row opens (it handles events).
    w.Thread1->RestartWith("Disk:");

    choose(3); // Data
    finishWorkers();

    EXPECT_EQ(w.ListBoxBaseDirectory, "");
    // Network is absent because this test keeps the default volume table; the loader's request
    // does not re-root the tree.
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Data:", "Data:Stuff:"}));
    EXPECT_EQ(selectedPath(), "Data:");
}

TEST_F(PathPopupTest, DevicesInAReRootedTreeListsEveryVolumeAndDropsTheSelectionQuietly)
{
    m_disk.mkdir("Work/Sub/Deep");
    withNetworkVolume();
    tovarin::Window1& w = tree();
    reRootAt("Disk:Work:");
    // The row is selected without notifying the target window.
    selectQuietly(rowOf("Disk:Work:Sub:"));
    w.Thread1->RestartWith("Disk:Work:Sub:");

    // The devices entry is always the popup's last entry.
    choose(popup().ListCount() - 1);

    // Every volume, the remembered rows open again and the current folder
    // selected again as the tree's own.
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Network:", "Data:"}));
    EXPECT_EQ(selectedPath(), "Disk:Work:");
    EXPECT_EQ(w.ListBoxBaseDirectory, "");
    // The rebuild's dropped selection is the tree's own; the choice stops an
    // older request of the tree loader.
    EXPECT_EQ(w.generalExecMode, 0);
    // ckListBoxChangeFlg stays false, so the dropped selection did not count as a user change.
    EXPECT_FALSE(w.ckListBoxChangeFlg);
    EXPECT_NE(w.Thread1->State(), rt::Thread::Running);
    finishWorkers();
    EXPECT_TRUE(sent("shwf").empty());
}

// ---- The up button ----

TEST_F(PathPopupTest, UpButtonChoosesTheNextEntryOrDevices)
{
    struct Case {
        const char* name;
        const char* folder;
        int shownBefore;
        int chosen;
    };
    // Disk:Work: gives the rows Work, Disk, (-), Disk, Data, (-), デバイス;
    // Disk: gives Disk, (-), Disk, Data, (-), デバイス.
    const Case cases[] = {
        {"from the folder to its parent", "Disk:Work:", 0, 1},
        {"from the folder's volume past the separator", "Disk:Work:", 1, 4},
        {"from a volume to the next", "Disk:Work:", 2, 3},
        {"from the last volume", "Disk:Work:", 3, 4},
        {"from the last entry", "Disk:Work:", 4, 4},
        {"from a volume's folder", "Disk:", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovarin::Window1& w = tree();
        reveal(c.folder);
        showEntry(c.shownBefore);

        w.BevelButton1_Action();

        EXPECT_EQ(popup().ListIndex(), c.chosen);
        tovarin::Window1::DestroyInstance();
    }
}

TEST_F(PathPopupTest, UpButtonWithAnEmptyPopupDoesNothing)
{
    tovarin::Window1& w = tree();
    // No window path has been listed yet, so the popup is still empty.
    ASSERT_EQ(popup().ListCount(), 0);

    w.BevelButton1_Action();

    EXPECT_EQ(popup().ListIndex(), -1);
    // The button press raises nothing, since the test app's record of unhandled exceptions stays
    // empty.
    EXPECT_TRUE(rt::testing::App().unhandled.empty());
}

TEST_F(PathPopupTest, UpButtonLeadsBackUpFromAReRootedTreeToTheVolumes)
{
    tovarin::Window1& w = tree();
    reRootAt("Disk:Work:Sub:");
    rt::testing::WindowHarness harness(w);
    const auto pressUp = [&] {
        // The click lands 9 pixels inside the button's top-left corner, so it goes through the
        // window's real event handling.
        harness.click(w.BevelButton1->Left() + 9, w.BevelButton1->Top() + 9);
        finishWorkers();
    };

    // Each press moves the root up one level, from Sub to Work to Disk, and the third press
    // returns the tree to the volume list.
    pressUp();
    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:Work:");
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:Work:Sub:"}));
    pressUp();
    EXPECT_EQ(w.ListBoxBaseDirectory, "Disk:");
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:Work:", "Disk:Work:Sub:"}));
    pressUp();
    EXPECT_EQ(w.ListBoxBaseDirectory, "");
    EXPECT_EQ(rowPaths(), (std::vector<std::string>{"Disk:", "Disk:Work:", "Disk:Work:Sub:", "Data:"}));
    // Only the two re-roots send show requests; returning to the volume list sends none.
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:Work:", "Disk:"}));
}

} // namespace
} // namespace treetest

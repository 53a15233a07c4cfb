// The toolbar: the pick-up button with each modifier key and their
// combinations, where the source folder comes from, the faces and count that
// follow the box, the release edges, the hover texts and the list button.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/window1.h"
#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/keyboard.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "settings/preference.h"
#include "tests/tree/treefixture.h"

namespace {

using tovarin::Window1;
namespace pref = tovarin::preference;

// The empty key state. click() injects it after every release, so no modifier stays held into the
// next click or the next test.
constexpr rt::KeyState NO_KEY{};
constexpr rt::KeyState COMMAND{.Command = true};
constexpr rt::KeyState SHIFT{.Shift = true};
constexpr rt::KeyState OPTION{.Option = true};
constexpr rt::KeyState CONTROL{.Control = true};
// The three pairs settle precedence. Per the rows below, Command or Shift beats Option and
// Control, and Option beats Control.
constexpr rt::KeyState COMMAND_OPTION{.Command = true, .Option = true};
constexpr rt::KeyState SHIFT_CONTROL{.Shift = true, .Control = true};
constexpr rt::KeyState OPTION_CONTROL{.Option = true, .Control = true};

// True when `face`'s mask shows `mask`: every pixel of the mask drawn into it.
bool hasLook(const std::shared_ptr<rt::Picture>& face, const std::shared_ptr<rt::Picture>& mask)
{
    // Reads the face's current mask, so it sees whatever the toolbar last drew into it. Only the
    // mask picture's own width and height are compared, and the first differing pixel ends the
    // walk with false.
    rt::Picture& drawn = *face->Mask();
    for (int y = 0; y < mask->Height(); ++y)
        for (int x = 0; x < mask->Width(); ++x)
            if (rt::PicturePixel(drawn, x, y) != rt::PicturePixel(*mask, x, y))
                return false;
    return true;
}

// Tree fixture with a second temporary folder mounted as volume "Archive" next to "Disk", so
// pick-ups can target volume roots whose names differ in length.
class ToolbarTest : public treetest::TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        // A volume whose root path is long enough to be picked whole.
        rt::SetVolumeTable({{"Disk", m_disk.path().string()}, {"Archive", m_archive.path().string()}});
    }

    // The file manager's front window on `target`, with `selection` selected.
    void finderShows(const std::string& target, std::vector<std::string> selection)
    {
        // Adds a front window with fixed bounds to the model. target is the folder it shows, and
        // the model's selection is replaced as a whole, so an empty vector leaves nothing
        // selected.
        standin::Window fw;
        fw.name = "front";
        fw.target = target;
        fw.bounds = {100, 100, 600, 500};
        model.AddWindow(fw);
        model.SetSelection(std::move(selection));
    }

    // A press and a release inside button `index` with `keys` held.
    void click(int index, rt::KeyState keys)
    {
        // Keys are injected before the press and cleared only after the release, so both handlers
        // read them. The press must return true; an ASSERT in this void helper returns only from
        // click, so the calling test keeps running after such a failure.
        Window1& w = tree();
        rt::Keyboard::Inject(keys);
        ASSERT_TRUE(w.Canvas3_MouseDown(index, 5, 5));
        w.Canvas3_MouseUp(index, 5, 5);
        rt::Keyboard::Inject(NO_KEY);
    }

    // Root of the "Archive" volume registered in SetUp.
    rt::testing::TempDir m_archive;
};

// ---- The pick-up button's modifier keys ----

enum class Action { Replace, Add, Clear, List };

// One row of the key table. name becomes the test's suffix through the instantiation's name
// lambda, keys are held during the click, and action selects which assertions run.
struct KeyRow {
    const char* name;
    rt::KeyState keys;
    Action action;
};

class PickUpKeysTest : public ToolbarTest, public ::testing::WithParamInterface<KeyRow> {};

// The front window selects new.txt while the box already holds old.txt from the same folder, so
// each action leaves a different box: Replace gives [new], Add gives [old, new], Clear gives []
// and List keeps [old].
TEST_P(PickUpKeysTest, FirstMatchingKeyChoosesTheAction)
{
    Window1& w = tree();
    finderShows("Disk:Work:", {"Disk:Work:new.txt"});
    w.selectedFileList = {"Disk:Work:old.txt"};
    // The source equals the front window's folder, so an Add must keep "Disk:Work:" rather than
    // clear it.
    w.selectedFileListsPath = "Disk:Work:";

    // Button 1 is the pick-up button; its hover text is the item count.
    click(1, GetParam().keys);

    switch (GetParam().action) {
    case Action::Replace:
        EXPECT_EQ(w.selectedFileList, (std::vector<std::string>{"Disk:Work:new.txt"}));
        EXPECT_FALSE(w.Canvas4->Visible());
        break;
    case Action::Add:
        EXPECT_EQ(w.selectedFileList, (std::vector<std::string>{"Disk:Work:old.txt", "Disk:Work:new.txt"}));
        EXPECT_EQ(w.selectedFileListsPath, "Disk:Work:");
        break;
    case Action::Clear:
        EXPECT_TRUE(w.selectedFileList.empty());
        EXPECT_EQ(w.selectedFileListsPath, "");
        break;
    case Action::List:
        EXPECT_EQ(w.selectedFileList, (std::vector<std::string>{"Disk:Work:old.txt"}));
        EXPECT_TRUE(w.Canvas4->Visible());
        break;
    }
    // Every pick-up action ends with the count, the list button included.
    EXPECT_EQ(w.StaticText3->Text(), std::to_string(w.selectedFileList.size()) + "項目");
}

// Each row's name becomes the parameter suffix, for example
// Keys/PickUpKeysTest.FirstMatchingKeyChoosesTheAction/OptionControl.
INSTANTIATE_TEST_SUITE_P(Keys, PickUpKeysTest,
                         ::testing::Values(KeyRow{"None", NO_KEY, Action::Replace},
                                           KeyRow{"Command", COMMAND, Action::Add},
                                           KeyRow{"Shift", SHIFT, Action::Add},
                                           KeyRow{"Option", OPTION, Action::Clear},
                                           KeyRow{"Control", CONTROL, Action::List},
                                           KeyRow{"CommandOption", COMMAND_OPTION, Action::Add},
                                           KeyRow{"ShiftControl", SHIFT_CONTROL, Action::Add},
                                           KeyRow{"OptionControl", OPTION_CONTROL, Action::Clear}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Where the source folder comes from ----

struct SourceRow {
    const char* name;
    rt::KeyState keys;
    const char* frontFolder; // "" for no window
    std::vector<std::string> selection;
    // The source folder preset before the click; boxAfter and sourceAfter are the box and source
    // expected after it. The box itself is not preset by the test.
    std::string sourceBefore;
    std::vector<std::string> boxAfter;
    std::string sourceAfter;
};

class SourceFolderTest : public ToolbarTest, public ::testing::WithParamInterface<SourceRow> {};

// Each row clicks button 1 once with its keys and checks both the box and the source folder.
TEST_P(SourceFolderTest, PickUpSetsTheSourceFolder)
{
    const SourceRow& row = GetParam();
    Window1& w = tree();
    // An empty frontFolder string, whose first character is the terminator, means no front window
    // is added at all.
    if (*row.frontFolder)
        finderShows(row.frontFolder, row.selection);
    w.selectedFileListsPath = row.sourceBefore;

    click(1, row.keys);

    EXPECT_EQ(w.selectedFileList, row.boxAfter);
    EXPECT_EQ(w.selectedFileListsPath, row.sourceAfter);
}

// Traces for the rows: "Disk:Work:Sub:" with nothing selected puts the folder itself in the box
// and its parent "Disk:Work:" in the source. "Archive:" (8 characters) is taken whole with source
// "". "Disk:" (5 characters) leaves the box empty, matching the six-character minimum checked for
// AddSelectedFileList. With no window the preset source survives, and Add keeps the source only
// when it equals the selection's folder.
INSTANTIATE_TEST_SUITE_P(
    Rows, SourceFolderTest,
    ::testing::Values(
        SourceRow{"ReplaceTakesTheSelectionAndItsFolder",
                  NO_KEY,
                  "Disk:Work:",
                  {"Disk:Work:a.txt", "Disk:Work:b.txt"},
                  "Disk:Old:",
                  {"Disk:Work:a.txt", "Disk:Work:b.txt"},
                  "Disk:Work:"},
        SourceRow{"ReplaceWithNothingSelectedTakesTheFolderItself",
                  NO_KEY,
                  "Disk:Work:Sub:",
                  {},
                  "",
                  {"Disk:Work:Sub:"},
                  "Disk:Work:"},
        // A volume picked whole has no source folder, not ":".
        SourceRow{"ReplaceInAVolumeRootHasNoSourceFolder", NO_KEY, "Archive:", {}, "Disk:Old:", {"Archive:"}, ""},
        SourceRow{"ReplaceInAShortVolumeRootTakesNothing", NO_KEY, "Disk:", {}, "Disk:Old:", {}, ""},
        SourceRow{"ReplaceWithNoWindowKeepsTheSource", NO_KEY, "", {}, "Disk:Old:", {}, "Disk:Old:"},
        SourceRow{"AddFromTheSameFolderKeepsTheSource",
                  COMMAND,
                  "Disk:Work:",
                  {"Disk:Work:a.txt"},
                  "Disk:Work:",
                  {"Disk:Work:a.txt"},
                  "Disk:Work:"},
        SourceRow{"AddFromAnotherFolderClearsTheSource",
                  SHIFT,
                  "Disk:Work:",
                  {"Disk:Work:a.txt"},
                  "Disk:Old:",
                  {"Disk:Work:a.txt"},
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Sequence: Replace sets the source to "Disk:Work:", Option clears box and source, and Command
// then adds a.txt from that same folder. The source must stay empty, even though the selection
// comes from the folder picked before.
TEST_F(ToolbarTest, AddAfterClearLeavesNoSourceFolder)
{
    Window1& w = tree();
    finderShows("Disk:Work:", {"Disk:Work:a.txt"});
    click(1, NO_KEY);
    // Guards the premise. Without the source set by the first Replace, the final empty source
    // would show nothing.
    ASSERT_EQ(w.selectedFileListsPath, "Disk:Work:");
    click(1, OPTION);
    click(1, COMMAND);
    EXPECT_EQ(w.selectedFileList, (std::vector<std::string>{"Disk:Work:a.txt"}));
    EXPECT_EQ(w.selectedFileListsPath, "");
}

// With previousOSMode set to 1, the expectations require the multibyte file name to arrive intact
// and the entries to keep their selection order.
TEST_F(ToolbarTest, OlderFileManagerSelectionComesThroughTheScript)
{
    Window1& w = tree();
    w.previousOSMode = 1;
    finderShows("Disk:Work:", {"Disk:Work:日本語.txt", "Disk:Work:b.txt"});
    click(1, NO_KEY);
    EXPECT_EQ(w.selectedFileList, (std::vector<std::string>{"Disk:Work:日本語.txt", "Disk:Work:b.txt"}));
    EXPECT_EQ(w.selectedFileListsPath, "Disk:Work:");
}

// ---- AddSelectedFileList ----

TEST_F(ToolbarTest, AddSelectedFileListSkipsShortAndKnownEntries)
{
    Window1& w = tree();
    w.selectedFileList = {"Disk:Work:a.txt"};
    // Five characters are too short, six are enough; length counts characters, not bytes.
    w.AddSelectedFileList("Ab:c:\rAb:cd:\rDisk:Work:a.txt\rあいうえ:\rあいうえお:\r\rAb:cd:");
    // Trace: "Ab:c:" has 5 characters and is dropped, while "Ab:cd:" has 6 and is kept. a.txt is
    // already in the box and is dropped. "あいうえ:" has 5 characters though 13 bytes and is dropped,
    // while "あいうえお:" has 6 and is kept. The empty piece and the second "Ab:cd:" are dropped, and
    // the survivors are appended after the existing entry.
    EXPECT_EQ(w.selectedFileList, (std::vector<std::string>{"Disk:Work:a.txt", "Ab:cd:", "あいうえお:"}));
}

// ---- Faces and looks ----

TEST_F(ToolbarTest, FacesFollowTheBoxAfterEveryChange)
{
    // With a non-empty box, the pick-up button shows catchbtn and each face's mask holds its B
    // picture. Once the box is emptied, it shows boxbtn and the G pictures. Move and alias share
    // mask picture 3 in both states.
    Window1& w = tree();
    finderShows("Disk:Work:", {"Disk:Work:a.txt"});

    click(1, NO_KEY);
    EXPECT_EQ(w.Canvas3[1]->Backdrop(), pictures::catchbtn());
    EXPECT_TRUE(hasLook(pictures::catchbtn(), pictures::btnmaskB1()));
    EXPECT_TRUE(hasLook(pictures::copybtn(), pictures::btnmaskB2()));
    EXPECT_TRUE(hasLook(pictures::movebtn(), pictures::btnmaskB3()));
    EXPECT_TRUE(hasLook(pictures::aliasbtn(), pictures::btnmaskB3()));
    EXPECT_TRUE(hasLook(pictures::zipbtn(), pictures::btnmaskB4()));

    // A change made outside the toolbar (the list's remove button, a move).
    w.selectedFileList.clear();
    // SyncPickupFaces is the call expected to bring the button face and every mask in line after a
    // change made outside the toolbar.
    w.SyncPickupFaces();
    EXPECT_EQ(w.Canvas3[1]->Backdrop(), pictures::boxbtn());
    EXPECT_TRUE(hasLook(pictures::boxbtn(), pictures::btnmaskG1()));
    EXPECT_TRUE(hasLook(pictures::copybtn(), pictures::btnmaskG2()));
    EXPECT_TRUE(hasLook(pictures::movebtn(), pictures::btnmaskG3()));
    EXPECT_TRUE(hasLook(pictures::aliasbtn(), pictures::btnmaskG3()));
    EXPECT_TRUE(hasLook(pictures::zipbtn(), pictures::btnmaskG4()));
}

// The first pick-up fills the box. A second window on "Disk:" with nothing selected then replaces
// it with nothing, so faces and count must return to the empty state: boxbtn, G2 on copy, and
// "0項目".
TEST_F(ToolbarTest, ReplaceThatTakesNothingShowsTheEmptyFaces)
{
    Window1& w = tree();
    finderShows("Disk:Work:", {"Disk:Work:a.txt"});
    click(1, NO_KEY);
    model.SetSelection({});
    finderShows("Disk:", {});
    click(1, NO_KEY);
    EXPECT_TRUE(w.selectedFileList.empty());
    EXPECT_EQ(w.Canvas3[1]->Backdrop(), pictures::boxbtn());
    EXPECT_TRUE(hasLook(pictures::copybtn(), pictures::btnmaskG2()));
    EXPECT_EQ(w.StaticText3->Text(), "0項目");
}

// Only presses with no release, so no action runs and the box stays empty. Without keys the
// pressed face shows G1; with Shift it shows B1.
TEST_F(ToolbarTest, PickUpPressShowsTheOppositeLookWithCommandOrShift)
{
    Window1& w = tree();
    rt::Keyboard::Inject(NO_KEY);
    w.Canvas3_MouseDown(1, 5, 5);
    EXPECT_TRUE(hasLook(pictures::boxbtn(), pictures::btnmaskG1()));
    rt::Keyboard::Inject(SHIFT);
    w.Canvas3_MouseDown(1, 5, 5);
    EXPECT_TRUE(hasLook(pictures::boxbtn(), pictures::btnmaskB1()));
}

// Buttons 2 to 5 are the operation buttons. With an empty box none of them may start work, so the
// status text keeps its sentinel, the progress bar stays hidden and copy keeps its G2 mask.
TEST_F(ToolbarTest, OperationButtonsWithAnEmptyBoxDoNothing)
{
    Window1& w = tree();
    w.StaticText3->SetText("before");
    for (int index = 2; index <= 5; ++index)
        click(index, NO_KEY);
    EXPECT_TRUE(w.selectedFileList.empty());
    EXPECT_EQ(w.StaticText3->Text(), "before");
    EXPECT_FALSE(w.ProgressBar1->Visible());
    EXPECT_TRUE(hasLook(pictures::copybtn(), pictures::btnmaskG2()));
}

// ---- Release edges: both edges of the button count as inside ----

struct EdgeRow {
    const char* name;
    int x;
    int y;
    bool acts;
};

class ReleaseEdgeTest : public ToolbarTest, public ::testing::WithParamInterface<EdgeRow> {};

TEST_P(ReleaseEdgeTest, LockButtonActsOnlyInsideItsEdges)
{
    Window1& w = tree();
    // The lock button is 15×15. The rows release at 0 and 15 (acting) and at -1 or 16 (not
    // acting), so inside means 0 ≤ coordinate ≤ 15 on each axis, both edges included.
    ASSERT_EQ(w.Canvas3[0]->Width(), 15);
    ASSERT_EQ(w.Canvas3[0]->Height(), 15);
    // Starting from true, a release that acts flips targetrock to false, hence the expectation
    // !acts.
    pref::targetrock = true;
    w.Canvas3_MouseDown(0, 5, 5);
    w.Canvas3_MouseUp(0, GetParam().x, GetParam().y);
    EXPECT_EQ(pref::targetrock, !GetParam().acts);
    // Acted: the lock's new look; not acted: the press look stays (the same mask).
    EXPECT_TRUE(hasLook(pictures::rockbtn(), pictures::btnmaskG1()));
}

INSTANTIATE_TEST_SUITE_P(Edges, ReleaseEdgeTest,
                         ::testing::Values(EdgeRow{"Origin", 0, 0, true}, EdgeRow{"FarCorner", 15, 15, true},
                                           EdgeRow{"LeftOfIt", -1, 5, false}, EdgeRow{"AboveIt", 5, -1, false},
                                           EdgeRow{"RightOfIt", 16, 5, false}, EdgeRow{"BelowIt", 5, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the stored value false, Open shows G1. The press previews the toggled state with B1, and
// the release stores true and keeps B1, so the press look and the result agree.
TEST_F(ToolbarTest, LockPressShowsTheToggledLookAndOpenShowsTheStoredOne)
{
    Window1& w = tree();
    pref::targetrock = false;
    w.Canvas3_Open(0);
    EXPECT_TRUE(hasLook(pictures::rockbtn(), pictures::btnmaskG1()));
    w.Canvas3_MouseDown(0, 5, 5);
    EXPECT_TRUE(hasLook(pictures::rockbtn(), pictures::btnmaskB1()));
    w.Canvas3_MouseUp(0, 5, 5);
    EXPECT_TRUE(pref::targetrock);
    EXPECT_TRUE(hasLook(pictures::rockbtn(), pictures::btnmaskB1()));
}

// ---- Hover texts ----

TEST_F(ToolbarTest, HoverNamesTheButtonUnlessTheBarIsShown)
{
    // Button 0, the lock, has no hover text; button 1 shows the count of the two-entry box;
    // buttons 2 to 5 name their operations. Each text is preset to "x", so the checks show that
    // enter writes the text and exit clears it.
    Window1& w = tree();
    w.selectedFileList = {"Disk:Work:a.txt", "Disk:Work:b.txt"};
    const std::vector<std::string> expected = {"", "2項目", "コピー", "移動", "エイリアス", "アーカイブ"};
    for (int index = 0; index < 6; ++index) {
        w.StaticText3->SetText("x");
        w.Canvas3_MouseEnter(index);
        EXPECT_EQ(w.StaticText3->Text(), expected[index]) << "button " << index;
        w.Canvas3_MouseExit(index);
        EXPECT_EQ(w.StaticText3->Text(), "") << "button " << index;
    }
    // While the progress bar is visible, entering any button sets the text to "" instead of a
    // name.
    w.ProgressBar1->SetVisible(true);
    for (int index = 0; index < 6; ++index) {
        w.StaticText3->SetText("x");
        w.Canvas3_MouseEnter(index);
        EXPECT_EQ(w.StaticText3->Text(), "") << "button " << index;
    }
}

// ---- The list button ----

TEST_F(ToolbarTest, ControlClickShowsTheListOverTheWindowAndHidesItAgain)
{
    // The list's scroll point and selected row are preset to non-default values, so the checks
    // show that opening resets them to 0 and -1.
    Window1& w = tree();
    w.Canvas4->stackListViewPoint = 7;
    w.Canvas4->selectedFileListRowPos = 3;
    click(1, CONTROL);
    ASSERT_TRUE(w.Canvas4->Visible());
    // The list covers the window from (0, 0) at full width, and its height is 26 pixels less than
    // the window's.
    EXPECT_EQ(w.Canvas4->Left(), 0);
    EXPECT_EQ(w.Canvas4->Top(), 0);
    EXPECT_EQ(w.Canvas4->Width(), w.Width());
    EXPECT_EQ(w.Canvas4->Height(), w.Height() - 26);
    EXPECT_EQ(w.Canvas4->stackListViewPoint, 0);
    EXPECT_EQ(w.Canvas4->selectedFileListRowPos, -1);
    // A second Control-click on the same button hides the list again.
    click(1, CONTROL);
    EXPECT_FALSE(w.Canvas4->Visible());
}

} // namespace

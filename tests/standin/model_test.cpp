/*
 * Exercises the in-memory window model: window ids and front-to-back order, the Change notices its
 * observer gets, how a shown path names and classifies a window, view settings, the selection,
 * revealing items, sorting, focus and processes, and the free helpers FitBounds and ContainerPath.
 * Most tests use the ModelTest fixture, whose observer appends every Change to a vector. Tests
 * compare that vector whole, or clear it right before the step they check. Windows() lists windows
 * front first, and each window added or opened becomes the front one.
 */
#include "standin/model.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

using standin::Bounds;
using standin::Change;
using standin::FocusHolder;
using standin::Model;
using standin::ViewSettings;
using standin::Window;

// Builds a folder window with a name taken from the id. Its default bounds are left, top, right,
// bottom. Passing id 0 lets AddWindow choose the id.
Window folderWindow(int id, const std::string& target, Bounds bounds = {10, 22, 800, 600})
{
    Window w;
    w.id = id;
    w.target = target;
    w.name = "w" + std::to_string(id);
    w.kind = "フォルダ";
    w.bounds = bounds;
    w.sidebarWidth = 180;
    return w;
}

// A list-style ViewSettings that differs from a default-constructed one, so tests can tell which
// settings a window ended up with.
ViewSettings listView()
{
    ViewSettings v;
    v.viewKind = "1";
    v.iconSize = "small";
    v.textSize = "14";
    return v;
}

// A model that records every change its observer sees.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Changes are stored in call order, so an expected vector must list them in the exact
        // order the model emits them.
        model.SetObserver([this](const Change& c) { changes.push_back(c); });
    }

    Model model;
    std::vector<Change> changes;
};

// Ids start at 100 and rise by one for each window added. Both 0 and an id already in use yield a
// fresh id.
TEST_F(ModelTest, WindowsStackFrontToBackWithFreshIds)
{
    const int a = model.AddWindow(folderWindow(0, "HD:a:"));
    const int b = model.AddWindow(folderWindow(0, "HD:b:"));
    const int c = model.AddWindow(folderWindow(a, "HD:c:")); // an id in use gets a new one
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 101);
    EXPECT_EQ(c, 102);
    ASSERT_EQ(model.FrontWindow()->id, c);

    EXPECT_TRUE(model.BringToFront(a));
    EXPECT_EQ(model.Windows()[0].id, a);
    EXPECT_EQ(model.Windows()[1].id, c);
    EXPECT_TRUE(model.CloseWindow(c));
    EXPECT_FALSE(model.CloseWindow(c));
    EXPECT_FALSE(model.WindowExists(c));
    EXPECT_EQ(model.AddWindow(Window{}), 103) << "ids are never reused";

    // BringToFront reports WindowOrder with the moved id. The failed second CloseWindow and the
    // WindowExists query add no notice.
    const std::vector<Change> expected{{Change::What::WindowAdded, a},  {Change::What::WindowAdded, b},
                                       {Change::What::WindowAdded, c},  {Change::What::WindowOrder, a},
                                       {Change::What::WindowClosed, c}, {Change::What::WindowAdded, 103}};
    EXPECT_EQ(changes, expected);
}

// The windows start front to back as c, b, a. Sending c back gives b, a, c.
TEST_F(ModelTest, AWindowSentToTheBackGoesBehindEveryOther)
{
    const int a = model.AddWindow(folderWindow(0, "HD:a:"));
    const int b = model.AddWindow(folderWindow(0, "HD:b:"));
    const int c = model.AddWindow(folderWindow(0, "HD:c:"));
    changes.clear();

    EXPECT_TRUE(model.SendToBack(c));
    EXPECT_TRUE(model.SendToBack(c)) << "already at the back: nothing moves";
    EXPECT_FALSE(model.SendToBack(999));
    std::vector<int> order;
    for (const Window& w : model.Windows())
        order.push_back(w.id);
    EXPECT_EQ(order, (std::vector<int>{b, a, c}));
    // Only the first call moved a window. The repeat returns true with no second WindowOrder, and
    // the unknown id 999 returns false without a notice.
    const std::vector<Change> expected{{Change::What::WindowOrder, c}};
    EXPECT_EQ(changes, expected);
}

// A path to show, with the name, four-letter class code and kind text the window should then
// carry.
struct TargetCase {
    const char* name;
    std::string path;
    std::string windowName;
    std::string classCode;
    std::string kind;
};

class ModelTargetTest : public ::testing::TestWithParam<TargetCase> {};

// Each case opens a new window in a fresh model. The window's name is the last colon-separated
// name of the path, and its class follows the shape of the path.
TEST_P(ModelTargetTest, ShowingAPathNamesAndClassifiesTheWindow)
{
    const TargetCase& c = GetParam();
    Model model;
    // The computer window takes this name, as the empty-path case checks.
    model.SetComputerName("マシン");
    const int id = model.OpenNewWindow(c.path, standin::VIEW_MODE_DEFAULT);
    const Window* w = model.FindWindow(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->target, c.path);
    EXPECT_EQ(w->name, c.windowName);
    EXPECT_EQ(w->classCode, c.classCode);
    EXPECT_EQ(w->kind, c.kind);
}

// A trailing colon is optional for a folder: HD:Users:me still names me and is cfol. A single name
// with a colon is a volume (cdis), and the empty path is the computer. The last argument names
// each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModelTargetTest,
    ::testing::Values(TargetCase{"Folder", "HD:Users:me:書類:", "書類", "cfol", "フォルダ"},
                      TargetCase{"FolderWithoutColon", "HD:Users:me", "me", "cfol", "フォルダ"},
                      TargetCase{"Volume", "Backup:", "Backup", "cdis", "ボリューム"},
                      TargetCase{"Computer", "", "マシン", "ccmp", "コンピュータ"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// With id 0 the front window is used, and with a real id that window. In neither case does the
// order change.
TEST_F(ModelTest, ShowFolderTargetsTheFrontWindowOrTheOneWithTheId)
{
    const int back = model.AddWindow(folderWindow(0, "HD:back:"));
    const int front = model.AddWindow(folderWindow(0, "HD:front:"));

    EXPECT_EQ(model.ShowFolder(0, "HD:x:", standin::VIEW_MODE_TAKE_OVER), front);
    EXPECT_EQ(model.FindWindow(front)->target, "HD:x:");
    EXPECT_EQ(model.ShowFolder(back, "HD:y:", standin::VIEW_MODE_TAKE_OVER), back);
    EXPECT_EQ(model.FindWindow(back)->target, "HD:y:");
    EXPECT_EQ(model.FrontWindow()->id, front) << "showing a folder does not reorder windows";

    const auto before = model.Windows();
    // ShowFolder returns 0 when the id names no window. Comparing the whole window list before and
    // after checks that no field moved.
    EXPECT_EQ(model.ShowFolder(999, "HD:z:", standin::VIEW_MODE_DEFAULT), 0);
    EXPECT_EQ(model.Windows(), before) << "an unknown id changes nothing";

    // The call still returns the window's id, though the target stays.
    EXPECT_EQ(model.ShowFolder(front, "", standin::VIEW_MODE_TAKE_OVER), front);
    EXPECT_EQ(model.FindWindow(front)->target, "HD:x:") << "an empty path keeps the folder";
}

// ShowComputer takes ids the same way as ShowFolder: 0 means the front window, and an unknown id
// returns 0.
TEST_F(ModelTest, ShowComputerTurnsThatWindowIntoTheComputer)
{
    const int back = model.AddWindow(folderWindow(0, "HD:back:"));
    const int front = model.AddWindow(folderWindow(0, "HD:front:"));
    model.SetSelection({"HD:front:a"});

    EXPECT_EQ(model.ShowComputer(back, standin::VIEW_MODE_TAKE_OVER), back);
    const Window* w = model.FindWindow(back);
    EXPECT_EQ(w->target, "");
    EXPECT_EQ(w->classCode, "ccmp");
    EXPECT_EQ(w->name, model.ComputerName());
    EXPECT_EQ(model.FrontWindow()->id, front) << "showing does not reorder windows";
    EXPECT_EQ(model.Selection().size(), 1u) << "a window behind does not hold the selection";

    // Turning the front window into the computer does empty the selection.
    EXPECT_EQ(model.ShowComputer(0, standin::VIEW_MODE_TAKE_OVER), front);
    EXPECT_TRUE(model.Selection().empty());
    EXPECT_EQ(model.ShowComputer(999, standin::VIEW_MODE_DEFAULT), 0);
}

// With no window at all, either call opens one, makes it the front window and returns its non-zero
// id.
TEST_F(ModelTest, ShowFolderWithNoWindowOpensOne)
{
    const int id = model.ShowFolder(0, "HD:a:", standin::VIEW_MODE_DEFAULT);
    ASSERT_NE(id, 0);
    EXPECT_EQ(model.FrontWindow()->id, id);
    EXPECT_EQ(model.FrontWindow()->target, "HD:a:");

    Model empty;
    // A second, untouched model checks that ShowFolderWithSettings gives the window it opens the
    // settings passed in.
    const int withSettings = empty.ShowFolderWithSettings(0, "HD:b:", listView());
    ASSERT_NE(withSettings, 0);
    EXPECT_EQ(empty.FrontWindow()->view, listView());
}

// TAKE_OVER keeps the view the window already had, DEFAULT swaps in the model's default settings,
// and explicit settings replace the view outright.
TEST_F(ModelTest, ViewModesResetKeepOrReplaceTheView)
{
    ViewSettings defaults;
    defaults.viewKind = "2";
    model.SetDefaultViewSettings(defaults);
    Window w = folderWindow(0, "HD:a:");
    w.view = listView();
    const int id = model.AddWindow(w);

    model.ShowFolder(id, "HD:b:", standin::VIEW_MODE_TAKE_OVER);
    EXPECT_EQ(model.FindWindow(id)->view, listView());
    model.ShowFolder(id, "HD:c:", standin::VIEW_MODE_DEFAULT);
    EXPECT_EQ(model.FindWindow(id)->view, defaults);

    ViewSettings custom = listView();
    custom.backgroundRed = "65535";
    // An empty path together with settings changes only the view.
    model.ShowFolderWithSettings(id, "", custom);
    EXPECT_EQ(model.FindWindow(id)->view, custom);
    EXPECT_EQ(model.FindWindow(id)->target, "HD:c:") << "settings alone keep the folder";
}

// The selection belongs to the front window. It is emptied only when that window's target actually
// changes.
TEST_F(ModelTest, ChangingTheFrontFolderEmptiesTheSelection)
{
    const int back = model.AddWindow(folderWindow(0, "HD:back:"));
    const int front = model.AddWindow(folderWindow(0, "HD:front:"));
    model.SetSelection({"HD:front:a"});

    model.ShowFolder(back, "HD:elsewhere:", standin::VIEW_MODE_TAKE_OVER);
    EXPECT_EQ(model.Selection().size(), 1u) << "a window behind does not hold the selection";
    model.ShowFolder(front, "HD:front:", standin::VIEW_MODE_TAKE_OVER);
    EXPECT_EQ(model.Selection().size(), 1u) << "the same folder is no change";
    changes.clear();
    model.ShowFolder(front, "HD:other:", standin::VIEW_MODE_TAKE_OVER);
    EXPECT_TRUE(model.Selection().empty());
    // The window change is reported first, then a Selection notice whose id is 0.
    const std::vector<Change> expected{{Change::What::WindowChanged, front}, {Change::What::Selection, 0}};
    EXPECT_EQ(changes, expected);
}

// A new window is placed 20 pixels right and 20 pixels down from the front one, so 100,50,700,450
// becomes 120,70,720,470. The sidebar width is copied.
TEST_F(ModelTest, NewWindowsOpenInFrontOffsetFromTheFrontOne)
{
    Window w = folderWindow(0, "HD:a:", {100, 50, 700, 450});
    w.view = listView();
    model.AddWindow(w);

    // TAKE_OVER also copies the front window's view.
    const int taken = model.OpenNewWindow("HD:b:", standin::VIEW_MODE_TAKE_OVER);
    const Window* n = model.FrontWindow();
    ASSERT_EQ(n->id, taken);
    EXPECT_EQ(n->bounds, (Bounds{120, 70, 720, 470}));
    EXPECT_EQ(n->sidebarWidth, 180);
    EXPECT_EQ(n->view, listView());

    model.OpenNewWindow("HD:c:", standin::VIEW_MODE_DEFAULT);
    // DEFAULT uses the model's default settings. They were never set here, so the result is a
    // default-constructed ViewSettings.
    EXPECT_EQ(model.FrontWindow()->view, ViewSettings{});
    EXPECT_EQ(model.Windows().size(), 3u);
}

TEST_F(ModelTest, NoWindowOpensOnceTheMostAreOpen)
{
    // Counting from 1, this opens MAX_WINDOWS - 1 windows, which leaves room for exactly one more.
    for (std::size_t i = 1; i < Model::MAX_WINDOWS; ++i)
        ASSERT_NE(model.OpenNewWindow("HD:a:", standin::VIEW_MODE_DEFAULT), 0) << i;
    // The last one that may open, then none.
    const int last = model.OpenNewWindow("HD:b:", standin::VIEW_MODE_DEFAULT);
    EXPECT_NE(last, 0);
    EXPECT_EQ(model.Windows().size(), Model::MAX_WINDOWS);
    changes.clear();
    // Past the cap, OpenNewWindow returns 0, keeps the front window and sends the observer
    // nothing.
    EXPECT_EQ(model.OpenNewWindow("HD:c:", standin::VIEW_MODE_DEFAULT), 0);
    EXPECT_EQ(model.Windows().size(), Model::MAX_WINDOWS);
    EXPECT_EQ(model.FrontWindow()->id, last);
    EXPECT_TRUE(changes.empty());
    // Showing a folder in a window that is open still works.
    EXPECT_EQ(model.ShowFolder(0, "HD:c:", standin::VIEW_MODE_DEFAULT), last);
    // One closed, one may open again.
    model.CloseWindow(last);
    EXPECT_NE(model.OpenNewWindow("HD:c:", standin::VIEW_MODE_DEFAULT), 0);
}

// An item to reveal, the front window's folder beforehand, and the folder and class code the front
// window should show afterwards.
struct RevealCase {
    const char* name;
    std::string frontTarget; // "-": no window at all
    std::string item;
    std::string shown;
    std::string classCode;
};

class ModelRevealTest : public ::testing::TestWithParam<RevealCase> {};

// Reveal shows the item's container, selects just the item, and opens a window only when none
// exists. That is why the count is compared with the larger of the old count and 1.
TEST_P(ModelRevealTest, SelectsTheItemInItsContainer)
{
    const RevealCase& c = GetParam();
    Model model;
    if (c.frontTarget != "-")
        model.OpenNewWindow(c.frontTarget, standin::VIEW_MODE_DEFAULT);
    const std::size_t windows = model.Windows().size();
    model.Reveal(c.item);
    ASSERT_NE(model.FrontWindow(), nullptr);
    EXPECT_EQ(model.FrontWindow()->target, c.shown);
    EXPECT_EQ(model.FrontWindow()->classCode, c.classCode);
    EXPECT_EQ(model.Selection(), std::vector<std::string>{c.item});
    EXPECT_EQ(model.Windows().size(), std::max<std::size_t>(windows, 1));
}

// A subfolder's container is its parent folder. A volume's container is the empty path, so
// revealing HD: turns the front window into the computer (ccmp).
INSTANTIATE_TEST_SUITE_P(Items, ModelRevealTest,
                         ::testing::Values(RevealCase{"FileInShownFolder", "HD:a:", "HD:a:f.txt", "HD:a:", "cfol"},
                                           RevealCase{"FolderInShownFolder", "HD:a:", "HD:a:sub:", "HD:a:", "cfol"},
                                           RevealCase{"ItemElsewhere", "HD:a:", "HD:b:c:f", "HD:b:c:", "cfol"},
                                           RevealCase{"VolumeShowsTheComputer", "HD:a:", "HD:", "", "ccmp"},
                                           RevealCase{"NoWindowYet", "-", "HD:a:f", "HD:a:", "cfol"}),
                         [](const ::testing::TestParamInfo<RevealCase>& info) {
                             return std::string(info.param.name);
                         });

// When a window already shows the container, Reveal brings that window to the front and leaves the
// front one's folder alone.
TEST_F(ModelTest, RevealUsesTheWindowThatShowsTheContainer)
{
    const int computer = model.OpenNewWindow("", standin::VIEW_MODE_DEFAULT);
    const int showing = model.AddWindow(folderWindow(0, "HD:a:"));
    const int front = model.AddWindow(folderWindow(0, "HD:b:"));

    model.Reveal("HD:a:f.txt");
    EXPECT_EQ(model.FrontWindow()->id, showing) << "brought to the front";
    EXPECT_EQ(model.FindWindow(front)->target, "HD:b:") << "the window that was in front keeps its folder";
    EXPECT_EQ(model.Selection(), std::vector<std::string>{"HD:a:f.txt"});

    // HD: lies in the computer, so the computer window opened first is brought forward and no
    // fourth window opens.
    model.Reveal("HD:");
    EXPECT_EQ(model.FrontWindow()->id, computer);
    EXPECT_EQ(model.Windows().size(), 3u);
    EXPECT_EQ(model.Selection(), std::vector<std::string>{"HD:"});
}

// Keys 0 to 5 index the names name, modification, creation, size, kind and label. Any other key
// returns false and keeps the last arrangement.
TEST_F(ModelTest, SortKeysBecomeTheFrontWindowsArrangement)
{
    // With no front window, even a valid key fails.
    EXPECT_FALSE(model.SortFrontWindow(0)) << "no window to sort";
    const int id = model.AddWindow(folderWindow(0, "HD:a:"));
    const char* names[] = {"name", "modification", "creation", "size", "kind", "label"};
    for (int key = 0; key < 6; ++key) {
        EXPECT_TRUE(model.SortFrontWindow(key));
        EXPECT_EQ(model.FindWindow(id)->view.arrangement, names[key]);
    }
    EXPECT_FALSE(model.SortFrontWindow(6));
    EXPECT_FALSE(model.SortFrontWindow(-1));
    EXPECT_EQ(model.FindWindow(id)->view.arrangement, "label");
}

// The model is frontmost unless another program holds the focus. The frontmost flag of the Finder
// process follows IsFrontmost.
TEST_F(ModelTest, FrontmostFollowsWhoHoldsTheFocus)
{
    struct Row {
        FocusHolder holder;
        bool frontmost;
    };
    for (const Row& row : {Row{FocusHolder::Nobody, true}, Row{FocusHolder::FileManager, true},
                           Row{FocusHolder::OtherProgram, false}}) {
        model.Focus().SetHolder(row.holder);
        EXPECT_EQ(model.IsFrontmost(), row.frontmost);
        EXPECT_EQ(model.FindProcess("Finder")->frontmost, row.frontmost);
    }

    // An installed focus reader takes the fake's place.
    standin::FakeFocus real;
    real.SetHolder(FocusHolder::FileManager);
    // Once set, this focus source is read in place of model.Focus().
    model.SetFocusSource(&real);
    EXPECT_TRUE(model.IsFrontmost());
    // Passing nullptr goes back to model.Focus(). The loop left its holder as OtherProgram, hence
    // false.
    model.SetFocusSource(nullptr);
    EXPECT_FALSE(model.IsFrontmost());
}

// A fresh model already lists Finder, which the focus test reads, and System Events, which is
// invisible: two processes.
TEST_F(ModelTest, ProcessesKeepTheirFlags)
{
    EXPECT_TRUE(model.FindProcess("System Events"));
    EXPECT_FALSE(model.FindProcess("System Events")->visible);
    EXPECT_FALSE(model.FindProcess("Tovarin"));

    // SetProcess with a name already listed replaces that entry rather than adding one, so the
    // count is three, not four.
    model.SetProcess({"Tovarin", true, true});
    model.SetProcess({"Tovarin", false, true});
    EXPECT_EQ(model.Processes().size(), 3u);
    EXPECT_FALSE(model.FindProcess("Tovarin")->visible);
    EXPECT_TRUE(model.RemoveProcess("System Events"));
    EXPECT_FALSE(model.FindProcess("System Events"));
}

// Each Activate call adds one to the count and calls the hook once.
TEST_F(ModelTest, ActivationCountsAndCallsTheHook)
{
    int raised = 0;
    model.SetActivateHook([&] { ++raised; });
    model.Activate();
    model.Activate();
    EXPECT_EQ(model.ActivationCount(), 2);
    EXPECT_EQ(raised, 2);
}

// FitBounds first caps the width and height to the area's. It then moves the bounds only when not
// one column or row overlaps the area, and only by the least distance that brings them inside.
TEST(FitBoundsTest, CapsTheSizeAndMovesOnlyBoundsWhollyOffTheArea)
{
    const Bounds area{0, 30, 1280, 800}; // 1280 x 770, a panel above
    struct Row {
        const char* name;
        Bounds asked;
        Bounds fitted;
    };
    // FarAway is 800 by 600 and lies wholly below and to the right, so it lands against the right
    // and bottom edges at 480,200,1280,800. TheWholeIntRange is first capped to 1280 by 770 at
    // INT_MIN, is still wholly off the area, and so moves to the area's corner. Reversed edges
    // collapse to zero size at the left and top.
    const Row rows[] = {
        {"Inside", {100, 60, 900, 600}, {100, 60, 900, 600}},
        {"TheWholeArea", {0, 30, 1280, 800}, {0, 30, 1280, 800}},
        {"OnePixelPastTheRight", {1, 30, 1281, 800}, {1, 30, 1281, 800}},
        {"OnePixelWiderThanTheArea", {0, 30, 1281, 800}, {0, 30, 1280, 800}},
        {"OnePixelAboveTheTop", {100, 29, 900, 600}, {100, 29, 900, 600}},
        {"OnePixelTallerThanTheArea", {100, 30, 900, 801}, {100, 30, 900, 800}},
        {"PartlyLeftOfTheArea", {-500, 60, 300, 600}, {-500, 60, 300, 600}},
        // One column or row on the area stays; none moves in by the least.
        {"OneColumnOnTheLeft", {-799, 60, 1, 600}, {-799, 60, 1, 600}},
        {"WhollyLeftOfTheArea", {-800, 60, 0, 600}, {0, 60, 800, 600}},
        {"OneColumnOnTheRight", {1279, 60, 2079, 600}, {1279, 60, 2079, 600}},
        {"WhollyRightOfTheArea", {1280, 60, 2080, 600}, {480, 60, 1280, 600}},
        {"OneRowOnTheTop", {100, -539, 900, 31}, {100, -539, 900, 31}},
        {"WhollyAboveTheArea", {100, -540, 900, 30}, {100, 30, 900, 600}},
        {"OneRowAtTheBottom", {100, 799, 900, 1339}, {100, 799, 900, 1339}},
        {"WhollyBelowTheArea", {100, 800, 900, 1340}, {100, 260, 900, 800}},
        {"AMillionPixels", {0, 0, 1000000, 1000000}, {0, 0, 1280, 770}},
        {"FarAway", {1000000, 1000000, 1000800, 1000600}, {480, 200, 1280, 800}},
        {"TheWholeIntRange", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 30, 1280, 800}},
        {"EdgesTheWrongWayRound", {900, 600, 100, 60}, {900, 600, 900, 600}},
    };
    // The row name is streamed into each failure, so a failing case can be told apart.
    for (const Row& row : rows)
        EXPECT_EQ(standin::FitBounds(row.asked, area), row.fitted) << row.name;
}

// Paths use colons, and a trailing colon marks a folder or volume. The container keeps its own
// trailing colon.
TEST(ContainerPathTest, CutsTheLastName)
{
    EXPECT_EQ(standin::ContainerPath("HD:a:b:"), "HD:a:");
    EXPECT_EQ(standin::ContainerPath("HD:a:f.txt"), "HD:a:");
    EXPECT_EQ(standin::ContainerPath("HD:a:"), "HD:");
    // The container of a volume and the container of the empty path are both empty.
    EXPECT_EQ(standin::ContainerPath("HD:"), "");
    EXPECT_EQ(standin::ContainerPath(""), "");
}

} // namespace

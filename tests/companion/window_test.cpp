// The companion window as a whole: the shell and its controls, colours, the
// context menu, and opening, closing and reopening with the settings.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/core/workers.h"
#include "fixture.h"
#include "rt/core/thread.h"
#include "rt/core/timer.h"
#include "pickup/mylistview.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "stack/mycontainercontrol.h"

namespace {

using companiontest::CompanionTest;
using tovarin::AppData;
using tovarin::Window1;
namespace pref = tovarin::preference;

// Checks the companion window built by the fixture's window() accessor: its frame, size limits,
// controls and their stacking order, the background and header colours chosen from the colour
// settings, the context menu, and which resizes count as the user's. ReopenTest goes through the
// close box, where Close asks the application to quit through an onClose hook, and closeAndReopen
// reads the saved settings back into freshly reset preference variables, so the next window()
// shows only what was written. Its later cases give the save a preferences folder that cannot be
// made, a pipe behind a symbolic link or a file that holds no preferences, and give the start a
// file of extreme numbers, and each expects the quit to go through and the window to open within
// its bounds.
class WindowTest : public CompanionTest {};

TEST_F(WindowTest, TheAccessorBuildsOneFloatingWindowAndShowsIt)
{
    // No window exists until the accessor is first called; the second call returns the same
    // object.
    EXPECT_FALSE(Window1::Exists());
    Window1& w = window();
    EXPECT_EQ(&window(), &w);
    EXPECT_TRUE(w.IsOpen());
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.Frame(), rt::Window::FrameGlobalFloating);
    EXPECT_EQ(w.Title(), "");
    EXPECT_TRUE(w.CloseButton());
    EXPECT_FALSE(w.MaximizeButton());
    EXPECT_FALSE(w.MinimizeButton());
    // The starting background is the default colour mode's colour, the same one the colour table
    // below expects for mode 0.
    EXPECT_EQ(w.BackColor(), rt::RGB(214, 221, 229));
    EXPECT_EQ(w.tabBlockHeight, -1);
    EXPECT_TRUE(w.selectedFileList.empty());

    // Size limits hold for code and for the user alike.
    w.SetWidth(50);
    w.SetHeight(2000);
    EXPECT_EQ(w.Width(), 135);
    EXPECT_EQ(w.Height(), 1100);
    rt::testing::WindowHarness harness(w);
    harness.resizeByUser(500, 100);
    EXPECT_EQ(w.Width(), 400);
    EXPECT_EQ(w.Height(), 178);
}

TEST_F(WindowTest, ControlsStartAsDesignedAndAreFoundByName)
{
    Window1& w = window();
    // The six toolbar faces in their order; Canvas3 is a control array, so FindControl takes an
    // index and returns the same element.
    const std::shared_ptr<rt::Picture> faces[] = {pictures::rockbtn(), pictures::boxbtn(),   pictures::copybtn(),
                                                  pictures::movebtn(), pictures::aliasbtn(), pictures::zipbtn()};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(faces[i], nullptr);
        EXPECT_EQ(w.Canvas3[i]->Backdrop(), faces[i]) << i;
        EXPECT_EQ(w.FindControl("Canvas3", i), w.Canvas3[i]);
    }
    EXPECT_EQ(w.StaticText3->Text(), "");
    EXPECT_FALSE(w.ProgressBar1->Visible());
    EXPECT_FALSE(w.Canvas5->Visible());
    EXPECT_FALSE(w.Canvas4->Visible());
    EXPECT_EQ(w.FindControl("ListBox1"), w.ListBox1);
    // At -1 and 302 wide in a 300-wide window, the tree reaches one pixel beyond each side edge.
    EXPECT_EQ(w.ListBox1->Left(), -1);
    EXPECT_EQ(w.ListBox1->Width(), 302);
    EXPECT_EQ(w.StaticText1->Text(), "ディレクトリ");
    EXPECT_EQ(w.StaticText2->Text(), "スタック");
    // 22 is the height each tab row takes in the stack list; 3 tabs make the 66 of the layout
    // tests.
    EXPECT_EQ(w.myContainerControl1->IniHeight, 22);
    EXPECT_EQ(w.myContainerControl1->ButtonDownIdx, -1);
    // Pins the two timers' periods, the first timer's mode and the three threads' priorities at
    // their design values.
    EXPECT_EQ(w.Timer1->Period(), 200);
    EXPECT_EQ(w.Timer2->Period(), 5000);
    EXPECT_EQ(w.Timer1->Mode(), 0);
    EXPECT_EQ(w.Thread1->Priority(), 2);
    EXPECT_EQ(w.myOpenPathThread1->Priority(), 3);
    EXPECT_EQ(w.Thread2->Priority(), 1);
    // The order of creation is the stacking order (later controls on top):
    // each section makes its own between the window's, and the picked-file
    // list lies over the toolbar and the status text.
    std::vector<std::string> order;
    // ControlAt walks the controls in creation order, so the Canvas3 array appears once per
    // element, six times.
    for (int i = 0; i < w.ControlCount(); ++i)
        order.push_back(w.ControlAt(i).Name());
    const std::vector<std::string> expected = {"ListBox1",
                                               "PopupMenu1",
                                               "BevelButton1",
                                               "DisclosureTriangle1",
                                               "StaticText1",
                                               "DisclosureTriangle2",
                                               "StaticText2",
                                               "Canvas2",
                                               "myContainerControl1",
                                               "Rectangle1",
                                               "Line1",
                                               "Line2",
                                               "Canvas1",
                                               "Canvas3",
                                               "Canvas3",
                                               "Canvas3",
                                               "Canvas3",
                                               "Canvas3",
                                               "Canvas3",
                                               "StaticText3",
                                               "Canvas4",
                                               "Canvas5",
                                               "ProgressBar1"};
    EXPECT_EQ(order, expected);
    // The folder tree lists the volumes.
    ASSERT_EQ(w.ListBox1->ListCount(), 1);
    EXPECT_EQ(w.ListBox1->Cell(0, 1), "Disk:");

    // Widening by the user carries the locked controls.
    rt::testing::WindowHarness harness(w);
    // Widening by 50 grows the right-locked controls by as much (the tree from 302 to 352) and
    // moves those locked to the right edge; the sixth toolbar button is expected at 94.
    harness.resizeByUser(350, 433);
    EXPECT_EQ(w.ListBox1->Width(), 352);
    EXPECT_EQ(w.PopupMenu1->Width(), 320);
    EXPECT_EQ(w.BevelButton1->Left(), 329);
    EXPECT_EQ(w.Canvas2->Left(), 336);
    EXPECT_EQ(w.myContainerControl1->Width(), 350);
    EXPECT_EQ(w.Canvas1->Width(), 350);
    EXPECT_EQ(w.Canvas3[5]->Left(), 94);
}

TEST_F(WindowTest, TheBackgroundColourAndHeaderTextFollowTheSettings)
{
    struct Case {
        const char* name;
        int mode;
        std::string custom;
        rt::Color background;
        rt::Color header;
    };
    const rt::Color dark = rt::RGB(88, 88, 88);
    const rt::Color light = rt::RGB(235, 235, 235);
    // Modes 0 to 2 pick fixed colours; mode 3 parses "r,g,b", taking a missing part as 0 and an
    // empty text as black. The headers turn light (235) while r + g + b is 559 or less and dark
    // (88) from 560 on: 200 + 200 + 159 against 200 + 200 + 160.
    const Case cases[] = {
        {"default", 0, "", rt::RGB(214, 221, 229), dark},
        {"grey", 1, "", rt::RGB(195, 195, 195), dark},
        {"white", 2, "", rt::RGB(255, 255, 255), dark},
        {"custom, 559", 3, "200,200,159", rt::RGB(200, 200, 159), light},
        {"custom, 560", 3, "200,200,160", rt::RGB(200, 200, 160), dark},
        {"custom, empty", 3, "", rt::RGB(0, 0, 0), light},
        {"custom, missing field", 3, "250,250", rt::RGB(250, 250, 0), light},
    };
    Window1& w = window();
    for (const Case& c : cases) {
        pref::WinColorMode = c.mode;
        pref::BaseWinColor = c.custom;
        w.SetWinBaseColor();
        EXPECT_EQ(w.BackColor(), c.background) << c.name;
        // The colour in force is also written back to pref::WindowBaseColor.
        EXPECT_EQ(pref::WindowBaseColor, c.background) << c.name;
        EXPECT_EQ(w.StaticText1->TextColor(), c.header) << c.name;
        EXPECT_EQ(w.StaticText2->TextColor(), c.header) << c.name;
    }
    // Another mode keeps the colour in force and recomputes the headers.
    pref::WindowBaseColor = rt::RGB(10, 10, 10);
    pref::WinColorMode = 7;
    w.SetWinBaseColor();
    EXPECT_EQ(w.BackColor(), rt::RGB(250, 250, 0));
    EXPECT_EQ(w.StaticText1->TextColor(), light);
    // The tree keeps its visibility.
    w.DisclosureTriangle1->SetValue(false);
    w.SetWinBaseColor();
    EXPECT_FALSE(w.ListBox1->Visible());
}

TEST_F(WindowTest, TheContextMenuTurnsTheLockAndShowAllFoldersOver)
{
    Window1& w = window();
    rt::testing::WindowHarness harness(w);
    // A point on the window's own background, left of the toolbar buttons.
    const int x = 2, y = w.Height() - 3;

    // Called without a choice, contextMenu only opens the menu and returns its entries: path,
    // check mark and whether it is a separator.
    std::vector<rt::testing::MenuEntry> menu = harness.contextMenu(x, y);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].path, "ターゲットウインドウを固定");
    EXPECT_TRUE(menu[0].checked);
    EXPECT_EQ(menu[1].path, "フォルダを全て表示");
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(menu[2].separator);
    EXPECT_EQ(menu[3].path, "環境設定");

    // Turning the lock off also redraws the lock face's mask; the ASSERT makes sure the two masks
    // differ at (7, 7), so the pixel comparison can tell them apart.
    harness.contextMenu(x, y, "ターゲットウインドウを固定");
    EXPECT_FALSE(pref::targetrock);
    // The lock face's mask now shows the lock off: btnmaskG1 drawn into it.
    const auto mask = pictures::rockbtn()->Mask();
    ASSERT_NE(rt::PicturePixel(*pictures::btnmaskB1(), 7, 7), rt::PicturePixel(*pictures::btnmaskG1(), 7, 7));
    EXPECT_EQ(rt::PicturePixel(*mask, 7, 7), rt::PicturePixel(*pictures::btnmaskG1(), 7, 7));
    harness.contextMenu(x, y, "フォルダを全て表示");
    EXPECT_TRUE(w.allFolderViewMode);

    // The entries returned with a choice show the checks as the menu opened, before the choice:
    // lock unchecked and show-all checked, after which the lock is on again.
    menu = harness.contextMenu(x, y, "ターゲットウインドウを固定");
    EXPECT_FALSE(menu[0].checked);
    EXPECT_TRUE(menu[1].checked);
    EXPECT_TRUE(pref::targetrock);
    harness.contextMenu(x, y, "フォルダを全て表示");
    EXPECT_FALSE(w.allFolderViewMode);
}

TEST_F(WindowTest, ResizingIsRaisedOnlyWhileTheUserDrags)
{
    Window1& w = window();
    // After ProcessEvents the code-set height has run Resized, which put the toolbar line at 474,
    // yet changeVorelPoundsFlg stays false; only resizeByUser sets it.
    w.SetHeight(500);
    rt::testing::ProcessEvents();
    EXPECT_FALSE(w.changeVorelPoundsFlg) << "a size set by code raises Resized only";
    EXPECT_EQ(w.Line2->Y1(), 500 - 26) << "Resized laid the window out";

    rt::testing::WindowHarness harness(w);
    harness.resizeByUser(300, 450);
    EXPECT_TRUE(w.changeVorelPoundsFlg);
}

// ---- opening, closing and reopening ----------------------------------------

class ReopenTest : public CompanionTest {
protected:
    // Three rows of path, a mode column and 7, each ended by a carriage return; stored C, B, A
    // with modes 0, 2, 1, they come back as A, B, C with RowTypeMode 1, 2, 0, in reverse row
    // order.
    static constexpr const char* TABS = "<ROW><COL>Disk:C:</COL><COL>0</COL><COL>7</COL></ROW>\r"
                                        "<ROW><COL>Disk:B:</COL><COL>2</COL><COL>7</COL></ROW>\r"
                                        "<ROW><COL>Disk:A:</COL><COL>1</COL><COL>7</COL></ROW>\r";

    // Closes the window as its close box does, then reads the settings back
    // from the file into fresh variables and builds the window anew.
    void closeAndReopen()
    {
        // The ASSERT stops the test if Close did not reach the application's onClose; the flag is
        // then cleared for the next close.
        window().Close();
        ASSERT_TRUE(quitAsked);
        quitAsked = false;
        // Destroying the window and resetting every preference to its start value before reading
        // leaves the file as the only source for the next window().
        Window1::DestroyInstance();
        pref::resetToStartValues();
        pref::readPrefs();
        pref::TopLine = 44;
    }

    void SetUp() override
    {
        CompanionTest::SetUp();
        // The hook captures this, so TearDown clears it before the fixture ends and no pointer to
        // a finished fixture stays in the application.
        rt::testing::App().onClose = [this] { quitAsked = true; };
    }

    void TearDown() override
    {
        rt::testing::App().onClose = nullptr;
        CompanionTest::TearDown();
    }

    // The stack's paths in the order the list shows them.
    std::vector<std::string> tabPaths() { return window().myContainerControl1->PathList; }

    bool quitAsked = false;
};

TEST_F(ReopenTest, BoundsSectionsTabsAndSeparatorComeBack)
{
    // With SyncFinderState "NO" the stored bounds are applied and the first toolbar button shows
    // syncicon2; the next test leaves it unset and gets neither.
    pref::SyncFinderState = "NO";
    pref::WinLeft = 100;
    pref::WinTop = 120;
    pref::WinWidth = 250;
    pref::WinHeight = 500;
    pref::TabList = TABS;
    pref::SeparaterPos = 150;

    Window1& w = window();
    EXPECT_EQ(w.Left(), 100);
    EXPECT_EQ(w.Top(), 120);
    EXPECT_EQ(w.Width(), 250);
    EXPECT_EQ(w.Height(), 500);
    EXPECT_EQ(w.Canvas3[0]->Backdrop(), pictures::syncicon2());
    EXPECT_EQ(tabPaths(), (std::vector<std::string>{"Disk:A:", "Disk:B:", "Disk:C:"}));
    EXPECT_EQ(w.myContainerControl1->RowTypeMode, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(w.myContainerControl1->ButtonDownIdx, -1);
    // The bar restored 150 pixels above the bottom edge.
    EXPECT_EQ(w.Canvas1->Top(), 350);
    // 101 is 500 - 350 - 49, the height the bar's position gives.
    EXPECT_EQ(w.tabBlockHeight, 500 - 350 - 49);

    // The user moves the window and drags the bar, then closes.
    w.SetLeft(140);
    // ProcessEvents lets Resized lay out at 520 before the drag, so the bar's 300 is saved as 220
    // from the bottom and comes back at 300.
    w.SetHeight(520);
    rt::testing::ProcessEvents();
    w.sepDownPosY = 0;
    w.MoveSeparater(0, 300 - w.Canvas1->Top());
    ASSERT_EQ(w.Canvas1->Top(), 300);
    closeAndReopen();

    Window1& again = window();
    EXPECT_EQ(again.Left(), 140);
    EXPECT_EQ(again.Top(), 120);
    EXPECT_EQ(again.Width(), 250);
    EXPECT_EQ(again.Height(), 520);
    EXPECT_TRUE(again.DisclosureTriangle1->Value());
    EXPECT_TRUE(again.DisclosureTriangle2->Value());
    EXPECT_EQ(again.Canvas1->Top(), 300);
    EXPECT_EQ(tabPaths(), (std::vector<std::string>{"Disk:A:", "Disk:B:", "Disk:C:"}));
    EXPECT_EQ(again.myContainerControl1->RowTypeMode, (std::vector<int>{1, 2, 0}));
    // Closing through the close box leaves the application in its quit mode.
    EXPECT_TRUE(AppData().appQuitMode);
}

TEST_F(ReopenTest, ClosedSectionsStayClosedAndASnappedBarFitsItsTabs)
{
    pref::TabList = TABS;
    // "OFF" for the first section opens the window with the directory closed and the stack header
    // at the top, at 20.
    pref::Part1Mode = "OFF";
    Window1& w = window();
    EXPECT_FALSE(w.DisclosureTriangle1->Value());
    EXPECT_FALSE(w.ListBox1->Visible());
    EXPECT_TRUE(w.DisclosureTriangle2->Value());
    EXPECT_EQ(w.DisclosureTriangle2->Top(), 20);

    // The sections are swapped before closing, so the save must write the current triangles and
    // not the values read at the start.
    w.DisclosureTriangle1->SetValue(true);
    w.DisclosureTriangle2->SetValue(false);
    closeAndReopen();
    EXPECT_EQ(pref::Part1Mode, "ON");
    EXPECT_EQ(pref::Part2Mode, "OFF");
    // No drag since the start: "-1" was stored, the stack fits its tabs.
    EXPECT_EQ(pref::SeparaterPos, -1);

    Window1& again = window();
    EXPECT_TRUE(again.DisclosureTriangle1->Value());
    EXPECT_FALSE(again.DisclosureTriangle2->Value());
    EXPECT_FALSE(again.myContainerControl1->Visible());
    EXPECT_EQ(again.tabBlockHeight, -1);
    EXPECT_EQ(again.DisclosureTriangle2->Top(), again.Height() - 46);
    // With following on the stored bounds are not applied.
    EXPECT_EQ(again.Width(), 300);
    EXPECT_EQ(again.Height(), 433);
    EXPECT_EQ(again.Canvas3[0]->Backdrop(), pictures::rockbtn());
}

TEST_F(ReopenTest, AFailedSaveStillQuits)
{
    // A preferences folder that cannot be made: a file holds its place.
    const std::filesystem::path blocked = m_config.write("plain");
    ::setenv("XDG_CONFIG_HOME", (blocked / "config").c_str(), 1);
    window().Close();
    EXPECT_TRUE(quitAsked);
    EXPECT_TRUE(AppData().appQuitMode);
    EXPECT_FALSE(window().IsOpen());
}

TEST_F(ReopenTest, ASaveRefusedOverAPipeIsToldOnStderrAndStillQuits)
{
    // The preferences file is an alias to a named pipe: the pipe stays, the
    // reason is written out, and the program quits.
    const std::filesystem::path folder = m_config.mkdir("com.varnoke.preferences");
    const std::filesystem::path pipe = m_config.path() / "pipe";
    // A named pipe with mode 0600 takes the preferences file's place through a symbolic link;
    // symlink_status checks the pipe without following a link, and both must still exist after the
    // refused save.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink(pipe, folder / "tovarin.prefs");
    ::testing::internal::CaptureStderr();
    window().Close();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("the settings were not saved"), std::string::npos) << told;
    EXPECT_NE(told.find("tovarin.prefs"), std::string::npos) << told;
    EXPECT_NE(told.find("is not a regular file"), std::string::npos) << told;
    EXPECT_TRUE(quitAsked);
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(pipe)));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "tovarin.prefs"));
}

TEST_F(ReopenTest, AFileThatIsNoPreferencesIsKeptAndToldOnceOnStderr)
{
    const std::filesystem::path folder = m_config.mkdir("com.varnoke.preferences");
    // The unreadable file is written and read before the close, so the save meets it in the
    // folder.
    m_config.write("com.varnoke.preferences/tovarin.prefs", "not preferences at all");
    pref::readPrefs();
    ::testing::internal::CaptureStderr();
    window().Close();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quitAsked);
    std::vector<std::string> names;
    // Sorted, the new tovarin.prefs comes first and the kept copy second, since its name only adds
    // to that one; rfind at 0 returning 0 tests the prefix.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("tovarin.prefs.unreadable-", 0), 0u) << names[1];
    const std::string kept = (folder / names[1]).string();
    const std::size_t at = told.find("could not be read as preferences");
    EXPECT_NE(at, std::string::npos) << told;
    // Searching again past the first match finds nothing, so the reason is written exactly once,
    // naming the copy that was kept.
    EXPECT_EQ(told.find("could not be read as preferences", at + 1), std::string::npos) << told;
    EXPECT_NE(told.find(kept), std::string::npos) << told;
}

// Whatever numbers the preferences file holds, the window opens on them as
// on numbers it could have written: the separator's distance is held to the
// window's height where it is used, the bounds to the screen and the colour
// to bytes, so no sum overflows (the sanitizer build stops at one).
TEST_F(ReopenTest, ExtremeStoredNumbersOpenAWindowOnTheScreen)
{
    struct Case {
        const char* name;
        const char* number;
        int byte; // the colour component it gives
    };
    // Each number goes into the four bounds, the separator distance and all three colour parts in
    // mode 3; byte is the part it must give, INT_MAX and the huge text held to 255, the rest to 0.
    const Case cases[] = {
        {"INT_MAX", "2147483647", 255},
        {"INT_MIN", "-2147483648", 0},
        {"-1", "-1", 0},
        {"0", "0", 0},
        {"huge text", "99999999999999999999999", 255},
        {"huge negative text", "-99999999999999999999999", 0},
    };
    const std::filesystem::path folder = m_config.mkdir("com.varnoke.preferences");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.number;
        const auto tag = [](const std::string& name, const std::string& value) {
            return "<" + name + ">" + value + "</" + name + ">";
        };
        // The root prop element holds tags separated by carriage returns, and the tab list a META
        // row of field names and the TABS rows in a RECORD.
        m_config.write("com.varnoke.preferences/tovarin.prefs",
                       "<prop>\r" + tag("left", n) + tag("top", n) + tag("width", n) + tag("height", n) + "\r"
                           + tag("SeparaterPos", n) + "\r" + tag("WinColor", n + "," + n + "," + n)
                           + tag("WinColorMode", "3") + "\r" + tag("SyncFinderState", "NO") + "\r"
                           + "<TabList><META><FIELD>PATH</FIELD><FIELD>MODE</FIELD></META>\r" + tag("RECORD", TABS)
                           + "</TabList>\r</prop>\n");
        // Reset then read, so each case starts only from its own file and nothing is left from the
        // case before.
        resetSettings();
        pref::readPrefs();
        pref::TopLine = 44;

        Window1& w = window();
        // A full layout, as every resize makes, follows the restored height.
        rt::testing::ProcessEvents();
        w.SetmyContainerControlPos();
        // The window must lie within 1440 x 900, the bar and the stack list inside it, the height
        // between -1 and the window's height, and the tree never negative.
        EXPECT_GE(w.Left(), 0);
        EXPECT_GE(w.Top(), 0);
        EXPECT_LE(w.Left() + w.Width(), 1440);
        EXPECT_LE(w.Top() + w.Height(), 900);
        EXPECT_GE(w.Canvas1->Top(), 0);
        EXPECT_LT(w.Canvas1->Top(), w.Height());
        EXPECT_GE(w.tabBlockHeight, -1);
        EXPECT_LE(w.tabBlockHeight, w.Height());
        EXPECT_GE(w.myContainerControl1->Top(), 0);
        EXPECT_LE(w.myContainerControl1->Top(), w.Height());
        EXPECT_GE(w.ListBox1->Height(), 0);
        EXPECT_EQ(pref::WindowBaseColor, rt::RGB(c.byte, c.byte, c.byte));

        // Each case closes and destroys its window, so the next window() reads the next file.
        window().Close();
        ASSERT_TRUE(quitAsked);
        quitAsked = false;
        Window1::DestroyInstance();
    }
}

} // namespace

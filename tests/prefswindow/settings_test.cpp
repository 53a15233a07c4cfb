// Loading the settings into the panel and the two buttons: "設定" writes the
// controls back, "キャンセル" (and any other close) writes nothing; both end
// preference mode, show the companion window and close the window.

#include "prefsfixture.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"

namespace prefstest {
namespace {

using tovarin::AppData;
using tovarin::myPreferenceControl;
namespace pref = tovarin::preference;

// Every setting the panel edits.
struct Settings {
    // Each field mirrors one `pref` global of the same name. The modes are ints, and everything
    // else is kept as the stored text, so malformed values such as "3x" or "256" can be stored
    // exactly as written.
    int WinColorMode = 0;
    std::string BaseWinColor;
    std::string SyncFinderState;
    std::string ShareTabAllWin;
    int NewTabPathMode = 0;
    int FileCopyExecType = 0;
    int ViewTakeOverFlg = 0;
    std::string FNDRwindowView, FNDRpreview, FNDRiconSizeA, FNDRiconSizeB, FNDRtextSize, FNDRargmnt, FNDRfGrid,
        FNDRbackColor, FNDRwcR, FNDRwcG, FNDRwcB;

    // The defaulted equality compares every field. `EXPECT_EQ` uses it, and `PrintTo` below
    // renders both sides when it fails.
    friend bool operator==(const Settings&, const Settings&) = default;

    // This brace list is positional and follows the field declaration order. Reordering either
    // side would pair fields of the same type with the wrong globals, and it would still compile.
    static Settings stored()
    {
        return {pref::WinColorMode,   pref::BaseWinColor,     pref::SyncFinderState, pref::ShareTabAllWin,
                pref::NewTabPathMode, pref::FileCopyExecType, pref::ViewTakeOverFlg, pref::FNDRwindowView,
                pref::FNDRpreview,    pref::FNDRiconSizeA,    pref::FNDRiconSizeB,   pref::FNDRtextSize,
                pref::FNDRargmnt,     pref::FNDRfGrid,        pref::FNDRbackColor,   pref::FNDRwcR,
                pref::FNDRwcG,        pref::FNDRwcB};
    }

    // Tests call this before `open()`, so that the panel loads these values when the window is
    // built.
    void store() const
    {
        pref::WinColorMode = WinColorMode;
        pref::BaseWinColor = BaseWinColor;
        pref::SyncFinderState = SyncFinderState;
        pref::ShareTabAllWin = ShareTabAllWin;
        pref::NewTabPathMode = NewTabPathMode;
        pref::FileCopyExecType = FileCopyExecType;
        pref::ViewTakeOverFlg = ViewTakeOverFlg;
        pref::FNDRwindowView = FNDRwindowView;
        pref::FNDRpreview = FNDRpreview;
        pref::FNDRiconSizeA = FNDRiconSizeA;
        pref::FNDRiconSizeB = FNDRiconSizeB;
        pref::FNDRtextSize = FNDRtextSize;
        pref::FNDRargmnt = FNDRargmnt;
        pref::FNDRfGrid = FNDRfGrid;
        pref::FNDRbackColor = FNDRbackColor;
        pref::FNDRwcR = FNDRwcR;
        pref::FNDRwcG = FNDRwcG;
        pref::FNDRwcB = FNDRwcB;
    }
};

// googletest finds this overload through argument-dependent lookup in the same namespace. Failure
// messages then show each field instead of raw bytes.
void PrintTo(const Settings& s, std::ostream* os)
{
    *os << "{WinColorMode " << s.WinColorMode << ", BaseWinColor '" << s.BaseWinColor << "', Sync '"
        << s.SyncFinderState << "', Share '" << s.ShareTabAllWin << "', NewTab " << s.NewTabPathMode << ", Copy "
        << s.FileCopyExecType << ", TakeOver " << s.ViewTakeOverFlg << ", view '" << s.FNDRwindowView
        << "', preview '" << s.FNDRpreview << "', A '" << s.FNDRiconSizeA << "', B '" << s.FNDRiconSizeB
        << "', text '" << s.FNDRtextSize << "', argmnt '" << s.FNDRargmnt << "', grid '" << s.FNDRfGrid
        << "', back '" << s.FNDRbackColor << "', wc '" << s.FNDRwcR << "','" << s.FNDRwcG << "','" << s.FNDRwcB
        << "'}";
}

// Settings as the panel itself writes them: "設定" gives them back unchanged.
Settings written()
{
    // Every value here is one the controls can show exactly. The load test below traces them to
    // the controls: `FNDRiconSizeA` "64" becomes slider 12, and `WinColorMode` 3 becomes
    // `RadioButton3[1]`.
    Settings s;
    s.WinColorMode = 3;
    s.BaseWinColor = "10,20,30";
    s.SyncFinderState = "NO";
    s.ShareTabAllWin = "NO";
    s.NewTabPathMode = 2;
    s.FileCopyExecType = 1;
    s.ViewTakeOverFlg = 2;
    // The view-kind round trip overrides this with each of "0" to "3".
    s.FNDRwindowView = "0";
    s.FNDRpreview = "OFF";
    s.FNDRiconSizeA = "64";
    s.FNDRiconSizeB = "large";
    s.FNDRtextSize = "16";
    s.FNDRargmnt = "label";
    s.FNDRfGrid = "OFF";
    s.FNDRbackColor = "ON";
    s.FNDRwcR = "0";
    s.FNDRwcG = "128";
    s.FNDRwcB = "255";
    return s;
}

// `open()`, `window()`, `panel()` and `picker` come from the `PrefsTest` fixture.
class SettingsTest : public PrefsTest {
protected:
    // Loads `before`, presses "設定" and answers what was stored.
    Settings loadAndApply(const Settings& before)
    {
        // The store must come before `open()`, because the panel reads the globals while loading.
        // Storing after opening would test nothing.
        before.store();
        myPreferenceControl& p = open();
        // Index 0 is "設定". The cancel test uses index 1 for "キャンセル".
        p.PushButton1_Action(0);
        return Settings::stored();
    }

    // These are the effects shared by both buttons and by other closes. Preference mode ends, the
    // window is closed, its position is recorded as 200/150, the companion `Window1` exists and is
    // visible, and nothing was left unhandled.
    void expectClosedAsAButton()
    {
        EXPECT_FALSE(AppData().preferenceMode);
        EXPECT_TRUE(closedWindow->Closed());
        EXPECT_EQ(AppData().prefWinLeft, 200);
        EXPECT_EQ(AppData().prefWinTop, 150);
        // `ASSERT` stops here so that `Instance()` is never reached when `Window1` does not exist.
        ASSERT_TRUE(tovarin::Window1::Exists());
        EXPECT_TRUE(tovarin::Window1::Instance().Visible());
        EXPECT_TRUE(rt::testing::App().unhandled.empty()) << ::testing::PrintToString(rt::testing::App().unhandled);
    }

    // A test sets this to `window()` before it closes the window, so that `Closed()` can still be
    // asked afterwards. Calling `expectClosedAsAButton` while it is still null would dereference
    // null.
    tovarin::Window3* closedWindow = nullptr;
};

TEST_F(SettingsTest, NoPreferencesFileLoadsTheDefaultsAndAppliesThem)
{
    // Nothing is stored before opening, so the panel loads whatever the fixture leaves in place
    // when there is no preferences file.
    myPreferenceControl& p = open();
    EXPECT_TRUE(p.RadioButton3[0]->Value());
    EXPECT_EQ(p.Rectangle1->FillColor(), rt::RGB(255, 255, 255));
    EXPECT_TRUE(p.Checkbox2->Value());
    EXPECT_TRUE(p.Checkbox3->Value());
    EXPECT_EQ(p.PopupMenu5->Text(), "同じ場所");
    EXPECT_EQ(p.PopupMenu6->Text(), "実行しない");
    EXPECT_TRUE(p.RadioButton1[0]->Value());
    EXPECT_EQ(p.PopupMenu1->Text(), "アイコン");
    EXPECT_TRUE(p.Checkbox1->Value());
    EXPECT_EQ(p.Slider1->Value(), 4);
    EXPECT_EQ(p.StaticText7->Text(), "32 × 32");
    EXPECT_EQ(p.sliderValA, 4);
    EXPECT_EQ(p.sliderValB, 0);
    EXPECT_EQ(p.PopupMenu2->Text(), "12 pt");
    EXPECT_EQ(p.PopupMenu3->Text(), "なし");
    EXPECT_TRUE(p.RadioButton2[0]->Value());
    EXPECT_EQ(p.Rectangle2->FillColor(), rt::RGB(255, 255, 255));
    // A list index of -1 means that no view set is selected after loading.
    EXPECT_EQ(p.PopupMenu4->ListIndex(), -1);

    closedWindow = &window();
    p.PushButton1_Action(0);
    // `expected` starts from a value-initialised `Settings`, so every int is 0 and every string is
    // empty. For example, `BaseWinColor` stays empty, and "なし" writes an empty `FNDRargmnt`.
    Settings expected;
    expected.SyncFinderState = "YES";
    expected.ShareTabAllWin = "YES";
    expected.FNDRwindowView = "0";
    expected.FNDRpreview = "ON";
    expected.FNDRiconSizeA = "32";
    expected.FNDRtextSize = "12";
    expected.FNDRfGrid = "OFF";
    expected.FNDRbackColor = "OFF";
    EXPECT_EQ(Settings::stored(), expected);
    // Following was already on, so applying asks for no redock. This matches the "empty stays on"
    // row further down.
    EXPECT_EQ(AppData().setWindowBoundsMode, 0);
    expectClosedAsAButton();
}

TEST_F(SettingsTest, WhatThePanelWritesComesBackUnchangedInEveryViewKind)
{
    // Before each kind, `DestroyInstance` makes `open()` build a fresh window that loads the newly
    // stored values.
    for (const char* view : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(view);
        tovarin::Window3::DestroyInstance();
        Settings s = written();
        s.FNDRwindowView = view;
        EXPECT_EQ(loadAndApply(s), s);
    }
    Settings grid = written();
    grid.FNDRfGrid = "ON";
    // `written()` has "label", so this checks that a second arrangement value also survives while
    // the grid is on.
    grid.FNDRargmnt = "kind"; // kept as it was under the grid
    tovarin::Window3::DestroyInstance();
    EXPECT_EQ(loadAndApply(grid), grid);
}

TEST_F(SettingsTest, WrittenSettingsLoadIntoTheirControls)
{
    written().store();
    myPreferenceControl& p = open();
    // `WinColorMode` 3 selects the second colour radio button, and `Rectangle1` shows the three
    // `BaseWinColor` components.
    EXPECT_TRUE(p.RadioButton3[1]->Value());
    EXPECT_EQ(p.Rectangle1->FillColor(), rt::RGB(10, 20, 30));
    EXPECT_FALSE(p.Checkbox2->Value());
    EXPECT_FALSE(p.Checkbox3->Value());
    EXPECT_EQ(p.PopupMenu5->Text(), "ルート");
    EXPECT_EQ(p.PopupMenu6->Text(), "ナンバリング");
    // `ViewTakeOverFlg` 2 selects `RadioButton1[2]`.
    EXPECT_TRUE(p.RadioButton1[2]->Value());
    EXPECT_FALSE(p.Checkbox1->Value());
    // Icon size "64" maps to slider position 12. "large" gives `sliderValB` 1, where the defaults
    // gave 0.
    EXPECT_EQ(p.Slider1->Value(), 12);
    EXPECT_EQ(p.StaticText7->Text(), "64 × 64");
    EXPECT_EQ(p.sliderValA, 12);
    EXPECT_EQ(p.sliderValB, 1);
    EXPECT_EQ(p.PopupMenu2->Text(), "16 pt");
    EXPECT_EQ(p.PopupMenu3->Text(), "ラベル");
    EXPECT_TRUE(p.RadioButton2[1]->Value());
    // `Rectangle2` is filled from `FNDRwcR`/`FNDRwcG`/`FNDRwcB` because `FNDRbackColor` is "ON".
    EXPECT_EQ(p.Rectangle2->FillColor(), rt::RGB(0, 128, 255));
}

// `stored` edits the settings before loading. `applied` edits a copy into what "設定" must write
// back, and an empty body means the value returns unchanged.
struct NormalRow {
    const char* name;
    void (*stored)(Settings&);
    void (*applied)(Settings&);
};

// Values the controls cannot show load as the nearest safe choice and are
// replaced by "設定"; the case on each side of every boundary.
const NormalRow NORMAL_ROWS[] = {
    {"colour mode 2 is default", [](Settings& s) { s.WinColorMode = 2; }, [](Settings& s) { s.WinColorMode = 0; }},
    {"colour mode 4 is default", [](Settings& s) { s.WinColorMode = 4; }, [](Settings& s) { s.WinColorMode = 0; }},
    {"colour mode 0 leaves the custom colour", [](Settings& s) { s.WinColorMode = 0; }, [](Settings&) {}},
    {"colour components held to a byte", [](Settings& s) { s.BaseWinColor = "256,-1,x"; },
     [](Settings& s) { s.BaseWinColor = "255,0,0"; }},
    {"a missing colour field is 0", [](Settings& s) { s.BaseWinColor = "7"; },
     [](Settings& s) { s.BaseWinColor = "7,0,0"; }},
    {"following: lower-case no is on", [](Settings& s) { s.SyncFinderState = "no"; },
     [](Settings& s) { s.SyncFinderState = "YES"; }},
    {"following: empty is on", [](Settings& s) { s.SyncFinderState = ""; },
     [](Settings& s) { s.SyncFinderState = "YES"; }},
    {"sharing: empty is on", [](Settings& s) { s.ShareTabAllWin = ""; },
     [](Settings& s) { s.ShareTabAllWin = "YES"; }},
    {"new tab place 3 is the first row", [](Settings& s) { s.NewTabPathMode = 3; },
     [](Settings& s) { s.NewTabPathMode = 0; }},
    {"new tab place -1 is the first row", [](Settings& s) { s.NewTabPathMode = -1; },
     [](Settings& s) { s.NewTabPathMode = 0; }},
    {"name clash 3 is the first row", [](Settings& s) { s.FileCopyExecType = 3; },
     [](Settings& s) { s.FileCopyExecType = 0; }},
    {"name clash -1 is the first row", [](Settings& s) { s.FileCopyExecType = -1; },
     [](Settings& s) { s.FileCopyExecType = 0; }},
    {"view mode 3 is the default", [](Settings& s) { s.ViewTakeOverFlg = 3; },
     [](Settings& s) { s.ViewTakeOverFlg = 0; }},
    {"view mode -1 is the default", [](Settings& s) { s.ViewTakeOverFlg = -1; },
     [](Settings& s) { s.ViewTakeOverFlg = 0; }},
    {"view kind empty is icon", [](Settings& s) { s.FNDRwindowView = ""; },
     [](Settings& s) { s.FNDRwindowView = "0"; }},
    {"view kind 4 is icon", [](Settings& s) { s.FNDRwindowView = "4"; },
     [](Settings& s) { s.FNDRwindowView = "0"; }},
    {"view kind -1 is icon", [](Settings& s) { s.FNDRwindowView = "-1"; },
     [](Settings& s) { s.FNDRwindowView = "0"; }},
    {"view kind 3x reads 3", [](Settings& s) { s.FNDRwindowView = "3x"; },
     [](Settings& s) { s.FNDRwindowView = "3"; }},
    {"preview: lower-case off is on", [](Settings& s) { s.FNDRpreview = "off"; },
     [](Settings& s) { s.FNDRpreview = "ON"; }},
    {"icon size 12 is the smallest", [](Settings& s) { s.FNDRiconSizeA = "12"; },
     [](Settings& s) { s.FNDRiconSizeA = "16"; }},
    {"icon size 16", [](Settings& s) { s.FNDRiconSizeA = "16"; }, [](Settings&) {}},
    {"icon size 18 goes down a step", [](Settings& s) { s.FNDRiconSizeA = "18"; },
     [](Settings& s) { s.FNDRiconSizeA = "16"; }},
    {"icon size 128", [](Settings& s) { s.FNDRiconSizeA = "128"; }, [](Settings&) {}},
    {"icon size 132 is the largest", [](Settings& s) { s.FNDRiconSizeA = "132"; },
     [](Settings& s) { s.FNDRiconSizeA = "128"; }},
    {"list size: upper-case LARGE is small",
     [](Settings& s) {
         // List view is set here so that the size goes through `FNDRiconSizeB`. The comparison is
         // case-sensitive, so "LARGE" loads as "small".
         s.FNDRwindowView = "1";
         s.FNDRiconSizeB = "LARGE";
     },
     [](Settings& s) { s.FNDRiconSizeB = "small"; }},
    {"text size 9 is 12", [](Settings& s) { s.FNDRtextSize = "9"; }, [](Settings& s) { s.FNDRtextSize = "12"; }},
    {"text size 10", [](Settings& s) { s.FNDRtextSize = "10"; }, [](Settings&) {}},
    {"text size 16", [](Settings& s) { s.FNDRtextSize = "16"; }, [](Settings&) {}},
    {"text size 17 is 12", [](Settings& s) { s.FNDRtextSize = "17"; }, [](Settings& s) { s.FNDRtextSize = "12"; }},
    {"grid: lower-case on is off", [](Settings& s) { s.FNDRfGrid = "on"; },
     [](Settings& s) { s.FNDRfGrid = "OFF"; }},
    {"unknown arrangement is none", [](Settings& s) { s.FNDRargmnt = "Name"; },
     [](Settings& s) { s.FNDRargmnt = ""; }},
    {"background off empties the components", [](Settings& s) { s.FNDRbackColor = "OFF"; },
     [](Settings& s) { s.FNDRwcR = s.FNDRwcG = s.FNDRwcB = ""; }},
    {"background: empty is off", [](Settings& s) { s.FNDRbackColor = ""; },
     [](Settings& s) {
         // An empty background loads as off, and off then empties the components, as in the row
         // above.
         s.FNDRbackColor = "OFF";
         s.FNDRwcR = s.FNDRwcG = s.FNDRwcB = "";
     }},
    {"background components held to a byte",
     [](Settings& s) {
         // The clamp maps 256 to 255 and -1 to 0, and an empty component writes back as "0".
         s.FNDRwcR = "256";
         s.FNDRwcG = "-1";
         s.FNDRwcB = "";
     },
     [](Settings& s) {
         s.FNDRwcR = "255";
         s.FNDRwcG = "0";
         s.FNDRwcB = "0";
     }},
};

TEST_F(SettingsTest, StoredValuesNoControlHoldsComeBackInTheirNormalForm)
{
    // Each row starts from `written()` in a freshly built window, so one row's edits never reach
    // the next.
    for (const NormalRow& row : NORMAL_ROWS) {
        SCOPED_TRACE(row.name);
        tovarin::Window3::DestroyInstance();
        Settings before = written();
        row.stored(before);
        // Only the fields that the row's `applied` touches may differ from what was stored.
        Settings expected = before;
        row.applied(expected);
        EXPECT_EQ(loadAndApply(before), expected);
    }
}

// Cancel leaves every stored value alone, except that an empty icon size is filled in while
// loading.
TEST_F(SettingsTest, CancelWritesNothingBackButTheFilledIconSize)
{
    Settings before = written();
    // An empty icon size is loaded as the default size. The default is written even though the
    // user cancels.
    before.FNDRiconSizeA = "";
    before.store();
    myPreferenceControl& p = open();
    // Each of these edits differs from the stored value, so a write-back would show up in the
    // comparison.
    p.RadioButton3[0]->SetValue(true);
    p.Checkbox2->SetValue(true);
    p.PopupMenu5->SetListIndex(0);
    p.RadioButton1[0]->SetValue(true);
    p.PopupMenu1->SetListIndex(3);
    p.PopupMenu3->SetListIndex(0);
    p.RadioButton2[0]->SetValue(true);
    closedWindow = &window();
    // Index 1 is "キャンセル".
    p.PushButton1_Action(1);
    Settings expected = before;
    // "32" is the size written for the empty value, the same one the defaults test expects.
    expected.FNDRiconSizeA = "32";
    EXPECT_EQ(Settings::stored(), expected);
    EXPECT_EQ(AppData().setWindowBoundsMode, 0);
    expectClosedAsAButton();
}

TEST_F(SettingsTest, ClosingOtherwiseThanByTheButtonsIsCancel)
{
    written().store();
    myPreferenceControl& p = open();
    p.RadioButton3[0]->SetValue(true);
    p.Checkbox2->SetValue(true);
    closedWindow = &window();
    {
        rt::testing::WindowHarness harness(window());
        // Closing by the user changes nothing stored, even with the colour and following controls
        // edited. It still has every closing effect of the buttons.
        harness.closeByUser();
    }
    EXPECT_EQ(Settings::stored(), written());
    expectClosedAsAButton();
}

TEST_F(SettingsTest, ClosedWhileTheProgramQuitsItBringsNoCompanionWindowBack)
{
    open();
    // With the quit flag set, the close still ends preference mode and records the position, but
    // `Window1` is not recreated.
    AppData().appQuitMode = true;
    window().Close();
    EXPECT_FALSE(AppData().preferenceMode);
    EXPECT_EQ(AppData().prefWinLeft, 200);
    EXPECT_FALSE(tovarin::Window1::Exists());
}

TEST_F(SettingsTest, TheButtonsCloseThroughARealClick)
{
    open();
    myPreferenceControl& p = panel();
    closedWindow = &window();
    {
        rt::testing::WindowHarness harness(window());
        // The click at offset 10,5 lands inside `PushButton1[0]`, so the button is reached through
        // real event dispatch rather than a direct call to `PushButton1_Action`.
        harness.click(p.PushButton1[0]->Left() + 10, p.PushButton1[0]->Top() + 5);
    }
    EXPECT_EQ(pref::FNDRiconSizeA, "32");
    expectClosedAsAButton();
}

// `ticked` is the checkbox state set before "設定", and `applied` is the expected stored text.
// `boundsMode` is the expected `setWindowBoundsMode`, and `lockFace` picks which toolbar picture
// `Canvas3[0]` must show.
struct FollowRow {
    const char* name;
    const char* stored;
    bool ticked;
    const char* applied;
    int boundsMode;
    bool lockFace;
};

TEST_F(SettingsTest, FollowingTheFinderSetsTheToolbarFaceAndAsksForOneRedockWhenSwitchedOn)
{
    // Only the switch from off to on asks for a redock. An empty value already loads as on, so
    // ticking it changes nothing there.
    const FollowRow rows[] = {
        {"off to on", "NO", true, "YES", 1, true},      {"on stays on", "YES", true, "YES", 0, true},
        {"empty stays on", "", true, "YES", 0, true},   {"on to off", "YES", false, "NO", 0, false},
        {"off stays off", "NO", false, "NO", 0, false},
    };
    for (const FollowRow& row : rows) {
        SCOPED_TRACE(row.name);
        tovarin::Window3::DestroyInstance();
        // This is reset for each row, so a 1 left by the "off to on" row cannot leak into the rows
        // that expect 0.
        AppData().setWindowBoundsMode = 0;
        pref::SyncFinderState = row.stored;
        myPreferenceControl& p = open();
        p.Checkbox2->SetValue(row.ticked);
        p.PushButton1_Action(0);
        EXPECT_EQ(pref::SyncFinderState, row.applied);
        EXPECT_EQ(AppData().setWindowBoundsMode, row.boundsMode);
        EXPECT_EQ(tovarin::Window1::Instance().Canvas3[0]->Backdrop(),
                  row.lockFace ? pictures::rockbtn() : pictures::syncicon2());
    }
}

TEST_F(SettingsTest, DefaultColourChosenAfterPickingKeepsTheStoredCustomColour)
{
    Settings before = written();
    before.WinColorMode = 0;
    before.store();
    myPreferenceControl& p = open();
    // `picker.answer` is the colour returned when `Rectangle1` is clicked.
    picker.answer = rt::RGB(1, 2, 3);
    p.Rectangle1_MouseUp(0, 0);
    // Choosing the default after picking writes mode 0 and keeps the stored 10,20,30, not the
    // picked 1,2,3. The companion window then gets the default base colour.
    p.RadioButton3[0]->SetValue(true);
    p.PushButton1_Action(0);
    EXPECT_EQ(pref::WinColorMode, 0);
    EXPECT_EQ(pref::BaseWinColor, "10,20,30");
    EXPECT_EQ(pref::WindowBaseColor, rt::RGB(214, 221, 229));
}

TEST_F(SettingsTest, APickedCustomColourIsAppliedToTheCompanionWindow)
{
    myPreferenceControl& p = open();
    picker.answer = rt::RGB(40, 50, 60);
    p.Rectangle1_MouseUp(0, 0);
    p.PushButton1_Action(0);
    // Picking a colour alone switches the mode to 3 (custom) without touching the radio buttons.
    EXPECT_EQ(pref::WinColorMode, 3);
    EXPECT_EQ(pref::BaseWinColor, "40,50,60");
    EXPECT_EQ(pref::WindowBaseColor, rt::RGB(40, 50, 60));
}

TEST_F(SettingsTest, SwitchingFromListToIconViewShowsTheStoredIconSize)
{
    Settings before = written();
    before.FNDRwindowView = "1";
    before.store();
    myPreferenceControl& p = open();
    // In list view the label shows the list size, not pixels.
    EXPECT_EQ(p.StaticText7->Text(), "Large");
    // Moving the view kind popup to index 0 (icon) reloads the slider from the stored icon size:
    // 64 gives 12.
    p.PopupMenu1->SetListIndex(0);
    EXPECT_EQ(p.Slider1->Value(), 12);
    EXPECT_EQ(p.StaticText7->Text(), "64 × 64");
    p.PushButton1_Action(0);
    EXPECT_EQ(pref::FNDRiconSizeA, "64");
    EXPECT_EQ(pref::FNDRwindowView, "0");
    // The list size is kept as stored while icon view is written.
    EXPECT_EQ(pref::FNDRiconSizeB, "large");
}

TEST_F(SettingsTest, TheDisabledSliderStillDecidesTheListSizeInColumnView)
{
    for (const char* size : {"large", "small"}) {
        SCOPED_TRACE(size);
        tovarin::Window3::DestroyInstance();
        Settings before = written();
        before.FNDRwindowView = "2";
        before.FNDRiconSizeB = size;
        before.store();
        myPreferenceControl& p = open();
        // The slider is disabled in column view, yet its position still holds the list size: 1 for
        // "large" and 0 for "small".
        EXPECT_FALSE(p.Slider1->Enabled());
        EXPECT_EQ(p.Slider1->Value(), std::string(size) == "large" ? 1 : 0);
        p.PushButton1_Action(0);
        EXPECT_EQ(pref::FNDRiconSizeB, size);
        // The stored icon size passes through untouched.
        EXPECT_EQ(pref::FNDRiconSizeA, "64");
    }
}

TEST_F(SettingsTest, LoadingListsTheSetsWithoutLoadingOne)
{
    // A set that differs from the stored defaults in every view field.
    tovarin::FinderViewSetRecord::SaveViewModeList(
        -1, "<windowView>3</windowView><preview>OFF</preview><iconSizeB>large</iconSizeB><textSize>10</textSize>"
            "<fGrid>ON</fGrid><wColor>ON</wColor><wcR>1</wcR><wcG>2</wcG><wcB>3</wcB>");
    // The second set differs from the first in every view field it names.
    tovarin::FinderViewSetRecord::SaveViewModeList(
        -1, "<windowView>1</windowView><preview>ON</preview><iconSizeB>small</iconSizeB><textSize>11</textSize>"
            "<argmnt></argmnt><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>");
    written().store();
    myPreferenceControl& p = open();
    // Both saved sets are listed, but neither is selected, and the view kind popup keeps the
    // stored kind "0". Applying therefore writes back exactly `written()`, which shows that no
    // set's fields were loaded.
    EXPECT_EQ(p.PopupMenu4->ListCount(), 2);
    EXPECT_EQ(p.PopupMenu4->ListIndex(), -1);
    EXPECT_EQ(p.PopupMenu1->ListIndex(), 0);
    p.PushButton1_Action(0);
    EXPECT_EQ(Settings::stored(), written());
}

} // namespace
} // namespace prefstest

// The panel's live controls: the view kind enabling the Finder view controls,
// the icon-size slider with its readout and its memory per view kind, and the
// colour wells through the replaceable colour picker.

#include "prefsfixture.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/controls.h"

namespace prefstest {
namespace {

using tovarin::myPreferenceControl;

// Each test starts with the window already open through open(), so panel() points at a loaded
// panel and the controls hold the values initSettings() gave them.
class LiveControlsTest : public PrefsTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it resets AppData, the preferences and the sets and
        // installs the fake picker, and open() depends on all of that.
        PrefsTest::SetUp();
        open();
    }
};

// One expected enabled state per view kind for each group of Finder view controls, checked after
// PopupMenu1 moves to that kind.
struct EnableRow {
    const char* name;
    int kind; // -1: no row chosen
    // The slider flag covers Slider1 and its readout StaticText7; the text-size flag covers
    // StaticText3 and PopupMenu2; the preview flag covers Checkbox1; the arrangement flag covers
    // StaticText4 and PopupMenu3; the background flag covers StaticText5, both RadioButton2
    // members and the well Rectangle2.
    bool slider, textSize, preview, arrangement, background;
};

// Icon view enables every group, list view all but the background, column view only the text size,
// and Cover Flow and no row enable nothing.
const EnableRow ENABLE_ROWS[] = {
    {"icon", 0, true, true, true, true, true},         {"list", 1, true, true, true, true, false},
    {"column", 2, false, true, false, false, false},   {"cover flow", 3, false, false, false, false, false},
    {"no row", -1, false, false, false, false, false},
};

TEST_F(LiveControlsTest, TheViewKindEnablesItsControlsAndResetsNoValue)
{
    myPreferenceControl& p = panel();
    // These recognisable values are set before the loop, so a view switch that reset any of these
    // controls would show up as a mismatch in every later row.
    p.PopupMenu2->SetListIndex(5);
    p.PopupMenu3->SetListIndex(7);
    p.Checkbox1->SetValue(false);
    p.RadioButton2[1]->SetValue(true);
    p.Rectangle2->SetFillColor(rt::RGB(1, 2, 3));
    for (const EnableRow& row : ENABLE_ROWS) {
        SCOPED_TRACE(row.name);
        // From the other end of the table each time, so every change is real.
        p.PopupMenu1->SetListIndex(row.kind == 0 ? 3 : 0);
        // A kind of -1 sets ListIndex to -1, which is how the "no row" case clears the choice.
        p.PopupMenu1->SetListIndex(row.kind);
        EXPECT_EQ(p.Slider1->Enabled(), row.slider);
        EXPECT_EQ(p.StaticText7->Enabled(), row.slider);
        EXPECT_EQ(p.StaticText3->Enabled(), row.textSize);
        EXPECT_EQ(p.PopupMenu2->Enabled(), row.textSize);
        EXPECT_EQ(p.Checkbox1->Enabled(), row.preview);
        EXPECT_EQ(p.StaticText4->Enabled(), row.arrangement);
        EXPECT_EQ(p.PopupMenu3->Enabled(), row.arrangement);
        EXPECT_EQ(p.StaticText5->Enabled(), row.background);
        EXPECT_EQ(p.RadioButton2[0]->Enabled(), row.background);
        EXPECT_EQ(p.RadioButton2[1]->Enabled(), row.background);
        EXPECT_EQ(p.Rectangle2->Enabled(), row.background);
        // Never shown or hidden, never reset.
        EXPECT_TRUE(p.Slider1->Visible());
        // A disabled control still keeps its value: the popups, checkbox, radio and well colour
        // set before the loop survive every kind, including those that disable them.
        EXPECT_EQ(p.PopupMenu2->ListIndex(), 5);
        EXPECT_EQ(p.PopupMenu3->ListIndex(), 7);
        EXPECT_FALSE(p.Checkbox1->Value());
        EXPECT_TRUE(p.RadioButton2[1]->Value());
        EXPECT_EQ(p.Rectangle2->FillColor(), rt::RGB(1, 2, 3));
        // Only the maximum moves between view kinds (28 for icon view, 1 for the others); the
        // minimum stays 0.
        EXPECT_EQ(p.Slider1->Minimum(), 0);
        // Labels of the slider and the popup never change.
        EXPECT_TRUE(p.StaticText2->Enabled());
        EXPECT_TRUE(p.StaticText6->Enabled());
    }
}

// The icon-view readout is 4 * position + 16 pixels on each side: position 0 gives 16, 8 gives 48,
// 27 gives 124 and 28 gives 128.
TEST_F(LiveControlsTest, IconViewReadoutAtEveryPositionAndTheEnds)
{
    myPreferenceControl& p = panel();
    // The panel must open in icon view, or the readout would show the list view's words instead of
    // a size.
    ASSERT_EQ(p.PopupMenu1->ListIndex(), 0);
    for (int position : {0, 1, 8, 27, 28}) {
        p.Slider1->SetValue(position);
        const std::string size = std::to_string(4 * position + 16);
        EXPECT_EQ(p.StaticText7->Text(), size + " × " + size) << position;
        // sliderValA is icon view's memory, and every slider change in icon view writes the
        // position into it.
        EXPECT_EQ(p.sliderValA, position);
    }
    // A maximum of 28 makes the largest size 4 * 28 + 16 = 128 pixels.
    EXPECT_EQ(p.Slider1->Maximum(), 28);
}

// A remembered position outside 0..28 is clamped when icon view is shown again: 29 becomes 28 (128
// pixels) and -1 becomes 0 (16 pixels).
TEST_F(LiveControlsTest, ARememberedIconPositionOutsideTheRangeShowsTheNearestSize)
{
    myPreferenceControl& p = panel();
    // The value is written while in list view, so the return to icon view at the next step must
    // read it back from sliderValA.
    p.PopupMenu1->SetListIndex(1);
    p.sliderValA = 29; // 132 pixels
    p.PopupMenu1->SetListIndex(0);
    EXPECT_EQ(p.StaticText7->Text(), "128 × 128");
    EXPECT_EQ(p.Slider1->Value(), 28);
    p.PopupMenu1->SetListIndex(1);
    p.sliderValA = -1; // 12 pixels
    p.PopupMenu1->SetListIndex(0);
    EXPECT_EQ(p.StaticText7->Text(), "16 × 16");
    EXPECT_EQ(p.Slider1->Value(), 0);
}

// In list view the slider runs 0..1, the readout shows "Small" or "Large", and the position goes
// into sliderValB instead of sliderValA.
TEST_F(LiveControlsTest, ListViewShowsSmallOrLarge)
{
    myPreferenceControl& p = panel();
    p.PopupMenu1->SetListIndex(1);
    EXPECT_EQ(p.Slider1->Maximum(), 1);
    p.Slider1->SetValue(1);
    EXPECT_EQ(p.StaticText7->Text(), "Large");
    EXPECT_EQ(p.sliderValB, 1);
    p.Slider1->SetValue(0);
    EXPECT_EQ(p.StaticText7->Text(), "Small");
    EXPECT_EQ(p.sliderValB, 0);
}

// Icon view keeps its position in sliderValA and list view keeps its position in sliderValB, and
// switching views restores each one.
TEST_F(LiveControlsTest, EachViewKeepsItsOwnSliderPositionAcrossSwitches)
{
    myPreferenceControl& p = panel();
    // Position 20 is 4 * 20 + 16 = 96 pixels, which the readout must show again when icon view
    // returns.
    p.Slider1->SetValue(20);
    p.PopupMenu1->SetListIndex(1);
    // Lowering the maximum to 1 moved the slider, but never into the list
    // view's memory.
    EXPECT_EQ(p.sliderValB, 0);
    EXPECT_EQ(p.Slider1->Value(), 0);
    EXPECT_EQ(p.StaticText7->Text(), "Small");
    p.PopupMenu1->SetListIndex(0);
    // Icon view's memory held 20 even though the slider itself went down to 0 under list view's
    // maximum of 1.
    EXPECT_EQ(p.Slider1->Value(), 20);
    EXPECT_EQ(p.StaticText7->Text(), "96 × 96");

    p.PopupMenu1->SetListIndex(1);
    p.Slider1->SetValue(1);
    p.PopupMenu1->SetListIndex(0);
    // A list-view change survives the switch back to icon view without touching icon view's 20.
    EXPECT_EQ(p.sliderValB, 1);
    EXPECT_EQ(p.sliderValA, 20);
    p.PopupMenu1->SetListIndex(1);
    EXPECT_EQ(p.Slider1->Value(), 1);
    EXPECT_EQ(p.StaticText7->Text(), "Large");
    EXPECT_EQ(p.sliderValA, 20);
}

// Column and Cover Flow use the list view's 0..1 slider and its memory: the list view's "Large"
// carries into column view, and a change made in Cover Flow lands in sliderValB.
TEST_F(LiveControlsTest, ColumnAndCoverFlowKeepTheSliderAndStoreItsChangesAsSmallOrLarge)
{
    myPreferenceControl& p = panel();
    p.PopupMenu1->SetListIndex(1);
    p.Slider1->SetValue(1);
    p.PopupMenu1->SetListIndex(2);
    EXPECT_EQ(p.Slider1->Value(), 1);
    EXPECT_EQ(p.Slider1->Maximum(), 1);
    EXPECT_EQ(p.StaticText7->Text(), "Large");
    p.PopupMenu1->SetListIndex(3);
    p.Slider1->SetValue(0);
    EXPECT_EQ(p.sliderValB, 0);
    EXPECT_EQ(p.StaticText7->Text(), "Small");
}

// After a slider change, Timer1 is armed as a single shot that goes off once 200 ms have passed on
// the manual clock.
TEST_F(LiveControlsTest, EverySliderChangeArmsOneMoreRedraw)
{
    myPreferenceControl& p = panel();
    // This lets any redraw armed by open() run out first, so the ModeOff precondition describes a
    // quiet panel.
    clock.advanceMs(1000);
    rt::testing::ProcessEvents();
    ASSERT_EQ(p.Timer1.Mode(), rt::Timer::ModeOff);
    p.Slider1->SetValue(3);
    EXPECT_EQ(p.Timer1.Mode(), rt::Timer::ModeSingle);
    // At 199 ms the redraw is still pending; the next millisecond fires it.
    clock.advanceMs(199);
    rt::testing::ProcessEvents();
    EXPECT_EQ(p.Timer1.Mode(), rt::Timer::ModeSingle);
    clock.advanceMs(1);
    rt::testing::ProcessEvents();
    EXPECT_EQ(p.Timer1.Mode(), rt::Timer::ModeOff);
}

// The RadioButton1 group leaves the view kind, the slider and the background well as they were.
TEST_F(LiveControlsTest, ChoosingAViewModeChangesNothingElse)
{
    myPreferenceControl& p = panel();
    // List view is chosen so the slider has a non-default maximum and the well is disabled, and a
    // radio press that re-ran the view handling would show up in one of these.
    p.PopupMenu1->SetListIndex(1);
    const bool sliderEnabled = p.Slider1->Enabled();
    const int slider = p.Slider1->Value();
    for (int member : {0, 1, 2}) {
        p.RadioButton1[member]->SetValue(true);
        EXPECT_EQ(p.PopupMenu1->ListIndex(), 1);
        EXPECT_EQ(p.Slider1->Enabled(), sliderEnabled);
        EXPECT_EQ(p.Slider1->Value(), slider);
        // The well stays disabled because list view disables the background group.
        EXPECT_FALSE(p.Rectangle2->Enabled());
    }
}

// Page 0 is the companion tab with Rectangle1 and the RadioButton3 group; page 1 is the Finder tab
// with Rectangle2 and RadioButton2; confirm says whether the fake picker returns a colour or
// cancels.
struct WellRow {
    const char* name;
    int page;
    bool confirm;
};

// Each well through a real press and release: the program comes to the front,
// the picker opens at the panel's own colour, then the file manager comes to
// the front, in that order, confirmed or not.
TEST_F(LiveControlsTest, ColourWellsPickThroughThePickerBetweenTheTwoActivations)
{
    // The picker's starting colour and prompt are the same for both wells, so one expected log
    // serves every row.
    const std::vector<std::string> calls = {"activate (self) misc/actv timeout=3",
                                            "pick 255,255,255 バックカラーを選択",
                                            "activate MACS misc/actv timeout=3"};
    for (const WellRow& row : {WellRow{"companion, confirmed", 0, true}, WellRow{"companion, cancelled", 0, false},
                               WellRow{"finder, confirmed", 1, true}, WellRow{"finder, cancelled", 1, false}}) {
        SCOPED_TRACE(row.name);
        // A fresh window for each row, so a colour confirmed in an earlier row cannot leave the
        // custom radio on or the well coloured.
        tovarin::Window3::DestroyInstance();
        myPreferenceControl& p = open();
        // The tab must show the well, or the harness press would land on nothing.
        p.TabPanel1->SetValue(row.page);
        rt::Rectangle& well = row.page == 0 ? *p.Rectangle1 : *p.Rectangle2;
        auto& group = row.page == 0 ? p.RadioButton3 : p.RadioButton2;
        const rt::Color before = well.FillColor();
        // Cleared after open(), so only the calls made by this press and release are compared.
        log.clear();
        // std::nullopt is how the fake picker stands in for a cancelled dialog.
        picker.answer = row.confirm ? std::optional<rt::Color>(rt::RGB(10, 200, 30)) : std::nullopt;
        rt::testing::WindowHarness harness(window());
        harness.press(well.Left() + 5, well.Top() + 5);
        // The release point plays no part.
        harness.release(well.Left() + 40, well.Top() + 40);
        EXPECT_EQ(log, calls);
        // A cancel leaves the well's earlier colour in place.
        EXPECT_EQ(well.FillColor(), row.confirm ? rt::RGB(10, 200, 30) : before);
        // A confirmed colour switches the group to its custom member 1, while a cancel leaves the
        // fresh window's member 0 chosen.
        EXPECT_EQ(group[1]->Value(), row.confirm);
        EXPECT_EQ(group[0]->Value(), !row.confirm);
    }
    // Across all four rows, nothing may reach the test app's unhandled list.
    EXPECT_TRUE(rt::testing::App().unhandled.empty());
}

// The picker returns exactly the colour the well already shows, and the custom member is still
// chosen, so the choice depends on the confirmation and not on a change of colour.
TEST_F(LiveControlsTest, ConfirmingTheColourTheWellShowsStillChoosesCustom)
{
    myPreferenceControl& p = panel();
    picker.answer = p.Rectangle1->FillColor();
    // The handler is called directly: the test needs no window hit, since the well's MouseUp alone
    // opens the picker.
    p.Rectangle1_MouseUp(0, 0);
    EXPECT_TRUE(p.RadioButton3[1]->Value());
}

// Both activation requests get no reply, yet the picker still opens and its colour still applies.
TEST_F(LiveControlsTest, FailedActivationsStillOpenThePickerAndKeepItsChoice)
{
    myPreferenceControl& p = panel();
    std::vector<std::string> none;
    {
        // These handlers replace the fixture's logging ones only within this block, so none of the
        // failed activations reach the log.
        rt::ScopedAppleEventHandler noSelf{
            "", [](const rt::AppleEvent&) -> std::optional<rt::AppleEventReply> { return std::nullopt; }};
        rt::ScopedAppleEventHandler noFinder{
            "MACS", [](const rt::AppleEvent&) -> std::optional<rt::AppleEventReply> { return std::nullopt; }};
        log.clear();
        picker.answer = rt::RGB(1, 2, 3);
        p.Rectangle2_MouseUp(0, 0);
    }
    // Only the pick is logged, because the replacing handlers record nothing.
    EXPECT_EQ(log, std::vector<std::string>{"pick 255,255,255 バックカラーを選択"});
    EXPECT_EQ(p.Rectangle2->FillColor(), rt::RGB(1, 2, 3));
    EXPECT_TRUE(p.RadioButton2[1]->Value());
}

// List view disables the Finder well, so a real click on it neither calls the picker nor changes
// the radio group.
TEST_F(LiveControlsTest, ADisabledFinderWellOpensNoPicker)
{
    myPreferenceControl& p = panel();
    // The Finder tab is shown so the click really lands on the well and is refused only because
    // the well is disabled.
    p.TabPanel1->SetValue(1);
    p.PopupMenu1->SetListIndex(1);
    log.clear();
    picker.answer = rt::RGB(1, 2, 3);
    rt::testing::WindowHarness harness(window());
    harness.click(p.Rectangle2->Left() + 5, p.Rectangle2->Top() + 5);
    // On failure, PrintToString shows which calls were made.
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    EXPECT_TRUE(p.RadioButton2[0]->Value());
}

// Going back to the default radio after a custom pick leaves the well showing the picked 9,8,7.
TEST_F(LiveControlsTest, ChoosingDefaultKeepsTheWellsColour)
{
    myPreferenceControl& p = panel();
    picker.answer = rt::RGB(9, 8, 7);
    p.Rectangle1_MouseUp(0, 0);
    p.RadioButton3[0]->SetValue(true);
    EXPECT_EQ(p.Rectangle1->FillColor(), rt::RGB(9, 8, 7));
}

} // namespace
} // namespace prefstest

// The view-setting set editor of the preferences panel: the row made from
// the Finder view controls, a set loaded back into them, the set menu, the
// add/delete picture button with its hit areas and pressed looks, the move
// arrows, and set edits that outlast "キャンセル".

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "prefsfixture.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"

namespace prefstest {
namespace {

using tovarin::myPreferenceControl;
namespace Sets = tovarin::FinderViewSetRecord;
namespace pref = tovarin::preference;

// A set of the given view kind whose text size tells it apart from others.
std::string setRow(int view, const std::string& textSize)
{
    // Icon-view sets store iconSizeA as a pixel count (32); every other view kind stores iconSizeB
    // as "small".
    const std::string size = view == 0 ? "<iconSizeA>32</iconSizeA>" : "<iconSizeB>small</iconSizeB>";
    // The field order and the empty arrangement and colour components match what MakeViewModeList
    // writes for such controls.
    return "<windowView>" + std::to_string(view) + "</windowView><preview>ON</preview>" + size + "<textSize>"
           + textSize + "</textSize><argmnt></argmnt><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>";
}

// Helpers that store sets before open(), read the set menu back, and press the add and delete
// picture buttons.
class SetEditorTest : public PrefsTest {
protected:
    // Stores the sets as the preferences file would have them.
    void storeSets(const std::vector<std::string>& rows)
    {
        // Each row is wrapped in ROW tags and followed by "\r", the same layout the add test
        // expects in pref::ViewModeList after an add.
        pref::ViewModeList.clear();
        for (const std::string& row : rows)
            pref::ViewModeList += "<ROW>" + row + "</ROW>\r";
        // Tests call storeSets before open(), so the panel opens on these sets.
        Sets::MenuSetting();
    }

    // Five sets: views 0, 1, 2, 3, 0 and text sizes 10 to 14.
    std::vector<std::string> fiveSets()
    {
        // The text sizes keep all five rows distinct, including the two icon-view sets at
        // positions 0 and 4.
        return {setRow(0, "10"), setRow(1, "11"), setRow(2, "12"), setRow(3, "13"), setRow(0, "14")};
    }

    std::vector<std::string> menuRows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < panel().PopupMenu4->ListCount(); ++i)
            rows.push_back(panel().PopupMenu4->List(i));
        return rows;
    }

    // A press and release on a set button, as the canvas delivers them.
    void clickSetButton(int x, int y)
    {
        // A release only follows a press the canvas took, as it does through the window (see
        // AnUntakenPressBringsNoRelease).
        if (panel().Canvas3_MouseDown(x, y))
            panel().Canvas3_MouseUp(x, y);
    }
    // (28,8) and (8,8) lie inside the widest band of each button in the hit table: add covers x
    // 21..35 and delete covers x 1..16.
    void clickAdd() { clickSetButton(28, 8); }
    void clickDelete() { clickSetButton(8, 8); }

    // A row of -1 leaves no set chosen.
    void pick(int row) { panel().PopupMenu4->SetListIndex(row); }

    // The backdrop is compared by pointer with the pictures:: images to tell which button looks
    // pressed.
    const rt::Picture* backdrop() { return panel().Canvas3->Backdrop().get(); }

    void TearDown() override
    {
        // This is checked before PrefsTest::TearDown, which clears the unhandled list.
        EXPECT_TRUE(rt::testing::App().unhandled.empty());
        PrefsTest::TearDown();
    }
};

// ---------------------------------------------------------------- the row

struct RowCase {
    // One set of control values together with the exact row MakeViewModeList must make from them.
    const char* name;
    int view;
    bool preview;
    // Slider position: pixels as 4 * position + 16 in icon view, and 0 = small or 1 = large
    // otherwise.
    int position;
    // PopupMenu2 row; in these cases the stored text size is 10 + row, so row 2 gives 12.
    int textRow;
    // PopupMenu3 row: 0 writes an empty argmnt, 1 writes fGrid ON in argmnt's place, and 2..7
    // write name, modification, creation, size, kind and label.
    int arrangementRow;
    bool custom;
    // The colour components are written only when custom is on; otherwise they stay empty, as the
    // list-view example with 1,2,3 shows.
    rt::Color colour;
    const char* row;
};

// gtest prints the case name on failure instead of the raw struct.
void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

// Worked example: icon view at position 12 is 4 * 12 + 16 = 64, text row 2 is 12, arrangement row
// 2 is "name", and the custom colour 255,240,200 is written out.
const RowCase ROW_CASES[] = {
    {"IconViewWorkedExample", 0, true, 12, 2, 2, true, rt::RGB(255, 240, 200),
     "<windowView>0</windowView><preview>ON</preview><iconSizeA>64</iconSizeA><textSize>12</textSize>"
     "<argmnt>name</argmnt><wColor>ON</wColor><wcR>255</wcR><wcG>240</wcG><wcB>200</wcB>"},
    {"ListViewWorkedExample", 1, false, 0, 1, 1, false, rt::RGB(1, 2, 3),
     "<windowView>1</windowView><preview>OFF</preview><iconSizeB>small</iconSizeB><textSize>11</textSize>"
     "<fGrid>ON</fGrid><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>"},
    {"SmallestIconNoArrangement", 0, true, 0, 0, 0, false, rt::RGB(0, 0, 0),
     "<windowView>0</windowView><preview>ON</preview><iconSizeA>16</iconSizeA><textSize>10</textSize>"
     "<argmnt></argmnt><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>"},
    {"LargestIconLabelBlackCustom", 0, false, 28, 6, 7, true, rt::RGB(0, 0, 0),
     "<windowView>0</windowView><preview>OFF</preview><iconSizeA>128</iconSizeA><textSize>16</textSize>"
     "<argmnt>label</argmnt><wColor>ON</wColor><wcR>0</wcR><wcG>0</wcG><wcB>0</wcB>"},
    {"ListViewLarge", 1, true, 1, 3, 6, false, rt::RGB(9, 9, 9),
     "<windowView>1</windowView><preview>ON</preview><iconSizeB>large</iconSizeB><textSize>13</textSize>"
     "<argmnt>kind</argmnt><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>"},
    // A column view keeps what its disabled controls hold.
    {"ColumnViewKeepsDisabledValues", 2, true, 1, 4, 3, true, rt::RGB(10, 20, 30),
     "<windowView>2</windowView><preview>ON</preview><iconSizeB>large</iconSizeB><textSize>14</textSize>"
     "<argmnt>modification</argmnt><wColor>ON</wColor><wcR>10</wcR><wcG>20</wcG><wcB>30</wcB>"},
    {"CoverFlowSmall", 3, false, 0, 5, 5, false, rt::RGB(0, 0, 0),
     "<windowView>3</windowView><preview>OFF</preview><iconSizeB>small</iconSizeB><textSize>15</textSize>"
     "<argmnt>size</argmnt><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>"},
    {"CreationArrangement", 0, true, 4, 2, 4, false, rt::RGB(0, 0, 0),
     "<windowView>0</windowView><preview>ON</preview><iconSizeA>32</iconSizeA><textSize>12</textSize>"
     "<argmnt>creation</argmnt><wColor>OFF</wColor><wcR></wcR><wcG></wcG><wcB></wcB>"},
};

// Runs every ROW_CASES entry through the real controls.
class SetRowTest : public SetEditorTest, public ::testing::WithParamInterface<RowCase> {
protected:
    // Puts the case into the Finder view controls as a user would leave them.
    void showCase(const RowCase& c)
    {
        myPreferenceControl& p = panel();
        // The list view's slider runs 0..1: choose the position in list view
        // first when a column or Cover Flow set is to keep "large".
        p.PopupMenu1->SetListIndex(c.view >= 2 ? 1 : c.view);
        // For column and Cover Flow, this position is set while in list view, so a 1 is kept in
        // sliderValB, which those views share.
        p.Slider1->SetValue(c.position);
        // The real view kind is chosen only after the slider, so its handler shows the remembered
        // position.
        p.PopupMenu1->SetListIndex(c.view);
        p.Checkbox1->SetValue(c.preview);
        p.PopupMenu2->SetListIndex(c.textRow);
        p.PopupMenu3->SetListIndex(c.arrangementRow);
        p.RadioButton2[c.custom ? 1 : 0]->SetValue(true);
        // The colour comes after the radio, so default-background cases still hold a colour the
        // row must not write.
        p.Rectangle2->SetFillColor(c.colour);
    }
};

TEST_P(SetRowTest, TheControlsMakeTheRowByteForByte)
{
    open();
    showCase(GetParam());
    // The row must match byte for byte, including tag order and empty components.
    EXPECT_EQ(panel().MakeViewModeList(), GetParam().row);
}

// A set added from the controls and picked again after other values were
// shown loads every control back, so the row made again is the same.
TEST_P(SetRowTest, AnAddedSetLoadsBackIntoTheSameControls)
{
    open();
    showCase(GetParam());
    clickAdd();
    // open() had no stored sets, so the added set is the only one.
    ASSERT_EQ(Sets::param.size(), 1u);
    EXPECT_EQ(Sets::param[0], GetParam().row);

    // Clearing the choice first makes the later pick(0) a real change of the menu's row.
    pick(-1);
    // The other values come from a case of a different view kind, so every control loaded back has
    // to move.
    showCase(ROW_CASES[GetParam().view == 0 ? 1 : 0]);
    pick(0);
    EXPECT_EQ(panel().MakeViewModeList(), GetParam().row);
    // The view kind and arrangement row are checked directly as well, since they decide which tags
    // the row carries.
    EXPECT_EQ(panel().PopupMenu1->ListIndex(), GetParam().view);
    EXPECT_EQ(panel().PopupMenu3->ListIndex(), GetParam().arrangementRow);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Rows, SetRowTest, ::testing::ValuesIn(ROW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// MakeViewModeList only reads the controls: two calls give the same row, and neither the stored
// list nor the menu's empty choice changes.
TEST_F(SetEditorTest, MakingARowChangesNothing)
{
    storeSets({setRow(1, "11")});
    open();
    const std::string list = pref::ViewModeList;
    const std::string before = panel().MakeViewModeList();
    EXPECT_EQ(panel().MakeViewModeList(), before);
    EXPECT_EQ(pref::ViewModeList, list);
    EXPECT_EQ(panel().PopupMenu4->ListIndex(), -1);
}

// ------------------------------------------------------- showing a set

struct ShowCase {
    // The fields from view to backColor are the set's stored texts; the fields from viewRow on are
    // the control values expected after ShowViewSetting.
    const char* name;
    const char* view;
    const char* preview;
    const char* iconSize;
    const char* textSize;
    const char* argmnt;
    const char* fGrid;
    const char* backColor;
    int viewRow;
    bool checked;
    int position;
    int textRow;
    int arrangementRow;
    int backgroundMember;
    rt::Color well;
};

// gtest prints the case name on failure.
void PrintTo(const ShowCase& c, std::ostream* os)
{
    *os << c.name;
}

// Stored texts are compared exactly, as the system compares every text.
const ShowCase SHOW_CASES[] = {
    {"SmallestIcon", "0", "ON", "16", "10", "", "", "OFF", 0, true, 0, 0, 0, 0, rt::RGB(255, 255, 255)},
    {"IconBelowSmallest", "0", "ON", "15", "10", "", "", "OFF", 0, true, 0, 0, 0, 0, rt::RGB(255, 255, 255)},
    {"IconStepNotOnTheGrid", "0", "ON", "67", "10", "", "", "OFF", 0, true, 12, 0, 0, 0, rt::RGB(255, 255, 255)},
    {"LargestIcon", "0", "ON", "128", "16", "", "", "OFF", 0, true, 28, 6, 0, 0, rt::RGB(255, 255, 255)},
    {"IconBeyondLargest", "0", "ON", "132", "16", "", "", "OFF", 0, true, 28, 6, 0, 0, rt::RGB(255, 255, 255)},
    {"TextSizeBelowTheList", "0", "ON", "64", "9", "", "", "OFF", 0, true, 12, 2, 0, 0, rt::RGB(255, 255, 255)},
    {"TextSizeAboveTheList", "0", "ON", "64", "17", "", "", "OFF", 0, true, 12, 2, 0, 0, rt::RGB(255, 255, 255)},
    {"PreviewOffUnchecks", "1", "OFF", "large", "12", "", "", "OFF", 1, false, 1, 2, 0, 0, rt::RGB(255, 255, 255)},
    {"PreviewInOtherCaseChecks", "1", "off", "Large", "12", "", "", "OFF", 1, true, 0, 2, 0, 0,
     rt::RGB(255, 255, 255)},
    {"CoverFlowLarge", "3", "", "large", "12", "", "", "OFF", 3, true, 1, 2, 0, 0, rt::RGB(255, 255, 255)},
    {"GridWinsOverTheWord", "0", "ON", "32", "12", "name", "ON", "OFF", 0, true, 4, 2, 1, 0,
     rt::RGB(255, 255, 255)},
    {"GridOtherThanOnIsNoGrid", "0", "ON", "32", "12", "", "on", "OFF", 0, true, 4, 2, 0, 0,
     rt::RGB(255, 255, 255)},
    {"Kind", "0", "ON", "32", "12", "kind", "", "OFF", 0, true, 4, 2, 6, 0, rt::RGB(255, 255, 255)},
    {"Label", "0", "ON", "32", "12", "label", "", "OFF", 0, true, 4, 2, 7, 0, rt::RGB(255, 255, 255)},
    {"UnknownWord", "0", "ON", "32", "12", "date", "", "OFF", 0, true, 4, 2, 0, 0, rt::RGB(255, 255, 255)},
    {"CustomBackground", "0", "ON", "32", "12", "", "", "ON", 0, true, 4, 2, 0, 1, rt::RGB(10, 20, 30)},
    {"BackgroundOtherThanOnIsDefault", "0", "ON", "32", "12", "", "", "on", 0, true, 4, 2, 0, 0,
     rt::RGB(255, 255, 255)},
    {"ViewKindOutsideTheListShowsIconView", "7", "ON", "48", "12", "", "", "OFF", 0, true, 8, 2, 0, 0,
     rt::RGB(255, 255, 255)},
};

// Runs every SHOW_CASES entry through ShowViewSetting.
class ShowSettingTest : public SetEditorTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowSettingTest, TheLoadedSetSelectsTheRowsAndValuesOfItsTexts)
{
    const ShowCase& c = GetParam();
    myPreferenceControl& p = open();
    // Values a set must replace: a custom well colour and the other radio.
    p.RadioButton2[c.backgroundMember == 0 ? 1 : 0]->SetValue(true);
    p.Rectangle2->SetFillColor(rt::RGB(1, 2, 3));
    // The view popup starts on a row other than the expected one, so the view kind has to change.
    p.PopupMenu1->SetListIndex(c.viewRow == 0 ? 1 : 0);

    Sets::FXwindowView = c.view;
    Sets::FXpreview = c.preview;
    Sets::FXiconSize = c.iconSize;
    Sets::FXtextSize = c.textSize;
    Sets::FXargmnt = c.argmnt;
    Sets::FXfGrid = c.fGrid;
    Sets::FXbackColor = c.backColor;
    // These components apply only when backColor is "ON"; the CustomBackground case expects
    // 10,20,30 from them.
    Sets::FXwcR = "10";
    Sets::FXwcG = "20";
    Sets::FXwcB = "30";
    p.ShowViewSetting();

    EXPECT_EQ(p.PopupMenu1->ListIndex(), c.viewRow);
    EXPECT_EQ(p.Checkbox1->Value(), c.checked);
    EXPECT_EQ(p.Slider1->Value(), c.position);
    EXPECT_EQ(p.PopupMenu2->ListIndex(), c.textRow);
    EXPECT_EQ(p.PopupMenu3->ListIndex(), c.arrangementRow);
    EXPECT_TRUE(p.RadioButton2[c.backgroundMember]->Value());
    // Exactly one member of the background group may be on.
    EXPECT_FALSE(p.RadioButton2[1 - c.backgroundMember]->Value());
    EXPECT_EQ(p.Rectangle2->FillColor(), c.well);
}

INSTANTIATE_TEST_SUITE_P(Sets, ShowSettingTest, ::testing::ValuesIn(SHOW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ShowViewSetting drives the same handlers the user's changes do: icon view's maximum of 28,
// position 20 for 96 pixels, the readout, sliderValA and the enabled well.
TEST_F(SetEditorTest, ShowingASetRunsTheLiveHandlersForViewAndSlider)
{
    myPreferenceControl& p = open();
    Sets::FXwindowView = "0";
    Sets::FXiconSize = "96";
    // Starting in list view, with a maximum of 1, shows that the view kind is applied before the
    // slider, since 20 only fits under the maximum of 28.
    p.PopupMenu1->SetListIndex(1);
    p.ShowViewSetting();
    EXPECT_EQ(p.Slider1->Maximum(), 28);
    EXPECT_EQ(p.Slider1->Value(), 20);
    EXPECT_EQ(p.StaticText7->Text(), "96 × 96");
    EXPECT_EQ(p.sliderValA, 20);
    EXPECT_TRUE(p.Rectangle2->Enabled());
}

// ------------------------------------------------------ the set menu

TEST_F(SetEditorTest, AnOpenedPanelListsTheSetsWithNoneChosenAndLoadsNone)
{
    // The settings say list view, "large", 15 pt; set 1 says icon view.
    pref::FNDRwindowView = "1";
    pref::FNDRiconSizeB = "large";
    pref::FNDRtextSize = "15";
    storeSets({setRow(0, "10"), setRow(3, "13")});
    myPreferenceControl& p = open();

    // Each set is listed by its number from 1 and its view kind's name.
    EXPECT_EQ(menuRows(), (std::vector<std::string>{"セット 1 : アイコン", "セット 2 : Cover Flow"}));
    EXPECT_EQ(p.PopupMenu4->ListIndex(), -1);
    EXPECT_TRUE(p.PopupMenu4->Enabled());
    // The arrows stay off while no set is chosen.
    EXPECT_FALSE(p.UpDownArrows1->Enabled());
    // The controls show the settings and not set 1: list view, "large" as position 1, and 15 pt as
    // row 5.
    EXPECT_EQ(p.PopupMenu1->ListIndex(), 1);
    EXPECT_EQ(p.Slider1->Value(), 1);
    EXPECT_EQ(p.PopupMenu2->ListIndex(), 5);

    // "設定" writes the settings back, not set 1.
    p.PushButton1_Action(0);
    EXPECT_EQ(pref::FNDRwindowView, "1");
    EXPECT_EQ(pref::FNDRiconSizeB, "large");
    EXPECT_EQ(pref::FNDRtextSize, "15");
}

// Picking a set loads its texts into the FX fields and the controls and turns the arrows on.
TEST_F(SetEditorTest, PickingASetLoadsItAndTurnsTheArrowsOn)
{
    storeSets(fiveSets());
    myPreferenceControl& p = open();
    p.TabPanel1->SetValue(1);
    rt::testing::WindowHarness harness(window());

    // Set 1 holds the slider where the settings put it, so only the pick
    // itself arms the readout's second redraw.
    p.Timer1.SetMode(rt::Timer::ModeOff);
    harness.choosePopupRow(*p.PopupMenu4, 0);
    EXPECT_EQ(p.Timer1.Mode(), rt::Timer::ModeSingle);
    // Set 1 has text size 10, so PopupMenu2 goes to row 0.
    EXPECT_EQ(p.PopupMenu2->ListIndex(), 0);
    EXPECT_TRUE(p.UpDownArrows1->Enabled());

    // Set 4 is Cover Flow with text size 13.
    harness.choosePopupRow(*p.PopupMenu4, 3);
    EXPECT_EQ(Sets::FXwindowView, "3");
    EXPECT_EQ(p.PopupMenu1->ListIndex(), 3);
    EXPECT_EQ(p.PopupMenu2->ListIndex(), 3);
    EXPECT_TRUE(p.UpDownArrows1->Enabled());

    // Loading changed no set.
    EXPECT_EQ(Sets::param, fiveSets());
}

// Applying a picked set writes its view kind and text size into the FNDR settings and keeps it in
// the set list.
TEST_F(SetEditorTest, ASetPickedThenAppliedBecomesTheDefaultAndStaysASet)
{
    storeSets({setRow(1, "16")});
    myPreferenceControl& p = open();
    pick(0);
    p.PushButton1_Action(0);
    EXPECT_EQ(pref::FNDRwindowView, "1");
    EXPECT_EQ(pref::FNDRtextSize, "16");
    EXPECT_EQ(Sets::param, std::vector<std::string>{setRow(1, "16")});
}

// ------------------------------------------------------------- adding

TEST_F(SetEditorTest, AddingAppendsTheControlsAsTheNextNumberedSetAndChoosesIt)
{
    // Adding appends the controls' row as the next set, chooses it, stores the whole list back
    // into pref::ViewModeList, and leaves SaveViewBtton at the add button's value and the
    // unpressed look.
    storeSets({setRow(3, "13")});
    myPreferenceControl& p = open();
    p.PopupMenu1->SetListIndex(1);
    // The expected row is taken before the click, from the controls as they stand (list view).
    const std::string row = p.MakeViewModeList();

    clickAdd();

    EXPECT_EQ(menuRows(), (std::vector<std::string>{"セット 1 : Cover Flow", "セット 2 : リスト"}));
    EXPECT_EQ(p.PopupMenu4->ListIndex(), 1);
    EXPECT_EQ(Sets::param, (std::vector<std::string>{setRow(3, "13"), row}));
    EXPECT_EQ(Sets::type, (std::vector<std::string>{"Cover Flow", "リスト"}));
    EXPECT_EQ(pref::ViewModeList, "<ROW>" + setRow(3, "13") + "</ROW>\r<ROW>" + row + "</ROW>\r");
    EXPECT_TRUE(p.UpDownArrows1->Enabled());
    EXPECT_EQ(p.SaveViewBtton, 2);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
}

// An add right after a pick appends a copy of the picked set, here set 1 again as set 3, and
// chooses the copy.
TEST_F(SetEditorTest, AddingRightAfterAPickAppendsACopy)
{
    storeSets({setRow(2, "12"), setRow(0, "14")});
    myPreferenceControl& p = open();
    pick(0);
    clickAdd();
    EXPECT_EQ(Sets::param, (std::vector<std::string>{setRow(2, "12"), setRow(0, "14"), setRow(2, "12")}));
    EXPECT_EQ(menuRows().back(), "セット 3 : カラム");
    EXPECT_EQ(p.PopupMenu4->ListIndex(), 2);
}

// ------------------------------------------------------------ deleting

struct DeleteCase {
    const char* name;
    // The index of the set that is chosen and then deleted.
    int deleted;
    // The row expected to be chosen afterwards: the set before the deleted one, or the new first
    // set when the first is deleted.
    int chosenAfter;
};

void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeleteTest : public SetEditorTest, public ::testing::WithParamInterface<DeleteCase> {};

// A delete removes the chosen set, renumbers the menu from 1, chooses a neighbour and loads it.
TEST_P(DeleteTest, DeletingRenumbersTheRestAndChoosesTheSetBefore)
{
    const DeleteCase& c = GetParam();
    storeSets(fiveSets());
    myPreferenceControl& p = open();
    pick(c.deleted);

    clickDelete();

    std::vector<std::string> expected = fiveSets();
    expected.erase(expected.begin() + c.deleted);
    EXPECT_EQ(Sets::param, expected);
    ASSERT_EQ(p.PopupMenu4->ListCount(), 4);
    // The entries must be renumbered 1..4, each with its set's kind name from Sets::type.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.PopupMenu4->List(i), "セット " + std::to_string(i + 1) + " : " + Sets::type[i]);
    EXPECT_EQ(p.PopupMenu4->ListIndex(), c.chosenAfter);
    // The chosen set is loaded into the controls.
    EXPECT_EQ(p.MakeViewModeList(), expected[c.chosenAfter]);
    EXPECT_TRUE(p.PopupMenu4->Enabled());
    EXPECT_TRUE(p.UpDownArrows1->Enabled());
}

// Deleting row 0 chooses 0, row 1 chooses 0, row 2 chooses 1, and row 4 chooses the new last row,
// 3.
const DeleteCase DELETE_CASES[] = {
    {"FirstOfFiveChoosesTheNewFirst", 0, 0},
    {"SecondOfFiveChoosesTheFirst", 1, 0},
    {"ThirdOfFiveChoosesTheSecond", 2, 1},
    {"LastOfFiveChoosesTheNewLast", 4, 3},
};

INSTANTIATE_TEST_SUITE_P(Sets, DeleteTest, ::testing::ValuesIn(DELETE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Deleting the last remaining set empties and disables the menu and turns the arrows off; a later
// add makes the menu usable again.
TEST_F(SetEditorTest, DeletingTheOnlySetEmptiesAndDisablesTheMenuAndAddingMakesItUsableAgain)
{
    storeSets({setRow(1, "11")});
    myPreferenceControl& p = open();
    pick(0);
    // The user's edit after the pick stays: emptying the menu loads nothing.
    p.PopupMenu2->SetListIndex(6);

    clickDelete();

    EXPECT_TRUE(Sets::param.empty());
    // With no sets left, the stored list becomes an empty text.
    EXPECT_EQ(pref::ViewModeList, "");
    EXPECT_EQ(p.PopupMenu4->ListCount(), 0);
    EXPECT_EQ(p.PopupMenu4->ListIndex(), -1);
    EXPECT_FALSE(p.PopupMenu4->Enabled());
    EXPECT_FALSE(p.UpDownArrows1->Enabled());
    EXPECT_EQ(p.PopupMenu2->ListIndex(), 6);
    // The view kind stays as the picked set loaded it (list view).
    EXPECT_EQ(p.PopupMenu1->ListIndex(), 1);

    // The delete button takes no press now; the add button still works.
    EXPECT_FALSE(p.Canvas3_MouseDown(8, 8));
    // The refused press leaves the unpressed look.
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    EXPECT_TRUE(p.Canvas3_MouseDown(28, 8));
    // The add press shows the add button pressed.
    EXPECT_EQ(backdrop(), pictures::adddellB2().get());
    // The release adds the controls (list view) as set 1 and chooses it.
    p.Canvas3_MouseUp(28, 8);

    EXPECT_EQ(menuRows(), std::vector<std::string>{"セット 1 : リスト"});
    EXPECT_EQ(p.PopupMenu4->ListIndex(), 0);
    EXPECT_TRUE(p.PopupMenu4->Enabled());
    EXPECT_TRUE(p.UpDownArrows1->Enabled());

    // And a second set can be picked from it.
    clickAdd();
    rt::testing::WindowHarness harness(window());
    // The Finder tab must be shown for the harness to reach the menu.
    p.TabPanel1->SetValue(1);
    harness.choosePopupRow(*p.PopupMenu4, 0);
    EXPECT_EQ(p.PopupMenu4->ListIndex(), 0);
}

// The delete press is refused while no set is chosen: SaveViewBtton stays 0, the look stays
// unpressed and no set changes.
TEST_F(SetEditorTest, ThePressOnDeleteWithNoSetChosenIsNotTaken)
{
    storeSets(fiveSets());
    myPreferenceControl& p = open();
    EXPECT_FALSE(p.Canvas3_MouseDown(8, 8));
    EXPECT_EQ(p.SaveViewBtton, 0);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    EXPECT_EQ(Sets::param, fiveSets());
}

// -------------------------------------------------------------- moving

struct MoveCase {
    const char* name;
    int chosen;
    int delta;
    // Indices into the three original sets.
    std::vector<int> order; // the original sets, in their new order
    int chosenAfter;
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveTest : public SetEditorTest, public ::testing::WithParamInterface<MoveCase> {};

// Up and down swap the chosen set with its neighbour, and the choice follows it; at the ends
// nothing moves.
TEST_P(MoveTest, TheArrowsMoveTheChosenSetWithinTheEnds)
{
    const MoveCase& c = GetParam();
    const std::vector<std::string> original = {setRow(0, "10"), setRow(1, "11"), setRow(2, "12")};
    storeSets(original);
    myPreferenceControl& p = open();
    pick(c.chosen);

    // The sign of delta picks the handler.
    if (c.delta < 0)
        p.UpDownArrows1_Up();
    else
        p.UpDownArrows1_Down();

    std::vector<std::string> expected;
    for (int i : c.order)
        expected.push_back(original[i]);
    EXPECT_EQ(Sets::param, expected);
    ASSERT_EQ(p.PopupMenu4->ListCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.PopupMenu4->List(i), "セット " + std::to_string(i + 1) + " : " + Sets::type[i]);
    // The chosen row follows the moved set.
    EXPECT_EQ(p.PopupMenu4->ListIndex(), c.chosenAfter);
    // The controls still show the set that was chosen before the move.
    EXPECT_EQ(p.MakeViewModeList(), original[c.chosen]);
    EXPECT_TRUE(p.UpDownArrows1->Enabled());
}

// Up on the first and down on the last change nothing; every other move swaps two neighbours.
const MoveCase MOVE_CASES[] = {
    {"UpOnTheFirstDoesNothing", 0, -1, {0, 1, 2}, 0},
    {"UpOnTheSecond", 1, -1, {1, 0, 2}, 0},
    {"UpOnTheLast", 2, -1, {0, 2, 1}, 1},
    {"DownOnTheFirst", 0, 1, {1, 0, 2}, 1},
    {"DownOnTheSecondToLast", 1, 1, {0, 2, 1}, 2},
    {"DownOnTheLastDoesNothing", 2, 1, {0, 1, 2}, 2},
};

INSTANTIATE_TEST_SUITE_P(Sets, MoveTest, ::testing::ValuesIn(MOVE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// With no set chosen, both arrows leave the sets and the empty choice alone.
TEST_F(SetEditorTest, TheArrowsDoNothingWithNoSetChosen)
{
    storeSets({setRow(0, "10"), setRow(1, "11")});
    myPreferenceControl& p = open();
    p.UpDownArrows1_Down();
    p.UpDownArrows1_Up();
    EXPECT_EQ(Sets::param, (std::vector<std::string>{setRow(0, "10"), setRow(1, "11")}));
    EXPECT_EQ(p.PopupMenu4->ListIndex(), -1);
}

// Window coordinates of the arrow control on the Finder tab; the tab must be shown for the clicks
// to reach it.
TEST_F(SetEditorTest, TheArrowsAreClickedThroughTheWindow)
{
    storeSets({setRow(0, "10"), setRow(1, "11")});
    myPreferenceControl& p = open();
    p.TabPanel1->SetValue(1);
    rt::testing::WindowHarness harness(window());
    // Disabled while no set is chosen: a click does nothing.
    harness.click(239, 375);
    EXPECT_EQ(Sets::param, (std::vector<std::string>{setRow(0, "10"), setRow(1, "11")}));

    // Choosing set 1 enables the arrows.
    harness.choosePopupRow(*p.PopupMenu4, 0);
    harness.click(239, 375); // lower arrow: down
    // Down swaps sets 1 and 2, and the choice follows to row 1.
    EXPECT_EQ(Sets::param, (std::vector<std::string>{setRow(1, "11"), setRow(0, "10")}));
    EXPECT_EQ(p.PopupMenu4->ListIndex(), 1);
    harness.click(239, 362); // upper arrow: up
    EXPECT_EQ(Sets::param, (std::vector<std::string>{setRow(0, "10"), setRow(1, "11")}));
    EXPECT_EQ(p.PopupMenu4->ListIndex(), 0);
}

// ------------------------------------------- the set buttons' hit areas

enum Hit { NONE = 0, DELETE = 1, ADD = 2 };

// A point on the set-button canvas and which button, if any, it lies in.
struct HitCase {
    int x;
    int y;
    Hit hit;
};

// Each button is four overlapping rectangles with strict bounds; a case on
// each side of every edge of their union.
const HitCase HIT_CASES[] = {
    // Delete, widest band (rows 4..13: x 1..16).
    {0, 8, NONE},
    {1, 8, DELETE},
    {16, 8, DELETE},
    {17, 8, NONE},
    {1, 4, DELETE},
    {1, 13, DELETE},
    {16, 4, DELETE},
    {16, 13, DELETE},
    // Rows 3 and 14: x 2..15.
    {1, 3, NONE},
    {2, 3, DELETE},
    {15, 3, DELETE},
    {16, 3, NONE},
    {1, 14, NONE},
    {2, 14, DELETE},
    {15, 14, DELETE},
    {16, 14, NONE},
    // Rows 2 and 15: x 3..14.
    {2, 2, NONE},
    {3, 2, DELETE},
    {14, 2, DELETE},
    {15, 2, NONE},
    {2, 15, NONE},
    {3, 15, DELETE},
    {14, 15, DELETE},
    {15, 15, NONE},
    // Rows 1 and 16: x 4..13; rows 0 and 17 hold nothing.
    {3, 1, NONE},
    {4, 1, DELETE},
    {13, 1, DELETE},
    {14, 1, NONE},
    {3, 16, NONE},
    {4, 16, DELETE},
    {13, 16, DELETE},
    {14, 16, NONE},
    {8, 0, NONE},
    {8, 17, NONE},
    {-1, 8, NONE},
    // Between the buttons.
    {18, 8, NONE},
    {19, 8, NONE},
    // Add, widest band (rows 4..13: x 21..35).
    {20, 8, NONE},
    {21, 8, ADD},
    {35, 8, ADD},
    {36, 8, NONE},
    {21, 4, ADD},
    {35, 13, ADD},
    // Rows 3 and 14: x 22..34.
    {21, 3, NONE},
    {22, 3, ADD},
    {34, 3, ADD},
    {35, 3, NONE},
    {21, 14, NONE},
    {22, 14, ADD},
    {34, 14, ADD},
    {35, 14, NONE},
    // Rows 2 and 15: x 23..33.
    {22, 2, NONE},
    {23, 2, ADD},
    {33, 2, ADD},
    {34, 2, NONE},
    {22, 15, NONE},
    {23, 15, ADD},
    {33, 15, ADD},
    {34, 15, NONE},
    // Rows 1 and 16: x 24..32; rows 0 and 17 hold nothing.
    {23, 1, NONE},
    {24, 1, ADD},
    {32, 1, ADD},
    {33, 1, NONE},
    {23, 16, NONE},
    {24, 16, ADD},
    {32, 16, ADD},
    {33, 16, NONE},
    {28, 0, NONE},
    {28, 17, NONE},
};

// adddellC2 is the delete button pressed, adddellB2 the add button pressed, and adddellA2 neither
// pressed.
const rt::Picture* pressedLook(Hit hit)
{
    switch (hit) {
    case DELETE:
        return pictures::adddellC2().get();
    case ADD:
        return pictures::adddellB2().get();
    default:
        return pictures::adddellA2().get();
    }
}

// A press is taken only inside a button; SaveViewBtton records the button's Hit value, or 0 on a
// miss, and the backdrop shows that button pressed.
TEST_F(SetEditorTest, ThePressTakesOnlyPointsInsideAButton)
{
    storeSets({setRow(0, "10")});
    myPreferenceControl& p = open();
    // A chosen set, so the delete button can take presses.
    pick(0);
    for (const HitCase& c : HIT_CASES) {
        SCOPED_TRACE("press at " + std::to_string(c.x) + "," + std::to_string(c.y));
        // 7 matches no Hit value, so every press, a miss included, must write SaveViewBtton.
        p.SaveViewBtton = 7;
        EXPECT_EQ(p.Canvas3_MouseDown(c.x, c.y), c.hit != NONE);
        EXPECT_EQ(p.SaveViewBtton, c.hit);
        EXPECT_EQ(backdrop(), pressedLook(c.hit));
    }
    // Presses alone never add or delete.
    EXPECT_EQ(Sets::param.size(), 1u);
}

// While dragging, the pressed look shows only over the pressed button; the other button and empty
// points show the unpressed look, and SaveViewBtton keeps the pressed button.
TEST_F(SetEditorTest, TheDragShowsThePressedButtonOnlyOverItself)
{
    storeSets({setRow(0, "10")});
    myPreferenceControl& p = open();
    pick(0);
    for (Hit pressed : {DELETE, ADD}) {
        ASSERT_TRUE(p.Canvas3_MouseDown(pressed == DELETE ? 8 : 28, 8));
        for (const HitCase& c : HIT_CASES) {
            SCOPED_TRACE("drag to " + std::to_string(c.x) + "," + std::to_string(c.y));
            p.Canvas3_MouseDrag(c.x, c.y);
            EXPECT_EQ(backdrop(), pressedLook(c.hit == pressed ? pressed : NONE));
            EXPECT_EQ(p.SaveViewBtton, pressed);
        }
    }
    EXPECT_EQ(Sets::param.size(), 1u);
}

// A release adds or deletes only over the button that was pressed; it always restores the
// unpressed look, and SaveViewBtton keeps the button's value only when it acted.
TEST_F(SetEditorTest, TheReleaseActsOnlyOverThePressedButton)
{
    myPreferenceControl& p = open();
    std::size_t sets = 0;
    for (const HitCase& c : HIT_CASES) {
        SCOPED_TRACE("add released at " + std::to_string(c.x) + "," + std::to_string(c.y));
        // Add needs no chosen set, so this press is taken even while the list is empty.
        ASSERT_TRUE(p.Canvas3_MouseDown(28, 8));
        p.Canvas3_MouseUp(c.x, c.y);
        if (c.hit == ADD)
            ++sets;
        EXPECT_EQ(Sets::param.size(), sets);
        EXPECT_EQ(p.SaveViewBtton, c.hit == ADD ? ADD : NONE);
        EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    }
    // More sets than the table has delete cases.
    for (int i = 0; i < 20; ++i, ++sets)
        clickAdd();
    for (const HitCase& c : HIT_CASES) {
        SCOPED_TRACE("delete released at " + std::to_string(c.x) + "," + std::to_string(c.y));
        // Delete needs a chosen set, so the list must never be empty here.
        ASSERT_GT(p.PopupMenu4->ListCount(), 0);
        // Re-picking the first set each time makes every delete press taken, whatever the previous
        // release chose.
        pick(0);
        ASSERT_TRUE(p.Canvas3_MouseDown(8, 8));
        p.Canvas3_MouseUp(c.x, c.y);
        if (c.hit == DELETE)
            --sets;
        EXPECT_EQ(Sets::param.size(), sets);
        EXPECT_EQ(p.SaveViewBtton, c.hit == DELETE ? DELETE : NONE);
        EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    }
}

// ------------------------------- the set buttons driven through the window

class SetButtonsTest : public SetEditorTest {
protected:
    // The set buttons' top-left corner in the window.
    static constexpr int LEFT = 188;
    // LEFT and TOP turn canvas points into window points, so the hit table's coordinates apply to
    // the harness.
    static constexpr int TOP = 361;

    // Two sets are stored and the Finder tab is shown before the harness is built on the opened
    // window.
    void SetUp() override
    {
        SetEditorTest::SetUp();
        storeSets({setRow(0, "10"), setRow(1, "11")});
        open().TabPanel1->SetValue(1);
        harness = std::make_unique<rt::testing::WindowHarness>(window());
    }
    // The harness is released before the base TearDown destroys the windows it was built on.
    void TearDown() override
    {
        harness.reset();
        SetEditorTest::TearDown();
    }

    void press(int x, int y) { harness->press(LEFT + x, TOP + y); }
    void drag(int x, int y) { harness->drag(LEFT + x, TOP + y); }
    void release(int x, int y) { harness->release(LEFT + x, TOP + y); }

    // Held by pointer because it can only be built once open() has made the window.
    std::unique_ptr<rt::testing::WindowHarness> harness;
};

TEST_F(SetButtonsTest, AddFollowsThePointerAndAddsWhenReleasedOverIt)
{
    press(28, 8);
    EXPECT_EQ(backdrop(), pictures::adddellB2().get());
    // x 20 is just left of the add button's widest band (21..35).
    drag(20, 8);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    drag(60, 40); // far outside the canvas
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    // Coming back over the button shows the pressed look again.
    drag(21, 8);
    EXPECT_EQ(backdrop(), pictures::adddellB2().get());
    // The release over the button adds the controls as set 3 and chooses row 2.
    release(21, 8);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    EXPECT_EQ(Sets::param.size(), 3u);
    EXPECT_EQ(panel().PopupMenu4->ListIndex(), 2);
}

TEST_F(SetButtonsTest, AddDraggedOutAndReleasedOutsideAddsNothing)
{
    press(28, 8);
    // Row 17 holds no button point, so the pointer has left the add button.
    drag(28, 17);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    release(28, 17);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    EXPECT_EQ(Sets::param.size(), 2u);
    // A release away from the button leaves SaveViewBtton at 0.
    EXPECT_EQ(panel().SaveViewBtton, 0);
}

TEST_F(SetButtonsTest, DeleteReleasedOverAddDoesNothing)
{
    // Set 2 is chosen so the delete press is taken.
    harness->choosePopupRow(*panel().PopupMenu4, 1);
    press(8, 8);
    EXPECT_EQ(backdrop(), pictures::adddellC2().get());
    // Over the other button, the delete press shows no pressed look.
    drag(28, 8);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    release(28, 8);
    EXPECT_EQ(Sets::param.size(), 2u);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
}

TEST_F(SetButtonsTest, DeleteReleasedOverItselfDeletes)
{
    harness->choosePopupRow(*panel().PopupMenu4, 1);
    press(8, 8);
    // x 16 is still inside the delete button's widest band.
    drag(16, 8);
    EXPECT_EQ(backdrop(), pictures::adddellC2().get());
    release(16, 8);
    // Set 2 is deleted, and the set before it becomes the choice.
    EXPECT_EQ(Sets::param, std::vector<std::string>{setRow(0, "10")});
    EXPECT_EQ(panel().PopupMenu4->ListIndex(), 0);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
}

TEST_F(SetButtonsTest, AnUntakenPressBringsNoRelease)
{
    // No set chosen: the press on delete is dropped, so its release over
    // the add button adds nothing.
    press(8, 8);
    EXPECT_EQ(backdrop(), pictures::adddellA2().get());
    drag(28, 8);
    release(28, 8);
    EXPECT_EQ(Sets::param.size(), 2u);
    // The dropped press never recorded a button.
    EXPECT_EQ(panel().SaveViewBtton, 0);
}

// ---------------------------------------- set edits outlast "キャンセル"

TEST_F(SetEditorTest, SetEditsStayWhenThePanelIsCancelled)
{
    storeSets({setRow(0, "10"), setRow(1, "11"), setRow(2, "12")});
    // Icon view at 48 pixels is slider position 8 ((48 - 16) / 4), which the reopened panel must
    // show.
    pref::FNDRwindowView = "0";
    pref::FNDRiconSizeA = "48";
    myPreferenceControl& p = open();
    pick(2);
    p.UpDownArrows1_Up(); // sets: 10, 12, 11
    pick(0);
    clickDelete(); // sets: 12, 11
    // The added set is taken from the controls after this change, so it is Cover Flow.
    p.PopupMenu1->SetListIndex(3);
    clickAdd(); // sets: 12, 11, Cover Flow
    const std::vector<std::string> edited = Sets::param;
    const std::string list = pref::ViewModeList;
    ASSERT_EQ(edited.size(), 3u);

    // Action 1 is the "キャンセル" button: it keeps the edited set list and leaves the FNDR settings
    // alone.
    p.PushButton1_Action(1);

    EXPECT_EQ(pref::ViewModeList, list);
    EXPECT_EQ(Sets::param, edited);
    // The Finder view settings themselves are untouched by the cancel.
    EXPECT_EQ(pref::FNDRwindowView, "0");
    EXPECT_EQ(pref::FNDRiconSizeA, "48");

    // The next opening lists the edited sets.
    open();
    // The reopened panel lists the sets in their edited order.
    EXPECT_EQ(menuRows(),
              (std::vector<std::string>{"セット 1 : カラム", "セット 2 : リスト", "セット 3 : Cover Flow"}));
    // As on every opening, no set is loaded: the controls show the settings, icon view at position
    // 8.
    EXPECT_EQ(panel().PopupMenu1->ListIndex(), 0);
    EXPECT_EQ(panel().Slider1->Value(), 8);
}

} // namespace
} // namespace prefstest

/*
 * Tests that value controls raise their change events only for real changes, and checks the range,
 * row, group, page and bounds rules of single controls. The ChangeEvents suite is parametrised by
 * ChangeCase: make adds one control to the window, wires its change event to count into changes,
 * and returns a setter that maps 1, 2, ... to distinct values. The test then sets 1, 1 again and
 * 2, and expects two events. ControlsTest gives a 300 x 300 window to the other tests, which add
 * controls, open the window and drive the controls through WindowHarness or direct setters.
 */
#include <functional>

#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/ui/canvas.h"
#include "rt/ui/listbox.h"
#include "rt/ui/controls.h"
#include "uitest.h"

namespace {

using rt::testing::ProcessEvents;
using Log = std::vector<std::string>;

// A value control: made in a window with its change event counting into
// `changes`, it answers a setter of the control's value by code (values 1,
// 2, ... are different values of the control).
struct ChangeCase {
    const char* name;
    // The returned setter captures the control by reference, so it is usable only while the window
    // that owns the control lives.
    std::function<std::function<void(int)>(rt::Window&, int& changes)> make;
};

class ChangeEvents : public ::testing::TestWithParam<ChangeCase> {};

// set(1) is a change, a second set(1) repeats the value and must raise nothing, and set(2) changes
// it again: counts 1, 1, 2.
TEST_P(ChangeEvents, FireOnARealChangeByCodeAndNotForARepeatedValue)
{
    uitest::RecordingWindow window;
    int changes = 0;
    const auto set = GetParam().make(window, changes);
    window.Open();
    set(1);
    EXPECT_EQ(changes, 1);
    set(1);
    EXPECT_EQ(changes, 1);
    set(2);
    EXPECT_EQ(changes, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ChangeEvents,
    ::testing::Values(ChangeCase{"CheckBox",
                                 [](rt::Window& w, int& n) -> std::function<void(int)> {
                                     auto& c = w.AddControl<rt::CheckBox>("Checkbox1");
                                     c.Action = [&n] { ++n; };
                                     // 1 maps to true and 2 to false, so the two set values
                                     // differ.
                                     return [&c](int v) { c.SetValue(v % 2 == 1); };
                                 }},
                      ChangeCase{"DisclosureTriangle",
                                 [](rt::Window& w, int& n) -> std::function<void(int)> {
                                     auto& c = w.AddControl<rt::DisclosureTriangle>("DisclosureTriangle1");
                                     c.Action = [&n] { ++n; };
                                     return [&c](int v) { c.SetValue(v % 2 == 1); };
                                 }},
                      ChangeCase{"Slider",
                                 [](rt::Window& w, int& n) -> std::function<void(int)> {
                                     auto& c = w.AddControl<rt::Slider>("Slider1");
                                     c.ValueChanged = [&n] { ++n; };
                                     // 1 and 2 become 10 and 20 here, and 5 and 10 for the scroll
                                     // bar below.
                                     return [&c](int v) { c.SetValue(v * 10); };
                                 }},
                      ChangeCase{"ScrollBar",
                                 [](rt::Window& w, int& n) -> std::function<void(int)> {
                                     auto& c = w.AddControl<rt::ScrollBar>("ScrollBar1");
                                     c.ValueChanged = [&n] { ++n; };
                                     return [&c](int v) { c.SetValue(v * 5); };
                                 }},
                      ChangeCase{"PopupMenu",
                                 [](rt::Window& w, int& n) -> std::function<void(int)> {
                                     auto& c = w.AddControl<rt::PopupMenu>("PopupMenu1");
                                     // The "-" row is a separator and takes no row number, so
                                     // indices 1 and 2 both name real rows.
                                     for (const char* row : {"アイコン", "リスト", "-", "カラム"})
                                         c.AddRow(row);
                                     c.Change = [&n] { ++n; };
                                     return [&c](int v) { c.SetListIndex(v); };
                                 }},
                      ChangeCase{"Listbox",
                                 [](rt::Window& w, int& n) -> std::
                                                               function<void(int)> {
                                                                   auto& c = w.AddControl<rt::Listbox>("ListBox1");
                                                                   for (const char* row : {"a", "b", "c"})
                                                                       c.AddRow(row);
                                                                   c.Change = [&n] { ++n; };
                                                                   return [&c](int v) { c.SetListIndex(v); };
                                                               }},
                      ChangeCase{"TabPanel",
                                 [](rt::Window& w,
                                    int& n) -> std::
                                                function<void(int)> {
                                                    // Values 1 and 2 pick the second and third of the
                                                    // three tabs.
                                                    auto& c = w.AddControl<rt::TabPanel>("TabPanel1");
                                                    for (const char* tab : {"トヴァリン", "Finderビュー", "3"})
                                                        c.Append(tab);
                                                    c.Change = [&n] { ++n; };
                                                    return [&c](int v) { c.SetValue(v); };
                                                }}),
    [](const auto& info) { return std::string(info.param.name); });

class ControlsTest : public ::testing::Test {
protected:
    ControlsTest()
    {
        window.SetWidth(300);
        window.SetHeight(300);
    }

    uitest::RecordingWindow window;
};

// The clicks at (12, 9) and (20, 40) fall inside the triangle (3, 0, 18 x 18) and the check box
// (10, 30, 150 x 20). Choosing popup row 1 a second time repeats the value, so the log holds a
// single "row 1".
TEST_F(ControlsTest, UserChangesRaiseTheSameEvents)
{
    auto& triangle = window.AddControl<rt::DisclosureTriangle>("DisclosureTriangle1");
    triangle.SetBounds(3, 0, 18, 18);
    auto& check = window.AddControl<rt::CheckBox>("Checkbox1");
    check.SetBounds(10, 30, 150, 20);
    check.SetCaption("Finderの状態と同期する");
    auto& popup = window.AddControl<rt::PopupMenu>("PopupMenu1");
    popup.SetBounds(10, 60, 150, 20);
    popup.AddRow("同じ場所");
    popup.AddRow("ホーム");
    Log log;
    triangle.Action = [&] { log.push_back(triangle.Value() ? "open" : "closed"); };
    check.Action = [&] { log.push_back(check.Value() ? "ticked" : "clear"); };
    popup.Change = [&] { log.push_back("row " + std::to_string(popup.ListIndex())); };
    window.Open();
    rt::testing::WindowHarness harness(window);

    harness.click(12, 9);
    harness.click(20, 40);
    harness.choosePopupRow(popup, 1);
    harness.choosePopupRow(popup, 1);
    EXPECT_EQ(log, (Log{"open", "ticked", "row 1"}));
}

// Moving the range drags the value with it silently: maximum 1 pulls 28 down to 1 and minimum 5
// pushes it up to 5, and neither counts as a change; only the later SetValue(20) does.
TEST_F(ControlsTest, ChangingASlidersRangeNeverRaisesAValueChange)
{
    auto& slider = window.AddControl<rt::Slider>("Slider1");
    slider.SetMaximum(28);
    slider.SetValue(28);
    int changes = 0;
    slider.ValueChanged = [&] { ++changes; };
    slider.SetMaximum(1);
    EXPECT_EQ(slider.Value(), 1);
    slider.SetMinimum(5);
    EXPECT_EQ(slider.Value(), 5);
    EXPECT_EQ(changes, 0);
    slider.SetMinimum(0);
    slider.SetMaximum(28);
    slider.SetValue(20);
    EXPECT_EQ(changes, 1);
}

// Unlike the slider, a scroll bar raises ValueChanged when its range moves the value, and only
// then: 140 to 118 and 118 to 150 are reported, while the other range changes leave the value
// where it was.
TEST_F(ControlsTest, AScrollBarReportsTheValueItsRangeMoves)
{
    auto& bar = window.AddControl<rt::ScrollBar>("ScrollBar1");
    bar.SetBounds(10, 10, 16, 100);
    bar.SetMaximum(140);
    bar.SetValue(140);
    std::vector<int> reported;
    bar.ValueChanged = [&] { reported.push_back(bar.Value()); };
    bar.SetMaximum(118); // the value is held to the new end
    bar.SetMaximum(200); // the value stays where it is
    bar.SetMaximum(118); // the value already lies inside
    bar.SetMaximum(200);
    bar.SetMinimum(150); // held up to the new start
    bar.SetMinimum(0);
    EXPECT_EQ(reported, (std::vector<int>{118, 150}));
    EXPECT_EQ(bar.Value(), 150);
}

// Five rows with two separators give three counted rows, so List(2) is the last real row. Adding
// rows selects nothing, which leaves index -1, empty text and no Change.
TEST_F(ControlsTest, PopupSeparatorsTakeNoRowNumberAndAddingChoosesNothing)
{
    auto& popup = window.AddControl<rt::PopupMenu>("PopupMenu3");
    int changes = 0;
    popup.Change = [&] { ++changes; };
    for (const char* row : {"なし", "-", "グリッドに沿う", "-", "名前"})
        popup.AddRow(row);
    EXPECT_EQ(popup.ListIndex(), -1);
    EXPECT_EQ(popup.ListCount(), 3);
    EXPECT_EQ(popup.List(2), "名前");
    EXPECT_EQ(popup.Text(), "");
    EXPECT_EQ(changes, 0);

    popup.SetListIndex(1);
    // Inserting at 0 moves the chosen row from index 1 to 2 without raising Change, and the text
    // still names the same row.
    popup.InsertRow(0, "先頭");
    EXPECT_EQ(popup.ListIndex(), 2);
    EXPECT_EQ(popup.Text(), "グリッドに沿う");
    EXPECT_EQ(changes, 1);
    // There are four real rows now, so index 4 is past the end.
    EXPECT_THROW(popup.SetListIndex(4), rt::OutOfBoundsException);

    // Clearing the rows drops the selection back to -1, and unlike the insertion this counts as a
    // change.
    popup.DeleteAllRows();
    EXPECT_EQ(popup.ListIndex(), -1);
    EXPECT_EQ(changes, 2);
}

// Radio buttons group by parent and tab page: the two on page 0 form one group and the three
// inside the canvas another. So choosing page0[1] clears page0[0] but leaves inFrame[2], and each
// SetValue(true) raises that button's Action once, in call order.
TEST_F(ControlsTest, RadioButtonsFormExplicitGroupsByHolderParentAndPage)
{
    auto& tabs = window.AddControl<rt::TabPanel>("TabPanel1");
    tabs.Append("トヴァリン");
    tabs.Append("Finderビュー");
    auto& frame = window.AddControl<rt::Canvas>("Canvas2");
    frame.SetParent(&tabs, 1);
    std::vector<rt::RadioButton*> page0;
    std::vector<rt::RadioButton*> inFrame;
    Log log;
    for (int i = 0; i < 2; ++i) {
        // The same name with an index adds one member of a control array; i is captured by value,
        // so each Action logs its own index.
        auto& r = window.AddControl<rt::RadioButton>("RadioButton3", i);
        r.SetParent(&tabs, 0);
        r.Action = [&log, i] { log.push_back("RadioButton3(" + std::to_string(i) + ")"); };
        page0.push_back(&r);
    }
    for (int i = 0; i < 3; ++i) {
        auto& r = window.AddControl<rt::RadioButton>("RadioButton1", i);
        r.SetParent(&frame);
        r.Action = [&log, i] { log.push_back("RadioButton1(" + std::to_string(i) + ")"); };
        inFrame.push_back(&r);
    }
    window.Open();

    page0[0]->SetValue(true);
    inFrame[2]->SetValue(true);
    page0[1]->SetValue(true);
    EXPECT_FALSE(page0[0]->Value());
    EXPECT_TRUE(page0[1]->Value());
    EXPECT_TRUE(inFrame[2]->Value());
    EXPECT_EQ(log, (Log{"RadioButton3(0)", "RadioButton1(2)", "RadioButton3(1)"}));
}

// onScreen follows the page and the parents, while Visible reports only the control's own flag: on
// page 0 the canvas and its rectangle are off screen, yet the rectangle stays Visible. On page 1
// the rectangle shows, the button outside the panel shows too, and Left stays 190 as it was set.
TEST_F(ControlsTest, TabPanelPagesSwitchWhatShowsInTheWindowsCoordinates)
{
    auto& tabs = window.AddControl<rt::TabPanel>("TabPanel1");
    tabs.SetBounds(-11, 6, 280, 387);
    tabs.Append("トヴァリン");
    tabs.Append("Finderビュー");
    auto& onFirst = window.AddControl<rt::CheckBox>("Checkbox2");
    onFirst.SetBounds(25, 150, 150, 20);
    onFirst.SetParent(&tabs, 0);
    auto& frame = window.AddControl<rt::Canvas>("Canvas1");
    frame.SetBounds(114, 266, 120, 58);
    frame.SetParent(&tabs, 1);
    auto& inFrame = window.AddControl<rt::Rectangle>("Rectangle2");
    inFrame.SetBounds(190, 297, 18, 18);
    inFrame.SetParent(&frame);
    auto& everywhere = window.AddControl<rt::PushButton>("PushButton1", 0);
    window.Open();
    rt::testing::WindowHarness harness(window);

    EXPECT_TRUE(harness.onScreen(onFirst));
    EXPECT_FALSE(harness.onScreen(frame));
    EXPECT_FALSE(harness.onScreen(inFrame));
    EXPECT_TRUE(inFrame.Visible());

    tabs.SetValue(1);
    EXPECT_FALSE(harness.onScreen(onFirst));
    EXPECT_TRUE(harness.onScreen(inFrame));
    EXPECT_TRUE(harness.onScreen(everywhere));
    EXPECT_EQ(inFrame.Left(), 190);

    // Hiding the parent canvas takes its child off screen without clearing the child's own
    // Visible.
    frame.SetVisible(false);
    EXPECT_FALSE(harness.onScreen(inFrame));
    EXPECT_TRUE(inFrame.Visible());
}

// A maximum of 0 with a value of 1 is kept as set, and raising the maximum to 3 keeps the value 1;
// the label holds its markup as plain text.
TEST_F(ControlsTest, ProgressBarAndLabelsKeepTheirValues)
{
    auto& bar = window.AddControl<rt::ProgressBar>("ProgressBar1");
    bar.SetMaximum(0);
    bar.SetValue(1);
    EXPECT_EQ(bar.Maximum(), 0);
    bar.SetMaximum(3);
    EXPECT_EQ(bar.Value(), 1);
    auto& label = window.AddControl<rt::StaticText>("StaticText3");
    label.SetText("<b>3項目</b>");
    EXPECT_EQ(label.Text(), "<b>3項目</b>");
}

// Bounds derive from the end points: left and top are 232 and 411 here, and with both y values at
// 316 the line is one pixel high at top 316.
TEST_F(ControlsTest, LineBoundsFollowItsEndPoints)
{
    auto& line = window.AddControl<rt::Line>("Line1");
    line.SetPoints(232, 411, 291, 461);
    EXPECT_EQ(line.Left(), 232);
    EXPECT_EQ(line.Top(), 411);
    line.SetY1(316);
    line.SetY2(316);
    EXPECT_EQ(line.Top(), 316);
    EXPECT_EQ(line.Height(), 1);
}

// The arrows span y 158 to 180; y 162 hits the up arrow and y 176 the down arrow, and the disabled
// control ignores the third click.
TEST_F(ControlsTest, UpDownArrowsReportWhichArrowWasClicked)
{
    auto& arrows = window.AddControl<rt::UpDownArrows>("UpDownArrows1");
    arrows.SetBounds(233, 158, 13, 23);
    Log log;
    arrows.Up = [&] { log.push_back("up"); };
    arrows.Down = [&] { log.push_back("down"); };
    window.Open();
    rt::testing::WindowHarness harness(window);
    harness.click(239, 162);
    harness.click(239, 176);
    arrows.SetEnabled(false);
    harness.click(239, 162);
    EXPECT_EQ(log, (Log{"up", "down"}));
}

TEST_F(ControlsTest, PushButtonClickRaisesAction)
{
    auto& button = window.AddControl<rt::PushButton>("PushButton1", 1);
    // The top is 405 - 200 = 205, so the button covers y 205 to 222 and the click at (100, 212)
    // lands inside. Action reads Index() 1, the index given to AddControl.
    button.SetBounds(89, 405 - 200, 68, 18);
    button.SetCaption("キャンセル");
    int index = -1;
    button.Action = [&] { index = button.Index(); };
    window.Open();
    rt::testing::WindowHarness harness(window);
    harness.click(100, 212);
    EXPECT_EQ(index, 1);
}

} // namespace

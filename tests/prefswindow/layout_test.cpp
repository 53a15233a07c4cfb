// The preferences window and its panel as they are built: the window's frame,
// every control's place, page, text and state, the radio groups, the one
// instance, and pictures of both tabs.

#include <filesystem>

#include "prefsfixture.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"

namespace prefstest {
namespace {

using tovarin::myPreferenceControl;
using tovarin::Window3;

// Relies on PrefsTest's window(), panel() and open(); it adds no state of its own.
class LayoutTest : public PrefsTest {};

// The window holds exactly one control, the preferences panel, which is reachable both as a member
// and by name.
TEST_F(LayoutTest, TheWindowFloatsWithoutCloseOrZoomBoxAndIsNotResizable)
{
    Window3& w = window();
    EXPECT_EQ(w.Frame(), rt::Window::FrameGlobalFloating);
    EXPECT_EQ(w.Title(), "トヴァリン環境設定");
    EXPECT_FALSE(w.CloseButton());
    EXPECT_FALSE(w.Resizeable());
    EXPECT_TRUE(w.MinimizeButton());
    EXPECT_FALSE(w.MaximizeButton());
    EXPECT_EQ(w.Width(), 257);
    EXPECT_EQ(w.Height(), 441);
    EXPECT_FALSE(w.HasBackColor());
    ASSERT_NE(w.myPreferenceControl1, nullptr);
    EXPECT_EQ(w.FindControl("myPreferenceControl1"), w.myPreferenceControl1);
    EXPECT_EQ(w.ControlCount(), 1);
}

struct Place {
    const char* name;
    // index -1 marks a single control; a control array such as PushButton1 gets one row per
    // member.
    int index;
    int left, top, width, height;
    int page; // -1: on no page (or inside a holder on the page given by the holder)
};

// Placed in a window 8 pixels taller than designed: the placard and the tab
// panel grow, the buttons move down, everything else stays.
const Place PLACES[] = {
    {"Placard1", -1, 0, 0, 257, 441, -1},       {"TabPanel1", -1, -11, 6, 280, 395, -1},
    {"PushButton1", 0, 169, 413, 68, 18, -1},   {"PushButton1", 1, 89, 413, 68, 18, -1},
    {"StaticText1", -1, 26, 69, 137, 20, 0},    {"RadioButton3", 0, 71, 86, 123, 20, 0},
    {"RadioButton3", 1, 71, 109, 97, 20, 0},    {"Rectangle1", -1, 169, 109, 18, 18, 0},
    {"Checkbox2", -1, 25, 150, 150, 20, 0},     {"Checkbox3", -1, 25, 185, 183, 20, 0},
    {"StaticText9", -1, 26, 228, 110, 20, 0},   {"PopupMenu5", -1, 141, 226, 95, 20, 0},
    {"StaticText10", -1, 26, 267, 223, 20, 0},  {"PopupMenu6", -1, 141, 288, 95, 20, 0},
    {"Canvas2", -1, 15, 40, 234, 64, 1},        {"RadioButton1", 0, 19, 46, 88, 20, -1},
    {"RadioButton1", 1, 141, 46, 81, 20, -1},   {"RadioButton1", 2, 19, 78, 71, 20, -1},
    {"Separator1", -1, 88, 85, 149, 7, -1},     {"StaticText6", -1, 30, 110, 77, 20, 1},
    {"PopupMenu1", -1, 119, 109, 118, 20, 1},   {"StaticText2", -1, 30, 141, 84, 20, 1},
    {"Slider1", -1, 119, 144, 118, 12, 1},      {"StaticText7", -1, 140, 156, 97, 16, 1},
    {"StaticText3", -1, 30, 175, 84, 20, 1},    {"PopupMenu2", -1, 118, 173, 60, 20, 1},
    {"Checkbox1", -1, 28, 205, 183, 20, 1},     {"StaticText4", -1, 30, 241, 60, 20, 1},
    {"PopupMenu3", -1, 118, 239, 119, 20, 1},   {"Canvas1", -1, 114, 266, 120, 58, 1},
    {"StaticText5", -1, 30, 273, 77, 20, 1},    {"RadioButton2", 0, 117, 271, 91, 20, -1},
    {"RadioButton2", 1, 117, 296, 69, 20, -1},  {"Rectangle2", -1, 190, 297, 18, 18, -1},
    {"Separator2", -1, 15, 327, 234, 7, 1},     {"StaticText8", -1, 30, 346, 148, 16, 1},
    {"PopupMenu4", -1, 30, 361, 148, 20, 1},    {"Canvas3", -1, 188, 361, 36, 17, 1},
    {"UpDownArrows1", -1, 233, 358, 13, 23, 1},
};

TEST_F(LayoutTest, EveryControlLiesWhereItsPageShowsIt)
{
    myPreferenceControl& p = panel();
    // FindControl takes the name and the array index, so each member of a control array is located
    // separately.
    for (const Place& place : PLACES) {
        SCOPED_TRACE(std::string(place.name) + " " + std::to_string(place.index));
        rt::Control* control = p.FindControl(place.name, place.index);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Index(), place.index);
        EXPECT_EQ(control->Left(), place.left);
        EXPECT_EQ(control->Top(), place.top);
        EXPECT_EQ(control->Width(), place.width);
        EXPECT_EQ(control->Height(), place.height);
        EXPECT_TRUE(control->Visible());
        // Rows with page -1 skip the page check. The held controls among them are checked below
        // against their holders; for example, Canvas2 sits on page 1, so its radio buttons show
        // only on the second tab.
        if (place.page >= 0) {
            EXPECT_EQ(control->Parent(), p.TabPanel1);
            EXPECT_EQ(control->PanelIndex(), place.page);
        }
    }
    // The groups of the second page lie inside their frames; the buttons on the placard.
    for (rt::RadioButton* button : p.RadioButton1)
        EXPECT_EQ(button->Parent(), p.Canvas2);
    EXPECT_EQ(p.Separator1->Parent(), p.Canvas2);
    for (rt::RadioButton* button : p.RadioButton2)
        EXPECT_EQ(button->Parent(), p.Canvas1);
    EXPECT_EQ(p.Rectangle2->Parent(), p.Canvas1);
    for (rt::PushButton* button : p.PushButton1)
        EXPECT_EQ(button->Parent(), p.Placard1);
}

TEST_F(LayoutTest, ControlsAreStackedInTheirCreationOrder)
{
    // 39 names, the same controls as PLACES, in the panel's own order, with an array's name
    // repeated once per member.
    const std::vector<std::string> expected = {
        "Placard1",     "TabPanel1",    "StaticText2",  "StaticText1", "Canvas2",      "Rectangle1",
        "Separator1",   "Slider1",      "PopupMenu1",   "PopupMenu2",  "RadioButton1", "RadioButton1",
        "RadioButton1", "StaticText3",  "Checkbox1",    "StaticText4", "StaticText5",  "PopupMenu3",
        "StaticText6",  "PushButton1",  "PushButton1",  "StaticText7", "RadioButton3", "RadioButton3",
        "Canvas1",      "RadioButton2", "RadioButton2", "Rectangle2",  "Checkbox2",    "Checkbox3",
        "Separator2",   "StaticText8",  "PopupMenu4",   "Canvas3",     "StaticText9",  "PopupMenu5",
        "StaticText10", "PopupMenu6",   "UpDownArrows1"};
    std::vector<std::string> names;
    // ControlAt walks the panel's controls in stacking order. A member of an array reports the
    // array's name, and its Index tells members apart.
    for (int i = 0; i < panel().ControlCount(); ++i)
        names.push_back(panel().ControlAt(i).Name());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(panel().ControlAt(10).Index(), 1); // RadioButton1 members 1, 0, 2
    EXPECT_EQ(panel().ControlAt(11).Index(), 0);
}

TEST_F(LayoutTest, CaptionsAndStatesAtCreation)
{
    myPreferenceControl& p = panel();
    EXPECT_EQ(p.TabPanel1->PanelCount(), 2);
    EXPECT_EQ(p.TabPanel1->Value(), 0);
    EXPECT_EQ(p.PushButton1[0]->Caption(), "設定");
    EXPECT_EQ(p.PushButton1[1]->Caption(), "キャンセル");
    EXPECT_EQ(p.StaticText1->Text(), "ヴォレルの背景：");
    EXPECT_EQ(p.StaticText10->Text(), "コピー/移動先に名前の重複がある場合：");
    EXPECT_EQ(p.StaticText7->Text(), "128 × 128");
    EXPECT_EQ(p.StaticText7->TextAlign(), rt::StaticText::AlignRight);
    EXPECT_EQ(p.RadioButton3[0]->Caption(), "デフォルト（ブルー）");
    EXPECT_TRUE(p.RadioButton3[0]->Value());
    EXPECT_FALSE(p.RadioButton3[1]->Value());
    for (rt::RadioButton* button : p.RadioButton1)
        EXPECT_FALSE(button->Value());
    EXPECT_TRUE(p.RadioButton2[0]->Value());
    EXPECT_TRUE(p.Checkbox2->Value());
    EXPECT_TRUE(p.Checkbox3->Value());
    EXPECT_FALSE(p.Checkbox3->Enabled());
    EXPECT_FALSE(p.Checkbox1->Value());
    EXPECT_EQ(p.Rectangle1->FillColor(), rt::RGB(255, 255, 255));
    EXPECT_EQ(p.Rectangle2->FillColor(), rt::RGB(214, 221, 229));
    EXPECT_EQ(p.Rectangle2->BorderWidth(), 2);
    EXPECT_EQ(p.Rectangle2->TopLeftColor(), rt::RGB(203, 203, 203));
    EXPECT_EQ(p.Rectangle2->BottomRightColor(), rt::RGB(153, 153, 153));
    EXPECT_EQ(p.Slider1->Minimum(), 0);
    // The slider runs from 0 to 28 and starts at its maximum.
    EXPECT_EQ(p.Slider1->Maximum(), 28);
    EXPECT_EQ(p.Slider1->Value(), 28);
    EXPECT_EQ(p.Slider1->PageStep(), 20);
    EXPECT_TRUE(p.Slider1->LiveScroll());
    for (rt::PopupMenu* menu : {p.PopupMenu1, p.PopupMenu2, p.PopupMenu3, p.PopupMenu5, p.PopupMenu6})
        EXPECT_EQ(menu->ListIndex(), 0) << menu->Name();
    EXPECT_EQ(p.PopupMenu1->ListCount(), 4);
    EXPECT_EQ(p.PopupMenu1->List(3), "Cover Flow");
    EXPECT_EQ(p.PopupMenu2->ListCount(), 7);
    // The two separator lines of the arrangement take no row number.
    EXPECT_EQ(p.PopupMenu3->ListCount(), 8);
    EXPECT_EQ(p.PopupMenu3->List(1), "グリッドに沿う");
    EXPECT_EQ(p.PopupMenu3->List(7), "ラベル");
    EXPECT_EQ(p.PopupMenu4->ListCount(), 0);
    // The empty popup has ListIndex -1, unlike the five listed above, which start on row 0.
    EXPECT_EQ(p.PopupMenu4->ListIndex(), -1);
    EXPECT_EQ(p.Canvas3->Backdrop(), pictures::adddellA2());
    EXPECT_FALSE(p.UpDownArrows1->Enabled());
    // The timer starts off with a period of 200, and the three counters start at 0.
    EXPECT_EQ(p.Timer1.Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(p.Timer1.Period(), 200);
    EXPECT_EQ(p.sliderValA, 0);
    EXPECT_EQ(p.sliderValB, 0);
    EXPECT_EQ(p.SaveViewBtton, 0);
}

// Setting a button clears only its own group's siblings. RadioButton3[1] turns off RadioButton3[0]
// but leaves RadioButton1[2] and RadioButton2[1] on.
TEST_F(LayoutTest, TheThreeRadioGroupsAreIndependent)
{
    myPreferenceControl& p = panel();
    p.RadioButton1[2]->SetValue(true);
    p.RadioButton2[1]->SetValue(true);
    EXPECT_TRUE(p.RadioButton3[0]->Value());
    EXPECT_TRUE(p.RadioButton1[2]->Value());
    p.RadioButton3[1]->SetValue(true);
    EXPECT_FALSE(p.RadioButton3[0]->Value());
    EXPECT_TRUE(p.RadioButton1[2]->Value());
    EXPECT_TRUE(p.RadioButton2[1]->Value());
    EXPECT_FALSE(p.RadioButton2[0]->Value());
    p.RadioButton1[0]->SetValue(true);
    EXPECT_FALSE(p.RadioButton1[2]->Value());
    EXPECT_TRUE(p.RadioButton2[1]->Value());
    EXPECT_TRUE(p.RadioButton3[1]->Value());
}

// PushButton1[1] is the cancel button. Its action closes the window, and the next panel() call
// builds a new window instead of reusing the closed one.
TEST_F(LayoutTest, OneWindowUntilClosedThenANewOneFromTheDesignValues)
{
    myPreferenceControl& first = open();
    Window3* const firstWindow = &window();
    EXPECT_EQ(&window(), &Window3::Instance());
    EXPECT_EQ(&panel(), &first);
    // Changes made to the first window, which the second must not inherit.
    first.TabPanel1->SetValue(1);
    first.UpDownArrows1->SetEnabled(true);
    first.PushButton1_Action(1);
    EXPECT_TRUE(firstWindow->Closed());
    myPreferenceControl& second = panel();
    EXPECT_NE(&window(), firstWindow);
    EXPECT_NE(&second, &first);
    // The new panel shows the design values: tab 0, arrows disabled, an empty PopupMenu4 and the
    // slider at 28.
    EXPECT_EQ(second.TabPanel1->Value(), 0);
    EXPECT_FALSE(second.UpDownArrows1->Enabled());
    EXPECT_EQ(second.PopupMenu4->ListCount(), 0);
    EXPECT_EQ(second.Slider1->Value(), 28);
}

TEST_F(LayoutTest, ChoosingATabShowsOnlyItsPage)
{
    open();
    myPreferenceControl& p = panel();
    // onScreen differs from Visible: every control is Visible at creation, yet page 1 controls are
    // off screen while tab 0 is chosen.
    rt::testing::WindowHarness harness(window());
    EXPECT_TRUE(harness.onScreen(*p.Checkbox2));
    EXPECT_FALSE(harness.onScreen(*p.PopupMenu1));
    EXPECT_FALSE(harness.onScreen(*p.RadioButton1[0]));
    p.TabPanel1->SetValue(1);
    EXPECT_FALSE(harness.onScreen(*p.Checkbox2));
    EXPECT_TRUE(harness.onScreen(*p.PopupMenu1));
    EXPECT_TRUE(harness.onScreen(*p.RadioButton1[0]));
    EXPECT_TRUE(harness.onScreen(*p.Rectangle2));
    // The placard, the tab panel and both buttons sit outside the pages and must show on either
    // tab.
    for (rt::Control* always :
         {static_cast<rt::Control*>(p.Placard1), static_cast<rt::Control*>(p.TabPanel1),
          static_cast<rt::Control*>(p.PushButton1[0]), static_cast<rt::Control*>(p.PushButton1[1])})
        EXPECT_TRUE(harness.onScreen(*always)) << always->Name();
}

// The darkest pixel inside a rectangle of the picture: text drawn there is dark.
int darkest(const rt::testing::GrabbedImage& image, int left, int top, int width, int height)
{
    // Darkness is the sum of red, green and blue, so 0 is black and 765 is white. Starting at 765
    // means an empty rectangle reports white; mid grey (128, 128, 128) sums to 384.
    int least = 255 * 3;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const rt::Color c = image.pixel(x, y);
            least = std::min(least, c.Red + c.Green + c.Blue);
        }
    }
    return least;
}

TEST_F(LayoutTest, PicturesOfBothTabsShowTheirOwnJapaneseLabels)
{
    open();
    myPreferenceControl& p = panel();
    rt::testing::WindowHarness harness(window());
    const rt::testing::GrabbedImage general = harness.grab();
    p.TabPanel1->SetValue(1);
    // Events are processed after the tab switch, so the grab shows the redrawn page.
    rt::testing::ProcessEvents();
    const rt::testing::GrabbedImage finderView = harness.grab();
    ASSERT_EQ(general.width, 257);
    ASSERT_EQ(general.height, 441);
    const std::filesystem::path folder = PREFSWINDOW_PICTURES_DIR;
    // The folder is created first, so neither save fails for lack of it.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(general.savePng(folder / "prefs-tab1.png").ok());
    ASSERT_TRUE(finderView.savePng(folder / "prefs-tab2.png").ok());

    // "新規スタックの場所：" on the first page only, "ビュー：" on the second only.
    EXPECT_LT(darkest(general, 26, 228, 80, 10), 200);
    // The rectangles match places in PLACES: (26, 228) is StaticText9 on page 0, and (30, 110) is
    // StaticText6 on page 1. A value below 200 means near-black text is present; above 400 means
    // no pixel averages darker than about 133 per channel.
    EXPECT_GT(darkest(finderView, 26, 228, 80, 10), 400);
    EXPECT_LT(darkest(finderView, 30, 110, 60, 16), 200);
    EXPECT_GT(darkest(general, 30, 110, 20, 16), 400);
    // The buttons show on both.
    EXPECT_LT(darkest(general, 89, 413, 68, 18), 300);
    // (89, 413, 68, 18) is PushButton1[1]'s place, and its caption must darken that area on either
    // tab.
    EXPECT_LT(darkest(finderView, 89, 413, 68, 18), 300);
}

} // namespace
} // namespace prefstest

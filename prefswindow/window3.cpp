#include "prefswindow/window3.h"

#include <algorithm>
#include <cstdint>

#include "app/core/appfields.h"
#include "companion/window1.h"
#include "finder/finderae.h"
#include "pictures/pictures.h"
#include "rt/core/application.h"
#include "rt/core/color.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/colorpicker.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// The preferences window. Unlike the companion window it is closed and
// opened again while the program runs: a closed one is kept until the next
// is built (it may be closing from inside its own events).
std::unique_ptr<Window3> g_window;
std::unique_ptr<Window3> g_closed;

constexpr int WINDOW_WIDTH = 257;
constexpr int WINDOW_HEIGHT = 441;

// Tab pages of TabPanel1.
constexpr int PAGE_GENERAL = 0;
constexpr int PAGE_FINDER_VIEW = 1;

// View kinds, the rows of PopupMenu1.
constexpr int VIEW_ICON = 0;
constexpr int VIEW_LIST = 1;
constexpr int VIEW_COLUMN = 2;

// The slider's ranges: icon sizes 16..128 in steps of 4, and small/large.
constexpr int ICON_SLIDER_MAX = 28;
constexpr int LIST_SLIDER_MAX = 1;
constexpr int ICON_SIZE_MIN = 16;
constexpr int ICON_SIZE_MAX = 128;

constexpr int READOUT_REDRAW_MS = 200;

const char* const PICKER_PROMPT = "バックカラーを選択";
const char* const DEFAULT_TEXT_SIZE_ROW_TEXT = "12";
constexpr int DEFAULT_TEXT_SIZE_ROW = 2;

// Text sizes by row of PopupMenu2.
constexpr const char* TEXT_SIZES[] = {"10", "11", "12", "13", "14", "15", "16"};
// Arrangement words by row of PopupMenu3 (row 1 is the grid, no word).
constexpr const char* ARRANGEMENTS[] = {"", "", "name", "modification", "creation", "size", "kind", "label"};

int iconSizeForPosition(int position)
{
    return std::clamp(4 * position + ICON_SIZE_MIN, ICON_SIZE_MIN, ICON_SIZE_MAX);
}

std::string iconReadout(const std::string& size)
{
    return size + " × " + size;
}

// The slider position of a stored icon size, held to the slider's range.
int positionForIconSize(const std::string& size)
{
    const std::int64_t pixels = rt::Val(size);
    return static_cast<int>(std::clamp<std::int64_t>(pixels / 4 - 4, 0, ICON_SLIDER_MAX));
}

int colourComponent(const std::string& text)
{
    return static_cast<int>(std::clamp<std::int64_t>(rt::Val(text), 0, 255));
}

// The row `value` when the popup has it, else row 0: a stored value that no
// row holds never reaches the popup (docs/decisions.md, "The preferences window").
int rowOrFirst(const rt::PopupMenu& popup, std::int64_t value)
{
    return value >= 0 && value < popup.ListCount() ? static_cast<int>(value) : 0;
}

std::string colourText(rt::Color colour)
{
    return rt::Str(colour.Red) + "," + rt::Str(colour.Green) + "," + rt::Str(colour.Blue);
}

template <class T>
T& place(rt::ControlHolder& holder, const std::string& name, int index, int left, int top, int width, int height)
{
    T& control = holder.AddControl<T>(name, index);
    control.SetBounds(left, top, width, height);
    return control;
}

void setFont(rt::Control& control, int size)
{
    control.SetTextFont("System");
    control.SetTextSize(size);
}

rt::StaticText& label(rt::ControlHolder& holder, const std::string& name, int left, int top, int width, int height,
                      const std::string& text, int size)
{
    auto& control = place<rt::StaticText>(holder, name, -1, left, top, width, height);
    control.SetText(text);
    setFont(control, size);
    return control;
}

rt::PopupMenu& popup(rt::ControlHolder& holder, const std::string& name, int left, int top, int width,
                     std::initializer_list<const char*> rows)
{
    auto& control = place<rt::PopupMenu>(holder, name, -1, left, top, width, 20);
    for (const char* row : rows)
        control.AddRow(row);
    setFont(control, 10);
    return control;
}

rt::RadioButton& radio(rt::ControlHolder& holder, const std::string& name, int index, int left, int top, int width,
                       const std::string& caption, int size)
{
    auto& control = place<rt::RadioButton>(holder, name, index, left, top, width, 20);
    control.SetCaption(caption);
    setFont(control, size);
    return control;
}

rt::CheckBox& checkBox(rt::ControlHolder& holder, const std::string& name, int left, int top, int width,
                       const std::string& caption)
{
    auto& control = place<rt::CheckBox>(holder, name, -1, left, top, width, 20);
    control.SetCaption(caption);
    setFont(control, 11);
    return control;
}

// A colour well: an 18 x 18 rectangle with a 2-pixel bevelled border.
rt::Rectangle& well(rt::ControlHolder& holder, const std::string& name, int left, int top, rt::Color fill)
{
    auto& control = place<rt::Rectangle>(holder, name, -1, left, top, 18, 18);
    control.SetFillColor(fill);
    control.SetBorderWidth(2);
    control.SetTopLeftColor(rt::RGB(203, 203, 203));
    control.SetBottomRightColor(rt::RGB(153, 153, 153));
    return control;
}

} // namespace

myPreferenceControl::myPreferenceControl(rt::ControlHolder& holder, std::string name, int index)
    : rt::ContainerControl(holder, std::move(name), index)
{
    // Made at the design size; the window places the panel afterwards and
    // the locked edges carry the controls to the placed size.
    SetBounds(0, 0, DESIGN_WIDTH, DESIGN_HEIGHT);
    buildControls();
}

myPreferenceControl::~myPreferenceControl()
{
    DestroyControls();
}

// Creates every control in its stacking order (later ones lie on top) with
// its design value, then binds the events, so that no design value raises a
// handler.
void myPreferenceControl::buildControls()
{
    rt::ControlHolder& h = *this;
    auto onPage = [this](rt::Control& control, int page) { control.SetParent(TabPanel1, page); };

    Placard1 = &place<rt::Placard>(h, "Placard1", -1, 0, 0, 257, 433);
    Placard1->SetLocks(true, true, true, true);

    // Reaches past both side edges, so the pages show no side borders.
    TabPanel1 = &place<rt::TabPanel>(h, "TabPanel1", -1, -11, 6, 280, 387);
    TabPanel1->Append("トヴァリン");
    TabPanel1->Append("Finderビュー");
    setFont(*TabPanel1, 12);
    TabPanel1->SetLocks(true, true, true, true);

    StaticText2 = &label(h, "StaticText2", 30, 141, 84, 20, "アイコンサイズ：", 11);
    onPage(*StaticText2, PAGE_FINDER_VIEW);
    StaticText1 = &label(h, "StaticText1", 26, 69, 137, 20, "ヴォレルの背景：", 11);
    onPage(*StaticText1, PAGE_GENERAL);
    Canvas2 = &place<rt::Canvas>(h, "Canvas2", -1, 15, 40, 234, 64);
    onPage(*Canvas2, PAGE_FINDER_VIEW);
    Rectangle1 = &well(h, "Rectangle1", 169, 109, rt::RGB(255, 255, 255));
    onPage(*Rectangle1, PAGE_GENERAL);
    Separator1 = &place<rt::Separator>(h, "Separator1", -1, 88, 85, 149, 7);
    Separator1->SetParent(Canvas2);
    Separator1->SetLocks(true, false, true, false);

    Slider1 = &place<rt::Slider>(h, "Slider1", -1, 119, 144, 118, 12);
    Slider1->SetMinimum(0);
    Slider1->SetMaximum(ICON_SLIDER_MAX);
    Slider1->SetValue(ICON_SLIDER_MAX);
    Slider1->SetLineStep(1);
    Slider1->SetPageStep(20);
    Slider1->SetLiveScroll(true);
    onPage(*Slider1, PAGE_FINDER_VIEW);

    PopupMenu1 = &popup(h, "PopupMenu1", 119, 109, 118, {"アイコン", "リスト", "カラム", "Cover Flow"});
    onPage(*PopupMenu1, PAGE_FINDER_VIEW);
    PopupMenu2 =
        &popup(h, "PopupMenu2", 118, 173, 60, {"10 pt", "11 pt", "12 pt", "13 pt", "14 pt", "15 pt", "16 pt"});
    onPage(*PopupMenu2, PAGE_FINDER_VIEW);

    RadioButton1[1] = &radio(h, "RadioButton1", 1, 141, 46, 81, "引継ぐ", 11);
    RadioButton1[0] = &radio(h, "RadioButton1", 0, 19, 46, 88, "デフォルト", 11);
    RadioButton1[2] = &radio(h, "RadioButton1", 2, 19, 78, 71, "指定する", 11);
    for (rt::RadioButton* button : RadioButton1)
        button->SetParent(Canvas2);

    StaticText3 = &label(h, "StaticText3", 30, 175, 84, 20, "テキストサイズ：", 11);
    onPage(*StaticText3, PAGE_FINDER_VIEW);
    Checkbox1 = &checkBox(h, "Checkbox1", 28, 205, 183, "アイコンプレビューを表示");
    onPage(*Checkbox1, PAGE_FINDER_VIEW);
    StaticText4 = &label(h, "StaticText4", 30, 241, 60, 20, "並び順序：", 11);
    onPage(*StaticText4, PAGE_FINDER_VIEW);
    StaticText5 = &label(h, "StaticText5", 30, 273, 77, 20, "背景：", 11);
    onPage(*StaticText5, PAGE_FINDER_VIEW);
    PopupMenu3 =
        &popup(h, "PopupMenu3", 118, 239, 119,
               {"なし", "-", "グリッドに沿う", "-", "名前", "変更日", "作成日", "サイズ", "種類", "ラベル"});
    onPage(*PopupMenu3, PAGE_FINDER_VIEW);
    StaticText6 = &label(h, "StaticText6", 30, 110, 77, 20, "ビュー：", 11);
    onPage(*StaticText6, PAGE_FINDER_VIEW);

    PushButton1[0] = &place<rt::PushButton>(h, "PushButton1", 0, 169, 405, 68, 18);
    PushButton1[0]->SetCaption("設定");
    PushButton1[1] = &place<rt::PushButton>(h, "PushButton1", 1, 89, 405, 68, 18);
    PushButton1[1]->SetCaption("キャンセル");
    for (rt::PushButton* button : PushButton1) {
        setFont(*button, 10);
        button->SetParent(Placard1);
        button->SetLocks(false, false, true, true);
    }

    StaticText7 = &label(h, "StaticText7", 140, 156, 97, 16, iconReadout("128"), 8);
    StaticText7->SetTextAlign(rt::StaticText::AlignRight);
    onPage(*StaticText7, PAGE_FINDER_VIEW);

    RadioButton3[0] = &radio(h, "RadioButton3", 0, 71, 86, 123, "デフォルト（ブルー）", 10);
    RadioButton3[1] = &radio(h, "RadioButton3", 1, 71, 109, 97, "カスタムカラー", 10);
    for (rt::RadioButton* button : RadioButton3)
        onPage(*button, PAGE_GENERAL);
    RadioButton3[0]->SetValue(true);

    Canvas1 = &place<rt::Canvas>(h, "Canvas1", -1, 114, 266, 120, 58);
    onPage(*Canvas1, PAGE_FINDER_VIEW);
    RadioButton2[0] = &radio(h, "RadioButton2", 0, 117, 271, 91, "デフォルト", 11);
    RadioButton2[1] = &radio(h, "RadioButton2", 1, 117, 296, 69, "カスタム", 11);
    for (rt::RadioButton* button : RadioButton2)
        button->SetParent(Canvas1);
    RadioButton2[0]->SetValue(true);
    Rectangle2 = &well(h, "Rectangle2", 190, 297, rt::RGB(214, 221, 229));
    Rectangle2->SetParent(Canvas1);

    Checkbox2 = &checkBox(h, "Checkbox2", 25, 150, 150, "Finderの状態と同期する");
    Checkbox2->SetValue(true);
    onPage(*Checkbox2, PAGE_GENERAL);
    Checkbox3 = &checkBox(h, "Checkbox3", 25, 185, 183, "タブを全ウインドウで共有する");
    Checkbox3->SetValue(true);
    Checkbox3->SetEnabled(false);
    onPage(*Checkbox3, PAGE_GENERAL);

    Separator2 = &place<rt::Separator>(h, "Separator2", -1, 15, 327, 234, 7);
    Separator2->SetLocks(true, false, true, false);
    onPage(*Separator2, PAGE_FINDER_VIEW);
    StaticText8 = &label(h, "StaticText8", 30, 346, 148, 16, "ビューセットを保存", 11);
    onPage(*StaticText8, PAGE_FINDER_VIEW);
    PopupMenu4 = &popup(h, "PopupMenu4", 30, 361, 148, {});
    onPage(*PopupMenu4, PAGE_FINDER_VIEW);
    Canvas3 = &place<rt::Canvas>(h, "Canvas3", -1, 188, 361, 36, 17);
    Canvas3->SetBackdrop(pictures::adddellA2());
    onPage(*Canvas3, PAGE_FINDER_VIEW);

    Timer1.SetMode(rt::Timer::ModeOff);
    Timer1.SetPeriod(READOUT_REDRAW_MS);

    StaticText9 = &label(h, "StaticText9", 26, 228, 110, 20, "新規スタックの場所：", 11);
    onPage(*StaticText9, PAGE_GENERAL);
    PopupMenu5 = &popup(h, "PopupMenu5", 141, 226, 95, {"同じ場所", "ホーム", "ルート"});
    onPage(*PopupMenu5, PAGE_GENERAL);
    StaticText10 = &label(h, "StaticText10", 26, 267, 223, 20, "コピー/移動先に名前の重複がある場合：", 11);
    onPage(*StaticText10, PAGE_GENERAL);
    PopupMenu6 = &popup(h, "PopupMenu6", 141, 288, 95, {"実行しない", "ナンバリング", "上書き"});
    onPage(*PopupMenu6, PAGE_GENERAL);

    UpDownArrows1 = &place<rt::UpDownArrows>(h, "UpDownArrows1", -1, 233, 358, 13, 23);
    UpDownArrows1->SetEnabled(false);
    onPage(*UpDownArrows1, PAGE_FINDER_VIEW);

    // Every pop-up menu with rows starts on its first row.
    for (rt::PopupMenu* menu : {PopupMenu1, PopupMenu2, PopupMenu3, PopupMenu5, PopupMenu6})
        menu->SetListIndex(0);

    // The only controls not locked to the top-left corner are set above.
    for (rt::Control* control : {static_cast<rt::Control*>(StaticText1), static_cast<rt::Control*>(Rectangle1),
                                 static_cast<rt::Control*>(Slider1)})
        control->SetLocks(true, false, false, false);

    // Events.
    Rectangle1->MouseDown = [this](int x, int y) { return Rectangle1_MouseDown(x, y); };
    Rectangle1->MouseUp = [this](int x, int y) { Rectangle1_MouseUp(x, y); };
    Rectangle1->Open = [this] { Rectangle1_Open(); };
    Slider1->ValueChanged = [this] { Slider1_ValueChanged(); };
    PopupMenu1->Change = [this] { PopupMenu1_Change(); };
    for (rt::RadioButton* button : RadioButton1)
        button->Action = [this, button] { RadioButton1_Action(button->Index()); };
    for (rt::PushButton* button : PushButton1)
        button->Action = [this, button] { PushButton1_Action(button->Index()); };
    Rectangle2->MouseDown = [this](int x, int y) { return Rectangle2_MouseDown(x, y); };
    Rectangle2->MouseUp = [this](int x, int y) { Rectangle2_MouseUp(x, y); };
    PopupMenu4->Change = [this] { PopupMenu4_Change(); };
    Canvas3->MouseDown = [this](int x, int y) { return Canvas3_MouseDown(x, y); };
    Canvas3->MouseUp = [this](int x, int y) { Canvas3_MouseUp(x, y); };
    Canvas3->MouseDrag = [this](int x, int y) { Canvas3_MouseDrag(x, y); };
    Timer1.SetActionHandler([this] { Timer1_Action(); });
    UpDownArrows1->Down = [this] { UpDownArrows1_Down(); };
    UpDownArrows1->Up = [this] { UpDownArrows1_Up(); };
    MouseDown = [this](int x, int y) { return Event_MouseDown(x, y); };
    Open = [this] { Event_Open(); };
}

// The live controls -----------------------------------------------------

bool myPreferenceControl::Rectangle1_MouseDown(int, int)
{
    return true;
}

void myPreferenceControl::Rectangle1_MouseUp(int, int)
{
    pickWellColor(*Rectangle1, *RadioButton3[1]);
}

void myPreferenceControl::Rectangle1_Open()
{
}

bool myPreferenceControl::Rectangle2_MouseDown(int, int)
{
    return true;
}

void myPreferenceControl::Rectangle2_MouseUp(int, int)
{
    pickWellColor(*Rectangle2, *RadioButton2[1]);
}

// The picker starts from the panel's own background, not the well's colour;
// a confirmed colour fills the well and chooses the group's custom button.
// The program comes to the front for the picker and the file manager after
// it, whatever the user chose and whether or not either request got through.
void myPreferenceControl::pickWellColor(rt::Rectangle& well, rt::RadioButton& custom)
{
    (void)finder::FinderAE::SetActivateMeAE();
    rt::Color colour = BackColor();
    if (rt::SelectColor(colour, PICKER_PROMPT)) {
        well.SetFillColor(colour);
        custom.SetValue(true);
    }
    (void)finder::FinderAE::SetFinderActivateAE();
}

void myPreferenceControl::setSliderMaximum(int maximum)
{
    // rt holds the position within the new range without a change event; the
    // flag keeps a platform that did raise one from overwriting the other
    // view's remembered position (docs/decisions.md, "The preferences window").
    m_holdSliderEvents = true;
    Slider1->SetMaximum(maximum);
    m_holdSliderEvents = false;
}

void myPreferenceControl::showSliderReadout(int position)
{
    if (PopupMenu1->ListIndex() == VIEW_ICON)
        StaticText7->SetText(iconReadout(rt::Str(iconSizeForPosition(position))));
    else
        StaticText7->SetText(position == 1 ? "Large" : "Small");
}

void myPreferenceControl::PopupMenu1_Change()
{
    const int kind = PopupMenu1->ListIndex();
    const bool iconOrList = kind == VIEW_ICON || kind == VIEW_LIST;
    Slider1->SetEnabled(iconOrList);
    if (kind == VIEW_ICON) {
        setSliderMaximum(ICON_SLIDER_MAX);
        Slider1->SetValue(sliderValA);
        StaticText7->SetText(iconReadout(rt::Str(iconSizeForPosition(sliderValA))));
    } else if (kind == VIEW_LIST) {
        setSliderMaximum(LIST_SLIDER_MAX);
        Slider1->SetValue(sliderValB);
        StaticText7->SetText(sliderValB == 1 ? "Large" : "Small");
    }
    StaticText7->SetEnabled(iconOrList);
    const bool textSize = iconOrList || kind == VIEW_COLUMN;
    StaticText3->SetEnabled(textSize);
    PopupMenu2->SetEnabled(textSize);
    Checkbox1->SetEnabled(iconOrList);
    StaticText4->SetEnabled(iconOrList);
    PopupMenu3->SetEnabled(iconOrList);
    const bool background = kind == VIEW_ICON;
    StaticText5->SetEnabled(background);
    for (rt::RadioButton* button : RadioButton2)
        button->SetEnabled(background);
    Rectangle2->SetEnabled(background);
}

void myPreferenceControl::Slider1_ValueChanged()
{
    if (m_holdSliderEvents)
        return;
    const int position = Slider1->Value();
    showSliderReadout(position);
    if (PopupMenu1->ListIndex() == VIEW_ICON)
        sliderValA = position;
    else
        sliderValB = position;
    StaticText7->Refresh(true);
    Timer1.SetMode(rt::Timer::ModeSingle);
}

void myPreferenceControl::Timer1_Action()
{
    StaticText7->Refresh(true);
}

// Choosing a view mode changes no other control; the choice is read by "設定".
void myPreferenceControl::RadioButton1_Action(int)
{
}

void myPreferenceControl::AddMenuHandlers(rt::Window&)
{
}

bool myPreferenceControl::Event_MouseDown(int, int)
{
    return true;
}

// The settings are loaded by initSettings, which the window's opener calls.
void myPreferenceControl::Event_Open()
{
}

// Loading and applying ---------------------------------------------------

void myPreferenceControl::initSettings()
{
    namespace pref = preference;

    RadioButton3[pref::WinColorMode == 3 ? 1 : 0]->SetValue(true);
    if (pref::BaseWinColor.empty()) {
        Rectangle1->SetFillColor(rt::RGB(255, 255, 255));
    } else {
        Rectangle1->SetFillColor(rt::RGB(colourComponent(rt::NthField(pref::BaseWinColor, ",", 1)),
                                         colourComponent(rt::NthField(pref::BaseWinColor, ",", 2)),
                                         colourComponent(rt::NthField(pref::BaseWinColor, ",", 3))));
    }

    Checkbox2->SetValue(pref::SyncFinderState != "NO");
    Checkbox3->SetValue(pref::ShareTabAllWin != "NO");

    PopupMenu5->SetListIndex(rowOrFirst(*PopupMenu5, pref::NewTabPathMode));
    PopupMenu6->SetListIndex(rowOrFirst(*PopupMenu6, pref::FileCopyExecType));

    const int viewMode = pref::ViewTakeOverFlg >= 0 && pref::ViewTakeOverFlg <= 2 ? pref::ViewTakeOverFlg : 0;
    RadioButton1[viewMode]->SetValue(true);

    // Its change handler enables the view kind's controls and gives the
    // slider that kind's range before the position is set below.
    PopupMenu1->SetListIndex(rowOrFirst(*PopupMenu1, rt::Val(pref::FNDRwindowView)));

    Checkbox1->SetValue(pref::FNDRpreview != "OFF");

    // The slider's own handler runs first; the readout and the remembered
    // positions written after it stand.
    if (PopupMenu1->ListIndex() == VIEW_ICON) {
        // Loading the icon view fills a missing size for good, even when the
        // user then cancels.
        if (pref::FNDRiconSizeA.empty())
            pref::FNDRiconSizeA = "32";
        Slider1->SetValue(positionForIconSize(pref::FNDRiconSizeA));
        StaticText7->SetText(iconReadout(pref::FNDRiconSizeA));
    } else {
        const bool large = pref::FNDRiconSizeB == "large";
        Slider1->SetValue(large ? 1 : 0);
        StaticText7->SetText(large ? "Large" : "Small");
    }
    sliderValA = positionForIconSize(pref::FNDRiconSizeA.empty() ? "32" : pref::FNDRiconSizeA);
    sliderValB = pref::FNDRiconSizeB == "large" ? 1 : 0;

    int textRow = DEFAULT_TEXT_SIZE_ROW;
    for (int row = 0; row < static_cast<int>(std::size(TEXT_SIZES)); ++row) {
        if (pref::FNDRtextSize == TEXT_SIZES[row])
            textRow = row;
    }
    PopupMenu2->SetListIndex(textRow);

    int arrangementRow = 0;
    if (pref::FNDRfGrid == "ON") {
        arrangementRow = 1;
    } else {
        for (int row = 2; row < static_cast<int>(std::size(ARRANGEMENTS)); ++row) {
            if (pref::FNDRargmnt == ARRANGEMENTS[row])
                arrangementRow = row;
        }
    }
    PopupMenu3->SetListIndex(arrangementRow);

    if (pref::FNDRbackColor == "ON") {
        RadioButton2[1]->SetValue(true);
        Rectangle2->SetFillColor(rt::RGB(colourComponent(pref::FNDRwcR), colourComponent(pref::FNDRwcG),
                                         colourComponent(pref::FNDRwcB)));
    } else {
        RadioButton2[0]->SetValue(true);
        Rectangle2->SetFillColor(rt::RGB(255, 255, 255));
    }

    MakeViewModePopupMenu();
}

void myPreferenceControl::PushButton1_Action(int index)
{
    if (index == 0)
        applySettings();
    AppData().preferenceMode = false;
    Window1::Instance().Show();
    // The window and this panel are destroyed only when the next window is
    // built, never from inside this event.
    if (auto* window = dynamic_cast<Window3*>(&TrueWindow()))
        window->CloseFromPanel();
}

void myPreferenceControl::applySettings()
{
    namespace pref = preference;
    Window1& companion = Window1::Instance();

    if (RadioButton3[0]->Value()) {
        pref::WinColorMode = 0;
    } else {
        pref::WinColorMode = 3;
        pref::BaseWinColor = colourText(Rectangle1->FillColor());
    }
    companion.SetWinBaseColor();

    if (!Checkbox2->Value()) {
        pref::SyncFinderState = "NO";
        companion.Canvas3[0]->SetBackdrop(pictures::syncicon2());
    } else {
        if (pref::SyncFinderState == "NO")
            AppData().setWindowBoundsMode = 1;
        pref::SyncFinderState = "YES";
        companion.Canvas3[0]->SetBackdrop(pictures::rockbtn());
    }

    pref::ShareTabAllWin = Checkbox3->Value() ? "YES" : "NO";
    pref::NewTabPathMode = std::max(PopupMenu5->ListIndex(), 0);
    pref::FileCopyExecType = std::max(PopupMenu6->ListIndex(), 0);

    for (int member = 0; member < static_cast<int>(RadioButton1.size()); ++member) {
        if (RadioButton1[member]->Value()) {
            pref::ViewTakeOverFlg = member;
            break;
        }
    }

    const int kind = std::max(PopupMenu1->ListIndex(), 0);
    pref::FNDRwindowView = rt::Str(kind);
    pref::FNDRpreview = Checkbox1->Value() ? "ON" : "OFF";
    // The slider counts even while it is disabled (column and Cover Flow).
    if (pref::FNDRwindowView == "0")
        pref::FNDRiconSizeA = rt::Str(4 * Slider1->Value() + ICON_SIZE_MIN);
    else
        pref::FNDRiconSizeB = Slider1->Value() == 1 ? "large" : "small";

    const int textRow = PopupMenu2->ListIndex();
    pref::FNDRtextSize = textRow >= 0 && textRow < static_cast<int>(std::size(TEXT_SIZES))
                             ? TEXT_SIZES[textRow]
                             : DEFAULT_TEXT_SIZE_ROW_TEXT;

    pref::FNDRfGrid = "OFF";
    const int arrangementRow = PopupMenu3->ListIndex();
    if (arrangementRow == 1)
        pref::FNDRfGrid = "ON";
    else if (arrangementRow >= 2 && arrangementRow < static_cast<int>(std::size(ARRANGEMENTS)))
        pref::FNDRargmnt = ARRANGEMENTS[arrangementRow];
    else
        pref::FNDRargmnt = "";

    if (RadioButton2[0]->Value()) {
        pref::FNDRbackColor = "OFF";
        pref::FNDRwcR = pref::FNDRwcG = pref::FNDRwcB = "";
    } else {
        const rt::Color colour = Rectangle2->FillColor();
        pref::FNDRbackColor = "ON";
        pref::FNDRwcR = rt::Str(colour.Red);
        pref::FNDRwcG = rt::Str(colour.Green);
        pref::FNDRwcB = rt::Str(colour.Blue);
    }
}

// The window --------------------------------------------------------------

Window3& Window3::Instance()
{
    if (g_window && g_window->Closed())
        g_closed = std::move(g_window);
    if (!g_window) {
        g_window.reset(new Window3());
        g_window->Open();
    }
    return *g_window;
}

bool Window3::Exists()
{
    return g_window != nullptr;
}

void Window3::DestroyInstance()
{
    g_window.reset();
    g_closed.reset();
}

Window3::Window3()
{
    SetFrame(FrameGlobalFloating);
    SetTitle("トヴァリン環境設定");
    SetCloseButton(false);
    SetResizeable(false);
    SetMinimizeButton(true);
    SetMaximizeButton(false);
    SetWidth(WINDOW_WIDTH);
    SetHeight(WINDOW_HEIGHT);
    // Built hidden: App.ShowPrefWindow places and shows it.
    SetVisible(false);
    myPreferenceControl1 = &AddControl<myPreferenceControl>("myPreferenceControl1");
    // 8 pixels taller than designed: the placard, the tab panel and the
    // buttons follow by their locked edges.
    myPreferenceControl1->SetBounds(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    myPreferenceControl1->AddMenuHandlers(*this);
}

Window3::~Window3()
{
    DestroyControls();
}

void Window3::CloseFromPanel()
{
    m_closingFromPanel = true;
    Close();
}

void Window3::Event_Close()
{
    AppData().prefWinLeft = Left();
    AppData().prefWinTop = Top();
    if (m_closingFromPanel)
        return;
    // Closed by the window manager (the window has no close box) or by the
    // program's quit: as "キャンセル", nothing is applied; outside a quit the
    // companion window comes back (docs/decisions.md, "The preferences window").
    AppData().preferenceMode = false;
    const rt::Application* app = rt::Application::Instance();
    if (AppData().appQuitMode || (app && app->IsQuitting()))
        return;
    Window1::Instance().Show();
}

} // namespace tovarin

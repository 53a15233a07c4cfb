// The view-setting set editor of the preferences panel: the set menu
// PopupMenu4, the add/delete picture button Canvas3 and the move arrows
// UpDownArrows1, working on the Finder view controls of the same page.
// Every change goes to the set list (FinderViewSetRecord) at once; neither
// of the panel's buttons undoes it.

#include "prefswindow/window3.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/finderviewsetrecord.h"
#include "pictures/palette.h"

namespace tovarin {

namespace Sets = FinderViewSetRecord;

namespace {

// What SaveViewBtton holds: the set button the current press took.
constexpr int NONE_PRESSED = 0;
constexpr int DELETE_PRESSED = 1;
constexpr int ADD_PRESSED = 2;

constexpr int ICON_VIEW = 0;
constexpr int LARGEST_ICON_POSITION = 28;
constexpr int SMALLEST_ICON_SIZE = 16;
constexpr int ICON_SIZE_STEP = 4;

const std::array<std::string, 7> TEXT_SIZES = {"10", "11", "12", "13", "14", "15", "16"};
constexpr int DEFAULT_TEXT_SIZE_ROW = 2;

// The arrangement popup: row 0 "なし", row 1 "グリッドに沿う", then one row
// per arrangement word.
constexpr int NO_ARRANGEMENT_ROW = 0;
constexpr int GRID_ROW = 1;
constexpr int FIRST_WORD_ROW = 2;
const std::array<std::string, 6> ARRANGEMENT_WORDS = {"name", "modification", "creation", "size", "kind", "label"};

// A button of the set picture is round: the union of four rectangles, every
// bound strict (a point on a bound lies outside), in the canvas's pixels.
struct StrictRect {
    int left;
    int top;
    int right;
    int bottom;
};
using ButtonArea = std::array<StrictRect, 4>;

constexpr ButtonArea DELETE_AREA = {{{0, 3, 17, 14}, {1, 2, 16, 15}, {2, 1, 15, 16}, {3, 0, 14, 17}}};
constexpr ButtonArea ADD_AREA = {{{20, 3, 36, 14}, {21, 2, 35, 15}, {22, 1, 34, 16}, {23, 0, 33, 17}}};

bool inArea(const ButtonArea& area, int x, int y)
{
    return std::any_of(area.begin(), area.end(), [x, y](const StrictRect& r) {
        return r.left < x && x < r.right && r.top < y && y < r.bottom;
    });
}

// Whether the point lies on the button that the press took.
bool overPressedButton(int pressed, int x, int y)
{
    return (pressed == DELETE_PRESSED && inArea(DELETE_AREA, x, y))
           || (pressed == ADD_PRESSED && inArea(ADD_AREA, x, y));
}

std::shared_ptr<rt::Picture> setButtonsPicture(int pressed)
{
    switch (pressed) {
    case DELETE_PRESSED:
        return pictures::adddellC2();
    case ADD_PRESSED:
        return pictures::adddellB2();
    default:
        return pictures::adddellA2();
    }
}

std::string setMenuRow(std::size_t number, const std::string& viewName)
{
    return "セット " + rt::Str(static_cast<std::int64_t>(number)) + " : " + viewName;
}

// The leading number of a stored text held to [low, high].
int numberWithin(const std::string& text, int low, int high)
{
    return static_cast<int>(std::clamp<std::int64_t>(rt::Val(text), low, high));
}

// The slider position of a stored icon size: size / 4 - 4, truncated, held
// to the slider's range (docs/decisions.md, "The view-setting set editor").
int iconSizePosition(const std::string& size)
{
    const std::int64_t position = rt::Val(size) / ICON_SIZE_STEP - SMALLEST_ICON_SIZE / ICON_SIZE_STEP;
    return static_cast<int>(std::clamp<std::int64_t>(position, 0, LARGEST_ICON_POSITION));
}

int textSizeRow(const std::string& size)
{
    const auto found = std::find(TEXT_SIZES.begin(), TEXT_SIZES.end(), size);
    return found == TEXT_SIZES.end() ? DEFAULT_TEXT_SIZE_ROW : static_cast<int>(found - TEXT_SIZES.begin());
}

int arrangementRow(const std::string& grid, const std::string& word)
{
    if (grid == "ON")
        return GRID_ROW;
    const auto found = std::find(ARRANGEMENT_WORDS.begin(), ARRANGEMENT_WORDS.end(), word);
    if (found == ARRANGEMENT_WORDS.end())
        return NO_ARRANGEMENT_ROW;
    return FIRST_WORD_ROW + static_cast<int>(found - ARRANGEMENT_WORDS.begin());
}

// Keeps a popup's Change from running while its rows are rebuilt: emptying a
// popup that has a chosen row raises Change, and the set menu's handler would
// then load a set over what the Finder view controls show (docs/decisions.md,
// "The view-setting set editor").
class HeldChange final {
public:
    explicit HeldChange(rt::PopupMenu& popup)
        : m_popup(popup)
        , m_change(std::exchange(popup.Change, nullptr))
    {
    }
    ~HeldChange() { m_popup.Change = std::move(m_change); }
    HeldChange(const HeldChange&) = delete;
    HeldChange& operator=(const HeldChange&) = delete;

private:
    rt::PopupMenu& m_popup;
    std::function<void()> m_change;
};

} // namespace

std::string myPreferenceControl::MakeViewModeList()
{
    const int view = PopupMenu1->ListIndex();
    const int position = Slider1->Value();
    const int textRow = PopupMenu2->ListIndex();
    const int arrangement = PopupMenu3->ListIndex();
    const bool customBackground = !RadioButton2[0]->Value();
    const rt::Color well = Rectangle2->FillColor();

    std::string row = makeTag("windowView", rt::Str(view));
    row += makeTag("preview", Checkbox1->Value() ? "ON" : "OFF");
    if (view == ICON_VIEW)
        row += makeTag("iconSizeA", rt::Str(SMALLEST_ICON_SIZE + ICON_SIZE_STEP * position));
    else
        row += makeTag("iconSizeB", position == 1 ? "large" : "small");
    const bool knownTextRow = textRow >= 0 && textRow < static_cast<int>(TEXT_SIZES.size());
    row +=
        makeTag("textSize", TEXT_SIZES[static_cast<std::size_t>(knownTextRow ? textRow : DEFAULT_TEXT_SIZE_ROW)]);
    if (arrangement == GRID_ROW) {
        row += makeTag("fGrid", "ON");
    } else {
        const int word = arrangement - FIRST_WORD_ROW;
        const bool knownWord = word >= 0 && word < static_cast<int>(ARRANGEMENT_WORDS.size());
        row += makeTag("argmnt", knownWord ? ARRANGEMENT_WORDS[static_cast<std::size_t>(word)] : std::string());
    }
    row += makeTag("wColor", customBackground ? "ON" : "OFF");
    row += makeTag("wcR", customBackground ? rt::Str(well.Red) : std::string());
    row += makeTag("wcG", customBackground ? rt::Str(well.Green) : std::string());
    row += makeTag("wcB", customBackground ? rt::Str(well.Blue) : std::string());
    return row;
}

std::string myPreferenceControl::makeTag(const std::string& tag, const std::string& value)
{
    return "<" + tag + ">" + value + "</" + tag + ">";
}

void myPreferenceControl::MakeViewModePopupMenu()
{
    {
        HeldChange held(*PopupMenu4);
        PopupMenu4->DeleteAllRows();
        for (std::size_t i = 0; i < Sets::type.size(); ++i)
            PopupMenu4->AddRow(setMenuRow(i + 1, Sets::type[i]));
    }
    // The menu can be picked from whenever it has rows, also after the last
    // set was deleted and a new one added (docs/decisions.md, "The
    // view-setting set editor").
    if (PopupMenu4->ListCount() > 0)
        PopupMenu4->SetEnabled(true);
    // No row is chosen now, and with the set menu's Change held back nobody
    // else turns the arrows off.
    UpDownArrows1->SetEnabled(false);
}

void myPreferenceControl::ShowViewSetting()
{
    // The view kind first: its change handler gives the slider the range the
    // position below needs. A kind the popup does not list shows as icon view
    // (docs/decisions.md, "The view-setting set editor").
    const std::int64_t storedView = rt::Val(Sets::FXwindowView);
    const int view =
        storedView >= 0 && storedView < PopupMenu1->ListCount() ? static_cast<int>(storedView) : ICON_VIEW;
    PopupMenu1->SetListIndex(view);
    Checkbox1->SetValue(Sets::FXpreview != "OFF");
    if (view == ICON_VIEW)
        Slider1->SetValue(iconSizePosition(Sets::FXiconSize));
    else
        Slider1->SetValue(Sets::FXiconSize == "large" ? 1 : 0);
    PopupMenu2->SetListIndex(textSizeRow(Sets::FXtextSize));
    PopupMenu3->SetListIndex(arrangementRow(Sets::FXfGrid, Sets::FXargmnt));
    if (Sets::FXbackColor == "ON") {
        RadioButton2[1]->SetValue(true);
        Rectangle2->SetFillColor(rt::RGB(numberWithin(Sets::FXwcR, 0, 255), numberWithin(Sets::FXwcG, 0, 255),
                                         numberWithin(Sets::FXwcB, 0, 255)));
    } else {
        RadioButton2[0]->SetValue(true);
        Rectangle2->SetFillColor(pictures::palette::WHITE);
    }
}

void myPreferenceControl::changeVIewListOrder(int delta)
{
    const int from = PopupMenu4->ListIndex();
    const int to = from + delta;
    if (from < 0 || delta == 0 || to < 0 || to >= PopupMenu4->ListCount())
        return;
    Sets::changeViewModeListOrder(from, delta);
    MakeViewModePopupMenu();
    if (to < PopupMenu4->ListCount())
        PopupMenu4->SetListIndex(to);
}

void myPreferenceControl::PopupMenu4_Change()
{
    const int chosen = PopupMenu4->ListIndex();
    // With no row chosen nothing is loaded: the controls show the set
    // loaded last again.
    Sets::GetFinderViewParam(chosen);
    ShowViewSetting();
    Timer1.SetMode(rt::Timer::ModeSingle);
    UpDownArrows1->SetEnabled(chosen >= 0);
}

bool myPreferenceControl::Canvas3_MouseDown(int x, int y)
{
    SaveViewBtton = NONE_PRESSED;
    if (PopupMenu4->ListIndex() >= 0 && inArea(DELETE_AREA, x, y))
        SaveViewBtton = DELETE_PRESSED;
    else if (inArea(ADD_AREA, x, y))
        SaveViewBtton = ADD_PRESSED;
    Canvas3->SetBackdrop(setButtonsPicture(SaveViewBtton));
    return SaveViewBtton != NONE_PRESSED;
}

void myPreferenceControl::Canvas3_MouseDrag(int x, int y)
{
    const bool over = overPressedButton(SaveViewBtton, x, y);
    Canvas3->SetBackdrop(setButtonsPicture(over ? SaveViewBtton : NONE_PRESSED));
    Canvas3->Refresh();
}

void myPreferenceControl::Canvas3_MouseUp(int x, int y)
{
    // A button acts only when released over the button that was pressed.
    if (!overPressedButton(SaveViewBtton, x, y))
        SaveViewBtton = NONE_PRESSED;
    // The plain look comes back before the set list changes, so that a
    // failing step cannot leave the button drawn pressed.
    Canvas3->SetBackdrop(setButtonsPicture(NONE_PRESSED));

    if (SaveViewBtton == DELETE_PRESSED) {
        const int chosen = PopupMenu4->ListIndex();
        if (PopupMenu4->ListCount() == 0 || chosen < 0)
            return;
        Sets::SaveViewModeList(chosen, "");
        MakeViewModePopupMenu();
        const int left = PopupMenu4->ListCount();
        if (left == 0)
            PopupMenu4->SetEnabled(false);
        else
            PopupMenu4->SetListIndex(std::min(std::max(chosen - 1, 0), left - 1));
    } else if (SaveViewBtton == ADD_PRESSED) {
        Sets::SaveViewModeList(-1, MakeViewModeList());
        PopupMenu4->AddRow(setMenuRow(static_cast<std::size_t>(PopupMenu4->ListCount()) + 1, PopupMenu1->Text()));
        PopupMenu4->SetEnabled(true);
        // Choosing the new row loads it as a pick does.
        PopupMenu4->SetListIndex(PopupMenu4->ListCount() - 1);
    }
}

void myPreferenceControl::UpDownArrows1_Up()
{
    changeVIewListOrder(-1);
}

void myPreferenceControl::UpDownArrows1_Down()
{
    changeVIewListOrder(1);
}

} // namespace tovarin

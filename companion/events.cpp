// The companion window's own events: opening (restoring colours, folder,
// bounds, tabs, sections and separator from the settings), closing (storing
// them and quitting), resizing, the context menu, and its colours.

#include "companion/window1.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "app/core/appcore.h"
#include "app/core/appfields.h"
#include "companion/geometry.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "pickup/lockface.h"
#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/core/application.h"
#include "rt/core/dispatch.h"
#include "rt/core/screen.h"
#include "rt/core/timer.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "rt/ui/menu.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "pictures/palette.h"

namespace tovarin {

namespace {

// The context menu's entries.
constexpr const char* MENU_TARGET_LOCK = "ターゲットウインドウを固定";
constexpr const char* MENU_ALL_FOLDERS = "フォルダを全て表示";
constexpr const char* MENU_PREFERENCES = "環境設定";

// A background whose (R + G + B) / 2 is below this counts as dark.
constexpr int DARK_LIMIT = 280;

} // namespace

void Window1::Event_Open()
{
    // 1. Colours.
    SetWinBaseColor();
    // 2. The folder the tree shows first.
    OpenDirectory(finder::TextEncodModule::UTF16toUTF8(finder::selectPathAS({})), false);
    // 3. While following is off the window keeps where the user put it:
    // its stored size within the window's limits, then its position on the
    // screen with that size, so a size the window refuses cannot leave it
    // off the screen.
    if (preference::SyncFinderState == "NO") {
        const CompanionRect bounds = StoredCompanionBounds(
            {preference::WinLeft, preference::WinTop, preference::WinWidth, preference::WinHeight},
            COMPANION_SIZE_LIMITS, rt::Screen(0));
        SetLeft(bounds.left);
        SetTop(bounds.top);
        SetWidth(bounds.width);
        SetHeight(bounds.height);
        Canvas3[0]->SetBackdrop(pictures::syncicon2());
    } else {
        // Docked before it is shown (docs/companion.md, "Docking").
        DockBeforeShowing();
    }
    // 4 - 7. Volumes, lines, tabs, layout with both sections open.
    ShowVolumeList();
    SetLinePos();
    myContainerControl1->InitTabList();
    SetmyContainerControlPos();
    // 8. A closed triangle collapses its section through its own handler.
    if (preference::Part1Mode == "OFF")
        DisclosureTriangle1->SetValue(false);
    if (preference::Part2Mode == "OFF")
        DisclosureTriangle2->SetValue(false);
    // 9 - 11. The separator bar and its saved distance from the bottom edge,
    // taken as one drag step (so it snaps and keeps to the bounds).
    // The stored distance is whatever the file holds: one beyond the
    // window's height aims above its top, outside the bar's bounds all the
    // same, and held there it leaves no sum of the drag and the layout past
    // an int's range.
    SeparaterSetting();
    const int separatorPos = std::min(preference::SeparaterPos, Height());
    if (DisclosureTriangle1->Value() && DisclosureTriangle2->Value() && separatorPos > 0)
        MoveSeparater(0, Height() - separatorPos - Canvas1->Top());
    if (separatorPos < 0)
        tabBlockHeight = -1;
    PlaceProgressDisplay();
}

void Window1::Event_Close()
{
    // Tracking and docking stop first, so a tick that still comes neither
    // tracks nor docks.
    AppData().appQuitMode = true;
    // Each step runs on its own: one that fails (reported through the
    // application's unhandled-exception event) never keeps the settings from
    // being written or the program from quitting (docs/decisions.md,
    // "Closing the companion window").
    rt::Dispatch([this] {
        preference::WinLeft = Left();
        preference::WinTop = Top();
        preference::WinWidth = Width();
        preference::WinHeight = Height();
    });
    rt::Dispatch([this] {
        preference::Part1Mode = DisclosureTriangle1->Value() ? "ON" : "OFF";
        preference::Part2Mode = DisclosureTriangle2->Value() ? "ON" : "OFF";
    });
    rt::Dispatch([this] { myContainerControl1->SaveTabList(0); });
    rt::Dispatch([] {
        // A failed save leaves the file saved before whole (or whatever
        // stands in its place untouched); the window is going, so the reason
        // goes to stderr, and the program still quits.
        const rt::Result<preference::SaveReport> saved = preference::savePrefs();
        if (!saved)
            std::fprintf(stderr, "Tovarin: the settings were not saved: %s\n", saved.error().message.c_str());
        else if (!saved.value().setAsidePath.empty())
            std::fprintf(stderr,
                         "Tovarin: the preferences file could not be read as preferences (%s); it was kept as %s "
                         "and the settings were saved anew\n",
                         saved.value().reason.c_str(), saved.value().setAsidePath.c_str());
    });
    if (rt::Application* app = rt::Application::Instance())
        app->Quit(0);
}

void Window1::Event_Activate()
{
}

void Window1::Event_Deactivate()
{
}

void Window1::Event_Resizing()
{
    // The next docking pass leaves the window as the user sizes it.
    changeVorelPoundsFlg = true;
    if (!DisclosureTriangle1->Value())
        LbCloseArrangement();
    SetmyContainerControlPos();
    SetLinePos();
    PlaceProgressDisplay();
}

void Window1::Event_Resized()
{
    if (!DisclosureTriangle1->Value())
        LbCloseArrangement();
    SetmyContainerControlPos();
    // The target window follows the new bounds; after a docking made by code
    // this sends the target its own bounds back.
    SetFinderWindowBounds();
    SetLinePos();
    SeparaterSetting();
    PlaceProgressDisplay();
    if (Canvas4->Visible())
        Timer1->SetMode(rt::Timer::ModeSingle);
}

bool Window1::Event_ConstructContextualMenu(rt::MenuItem& base, int, int)
{
    rt::MenuItem& lock = base.Append(MENU_TARGET_LOCK);
    rt::MenuItem& allFolders = base.Append(MENU_ALL_FOLDERS);
    base.Append("-");
    base.Append(MENU_PREFERENCES);
    lock.SetChecked(preference::targetrock);
    allFolders.SetChecked(allFolderViewMode);
    return false;
}

bool Window1::Event_ContextualMenuAction(rt::MenuItem& item)
{
    const std::string& text = item.Text();
    if (text == MENU_TARGET_LOCK) {
        preference::targetrock = !preference::targetrock;
        PaintLockFace(preference::targetrock);
        Canvas3[0]->Refresh();
    } else if (text == MENU_ALL_FOLDERS) {
        // Applies to the rows the tree lists from now on; nothing is reloaded.
        allFolderViewMode = !allFolderViewMode;
    } else if (text == MENU_PREFERENCES) {
        if (HasApp())
            TheApp().ShowPrefWindow();
    }
    return false;
}

void Window1::SetWinBaseColor()
{
    std::optional<rt::Color> color;
    switch (preference::WinColorMode) {
    case 0:
        color = pictures::palette::DESIGN_BACK;
        break;
    case 1:
        color = pictures::palette::GREY_BACK;
        break;
    case 2:
        color = pictures::palette::WHITE;
        break;
    case 3: {
        const std::string& text = preference::BaseWinColor;
        // Held to a byte before it becomes an int: the text is the file's.
        auto component = [&](int n) {
            return static_cast<int>(std::clamp<std::int64_t>(rt::Val(rt::NthField(text, ",", n)), 0, 255));
        };
        color = rt::RGB(component(1), component(2), component(3));
        break;
    }
    default:
        // Another mode keeps the colour in force.
        break;
    }
    if (color) {
        preference::WindowBaseColor = *color;
        SetBackColor(*color);
    }
    const rt::Color& base = preference::WindowBaseColor;
    const int n = (base.Red + base.Green + base.Blue) / 2;
    const rt::Color header = n < DARK_LIMIT ? pictures::palette::LIGHT_HEADER : pictures::palette::DARK_HEADER;
    StaticText1->SetTextColor(header);
    StaticText2->SetTextColor(header);
    // The tree's rows paint their own background in the window's colour; it
    // keeps its visibility.
    ListBox1->Refresh();
}

} // namespace tovarin

#pragma once

// Window3: the preferences window, a floating window of 257 x 441 pixels
// titled "トヴァリン環境設定" that holds only the preferences panel
// `myPreferenceControl1`. One instance exists at most; `Window3::Instance()`
// builds it on first use (hidden until shown) from the design values of every
// control. Closing it records its position in App.prefWinLeft and
// App.prefWinTop; a close that does not come from the panel's two buttons
// (the window manager's) counts as "キャンセル" (docs/decisions.md, "The
// preferences window").

#include <array>
#include <memory>
#include <string>

#include "rt/core/timer.h"
#include "rt/ui/control.h"
#include "rt/ui/window.h"

namespace rt {
class Canvas;
class CheckBox;
class Placard;
class PopupMenu;
class PushButton;
class RadioButton;
class Rectangle;
class Separator;
class Slider;
class StaticText;
class TabPanel;
class UpDownArrows;
} // namespace rt

namespace tovarin {

// The preferences panel: a tab panel with the general settings ("トヴァリン")
// and the Finder view settings with the set editor ("Finderビュー"), and the
// buttons "設定" and "キャンセル". It edits a working copy of the settings
// held in its controls: initSettings loads them, "設定" writes them back and
// "キャンセル" drops them; both end preference mode and close the window. The
// panel owns its controls; the pointers below stay valid for its lifetime.
class myPreferenceControl : public rt::ContainerControl {
public:
    // The panel's design size; Window3 places it 8 pixels taller.
    static constexpr int DESIGN_WIDTH = 257;
    static constexpr int DESIGN_HEIGHT = 433;

    myPreferenceControl(rt::ControlHolder& holder, std::string name, int index = -1);
    ~myPreferenceControl() override;

    // Live controls (window3.cpp).
    bool Rectangle1_MouseDown(int x, int y);
    void Rectangle1_MouseUp(int x, int y);
    void Rectangle1_Open();
    void Slider1_ValueChanged();
    void PopupMenu1_Change();
    void RadioButton1_Action(int index);
    // "設定" (index 0) applies, any other index only closes.
    void PushButton1_Action(int index);
    bool Rectangle2_MouseDown(int x, int y);
    void Rectangle2_MouseUp(int x, int y);
    // The set editor (seteditor.cpp).
    void PopupMenu4_Change();
    bool Canvas3_MouseDown(int x, int y);
    void Canvas3_MouseUp(int x, int y);
    void Canvas3_MouseDrag(int x, int y);
    void UpDownArrows1_Down();
    void UpDownArrows1_Up();
    // Live controls again.
    void Timer1_Action();
    // The panel installs no menu handler.
    void AddMenuHandlers(rt::Window& window);
    bool Event_MouseDown(int x, int y);
    void Event_Open();

    // Loads the current settings into the panel's controls.
    void initSettings();
    // The set editor (seteditor.cpp).
    std::string MakeViewModeList();
    std::string makeTag(const std::string& tag, const std::string& value);
    void MakeViewModePopupMenu();
    void ShowViewSetting();
    void changeVIewListOrder(int delta);

    // Slider positions last set in icon view (0..28) and in the other views (0..1).
    int sliderValA = 0;
    int sliderValB = 0;
    // The set button the current press took: 0 none, 1 delete, 2 add.
    int SaveViewBtton = 0;

    // Controls on no page.
    rt::Placard* Placard1 = nullptr;
    rt::TabPanel* TabPanel1 = nullptr;
    // 0 "設定", 1 "キャンセル".
    std::array<rt::PushButton*, 2> PushButton1{};
    // Second redraw of the icon-size readout; off, 200 ms.
    rt::Timer Timer1;

    // Page "トヴァリン".
    rt::StaticText* StaticText1 = nullptr;
    std::array<rt::RadioButton*, 2> RadioButton3{};
    rt::Rectangle* Rectangle1 = nullptr;
    rt::CheckBox* Checkbox2 = nullptr;
    rt::CheckBox* Checkbox3 = nullptr;
    rt::StaticText* StaticText9 = nullptr;
    rt::PopupMenu* PopupMenu5 = nullptr;
    rt::StaticText* StaticText10 = nullptr;
    rt::PopupMenu* PopupMenu6 = nullptr;

    // Page "Finderビュー".
    rt::Canvas* Canvas2 = nullptr;
    std::array<rt::RadioButton*, 3> RadioButton1{};
    rt::Separator* Separator1 = nullptr;
    rt::StaticText* StaticText6 = nullptr;
    rt::PopupMenu* PopupMenu1 = nullptr;
    rt::StaticText* StaticText2 = nullptr;
    rt::Slider* Slider1 = nullptr;
    rt::StaticText* StaticText7 = nullptr;
    rt::StaticText* StaticText3 = nullptr;
    rt::PopupMenu* PopupMenu2 = nullptr;
    rt::CheckBox* Checkbox1 = nullptr;
    rt::StaticText* StaticText4 = nullptr;
    rt::PopupMenu* PopupMenu3 = nullptr;
    rt::Canvas* Canvas1 = nullptr;
    rt::StaticText* StaticText5 = nullptr;
    std::array<rt::RadioButton*, 2> RadioButton2{};
    rt::Rectangle* Rectangle2 = nullptr;
    rt::Separator* Separator2 = nullptr;
    rt::StaticText* StaticText8 = nullptr;
    rt::PopupMenu* PopupMenu4 = nullptr;
    rt::Canvas* Canvas3 = nullptr;
    rt::UpDownArrows* UpDownArrows1 = nullptr;

private:
    void buildControls();
    void pickWellColor(rt::Rectangle& well, rt::RadioButton& custom);
    void showSliderReadout(int position);
    // Sets the slider's maximum without raising its change event.
    void setSliderMaximum(int maximum);
    void applySettings();

    bool m_holdSliderEvents = false;
};

class Window3 final : public rt::Window {
public:
    // The accessor `Window3`: the existing window, or a new one (not shown).
    static Window3& Instance();
    static bool Exists();
    // Destroys the window object (the program before its application object
    // goes; tests). Never from inside the window's own events.
    static void DestroyInstance();

    ~Window3() override;

    myPreferenceControl* myPreferenceControl1 = nullptr;

    // Closes the window as one of the panel's buttons: no cancel steps follow.
    void CloseFromPanel();

    // Stores the window's Left and Top in App.prefWinLeft and App.prefWinTop;
    // a close from anywhere but the panel's buttons also cancels.
    void Event_Close() override;

private:
    Window3();

    bool m_closingFromPanel = false;
};

} // namespace tovarin

#pragma once

// Window3: the preferences window, a floating window of 257 x 441 pixels
// titled "トヴァリン環境設定" that holds only the preferences panel
// `myPreferenceControl1`. One instance exists at most; `Window3::Instance()`
// builds it on first use (hidden until shown). Closing it records its
// position in App.prefWinLeft and App.prefWinTop.
//
// This is the part the application object and the companion window rely on
// so far; the panel's controls and settings come with the preferences window
// itself.

#include <memory>
#include <string>

#include "rt/ui/control.h"
#include "rt/ui/window.h"

namespace rt {
class PushButton;
}

namespace tovarin {

// The preferences panel.
class myPreferenceControl : public rt::ContainerControl {
public:
    myPreferenceControl(rt::ControlHolder& holder, std::string name, int index = -1);
    ~myPreferenceControl() override;

    // Loads the current settings into the panel's controls.
    void initSettings();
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
    // Until the panel has its own two buttons: one button that does what both
    // do when they close the window (App.preferenceMode False, the companion
    // window shown, this window closed), so the companion window never stays
    // hidden for good.
    rt::PushButton* PushButton1 = nullptr;

    // Stores the window's Left and Top in App.prefWinLeft and App.prefWinTop.
    void Event_Close() override;

private:
    Window3();
};

} // namespace tovarin

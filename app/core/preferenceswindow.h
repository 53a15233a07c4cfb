#pragma once

// What the application core asks of the preferences window `Window3`: its
// width and place, showing it, and loading the settings into its panel. The
// program's implementation (app/program/window3link.h) reaches the one
// Window3 through its accessor, which builds the window at its first use;
// tests of the core alone give none, and opening the window then only sets
// preference mode. Every call runs on the main thread.

namespace tovarin {

class PreferencesWindow {
public:
    virtual ~PreferencesWindow() = default;

    virtual int Width() = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
    virtual void Show() = 0;
    // Shows it and brings it to the front, activated, as a task bar does:
    // for the person running Tovarin again.
    virtual void BringToFront() = 0;
    // myPreferenceControl1.initSettings.
    virtual void initSettings() = 0;
};

} // namespace tovarin

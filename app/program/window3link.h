#pragma once

// The program's link to the preferences window: every call goes to the one
// Window3 through its accessor, which builds the window at its first use.

#include "app/core/preferenceswindow.h"

namespace tovarin {

class Window3Link final : public PreferencesWindow {
public:
    int Width() override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    void Show() override;
    void BringToFront() override;
    void initSettings() override;
};

} // namespace tovarin

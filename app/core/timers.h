#pragma once

// The application's two timers. `myTimer` is the fast timer App.myTimer1:
// each tick hands its tick index (0, 1, 2, 0, ...) to App.MyTimerAction and
// then moves the index on, so a tick that ends in an error keeps its index
// for the next one. `myMainTimer` is the slow timer App.myMainTimer1: each
// tick runs App.MyMainTimerAction. App creates and owns both in its open
// event; ticks reach the application object through TheApp()
// (app/core/appcore.h).

#include "rt/core/timer.h"

namespace tovarin {

class myTimer final : public rt::Timer {
public:
    // The tick index handed to App.MyTimerAction; 0 when created.
    int index = 0;

    void Event_Action() override;
};

class myMainTimer final : public rt::Timer {
public:
    void Event_Action() override;
};

} // namespace tovarin

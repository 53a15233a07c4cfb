#pragma once

#include <functional>
#include <memory>

namespace rt {

// The framework's timer. `Mode` 0 is off, 1 fires once after `Period`
// milliseconds and then switches itself off (Mode reads 0 again), 2 fires
// every `Period` milliseconds. The action runs on the event loop through the
// dispatcher and is never re-entered from inside itself (a DoEvents in the
// action does not fire the same timer again). Switching a timer off, or
// destroying it, drops its pending tick. The owner (a window, the application)
// keeps the timer; a subclass overrides Event_Action, a window binds a handler
// with SetActionHandler. With a ManualClock in force nothing fires until a
// test advances it.
class Timer {
public:
    // The framework's mode constants.
    static constexpr int ModeOff = 0;
    static constexpr int ModeSingle = 1;
    static constexpr int ModeMultiple = 2;

    Timer();
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Mode() const { return m_mode; }
    // Any value but 1 and 2 switches the timer off. Setting 1 or 2 always
    // starts the count again from now, even when the mode does not change
    // (a watchdog is kept from firing by setting Mode 1 again).
    void SetMode(int mode);

    // Milliseconds; a period below 1 counts as 1, so a timer can never hold
    // the event loop. Changing the period of a running timer starts its count
    // again from now; setting the period it already has changes nothing.
    int Period() const { return m_period; }
    void SetPeriod(int milliseconds);

    // The handler that the default Event_Action calls (`Window1.Timer1_Action`).
    void SetActionHandler(std::function<void()> handler) { m_actionHandler = std::move(handler); }

    // The Action event, raised through the dispatcher when the timer fires.
    // A Mode 1 timer already reads Mode 0 here, and a Mode 2 timer is already
    // counting towards its next tick, so the action may re-arm or stop it.
    virtual void Event_Action();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::function<void()> m_actionHandler;
    int m_mode = ModeOff;
    int m_period = 1000;
};

} // namespace rt

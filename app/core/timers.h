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

// Both timers ask the file manager (or System Events, which the same
// stand-in serves) questions that wait up to their time-out on the event
// loop. While it does not answer, a timer asks less often, so that the loop
// answers Tovarin's own events between the questions: after a tick in which
// a question waited out its time-out, the timer's period becomes
// BACKED_OFF_PERIOD_MS, counted from the end of that tick. After the next
// tick whose questions were answered, with none timed out, the period is
// what it was before (or what that tick itself set). A tick that asked
// nothing, or whose action ended in an error, changes nothing.
class AnswerBackOff final {
public:
    // The longest period the tracking's own rules give the fast timer.
    static constexpr int BACKED_OFF_PERIOD_MS = 2500;

    // Runs one tick's action on `timer` and adapts its period to how its
    // questions went.
    template <class Action>
    void Tick(rt::Timer& timer, Action action)
    {
        const Counts before = counts();
        action();
        adapt(timer, before);
    }
    bool BackingOff() const { return m_periodBefore != 0; }

private:
    struct Counts {
        unsigned long long answered = 0;
        unsigned long long timedOut = 0;
    };
    static Counts counts();
    void adapt(rt::Timer& timer, const Counts& before);

    int m_periodBefore = 0; // the period to go back to; 0 while not backing off
};

class myTimer final : public rt::Timer {
public:
    // The tick index handed to App.MyTimerAction; 0 when created.
    int index = 0;
    AnswerBackOff backOff;

    void Event_Action() override;
};

class myMainTimer final : public rt::Timer {
public:
    AnswerBackOff backOff;

    void Event_Action() override;
};

// The check at once that a file manager's change notice asks for
// (rt/ae/changenotice.h): Told() has App.CkTargetWindowAtOnce run at the next
// pass of the event loop. Notices told while a check is due, or within GAP_MS
// after a told check, are one check, made when the gap ends: a stream of
// notices never puts the check off, nor has the file manager asked more
// than once per gap. A check never runs inside a tracking pass (one that
// lets events run): it waits for that pass to end. App creates and owns it
// with the other two timers; it runs only when told.
class NoticeTimer final : public rt::Timer {
public:
    static constexpr int GAP_MS = 100;

    // A notice came.
    void Told();
    bool CheckDue() const { return m_due; }

    void Event_Action() override;

private:
    bool m_due = false; // a notice came since the last told check
};

} // namespace tovarin

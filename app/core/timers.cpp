#include "app/core/timers.h"

#include "app/core/appcore.h"
#include "rt/ae/appleevent.h"

namespace tovarin {

AnswerBackOff::Counts AnswerBackOff::counts()
{
    const rt::AppleEventSendCounts sends = rt::AppleEventSends();
    return {sends.answered, sends.timedOut};
}

void AnswerBackOff::adapt(rt::Timer& timer, const Counts& before)
{
    const Counts after = counts();
    if (after.timedOut != before.timedOut) {
        // A period the tick set itself is the one to go back to.
        if (!BackingOff() || timer.Period() != BACKED_OFF_PERIOD_MS)
            m_periodBefore = timer.Period();
        timer.SetPeriod(BACKED_OFF_PERIOD_MS);
        // The next tick's time counts from now, after the wait, not from the
        // tick's start: a tick that waited longer than the period would
        // otherwise be followed by the next one at once.
        timer.SetMode(timer.Mode());
        return;
    }
    if (after.answered == before.answered || !BackingOff())
        return;
    if (timer.Period() == BACKED_OFF_PERIOD_MS)
        timer.SetPeriod(m_periodBefore);
    m_periodBefore = 0;
}

void myTimer::Event_Action()
{
    backOff.Tick(*this, [this] { TheApp().MyTimerAction(index); });
    // Not reached when the action ends in an error: that tick's index is
    // then used again.
    index = index >= 2 ? 0 : index + 1;
}

void myMainTimer::Event_Action()
{
    backOff.Tick(*this, [] { TheApp().MyMainTimerAction(); });
}

void NoticeTimer::Told()
{
    m_due = true;
    // A timer already counting (a check due, or a gap) is left to run out:
    // setting its mode again would start its count anew, and a notice every
    // few milliseconds would put the check off for ever.
    if (Mode() != ModeOff)
        return;
    SetPeriod(1);
    SetMode(ModeSingle);
}

void NoticeTimer::Event_Action()
{
    if (!m_due)
        return; // a gap ended with nothing told
    if (TheApp().TrackingPassRunning()) {
        // Events that a tracking pass lets run: the check follows that pass.
        SetPeriod(1);
        SetMode(ModeSingle);
        return;
    }
    m_due = false;
    // The gap counts from the check's end; armed before it as well, so a
    // check that ends in an error still has its gap.
    SetPeriod(GAP_MS);
    SetMode(ModeSingle);
    TheApp().CkTargetWindowAtOnce();
    SetMode(ModeSingle);
}

} // namespace tovarin

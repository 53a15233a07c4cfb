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

} // namespace tovarin

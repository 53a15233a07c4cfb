#include "app/core/timers.h"

#include "app/core/appcore.h"

namespace tovarin {

void myTimer::Event_Action()
{
    TheApp().MyTimerAction(index);
    // Not reached when the action ends in an error: that tick's index is
    // then used again.
    index = index >= 2 ? 0 : index + 1;
}

void myMainTimer::Event_Action()
{
    TheApp().MyMainTimerAction();
}

} // namespace tovarin

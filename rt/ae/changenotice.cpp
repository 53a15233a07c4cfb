/*
 * Builds, recognizes and posts the change notice; recognition checks only class and id, never the
 * target address.
 */
#include "rt/ae/changenotice.h"

namespace rt {

AppleEvent NewChangeNotice()
{
    return NewAppleEvent(CHANGE_NOTICE_CLASS, CHANGE_NOTICE_ID, CHANGE_NOTICE_TARGET);
}

bool IsChangeNotice(const AppleEvent& event)
{
    return event.EventClass() == CHANGE_NOTICE_CLASS && event.EventID() == CHANGE_NOTICE_ID;
}

bool PostChangeNotice()
{
    return NewChangeNotice().Post();
}

} // namespace rt

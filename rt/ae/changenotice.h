#pragma once

// The file manager's notice of a change, for the program that follows its
// front window (Tovarin). Whoever serves the file manager's events and knows
// that the front window, that window's folder or its bounds changed (the
// stand-in file manager, a bridge to a real one) posts this notice; the
// follower serves CHANGE_NOTICE_TARGET and checks the front window at once,
// instead of at its next poll. The notice carries nothing: what changed is
// asked again through the usual events. It is posted (AppleEvent::Post), so
// a follower that is not running, or not taking connections, costs the
// sender nothing and never holds it up (docs/platform.md, "Change notices").

#include "rt/ae/appleevent.h"

namespace rt {

// The signature the follower serves, and the notice's class and id.
inline constexpr const char* CHANGE_NOTICE_TARGET = "Tvrn";
inline constexpr const char* CHANGE_NOTICE_CLASS = "Tvrn";
inline constexpr const char* CHANGE_NOTICE_ID = "fchg";

// The notice as an event, addressed to CHANGE_NOTICE_TARGET.
AppleEvent NewChangeNotice();
// Whether `event` is the notice (its class and id).
bool IsChangeNotice(const AppleEvent& event);
// Posts the notice; true when the follower took it. Never waits.
bool PostChangeNotice();

} // namespace rt

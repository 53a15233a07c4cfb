#pragma once

// Hooks between the parts of rt's core. Not for programs.

#include <cstdint>

namespace rt::detail {

// Thrown from a killed thread's yield point to unwind its stack. Not derived
// from std::exception, so no handler's catch of std::exception takes it; the
// dispatcher rethrows it.
struct ThreadKilled {};

// thread.cpp
bool InCooperativeThread(); // true while running on a thread's fiber
// Identifies the code running now: the running thread's body, or nullptr for
// the main event loop. Lets a control keep apart what each thread is doing.
const void* CurrentThreadToken();
void YieldCurrentThread(); // switch back to the scheduler (inside a thread only)
void KillAllThreads();     // Application::Quit

// timer.cpp
// Fires, in due order, every timer whose due time is at or before the clock's
// present; a timer is never re-entered from inside its own action.
void FireDueTimers();
// Called when a clock is installed so the timer queue re-arms on it.
void ClockChanged();

// application.cpp
// A step run just before rt ends the process without returning to the loop
// (its display lost): what the program's destructors would have undone and
// must not be left behind (the files of listening sockets). Kept in the
// order added; each runs once.
void AddProcessEndStep(void (*step)());

} // namespace rt::detail

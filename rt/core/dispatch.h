#pragma once

#include <functional>

namespace rt {

// The one dispatcher. Every event handler call (application, window, control,
// timer, socket, thread entry) goes through it. It catches every exception,
// leaves its catch block, and then hands the exception to the application
// object's Event_UnhandledException. When that answers false, or there is no
// application object, the error is written to stderr and the process exits
// with code 1. Kill's private exception and the fiber library's unwinding
// exception are rethrown, never handled here.
void Dispatch(const std::function<void()>& handler);

// The same for events that answer a Boolean (MouseDown, ...): a handler that
// fails answers `fallback`.
bool DispatchBool(const std::function<bool()>& handler, bool fallback = false);

} // namespace rt

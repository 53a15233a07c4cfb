#pragma once

// POSIX pieces of the event sockets, shared by the sender and the server.
// Not for programs.

#include <chrono>
#include <string>

#include "rt/core/result.h"

namespace rt::detail {

using Deadline = std::chrono::steady_clock::time_point;

// The folder holding the event sockets: the test's folder when one is set,
// else the private runtime folder of rt/files, checked at every call.
Result<std::string> eventSocketFolder();

// AppleEventSocketFolder's hook: "" restores the private runtime folder.
void setTestSocketFolder(const std::string& folder);

// Succeeds when the peer of a connected Unix socket runs as this user.
Result<void> checkPeerUser(int fd);

// A non-blocking, close-on-exec stream socket connected to `path`.
Result<int> connectUnix(const std::string& path, Deadline deadline);

// Writes every byte before the deadline (no SIGPIPE on a closed peer).
Result<void> writeAll(int fd, const std::string& bytes, Deadline deadline);

// Reads one frame (rt/ae/wire.h) and answers its body.
Result<std::string> readFrame(int fd, Deadline deadline);

} // namespace rt::detail

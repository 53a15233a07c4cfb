#pragma once

// The event sockets' place and framing, shared by the sender and the
// server; the sockets themselves are rt/io/unixsocket.h's. Not for programs.

#include <cstddef>
#include <string>

#include "rt/core/result.h"
#include "rt/io/unixsocket.h"

namespace rt::detail {

// The folder holding the event sockets: the test's folder when one is set,
// else the private runtime folder of rt/files, checked at every call.
Result<std::string> eventSocketFolder();

// AppleEventSocketFolder's hook: "" restores the private runtime folder.
void setTestSocketFolder(const std::string& folder);

// Reads one frame (rt/ae/wire.h) before the deadline and answers its body.
// A length above MAX_FRAME fails at once, before the body is read.
Result<std::string> readFrame(int fd, Deadline deadline);

// A body of this many bytes or more is large: it may be read into some
// 7,000 descriptors (9 bytes each on the wire, about 100 in memory) or more.
inline constexpr std::size_t LARGE_BODY = 64 * 1024;

// Called once a body of `bodyBytes` and what was read from it are freed:
// after a large one, the allocator is asked to give its free memory back to
// the system (glibc keeps the freed room of many small blocks otherwise, so a
// process that once read a large event would stay as large as it was then).
void giveBackFreedMemory(std::size_t bodyBytes);

} // namespace rt::detail

#pragma once

// The event sockets' place and framing, shared by the sender and the
// server; the sockets themselves are rt/io/unixsocket.h's. Not for programs.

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

} // namespace rt::detail

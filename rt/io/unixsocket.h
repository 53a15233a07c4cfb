#pragma once

// The one home of rt's Unix stream sockets: binding a listener privately
// with the rule for a path that is taken, connecting, the peer's
// credentials, and non-blocking reads and writes. IPCSocket and the event
// servers and senders of rt/ae build on it. Not for programs.
//
// A path that is taken when a listener binds (docs/platform.md, "Shell,
// processes, sockets, clipboard"):
// - a socket of our own user that nobody holds (the kernel knows no socket
//   bound to it and a probe connect is refused) is stale: it is removed and
//   the bind made again;
// - a socket that someone holds (bound, or a probe that connects or finds
//   the listener's queue full) is in use: left alone, error EADDRINUSE;
// - anything else (a file, a folder, a link, a socket of another user) is
//   refused: left alone, error EEXIST.

#include <chrono>
#include <cstddef>
#include <string>

#include <sys/types.h>

#include "rt/core/result.h"

namespace rt::detail {

using Deadline = std::chrono::steady_clock::time_point;

// A listening socket and the file it is bound to, so that closing removes
// that very file and never one put at the path since.
struct UnixListener {
    int fd = -1;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// Binds a non-blocking, close-on-exec listener at `path`, its file mode 0600
// from the first moment, replacing a stale socket of ours as above.
Result<UnixListener> listenUnix(const std::string& path, int backlog);

// Closes the listener and removes its file when it is still the one bound.
void closeListener(UnixListener& listener);

// Takes one waiting connection, non-blocking and close-on-exec. -1 with
// errno EAGAIN when none waits.
int acceptUnix(int listenFd);

// Connects a non-blocking, close-on-exec stream socket to `path`. When the
// listener's queue is full the connect waits for room until the deadline (a
// deadline already past fails at once with EAGAIN). ENOENT or ECONNREFUSED
// mean nobody listens there.
Result<int> connectUnix(const std::string& path, Deadline deadline);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};

// The connected peer's process and user (SO_PEERCRED).
Result<PeerCredentials> peerCredentials(int fd);

// The peer's credentials when it runs as this user; EPERM otherwise.
Result<PeerCredentials> checkPeerUser(int fd);

enum class IoStatus { Done, WouldBlock, Closed, Failed };

struct IoOutcome {
    IoStatus status = IoStatus::Done;
    int error = 0; // errno when Failed
};

// Appends what has arrived to `into`, at most `most` (> 0) bytes. Done when
// bytes came, WouldBlock when none waits, Closed at the peer's end.
IoOutcome readSome(int fd, std::string& into, std::size_t most);

// Sends from the front of `outbox` and erases what went. Done when all
// went, WouldBlock when the peer cannot take more now. Never raises SIGPIPE.
IoOutcome writeSome(int fd, std::string& outbox);

// Waits for poll `events` on fd until the deadline (ETIMEDOUT after it).
Result<void> waitFor(int fd, short events, Deadline deadline);

// Writes every byte before the deadline, waiting while the peer is full.
Result<void> writeAll(int fd, const std::string& bytes, Deadline deadline);

} // namespace rt::detail

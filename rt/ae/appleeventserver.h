#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "rt/ae/appleevent.h"
#include "rt/core/result.h"

namespace rt {

// Serves one target signature to other processes of the same user: listens
// on the Unix socket AppleEventSocketPath(signature), created mode 0600, and
// answers each request with the handler, called through rt::Dispatch on the
// event loop (so the loop must run: the stand-in's program runs its own).
// A peer of another user is dropped before anything is read. One request
// and one reply per connection; a handler that gives no answer leaves the
// connection open and silent until the sender gives up at its time-out.
// A connection that has not sent its whole request within the time limit,
// or announces one longer than MaxRequestBytes, is closed; replies are
// sent as the peer takes them, never waiting on the loop, and a reply not
// taken within the time limit is dropped. When MaxConnections are open, a
// new one closes the oldest that is not in its handler, so silent peers
// never keep others from being served. Closing (or destroying) the server
// removes its socket.
class AppleEventServer final {
public:
    AppleEventServer(std::string signature, AppleEventHandler handler);
    ~AppleEventServer();
    AppleEventServer(const AppleEventServer&) = delete;
    AppleEventServer& operator=(const AppleEventServer&) = delete;

    const std::string& Signature() const { return m_signature; }
    // The socket's path while listening, else "".
    const std::string& Path() const { return m_path; }
    bool IsListening() const;

    // Connections held at once.
    static constexpr std::size_t MaxConnections = 64;

    // How long a connection may take to send its request, and its peer to
    // take the reply; 5 seconds unless set. Applies to the limits started
    // from then on.
    std::chrono::milliseconds ConnectionTimeLimit() const { return m_timeLimit; }
    void SetConnectionTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // The longest request body a peer may send, in bytes; the wire's own
    // bound (rt/ae/wire.h, 16 MiB) unless set lower. A connection that
    // announces a longer one is closed before its body is read, so a server
    // that only takes small events holds no more than this per connection.
    // A value of 0, or above the wire's bound, means the wire's bound.
    std::size_t MaxRequestBytes() const;
    void SetMaxRequestBytes(std::size_t bytes) { m_maxRequestBytes = bytes; }

    // Starts listening. Fails with EADDRINUSE when another process serves
    // the signature already, with EEXIST when something other than a stale
    // socket of ours is at the path (left alone), or with the OS reason; a
    // socket left behind by a server of ours that no longer runs is
    // replaced (rt/io/unixsocket.h).
    Result<void> Listen();
    // Stops listening, drops open connections and removes the socket.
    void Close();

private:
    struct Impl;

    std::string m_signature;
    AppleEventHandler m_handler;
    std::string m_path;
    std::chrono::milliseconds m_timeLimit{5000};
    std::size_t m_maxRequestBytes = 0; // 0: the wire's bound
    std::unique_ptr<Impl> m_impl;
};

} // namespace rt

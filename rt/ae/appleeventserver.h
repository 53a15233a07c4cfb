#pragma once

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
// Closing (or destroying) the server removes its socket.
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

    // Starts listening. Fails when another process serves the signature
    // already, or the socket cannot be made; a socket left behind by a
    // server that no longer runs is replaced.
    Result<void> Listen();
    // Stops listening, drops open connections and removes the socket.
    void Close();

private:
    struct Impl;

    std::string m_signature;
    AppleEventHandler m_handler;
    std::string m_path;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rt

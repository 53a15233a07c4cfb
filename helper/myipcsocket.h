#pragma once

// TovarinHelper's myIPCSocket (namespace helper), its end of the local
// socket; Tovarin's is tovarin::myIPCSocket (app/core/workers.h). It
// connects to Tovarin's listener and handles the cancel message and socket
// errors. Messages in both directions end with a NUL byte
// (docs/order-file.md), so several messages in one read, or one message over
// two reads, are told apart. The application object owns the socket.

#include <string>

#include "rt/io/ipcsocket.h"

namespace helper {

class AppCore;

class myIPCSocket final : public rt::IPCSocket {
public:
    explicit myIPCSocket(AppCore& app);

    // Writes `message` with its NUL ending, after the held messages.
    void WriteMessage(const std::string& message);
    // Holds `message` (with its NUL ending) for the next FlushMessages, so
    // that many small reports cost one write.
    void HoldMessage(const std::string& message);
    // Writes the held messages, in order, in one write. Nothing while not
    // connected: they would reach nobody.
    void FlushMessages();

    // Complete messages in what arrived: "cancel" sets App.cancelFlg and
    // ends the run (App.CancelExecute); any other message is dropped. An
    // unfinished message waits for the rest.
    void Event_DataAvailable() override;
    // Any failure (nobody listens, the peer went away, a refused peer) sets
    // App.cancelFlg and ends the run with exit code 0.
    void Event_Error() override;

private:
    AppCore& m_app;
    std::string m_received;
    std::string m_held;
};

} // namespace helper

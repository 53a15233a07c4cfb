#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "rt/core/result.h"

namespace rt {

// The framework's IPCSocket: one connection over a Unix stream socket bound
// to the file-system path `Path`. One end calls Listen, the other Connect;
// a listener accepts one connection and then stops listening (its socket
// file goes away), so the next Listen starts afresh.
//
// Events are raised from the event loop only, through rt::Dispatch, never
// from inside the call that caused them: Connected once the connection
// stands; DataAvailable when bytes have arrived (they wait in the socket
// until read); Error for any failure, the peer going away included, after
// which the socket is no longer connected. A subclass overrides the events.
//
// Both ends check the peer's user id and refuse a peer of another user.
// The socket file is created mode 0600; a stale socket file of ours that
// nobody answers on is replaced, anything else at the path is left alone
// (rt/io/unixsocket.h). Writing never raises SIGPIPE. Messages end with a
// NUL byte: a peer that sends more than MaxMessageLength bytes without one
// is dropped (Error, LostConnection), so its data never grows without bound.
class IPCSocket {
public:
    // LastErrorCode values: the framework's socket codes, and one of ours.
    static constexpr int OpenDriverError = 100;     // the socket could not be made, bound or reached
    static constexpr int LostConnection = 102;      // the peer went away
    static constexpr int NameResolutionError = 103; // nobody listens at the path
    static constexpr int AddressInUseError =
        105; // the path is taken (a live listener, or not a stale socket of ours)
    static constexpr int InvalidStateError = 106; // Listen while connected, Write while not connected
    static constexpr int PeerRefusedError = 120;  // the peer runs as another user

    // The most a peer may send without a NUL byte.
    static constexpr std::size_t MaxMessageLength = 16 * 1024 * 1024;

    IPCSocket();
    // Closes the socket (see Close).
    virtual ~IPCSocket();
    IPCSocket(const IPCSocket&) = delete;
    IPCSocket& operator=(const IPCSocket&) = delete;

    const std::string& Path() const;
    // Takes effect at the next Listen or Connect.
    void SetPath(const std::string& path);

    // Starts listening at Path. Nothing happens when already listening. A
    // failure is raised as Error.
    void Listen();
    // The process a listener takes: a connection from any other process (of
    // our user) is closed at once, without an event, and the listener goes
    // on listening, so a stranger can neither take the peer's place nor make
    // the socket file go away. 0, the default, takes any process of our
    // user. Kept until changed.
    void SetAcceptedPeer(int processID);
    // While listening: takes a connection that already waits, as the loop
    // would on its next pass; its events follow from the loop. True when one
    // was taken, so a program that knows its peer has ended can tell whether
    // the peer connected before it went.
    bool AcceptWaiting();
    // Connects to the listener at Path and returns at once; Connected or
    // Error follows from the loop. Data written meanwhile is kept and sent.
    void Connect();
    // Sends `data`; what the peer cannot take at once is kept and sent as
    // it drains, in order. Writing while not connected raises Error.
    void Write(const std::string& data);
    // Takes up to `count` received bytes; ReadAll takes all received so far.
    std::string Read(std::size_t count);
    std::string ReadAll();
    // Ends the connection or the listening (removing our socket file) and
    // drops what is unread or unsent, after one last attempt to send it. No
    // event follows a Close, not even one already on its way.
    void Close();

    bool IsConnected() const;
    // The process id of the connected peer (kept after it went away until
    // the next Listen or Connect); 0 when there has been none.
    int PeerProcessID() const;
    // The last failure: a code above and the message with the path and the
    // OS reason. Code 0 before any failure.
    int LastErrorCode() const;
    const Error& LastError() const;

    // Events.
    virtual void Event_Connected() {}
    virtual void Event_DataAvailable() {}
    virtual void Event_Error() {}

private:
    struct Impl;
    // Shared with the callbacks of the loop, which must outlive an
    // IPCSocket destroyed from inside its own event.
    std::shared_ptr<Impl> m_impl;
};

} // namespace rt

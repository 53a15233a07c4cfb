#pragma once

// Inter-application events.
//
// An AppleEvent is built (class, id, target signature), given parameters
// keyed by four-character keywords ("----" is the direct object) and a
// time-out, and sent once; Send waits for the answer and reports success.
// After a successful send the answer's direct object is read with
// ReplyString, ReplyBoolean or ReplyDescList.
//
// Routing, by target signature:
//  1. A handler registered in this process for the signature (tests register
//     the stand-in file manager's model this way) is called directly, on the
//     caller's thread. The empty signature is the program itself: it has a
//     default handler that answers every event with an empty reply, which a
//     program may replace with its own.
//  2. Otherwise the event goes to the process that serves the signature
//     (rt::AppleEventServer) through the Unix socket "ae.<signature>" in the
//     private runtime folder. Both ends check that the peer runs as the same
//     user (SO_PEERCRED). Send waits with poll(), never in an event loop, so
//     it may be called from a cooperative thread; it blocks the caller up to
//     the time-out.
// A target with no handler and no socket (not running), a peer of another
// user, a handler that gives no answer, or an answer that has not fully
// arrived within the time-out, is a failed send. The time-out is real time,
// measured once for the whole send (connect, write and read).
//
// An answer may carry an error (number and text) instead of a value; Send
// still succeeds, and the readers see no direct object: "", false, a nil list.
// Nothing here throws, except the readers of a nil list (NilObjectException).
//
// The wire format (docs/platform.md has the full description): every message
// is a frame, a 32-bit big-endian length and that many bytes; one request and
// one reply per connection. See rt/ae/wire.h.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "rt/ae/descriptor.h"
#include "rt/core/result.h"

namespace rt {

// What a target answers: the direct object, or an error instead of a value.
struct AppleEventReply {
    AppleEventDescriptor directObject; // "null" when there is none
    int errorNumber = 0;               // 0 when the answer carries no error
    std::string errorString;           // UTF-8

    static AppleEventReply Value(AppleEventDescriptor directObject);
    static AppleEventReply Error(int number, std::string text = {});

    friend bool operator==(const AppleEventReply&, const AppleEventReply&) = default;
};

class AppleEvent;

// A target's handling of one event: the reply, or no value to give no answer
// at all (the sender's Send then fails). Runs on the sender's thread when
// registered in-process, on the event loop when behind an AppleEventServer.
using AppleEventHandler = std::function<std::optional<AppleEventReply>(const AppleEvent& event)>;

class AppleEvent {
public:
    // The framework's NewAppleEvent. An empty signature addresses this program.
    AppleEvent(std::string eventClass, std::string eventID, std::string targetSignature);

    const std::string& EventClass() const { return m_eventClass; }
    const std::string& EventID() const { return m_eventID; }
    const std::string& TargetSignature() const { return m_targetSignature; }

    // Seconds Send waits for the answer. Default 60; a value below 1 means
    // the default.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int seconds) { m_timeout = seconds; }

    // Parameters by keyword. Each reader answers the default ("", 0, nil)
    // when the parameter is missing or of another kind.
    AppleEventObjectSpecifier ObjectSpecifierParam(const std::string& keyword) const;
    void SetObjectSpecifierParam(const std::string& keyword, const AppleEventObjectSpecifier& value);
    // A type code, such as the requested type "rtyp" = "utxt".
    std::string MacTypeParam(const std::string& keyword) const;
    void SetMacTypeParam(const std::string& keyword, const std::string& typeCode);
    AppleEventDescList DescListParam(const std::string& keyword) const;
    void SetDescListParam(const std::string& keyword, const AppleEventDescList& value);
    std::int32_t IntegerParam(const std::string& keyword) const;
    void SetIntegerParam(const std::string& keyword, std::int32_t value);
    // Text, UTF-8 ("utf8"); the reader also decodes "utxt".
    std::string StringParam(const std::string& keyword) const;
    void SetStringParam(const std::string& keyword, const std::string& text);

    bool HasParam(const std::string& keyword) const { return m_params.count(keyword) != 0; }
    AppleEventDescriptor Param(const std::string& keyword) const;
    void SetParam(const std::string& keyword, AppleEventDescriptor value);
    const std::map<std::string, AppleEventDescriptor>& Params() const { return m_params; }

    // Sends the event once and waits up to the time-out for the answer.
    // True when it was answered. Forgets any earlier answer first.
    bool Send();
    // Hands the event to its target without waiting for an answer, for a
    // notice whose sender must not be held up: an in-process handler is
    // called (its answer dropped); otherwise the connect does not wait (a
    // target whose queue is full is a failed post), the peer's user is
    // checked, and the request goes only when the socket takes it whole at
    // once, and the connection is closed. True when the target took the
    // request; a target that is not running, or not taking connections, is
    // false at once. The answer, time-out and send counts are untouched.
    bool Post() const;

    // The answer's direct object read as text (AppleEventDescriptor::
    // StringValue: "utxt" gives UTF-16LE bytes, an integer its decimal
    // digits, a type code its four characters, a rectangle its 8 bytes), as
    // a Boolean, or as a list (nil when the answer holds no list). Before a
    // successful send they read "", false and nil.
    std::string ReplyString() const;
    bool ReplyBoolean() const;
    AppleEventDescList ReplyDescList() const;
    const AppleEventReply& Reply() const { return m_reply; }

    // "MACS core/getd ----=pbnd of cwin 1 data=[1, 2] timeout=3": the target,
    // class/id, the parameters sorted by keyword, the time-out.
    std::string Describe() const;

private:
    std::string m_eventClass;
    std::string m_eventID;
    std::string m_targetSignature;
    std::map<std::string, AppleEventDescriptor> m_params;
    AppleEventReply m_reply;
    int m_timeout = 60;
};

// The framework's NewAppleEvent(class, id, signature).
AppleEvent NewAppleEvent(const std::string& eventClass, const std::string& eventID,
                         const std::string& targetSignature);

// In-process handlers by signature. Setting an empty handler removes the
// registration ("" then falls back to the default own-process handler).
void SetAppleEventHandler(const std::string& signature, AppleEventHandler handler);
bool HasAppleEventHandler(const std::string& signature);

// How the sends of this process went so far, counted by Send: those that
// were answered, and those that reached their target but waited out their
// time-out without an answer (an in-process handler that gives no answer
// counts as one: across processes its sender would wait). A send whose
// target does not run at all is neither. Callers compare two readings to
// learn how the sends between them went.
struct AppleEventSendCounts {
    std::uint64_t answered = 0;
    std::uint64_t timedOut = 0;
};
AppleEventSendCounts AppleEventSends();

// Registers a handler for its lifetime and puts back what was there before.
class ScopedAppleEventHandler final {
public:
    ScopedAppleEventHandler(std::string signature, AppleEventHandler handler);
    ~ScopedAppleEventHandler();
    ScopedAppleEventHandler(const ScopedAppleEventHandler&) = delete;
    ScopedAppleEventHandler& operator=(const ScopedAppleEventHandler&) = delete;

private:
    std::string m_signature;
    AppleEventHandler m_previous;
};

// The socket path serving `signature`: "<folder>/ae.<signature>", where
// characters other than letters, digits, ".", "_" and "-" are written as
// "%XX". The folder is the private runtime folder ($XDG_RUNTIME_DIR when it
// is set, owned by the user and mode 0700; else /tmp/tovarin-UID, created
// 0700 and checked before every use), or the folder a test set.
Result<std::string> AppleEventSocketPath(const std::string& signature);

// Points the sockets at a folder of a test's own, used as it stands (no
// ownership check). The empty text restores the private runtime folder.
void SetAppleEventSocketFolder(const std::string& folder);

} // namespace rt

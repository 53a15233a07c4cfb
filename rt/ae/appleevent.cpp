/*
 * Sends and posts inter-application events. Each event first goes to the in-process handler table,
 * which is guarded by one mutex and keyed by signature; if no handler is found, it goes over the
 * Unix socket whose path AppleEventSocketPath derives from the signature. Send builds one deadline
 * for the whole exchange, stores the decoded reply in the event, and bumps the answered or
 * timed-out counters that AppleEventSends reads. Post connects without waiting and writes the
 * request only when it goes out whole. ScopedAppleEventHandler saves the registration it replaces
 * and restores it on destruction, so nested scopes unwind in order.
 */
#include "rt/ae/appleevent.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <unistd.h>

#include "rt/ae/socketio.h"
#include "rt/ae/wire.h"
#include "rt/text/strings.h"

namespace rt {
namespace {

// Used whenever an event's time-out is below 1, so a zero or negative setting still waits a full
// minute.
constexpr int DEFAULT_TIMEOUT_SECONDS = 60;

// Guards every access to the handler table; findHandler releases it before returning, so a handler
// runs unlocked and may itself register handlers or send events without deadlocking.
std::mutex g_handlersMutex;

// A function-local static, so the table exists on first use regardless of static initialisation
// order.
std::map<std::string, AppleEventHandler>& handlers()
{
    static std::map<std::string, AppleEventHandler> table;
    return table;
}

// Returns a copy of the handler, so a later SetAppleEventHandler for the same signature cannot
// destroy the function while it runs.
AppleEventHandler findHandler(const std::string& signature)
{
    std::lock_guard lock(g_handlersMutex);
    auto it = handlers().find(signature);
    if (it != handlers().end())
        return it->second;
    // Reached only when nothing is registered for "", so a program's own registration for the
    // empty signature takes precedence over this default.
    if (signature.empty()) {
        // The program itself is always running and answers, with nothing.
        return [](const AppleEvent&) -> std::optional<AppleEventReply> { return AppleEventReply{}; };
    }
    // An empty function tests false, which sends the caller down the socket path.
    return {};
}

// Send's counts; sends run on the GUI thread and on test threads alike.
std::atomic<std::uint64_t> g_answered{0};
// Atomic because Send can run on several threads at once.
std::atomic<std::uint64_t> g_timedOut{0};

// The answer over the socket; `timedOut` tells a target that was reached
// (or whose socket would not take the connection) until the time-out passed.
std::optional<AppleEventReply> sendOverSocket(const AppleEvent& event, bool& timedOut)
{
    // A time-out of 0 gives 60 seconds here, and a time-out of 5 gives 5.
    const int seconds = event.Timeout() >= 1 ? event.Timeout() : DEFAULT_TIMEOUT_SECONDS;
    // One deadline covers connect, write and read, so their waits together never exceed the
    // time-out.
    const detail::Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

    Result<std::string> path = AppleEventSocketPath(event.TargetSignature());
    // No usable folder means no target can be reached; timedOut stays false, so this send counts
    // in neither counter.
    if (!path)
        return std::nullopt;
    Result<int> connected = detail::connectUnix(path.value(), deadline);
    if (!connected) {
        // A refused connect counts as timed out only if the deadline had passed, for example while
        // waiting on a full queue.
        timedOut = std::chrono::steady_clock::now() >= deadline;
        return std::nullopt;
    }
    const int fd = connected.value();
    std::optional<AppleEventReply> answer;
    // The peer's user is checked before any bytes are written, so a process of another user never
    // receives the request.
    if (detail::checkPeerUser(fd) && detail::writeAll(fd, detail::frame(detail::encodeRequest(event)), deadline)) {
        std::size_t bodyBytes = 0;
        if (Result<std::string> body = detail::readFrame(fd, deadline)) {
            bodyBytes = body.value().size();
            if (Result<AppleEventReply> reply = detail::decodeReply(body.value()))
                answer = std::move(reply).value();
        }
        detail::giveBackFreedMemory(bodyBytes);
    }
    ::close(fd);
    // A reply that arrived but failed to decode before the deadline is a failed send without a
    // time-out.
    timedOut = !answer && std::chrono::steady_clock::now() >= deadline;
    return answer;
}

// Post's way: nothing here waits. A deadline already past makes the connect
// fail at once on a full queue (rt/io/unixsocket.h), and a request the fresh
// socket would not take whole now is not sent at all.
bool postOverSocket(const AppleEvent& event)
{
    Result<std::string> path = AppleEventSocketPath(event.TargetSignature());
    if (!path)
        return false;
    // A default Deadline is already past, so the connect never waits.
    Result<int> connected = detail::connectUnix(path.value(), detail::Deadline{});
    if (!connected)
        return false;
    const int fd = connected.value();
    bool taken = false;
    if (detail::checkPeerUser(fd)) {
        std::string bytes = detail::frame(detail::encodeRequest(event));
        // A partial write counts as not taken.
        taken = detail::writeSome(fd, bytes).status == detail::IoStatus::Done;
    }
    ::close(fd);
    return taken;
}

} // namespace

AppleEventReply AppleEventReply::Value(AppleEventDescriptor directObject)
{
    AppleEventReply reply;
    reply.directObject = std::move(directObject);
    return reply;
}

AppleEventReply AppleEventReply::Error(int number, std::string text)
{
    AppleEventReply reply;
    reply.errorNumber = number;
    reply.errorString = std::move(text);
    return reply;
}

AppleEvent::AppleEvent(std::string eventClass, std::string eventID, std::string targetSignature)
    : m_eventClass(std::move(eventClass))
    , m_eventID(std::move(eventID))
    , m_targetSignature(std::move(targetSignature))
{
}

AppleEventObjectSpecifier AppleEvent::ObjectSpecifierParam(const std::string& keyword) const
{
    return AppleEventObjectSpecifier::FromDescriptor(Param(keyword));
}

void AppleEvent::SetObjectSpecifierParam(const std::string& keyword, const AppleEventObjectSpecifier& value)
{
    SetParam(keyword, value.ToDescriptor());
}

std::string AppleEvent::MacTypeParam(const std::string& keyword) const
{
    const AppleEventDescriptor value = Param(keyword);
    // Only type and enum descriptors yield their code; any other kind gives "".
    return value.Type() == "type" || value.Type() == "enum" ? value.Data() : std::string();
}

void AppleEvent::SetMacTypeParam(const std::string& keyword, const std::string& typeCode)
{
    SetParam(keyword, AppleEventDescriptor::TypeCode(typeCode));
}

AppleEventDescList AppleEvent::DescListParam(const std::string& keyword) const
{
    return AppleEventDescList::FromDescriptor(Param(keyword));
}

void AppleEvent::SetDescListParam(const std::string& keyword, const AppleEventDescList& value)
{
    SetParam(keyword, value.ToDescriptor());
}

std::int32_t AppleEvent::IntegerParam(const std::string& keyword) const
{
    return Param(keyword).IntegerValue();
}

void AppleEvent::SetIntegerParam(const std::string& keyword, std::int32_t value)
{
    SetParam(keyword, AppleEventDescriptor::Integer(value));
}

std::string AppleEvent::StringParam(const std::string& keyword) const
{
    return Param(keyword).Utf8Value();
}

void AppleEvent::SetStringParam(const std::string& keyword, const std::string& text)
{
    SetParam(keyword, AppleEventDescriptor::Text(text));
}

AppleEventDescriptor AppleEvent::Param(const std::string& keyword) const
{
    auto it = m_params.find(keyword);
    // A missing keyword reads as a default descriptor, which the typed readers turn into "", 0 or
    // nil.
    return it == m_params.end() ? AppleEventDescriptor() : it->second;
}

void AppleEvent::SetParam(const std::string& keyword, AppleEventDescriptor value)
{
    // Setting a keyword again replaces its earlier value.
    m_params[keyword] = std::move(value);
}

bool AppleEvent::Send()
{
    // Cleared first, so after a failed send the reply readers see "", false and nil rather than a
    // stale answer.
    m_reply = {};
    std::optional<AppleEventReply> answer;
    bool timedOut = false;
    if (AppleEventHandler handler = findHandler(m_targetSignature)) {
        answer = handler(*this);
        // A handler that gives no answer is counted as a time-out, matching what a cross-process
        // sender would have experienced.
        timedOut = !answer;
    } else {
        answer = sendOverSocket(*this, timedOut);
    }
    if (!answer) {
        if (timedOut)
            ++g_timedOut;
        return false;
    }
    ++g_answered;
    m_reply = std::move(*answer);
    return true;
}

bool AppleEvent::Post() const
{
    if (AppleEventHandler handler = findHandler(m_targetSignature)) {
        (void)handler(*this);
        return true;
    }
    return postOverSocket(*this);
}

AppleEventSendCounts AppleEventSends()
{
    return {g_answered.load(), g_timedOut.load()};
}

std::string AppleEvent::ReplyString() const
{
    return m_reply.directObject.StringValue();
}

bool AppleEvent::ReplyBoolean() const
{
    return m_reply.directObject.BooleanValue();
}

AppleEventDescList AppleEvent::ReplyDescList() const
{
    return AppleEventDescList::FromDescriptor(m_reply.directObject);
}

std::string AppleEvent::Describe() const
{
    // An event to the program itself is described as "(self) class/id".
    std::string text = (m_targetSignature.empty() ? std::string("(self)") : m_targetSignature) + " " + m_eventClass
                       + "/" + m_eventID;
    for (const auto& [keyword, value] : m_params)
        text += " " + keyword + "=" + value.Describe();
    return text + " timeout=" + Str(m_timeout);
}

AppleEvent NewAppleEvent(const std::string& eventClass, const std::string& eventID,
                         const std::string& targetSignature)
{
    return AppleEvent(eventClass, eventID, targetSignature);
}

void SetAppleEventHandler(const std::string& signature, AppleEventHandler handler)
{
    std::lock_guard lock(g_handlersMutex);
    // An empty handler erases the registration, letting "" fall back to the default handler.
    if (handler)
        handlers()[signature] = std::move(handler);
    else
        handlers().erase(signature);
}

bool HasAppleEventHandler(const std::string& signature)
{
    std::lock_guard lock(g_handlersMutex);
    return handlers().count(signature) != 0;
}

ScopedAppleEventHandler::ScopedAppleEventHandler(std::string signature, AppleEventHandler handler)
    : m_signature(std::move(signature))
{
    {
        std::lock_guard lock(g_handlersMutex);
        // If nothing was registered, m_previous stays empty, and the destructor then erases the
        // signature.
        auto it = handlers().find(m_signature);
        if (it != handlers().end())
            m_previous = it->second;
    }
    SetAppleEventHandler(m_signature, std::move(handler));
}

ScopedAppleEventHandler::~ScopedAppleEventHandler()
{
    SetAppleEventHandler(m_signature, std::move(m_previous));
}

Result<std::string> AppleEventSocketPath(const std::string& signature)
{
    Result<std::string> folder = detail::eventSocketFolder();
    if (!folder)
        return folder.error();
    std::string name = "ae.";
    // "MACS" passes unchanged; a space becomes "%20", giving "ae.a%20b" for "a b".
    for (unsigned char c : signature) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-') {
            name += static_cast<char>(c);
        } else {
            // Four bytes hold "%", two hex digits and the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return folder.value() + "/" + name;
}

void SetAppleEventSocketFolder(const std::string& folder)
{
    // Passing the empty text returns the sockets to the private runtime folder.
    detail::setTestSocketFolder(folder);
}

} // namespace rt

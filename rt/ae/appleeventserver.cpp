#include "rt/ae/appleeventserver.h"

#include <cerrno>
#include <cstdint>
#include <map>

#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "rt/ae/socketio.h"
#include "rt/ae/wire.h"
#include "rt/core/dispatch.h"
#include "rt/io/unixsocket.h"

namespace rt {
namespace {

// Connections that wait to be accepted while the loop is busy.
constexpr int BACKLOG = 16;
// What a silent connection's peer still sends is read in pieces of this
// size and thrown away; it only shows when the peer goes.
constexpr std::size_t DISCARD_CHUNK = 4096;

// Qt objects are never deleted from inside their own signal: a notifier or
// a timer touches itself after emitting.
template <class T>
void retire(T*& object)
{
    if (!object)
        return;
    QObject::disconnect(object, nullptr, nullptr, nullptr);
    object->deleteLater();
    object = nullptr;
}

} // namespace

struct AppleEventServer::Impl {
    enum class State {
        Reading,  // the request is on its way
        Handling, // the handler runs (it may run the loop)
        Silent,   // the handler gave no answer; wait for the sender to go
        Replying, // the reply is on its way out
    };

    struct Connection {
        int fd = -1;
        State state = State::Reading;
        std::string buffer; // the request so far, then the reply still to send
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
        QTimer* deadline = nullptr;
    };

    AppleEventServer* owner = nullptr;
    detail::UnixListener listener;
    QSocketNotifier* listenNotifier = nullptr;
    // By the order of acceptance, so the first is the oldest.
    std::map<std::uint64_t, Connection> connections;
    std::uint64_t nextId = 0;

    void accept();
    bool makeRoom();
    void readable(std::uint64_t id);
    void answer(std::uint64_t id, const std::string& body);
    void flush(std::uint64_t id);
    void arm(Connection& c);
    void drop(std::uint64_t id);
    void closeAll();
};

void AppleEventServer::Impl::accept()
{
    for (;;) {
        const int fd = detail::acceptUnix(listener.fd);
        if (fd < 0)
            return; // EAGAIN: nothing more waiting; other errors: try on the next wake-up
        // The peer check comes before anything is read from the peer.
        if (!detail::checkPeerUser(fd) || !makeRoom()) {
            ::close(fd);
            continue;
        }
        const std::uint64_t id = nextId++;
        Connection& c = connections[id];
        c.fd = fd;
        c.reader = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(c.reader, &QSocketNotifier::activated, [this, id] { readable(id); });
        c.deadline = new QTimer;
        c.deadline->setSingleShot(true);
        QObject::connect(c.deadline, &QTimer::timeout, [this, id] { drop(id); });
        arm(c);
    }
}

// At the limit, the oldest connection whose handler is not running goes:
// a peer that holds a connection without using it never locks others out.
bool AppleEventServer::Impl::makeRoom()
{
    if (connections.size() < MaxConnections)
        return true;
    for (auto& [id, c] : connections) {
        if (c.state != State::Handling) {
            drop(id);
            return true;
        }
    }
    return false;
}

// Starts the connection's time limit for what it does now.
void AppleEventServer::Impl::arm(Connection& c)
{
    c.deadline->start(std::chrono::duration_cast<std::chrono::milliseconds>(owner->m_timeLimit));
}

void AppleEventServer::Impl::readable(std::uint64_t id)
{
    auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& c = it->second;
    if (c.state == State::Silent) {
        std::string discarded;
        for (;;) {
            const detail::IoOutcome got = detail::readSome(c.fd, discarded, DISCARD_CHUNK);
            if (got.status == detail::IoStatus::WouldBlock)
                return;
            if (got.status != detail::IoStatus::Done) {
                drop(id); // the sender went away
                return;
            }
            discarded.clear();
        }
    }
    // Only as much as the frame needs is taken: its header, then the body
    // its header announces, which may not pass the server's bound.
    for (;;) {
        std::size_t wanted = detail::FRAME_HEADER;
        if (c.buffer.size() >= detail::FRAME_HEADER) {
            const std::uint32_t length = detail::frameLength(c.buffer);
            if (length > owner->MaxRequestBytes()) {
                drop(id);
                return;
            }
            wanted += length;
            if (c.buffer.size() == wanted)
                break;
        }
        const detail::IoOutcome got = detail::readSome(c.fd, c.buffer, wanted - c.buffer.size());
        if (got.status == detail::IoStatus::WouldBlock)
            return;
        if (got.status != detail::IoStatus::Done) {
            drop(id); // the sender went away (or the socket failed)
            return;
        }
    }
    // The request's bytes move on, so the connection keeps no room for a
    // request as large as the wire allows while its handler runs.
    std::string body = std::move(c.buffer);
    c.buffer = std::string();
    body.erase(0, detail::FRAME_HEADER);
    answer(id, body);
    const std::size_t bodyBytes = body.size();
    std::string().swap(body);
    detail::giveBackFreedMemory(bodyBytes);
}

void AppleEventServer::Impl::answer(std::uint64_t id, const std::string& body)
{
    Result<AppleEvent> request = detail::decodeRequest(body);
    if (!request) {
        drop(id);
        return;
    }
    auto it = connections.find(id);
    // No wake-ups and no time limit for this connection while its handler
    // runs (it may run events).
    it->second.state = State::Handling;
    it->second.reader->setEnabled(false);
    it->second.deadline->stop();

    std::optional<AppleEventReply> reply;
    bool returned = false;
    const AppleEventHandler handler = owner->m_handler; // the handler may close the server
    Dispatch([&] {
        reply = handler(request.value());
        returned = true;
    });

    it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& c = it->second;
    if (!returned) {
        drop(id); // a failed handler: the sender fails now rather than at its time-out
        return;
    }
    if (!reply) {
        c.state = State::Silent;
        c.reader->setEnabled(true);
        return;
    }
    c.state = State::Replying;
    c.buffer = detail::frame(detail::encodeReply(*reply));
    arm(c);
    flush(id);
}

// Sends what the peer takes now; the rest waits for the socket to drain.
void AppleEventServer::Impl::flush(std::uint64_t id)
{
    auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& c = it->second;
    const detail::IoOutcome sent = detail::writeSome(c.fd, c.buffer);
    if (sent.status != detail::IoStatus::WouldBlock) {
        drop(id); // all sent, or the peer went away
        return;
    }
    if (!c.writer) {
        c.writer = new QSocketNotifier(c.fd, QSocketNotifier::Write);
        QObject::connect(c.writer, &QSocketNotifier::activated, [this, id] { flush(id); });
    }
}

void AppleEventServer::Impl::drop(std::uint64_t id)
{
    auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& c = it->second;
    if (c.reader)
        c.reader->setEnabled(false);
    if (c.writer)
        c.writer->setEnabled(false);
    retire(c.reader);
    retire(c.writer);
    if (c.deadline)
        c.deadline->stop();
    retire(c.deadline);
    ::close(c.fd);
    connections.erase(it);
}

void AppleEventServer::Impl::closeAll()
{
    while (!connections.empty())
        drop(connections.begin()->first);
    if (listenNotifier)
        listenNotifier->setEnabled(false);
    retire(listenNotifier);
    detail::closeListener(listener);
}

AppleEventServer::AppleEventServer(std::string signature, AppleEventHandler handler)
    : m_signature(std::move(signature))
    , m_handler(std::move(handler))
    , m_impl(std::make_unique<Impl>())
{
    m_impl->owner = this;
}

AppleEventServer::~AppleEventServer()
{
    Close();
}

std::size_t AppleEventServer::MaxRequestBytes() const
{
    if (m_maxRequestBytes == 0 || m_maxRequestBytes > detail::MAX_FRAME)
        return detail::MAX_FRAME;
    return m_maxRequestBytes;
}

bool AppleEventServer::IsListening() const
{
    return m_impl->listener.fd >= 0;
}

Result<void> AppleEventServer::Listen()
{
    if (IsListening())
        return {};
    Result<std::string> path = AppleEventSocketPath(m_signature);
    if (!path)
        return path.error();
    Result<detail::UnixListener> bound = detail::listenUnix(path.value(), BACKLOG);
    if (!bound) {
        if (bound.error().code == EADDRINUSE)
            return Error{path.value() + ": another process serves " + m_signature, EADDRINUSE};
        return bound.error();
    }
    m_impl->listener = std::move(bound).value();
    m_path = path.value();
    m_impl->listenNotifier = new QSocketNotifier(m_impl->listener.fd, QSocketNotifier::Read);
    Impl* impl = m_impl.get();
    QObject::connect(m_impl->listenNotifier, &QSocketNotifier::activated, [impl] { impl->accept(); });
    return {};
}

void AppleEventServer::Close()
{
    if (!IsListening())
        return;
    m_impl->closeAll();
    m_path.clear();
}

} // namespace rt

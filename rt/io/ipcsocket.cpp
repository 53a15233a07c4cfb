#include "rt/io/ipcsocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include "rt/core/dispatch.h"
#include "rt/io/unixsocket.h"

namespace rt {
namespace {

enum class Event { Connected, DataAvailable, Error };

// Room for a second connection that arrives while the first is accepted;
// the listener takes one and closes the rest.
constexpr int BACKLOG = 4;
// Reads per wake-up, so a peer that writes without pause cannot hold the
// loop; the notifier wakes us again for the rest.
constexpr int READS_PER_WAKE = 16;
constexpr std::size_t CHUNK = 64 * 1024;

} // namespace

struct IPCSocket::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(IPCSocket* socket);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void listen();
    void connect();
    void write(const std::string& data);
    void close();

    // Loop callbacks.
    void onAcceptable();
    // Accepts what waits; events are raised now from the loop, posted from a
    // call of the program's. True when a connection was taken.
    bool acceptWaiting(bool fromLoop);
    void onReadable();
    void onWritable();

    void adopt(int connectedFd, int pid);
    bool receive(bool& gone, Error& reason);
    // Sends what waits; false when the peer has gone (the loss is queued).
    bool flush();
    void lose(const Error& reason);
    void stopListening();
    void dropConnection();
    void fail(int code, Error error);

    // Events: `raise` delivers now (we are in the loop), `post` on the loop's
    // next pass (we are inside a call of the program's).
    void queue(Event event);
    void post(Event event);
    void raise(Event event);
    void scheduleDrain();
    void drain();

    QSocketNotifier* watch(int fd, QSocketNotifier::Type type, void (Impl::*callback)());
    static void retire(QSocketNotifier*& notifier);

    IPCSocket* owner = nullptr; // null once the IPCSocket is gone
    std::string path;
    detail::UnixListener listener; // its path stays the one bound, whatever SetPath did since
    int& listenFd = listener.fd;
    int fd = -1;
    std::string inbox;
    std::size_t unended = 0; // bytes received since the last message end
    std::string outbox;
    int peerPid = 0;
    int acceptedPeer = 0; // 0: any process of our user
    int lastCode = 0;
    Error lastError;
    std::deque<Event> pending;
    bool draining = false;
    bool drainScheduled = false;
    QObject* context = nullptr; // receiver of the queued drains; parent of the notifiers
    QSocketNotifier* acceptNotifier = nullptr;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
};

IPCSocket::Impl::Impl(IPCSocket* socket)
    : owner(socket)
    , context(new QObject)
{
}

IPCSocket::Impl::~Impl()
{
    close();
    // This may run inside a notifier's own signal (the last reference can be
    // a callback's), so the Qt objects go on the loop's next pass.
    QCoreApplication::removePostedEvents(context);
    if (QCoreApplication::instance())
        context->deleteLater();
    else
        delete context;
}

QSocketNotifier* IPCSocket::Impl::watch(int watched, QSocketNotifier::Type type, void (Impl::*callback)())
{
    auto* notifier = new QSocketNotifier(watched, type, context);
    std::weak_ptr<Impl> weak = weak_from_this();
    QObject::connect(notifier, &QSocketNotifier::activated, context, [weak, callback] {
        if (auto self = weak.lock())
            (self.get()->*callback)();
    });
    return notifier;
}

void IPCSocket::Impl::retire(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    if (QCoreApplication::instance())
        notifier->deleteLater();
    else
        delete notifier;
    notifier = nullptr;
}

void IPCSocket::Impl::fail(int code, Error error)
{
    lastCode = code;
    lastError = std::move(error);
}

void IPCSocket::Impl::listen()
{
    if (listenFd >= 0)
        return;
    if (fd >= 0) {
        fail(InvalidStateError, Error{path + ": listen while connected", EISCONN});
        post(Event::Error);
        return;
    }
    inbox.clear();
    outbox.clear();
    peerPid = 0;

    Result<detail::UnixListener> bound = detail::listenUnix(path, BACKLOG);
    if (!bound) {
        // A live listener, or a file that is not a stale socket of ours.
        const int code = bound.error().code;
        fail(code == EADDRINUSE || code == EEXIST ? AddressInUseError : OpenDriverError, bound.error());
        post(Event::Error);
        return;
    }
    listener = std::move(bound).value();
    acceptNotifier = watch(listenFd, QSocketNotifier::Read, &Impl::onAcceptable);
}

void IPCSocket::Impl::connect()
{
    if (fd >= 0 || listenFd >= 0) {
        fail(InvalidStateError, Error{path + ": connect while " + (fd >= 0 ? "connected" : "listening"), EISCONN});
        post(Event::Error);
        return;
    }
    inbox.clear();
    outbox.clear();
    peerPid = 0;

    // A Unix stream connect completes at once or fails; a full queue of
    // the listener's (EAGAIN) is not waited for on the loop.
    Result<int> connected = detail::connectUnix(path, std::chrono::steady_clock::time_point{});
    if (!connected) {
        const int error = connected.error().code;
        const bool nobody = error == ENOENT || error == ECONNREFUSED;
        fail(nobody ? NameResolutionError : OpenDriverError, connected.error());
        post(Event::Error);
        return;
    }
    const int s = connected.value();
    Result<detail::PeerCredentials> peer = detail::checkPeerUser(s);
    if (!peer) {
        ::close(s);
        fail(PeerRefusedError, Error{path + ": refused a listener: " + peer.error().message, EPERM});
        post(Event::Error);
        return;
    }
    adopt(s, peer.value().pid);
    post(Event::Connected);
}

void IPCSocket::Impl::onAcceptable()
{
    (void)acceptWaiting(true);
}

bool IPCSocket::Impl::acceptWaiting(bool fromLoop)
{
    const auto deliver = [this, fromLoop](Event event) {
        if (fromLoop)
            raise(event);
        else
            post(event);
    };
    while (listenFd >= 0) {
        const int c = detail::acceptUnix(listenFd);
        if (c < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            // A failure that would repeat on every wake-up (out of
            // descriptors, say) ends the listening.
            fail(OpenDriverError, osError(path + ": accept", errno));
            stopListening();
            deliver(Event::Error);
            return false;
        }
        Result<detail::PeerCredentials> peer = detail::checkPeerUser(c);
        if (!peer) {
            // Refused: the peer sees its connection closed; we go on
            // listening for the peer we expect.
            ::close(c);
            fail(PeerRefusedError, Error{path + ": refused a peer: " + peer.error().message, EPERM});
            deliver(Event::Error);
            continue; // unless the handler closed us
        }
        if (acceptedPeer != 0 && peer.value().pid != acceptedPeer) {
            // Another process of ours: only its connection goes, so the
            // listener (and its socket file) stays for the peer expected.
            ::close(c);
            continue;
        }
        stopListening();
        adopt(c, peer.value().pid);
        queue(Event::Connected);
        flush();
        if (fromLoop)
            drain();
        else
            scheduleDrain();
        return true;
    }
    return false;
}

void IPCSocket::Impl::adopt(int connectedFd, int pid)
{
    fd = connectedFd;
    peerPid = pid;
    unended = 0;
    readNotifier = watch(fd, QSocketNotifier::Read, &Impl::onReadable);
    writeNotifier = watch(fd, QSocketNotifier::Write, &Impl::onWritable);
    writeNotifier->setEnabled(false);
}

// Reads what has arrived into the inbox. Answers whether anything came;
// `gone` tells that the peer closed or the connection broke.
bool IPCSocket::Impl::receive(bool& gone, Error& reason)
{
    gone = false;
    bool got = false;
    for (int reads = 0; reads < READS_PER_WAKE; ++reads) {
        const std::size_t before = inbox.size();
        const detail::IoOutcome outcome = detail::readSome(fd, inbox, CHUNK);
        if (outcome.status == detail::IoStatus::Done) {
            got = true;
            const std::size_t arrived = inbox.size() - before;
            const auto* end = static_cast<const char*>(::memrchr(inbox.data() + before, '\0', arrived));
            unended = end ? static_cast<std::size_t>(inbox.data() + inbox.size() - end - 1) : unended + arrived;
            if (unended > MaxMessageLength) {
                gone = true;
                reason = Error{path + ": the peer sent more than " + std::to_string(MaxMessageLength)
                                   + " bytes without a message end",
                               EMSGSIZE};
                break;
            }
            continue;
        }
        if (outcome.status == detail::IoStatus::Closed) {
            gone = true;
            reason = Error{path + ": the peer closed the connection", 0};
        } else if (outcome.status == detail::IoStatus::Failed) {
            gone = true;
            reason = osError(path + ": receive", outcome.error);
        }
        break;
    }
    return got;
}

void IPCSocket::Impl::onReadable()
{
    if (fd < 0)
        return;
    bool gone = false;
    Error reason;
    if (receive(gone, reason))
        queue(Event::DataAvailable);
    if (gone) {
        dropConnection();
        fail(LostConnection, reason);
        queue(Event::Error);
    }
    drain();
}

void IPCSocket::Impl::onWritable()
{
    if (fd < 0)
        return;
    if (!flush())
        drain();
}

bool IPCSocket::Impl::flush()
{
    const detail::IoOutcome sent = detail::writeSome(fd, outbox);
    if (sent.status == detail::IoStatus::Failed) {
        lose(osError(path + ": send", sent.error));
        return false;
    }
    writeNotifier->setEnabled(sent.status == detail::IoStatus::WouldBlock);
    return true;
}

// The connection broke while sending. What the peer sent before it went is
// still taken in, so its last message is not lost.
void IPCSocket::Impl::lose(const Error& reason)
{
    bool gone = false;
    Error ignored;
    if (receive(gone, ignored))
        queue(Event::DataAvailable);
    dropConnection();
    fail(LostConnection, reason);
    queue(Event::Error);
}

void IPCSocket::Impl::write(const std::string& data)
{
    if (fd < 0) {
        fail(InvalidStateError, Error{path + ": write while not connected", ENOTCONN});
        post(Event::Error);
        return;
    }
    outbox += data;
    if (!flush())
        scheduleDrain();
}

void IPCSocket::Impl::stopListening()
{
    if (listenFd < 0)
        return;
    retire(acceptNotifier);
    detail::closeListener(listener);
}

void IPCSocket::Impl::dropConnection()
{
    if (fd < 0)
        return;
    retire(readNotifier);
    retire(writeNotifier);
    ::close(fd);
    fd = -1;
    outbox.clear();
}

void IPCSocket::Impl::close()
{
    pending.clear();
    if (fd >= 0 && !outbox.empty())
        (void)::send(fd, outbox.data(), outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    dropConnection();
    stopListening();
    inbox.clear();
}

void IPCSocket::Impl::queue(Event event)
{
    // One DataAvailable waiting covers all the data; one Error is enough.
    if (event != Event::Connected && std::find(pending.begin(), pending.end(), event) != pending.end())
        return;
    pending.push_back(event);
}

void IPCSocket::Impl::post(Event event)
{
    queue(event);
    scheduleDrain();
}

void IPCSocket::Impl::raise(Event event)
{
    queue(event);
    drain();
}

void IPCSocket::Impl::scheduleDrain()
{
    if (drainScheduled)
        return;
    drainScheduled = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    QMetaObject::invokeMethod(
        context,
        [weak] {
            if (auto self = weak.lock()) {
                self->drainScheduled = false;
                self->drain();
            }
        },
        Qt::QueuedConnection);
}

// Delivers the waiting events in order. The events of one socket never nest:
// one raised while a handler of this socket runs (it ran the loop) waits
// until that handler returns. A handler may close or destroy the socket.
void IPCSocket::Impl::drain()
{
    if (draining)
        return;
    const auto keepAlive = shared_from_this();
    draining = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{draining};
    while (!pending.empty() && owner) {
        const Event event = pending.front();
        pending.pop_front();
        // A second DataAvailable after a handler took everything has nothing to say.
        if (event == Event::DataAvailable && inbox.empty())
            continue;
        IPCSocket* target = owner;
        Dispatch([target, event] {
            switch (event) {
            case Event::Connected:
                target->Event_Connected();
                break;
            case Event::DataAvailable:
                target->Event_DataAvailable();
                break;
            case Event::Error:
                target->Event_Error();
                break;
            }
        });
    }
}

IPCSocket::IPCSocket()
    : m_impl(std::make_shared<Impl>(this))
{
}

IPCSocket::~IPCSocket()
{
    m_impl->owner = nullptr;
    m_impl->close();
}

const std::string& IPCSocket::Path() const
{
    return m_impl->path;
}

void IPCSocket::SetPath(const std::string& path)
{
    m_impl->path = path;
}

void IPCSocket::Listen()
{
    m_impl->listen();
}

void IPCSocket::SetAcceptedPeer(int processID)
{
    m_impl->acceptedPeer = processID;
}

bool IPCSocket::AcceptWaiting()
{
    return m_impl->acceptWaiting(false);
}

void IPCSocket::Connect()
{
    m_impl->connect();
}

void IPCSocket::Write(const std::string& data)
{
    m_impl->write(data);
}

std::string IPCSocket::Read(std::size_t count)
{
    std::string& inbox = m_impl->inbox;
    const std::size_t taken = std::min(count, inbox.size());
    std::string data = inbox.substr(0, taken);
    inbox.erase(0, taken);
    return data;
}

std::string IPCSocket::ReadAll()
{
    std::string data;
    data.swap(m_impl->inbox);
    return data;
}

void IPCSocket::Close()
{
    m_impl->close();
}

bool IPCSocket::IsConnected() const
{
    return m_impl->fd >= 0;
}

int IPCSocket::PeerProcessID() const
{
    return m_impl->peerPid;
}

int IPCSocket::LastErrorCode() const
{
    return m_impl->lastCode;
}

const Error& IPCSocket::LastError() const
{
    return m_impl->lastError;
}

} // namespace rt

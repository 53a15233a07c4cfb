#include "rt/io/ipcsocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include "rt/core/dispatch.h"

namespace rt {
namespace {

enum class Event { Connected, DataAvailable, Error };

// Room for a second connection that arrives while the first is accepted;
// the listener takes one and closes the rest.
constexpr int BACKLOG = 4;
constexpr std::size_t CHUNK = 64 * 1024;
// Reads per wake-up, so a peer that writes without pause cannot hold the
// loop; the notifier wakes us again for the rest.
constexpr int READS_PER_WAKE = 16;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

const sockaddr* asAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

bool peerCredentials(int fd, ucred& credentials)
{
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials;
}

// Binds with no access for others from the first moment: the file is
// created under a umask of 0177, so it is born 0600. (The umask is the
// process's; another thread creating a file in the same instant gets a
// stricter mode, never a looser one.)
bool bindPrivately(int fd, const sockaddr_un& address)
{
    const mode_t previous = ::umask(0177);
    const int rc = ::bind(fd, asAddress(address), sizeof address);
    const int error = errno;
    ::umask(previous);
    errno = error;
    return rc == 0;
}

enum class Bound { Yes, No, Unknown };

// Asks the kernel (sock_diag) whether a socket is bound to the file `st`
// describes, without connecting to it: a probe connection would be accepted
// by a live listener of ours as its one connection.
Bound socketBoundTo(const struct stat& st)
{
    const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0)
        return Bound::Unknown;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = ~0u;
    message.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof message)) {
        ::close(nl);
        return Bound::Unknown;
    }
    Bound answer = Bound::No;
    bool done = false;
    alignas(nlmsghdr) char buffer[32 * 1024];
    while (!done && answer == Bound::No) {
        const ssize_t n = ::recv(nl, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            answer = Bound::Unknown;
            break;
        }
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                answer = Bound::Unknown;
                break;
            }
            const auto* diag = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            int attributes = static_cast<int>(h->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *diag));
            for (auto* a = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(diag) + 1); RTA_OK(a, attributes);
                 a = RTA_NEXT(a, attributes)) {
                if (a->rta_type != UNIX_DIAG_VFS)
                    continue;
                unix_diag_vfs vfs{};
                std::memcpy(&vfs, RTA_DATA(a), sizeof vfs);
                // The kernel's device number: major above bit 20, minor below.
                if (vfs.udiag_vfs_ino == static_cast<std::uint32_t>(st.st_ino)
                    && (vfs.udiag_vfs_dev >> 20) == ::major(st.st_dev)
                    && (vfs.udiag_vfs_dev & 0xfffffu) == ::minor(st.st_dev))
                    answer = Bound::Yes;
            }
        }
    }
    ::close(nl);
    return answer;
}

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
    void onReadable();
    void onWritable();

    void adopt(int connectedFd, int pid);
    bool receive(bool& gone, Error& reason);
    // Sends what waits; false when the peer has gone (the loss is queued).
    bool flush();
    void lose(const Error& reason);
    bool removeStaleSocket(const sockaddr_un& address);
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

    IPCSocket* owner = nullptr;  // null once the IPCSocket is gone
    std::string path;
    std::string boundPath;  // where the listening socket's file is, whatever SetPath did since
    int listenFd = -1;
    int fd = -1;
    dev_t boundDevice = 0;
    ino_t boundInode = 0;
    std::string inbox;
    std::string outbox;
    int peerPid = 0;
    int lastCode = 0;
    Error lastError;
    std::deque<Event> pending;
    bool draining = false;
    bool drainScheduled = false;
    QObject* context = nullptr;  // receiver of the queued drains; parent of the notifiers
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

    sockaddr_un address;
    if (!fillAddress(path, address)) {
        fail(OpenDriverError, Error{"\"" + path + "\": not a usable socket path", ENAMETOOLONG});
        post(Event::Error);
        return;
    }
    const int s = newSocket();
    if (s < 0) {
        fail(OpenDriverError, osError(path + ": socket", errno));
        post(Event::Error);
        return;
    }
    bool bound = bindPrivately(s, address);
    int error = bound ? 0 : errno;
    if (!bound && error == EADDRINUSE && removeStaleSocket(address)) {
        bound = bindPrivately(s, address);
        error = bound ? 0 : errno;
    }
    if (!bound) {
        ::close(s);
        if (error == EADDRINUSE)
            fail(AddressInUseError, Error{path + ": in use (a live socket, or a file that is not a stale socket of ours)",
                                          EADDRINUSE});
        else
            fail(OpenDriverError, osError(path + ": bind", error));
        post(Event::Error);
        return;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || ::listen(s, BACKLOG) != 0) {
        const int error = errno;
        ::close(s);
        if (st.st_ino != 0)
            ::unlink(path.c_str());
        fail(OpenDriverError, osError(path + ": listen", error));
        post(Event::Error);
        return;
    }
    boundPath = path;
    boundDevice = st.st_dev;
    boundInode = st.st_ino;
    listenFd = s;
    acceptNotifier = watch(listenFd, QSocketNotifier::Read, &Impl::onAcceptable);
}

// The path is taken. Only a socket file of our own user that nobody answers
// on is stale and removed; a file of another kind or owner, or a socket that
// someone holds, stays. Answers whether the path is free to bind again.
bool IPCSocket::Impl::removeStaleSocket(const sockaddr_un& address)
{
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0)
        return errno == ENOENT;  // gone meanwhile: bind again
    if (!S_ISSOCK(before.st_mode) || before.st_uid != ::geteuid())
        return false;
    if (socketBoundTo(before) == Bound::Yes)
        return false;
    // The kernel knows no socket there (or could not be asked): a connect
    // that is refused confirms that nobody answers.
    const int probe = newSocket();
    if (probe < 0)
        return false;
    const int rc = ::connect(probe, asAddress(address), sizeof address);
    const int error = errno;
    ::close(probe);
    if (rc == 0 || error != ECONNREFUSED)
        return false;
    // Remove the very file that was looked at, not one put there since.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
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

    sockaddr_un address;
    if (!fillAddress(path, address)) {
        fail(OpenDriverError, Error{"\"" + path + "\": not a usable socket path", ENAMETOOLONG});
        post(Event::Error);
        return;
    }
    const int s = newSocket();
    if (s < 0) {
        fail(OpenDriverError, osError(path + ": socket", errno));
        post(Event::Error);
        return;
    }
    // A Unix stream connect completes at once or fails; EAGAIN means the
    // listener's queue is full, not a connection under way.
    if (::connect(s, asAddress(address), sizeof address) != 0) {
        const int error = errno;
        ::close(s);
        const bool nobody = error == ENOENT || error == ECONNREFUSED;
        fail(nobody ? NameResolutionError : OpenDriverError, osError(path + ": connect", error));
        post(Event::Error);
        return;
    }
    ucred credentials{};
    if (!peerCredentials(s, credentials) || credentials.uid != ::geteuid()) {
        ::close(s);
        fail(PeerRefusedError,
             Error{path + ": refused a listener of user " + std::to_string(credentials.uid), EPERM});
        post(Event::Error);
        return;
    }
    adopt(s, credentials.pid);
    post(Event::Connected);
}

void IPCSocket::Impl::onAcceptable()
{
    for (;;) {
        const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // A failure that would repeat on every wake-up (out of
            // descriptors, say) ends the listening.
            fail(OpenDriverError, osError(path + ": accept", errno));
            stopListening();
            raise(Event::Error);
            return;
        }
        ucred credentials{};
        if (!peerCredentials(c, credentials) || credentials.uid != ::geteuid()) {
            // Refused: the peer sees its connection closed; we go on
            // listening for the peer we expect.
            ::close(c);
            fail(PeerRefusedError,
                 Error{path + ": refused a peer of user " + std::to_string(credentials.uid), EPERM});
            raise(Event::Error);
            if (listenFd < 0)
                return;  // the handler closed us
            continue;
        }
        stopListening();
        adopt(c, credentials.pid);
        queue(Event::Connected);
        flush();
        drain();
        return;
    }
}

void IPCSocket::Impl::adopt(int connectedFd, int pid)
{
    fd = connectedFd;
    peerPid = pid;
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
    char buffer[CHUNK];
    for (int reads = 0; reads < READS_PER_WAKE;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            inbox.append(buffer, static_cast<std::size_t>(n));
            got = true;
            ++reads;
            continue;
        }
        if (n == 0) {
            gone = true;
            reason = Error{path + ": the peer closed the connection", 0};
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            gone = true;
            reason = osError(path + ": receive", errno);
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
    while (!outbox.empty()) {
        // MSG_NOSIGNAL: a peer that went away is an error value, not SIGPIPE.
        const ssize_t n = ::send(fd, outbox.data(), outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outbox.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier->setEnabled(true);
            return true;
        }
        lose(osError(path + ": send", n < 0 ? errno : EPIPE));
        return false;
    }
    writeNotifier->setEnabled(false);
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
    ::close(listenFd);
    listenFd = -1;
    // Our file only: someone may have replaced it meanwhile.
    struct stat st {};
    if (::lstat(boundPath.c_str(), &st) == 0 && st.st_dev == boundDevice && st.st_ino == boundInode)
        ::unlink(boundPath.c_str());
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

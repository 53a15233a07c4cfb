#include "rt/ae/appleeventserver.h"

#include <cerrno>
#include <cstring>
#include <map>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

#include "rt/ae/socketio.h"
#include "rt/ae/wire.h"
#include "rt/core/dispatch.h"

namespace rt {
namespace {

// Connections held at once; more are closed as they arrive.
constexpr std::size_t MAX_CONNECTIONS = 64;
// How long writing a reply may take before the connection is dropped.
constexpr auto WRITE_TIME = std::chrono::seconds(2);

// A notifier is never deleted from inside its own signal: QSocketNotifier
// touches itself after emitting.
void retire(QSocketNotifier* notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
}

} // namespace

struct AppleEventServer::Impl {
    struct Connection {
        int fd = -1;
        std::string buffer;
        QSocketNotifier* notifier = nullptr;
        bool silent = false;  // the handler gave no answer; wait for the sender to go
    };

    AppleEventServer* owner = nullptr;
    int listenFd = -1;
    QSocketNotifier* listenNotifier = nullptr;
    std::map<int, Connection> connections;  // by fd

    void accept();
    void readable(int fd);
    void answer(int fd, const std::string& body);
    void drop(int fd);
    void closeAll();
};

void AppleEventServer::Impl::accept()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;  // EAGAIN: nothing more waiting; other errors: try on the next wake-up
        }
        // The peer check comes before anything is read from the peer.
        if (!detail::checkPeerUser(fd) || connections.size() >= MAX_CONNECTIONS) {
            ::close(fd);
            continue;
        }
        Connection& c = connections[fd];
        c.fd = fd;
        c.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(c.notifier, &QSocketNotifier::activated, [this, fd] { readable(fd); });
    }
}

void AppleEventServer::Impl::readable(int fd)
{
    auto it = connections.find(fd);
    if (it == connections.end())
        return;
    Connection& c = it->second;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            if (!c.silent)
                c.buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        drop(fd);  // the sender went away (or the socket failed)
        return;
    }
    if (c.silent || c.buffer.size() < 4)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(c.buffer.data());
    const std::uint32_t length =
        (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
    if (length > detail::MAX_FRAME || c.buffer.size() > 4 + std::size_t(length)) {
        drop(fd);
        return;
    }
    if (c.buffer.size() < 4 + std::size_t(length))
        return;
    const std::string body = c.buffer.substr(4);
    c.buffer.clear();
    answer(fd, body);
}

void AppleEventServer::Impl::answer(int fd, const std::string& body)
{
    Result<AppleEvent> request = detail::decodeRequest(body);
    if (!request) {
        drop(fd);
        return;
    }
    auto it = connections.find(fd);
    // No wake-ups for this connection while its handler runs (it may run events).
    it->second.notifier->setEnabled(false);

    std::optional<AppleEventReply> reply;
    bool returned = false;
    const AppleEventHandler handler = owner->m_handler;  // the handler may close the server
    Dispatch([&] {
        reply = handler(request.value());
        returned = true;
    });

    it = connections.find(fd);
    if (it == connections.end())
        return;
    if (!returned) {
        drop(fd);  // a failed handler: the sender fails now rather than at its time-out
        return;
    }
    if (!reply) {
        it->second.silent = true;
        it->second.notifier->setEnabled(true);
        return;
    }
    const std::string bytes = detail::frame(detail::encodeReply(*reply));
    (void)detail::writeAll(fd, bytes, std::chrono::steady_clock::now() + WRITE_TIME);
    drop(fd);
}

void AppleEventServer::Impl::drop(int fd)
{
    auto it = connections.find(fd);
    if (it == connections.end())
        return;
    retire(it->second.notifier);
    ::close(fd);
    connections.erase(it);
}

void AppleEventServer::Impl::closeAll()
{
    while (!connections.empty())
        drop(connections.begin()->first);
    retire(listenNotifier);
    listenNotifier = nullptr;
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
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

bool AppleEventServer::IsListening() const
{
    return m_impl->listenFd >= 0;
}

Result<void> AppleEventServer::Listen()
{
    if (IsListening())
        return {};
    Result<std::string> path = AppleEventSocketPath(m_signature);
    if (!path)
        return path.error();

    struct stat st {};
    if (::lstat(path.value().c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return Error{path.value() + ": exists and is not a socket", EEXIST};
        Result<int> probe = detail::connectUnix(path.value(), std::chrono::steady_clock::now());
        if (probe) {
            ::close(probe.value());
            return Error{path.value() + ": another process serves " + m_signature, EADDRINUSE};
        }
        // Nobody listens there any more: a socket left behind by a server that ended.
        ::unlink(path.value().c_str());
    }

    struct sockaddr_un addr {};
    if (path.value().size() >= sizeof addr.sun_path)
        return Error{path.value() + ": socket path too long", ENAMETOOLONG};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.value().c_str(), path.value().size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return osError("socket", errno);
    // On Linux the socket file takes the mode of the socket's inode, so it
    // is created 0600 with no moment of wider access.
    ::fchmod(fd, 0600);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int code = errno;
        ::close(fd);
        return osError(path.value(), code);
    }
    ::chmod(path.value().c_str(), 0600);
    if (::listen(fd, 16) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(path.value().c_str());
        return osError(path.value(), code);
    }
    m_impl->listenFd = fd;
    m_path = path.value();
    m_impl->listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    Impl* impl = m_impl.get();
    QObject::connect(m_impl->listenNotifier, &QSocketNotifier::activated, [impl] { impl->accept(); });
    return {};
}

void AppleEventServer::Close()
{
    if (!IsListening())
        return;
    m_impl->closeAll();
    ::unlink(m_path.c_str());
    m_path.clear();
}

} // namespace rt

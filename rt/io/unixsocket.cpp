#include "rt/io/unixsocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "rt/core/internal.h"

namespace rt::detail {
namespace {

// The most one readSome takes in one call.
constexpr std::size_t CHUNK = 64 * 1024;

Result<sockaddr_un> addressOf(const std::string& path)
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return Error{"\"" + path + "\": not a usable socket path", ENAMETOOLONG};
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

const sockaddr* asAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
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
// by a live listener of ours as a connection of its own (IPCSocket takes
// only one).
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

Error inUse(const std::string& path)
{
    return Error{path + ": in use by a running server", EADDRINUSE};
}

// The path is taken. Succeeds when it is free to bind again: it was a
// stale socket of ours and is gone now (or went meanwhile).
Result<void> clearStale(const std::string& path, const sockaddr_un& address)
{
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT)
            return {};
        return osError(path, errno);
    }
    if (!S_ISSOCK(before.st_mode))
        return Error{path + ": something other than a socket is there; it is left alone", EEXIST};
    if (before.st_uid != ::geteuid())
        return Error{path + ": a socket of user " + std::to_string(before.st_uid) + " is there; it is left alone",
                     EEXIST};
    if (socketBoundTo(before) == Bound::Yes)
        return inUse(path);
    // The kernel knows no socket there (or could not be asked): only a
    // refused connect confirms that nobody answers. A full queue (EAGAIN)
    // is a live server that is busy, never a stale one.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return osError(path + ": socket", errno);
    const int rc = ::connect(probe, asAddress(address), sizeof address);
    const int error = errno;
    ::close(probe);
    if (rc == 0 || error == EAGAIN)
        return inUse(path);
    if (error == ENOENT)
        return {};
    if (error != ECONNREFUSED)
        return osError(path + ": connect", error);
    // Remove the very file that was looked at, not one put there since.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0)
        return errno == ENOENT ? Result<void>{} : Result<void>{osError(path, errno)};
    if (now.st_dev != before.st_dev || now.st_ino != before.st_ino)
        return Error{path + ": replaced while it was checked", EEXIST};
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return osError(path + ": remove the stale socket", errno);
    return {};
}

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int msUntil(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    // Round up so a wait never ends a moment before the deadline and spins.
    return static_cast<int>(std::min<long long>(left.count() + 1, 1'000'000));
}

// The listeners open now, so that a process that ends without returning
// to its destructors (its display lost) still removes their files.
std::vector<UnixListener>& openListeners()
{
    static std::vector<UnixListener> listeners;
    return listeners;
}

void removeFileOf(const UnixListener& listener)
{
    // Our file only: someone may have replaced it meanwhile.
    struct stat st {};
    if (::lstat(listener.path.c_str(), &st) == 0 && st.st_dev == listener.device && st.st_ino == listener.inode)
        ::unlink(listener.path.c_str());
}

void removeOpenListenerFiles()
{
    for (const UnixListener& listener : openListeners())
        removeFileOf(listener);
    openListeners().clear();
}

} // namespace

Result<UnixListener> listenUnix(const std::string& path, int backlog)
{
    Result<sockaddr_un> address = addressOf(path);
    if (!address)
        return address.error();
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return osError(path + ": socket", errno);
    bool bound = bindPrivately(s, address.value());
    int error = bound ? 0 : errno;
    if (!bound && error == EADDRINUSE) {
        if (Result<void> free = clearStale(path, address.value()); !free) {
            ::close(s);
            return free.error();
        }
        bound = bindPrivately(s, address.value());
        error = bound ? 0 : errno;
    }
    if (!bound) {
        ::close(s);
        // Taken again between the removal and the bind: someone else won.
        return error == EADDRINUSE ? inUse(path) : osError(path + ": bind", error);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || ::listen(s, backlog) != 0) {
        const int failure = errno;
        ::close(s);
        if (st.st_ino != 0)
            ::unlink(path.c_str());
        return osError(path + ": listen", failure);
    }
    UnixListener listener;
    listener.fd = s;
    listener.path = path;
    listener.device = st.st_dev;
    listener.inode = st.st_ino;
    openListeners().push_back(listener);
    AddProcessEndStep(&removeOpenListenerFiles);
    return listener;
}

void closeListener(UnixListener& listener)
{
    if (listener.fd < 0)
        return;
    std::vector<UnixListener>& open = openListeners();
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](const UnixListener& known) { return known.fd == listener.fd; }),
               open.end());
    ::close(listener.fd);
    listener.fd = -1;
    removeFileOf(listener);
}

int acceptUnix(int listenFd)
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED))
            return fd;
    }
}

Result<int> connectUnix(const std::string& path, Deadline deadline)
{
    Result<sockaddr_un> address = addressOf(path);
    if (!address)
        return address.error();
    // Blocking while it connects: a Unix connect to a full queue waits for
    // room up to the send time-out, and fails at once when non-blocking.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return osError(path + ": socket", errno);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (!setNonBlocking(s))
                break;
        } else {
            // A zero time-out would wait for ever.
            timeval wait{};
            wait.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
            wait.tv_usec = static_cast<suseconds_t>(std::max<long long>(left.count() % 1'000'000, 1));
            ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        }
        if (::connect(s, asAddress(address.value()), sizeof address.value()) == 0) {
            const timeval none{};
            ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
            if (!setNonBlocking(s))
                break;
            return s;
        }
        if (errno == EINTR || (errno == EAGAIN && left.count() > 0 && std::chrono::steady_clock::now() < deadline))
            continue;
        break;
    }
    const int error = errno;
    ::close(s);
    return osError(path + ": connect", error);
}

Result<PeerCredentials> peerCredentials(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return osError("SO_PEERCRED", errno);
    if (length != sizeof credentials)
        return Error{"SO_PEERCRED: short answer", EPROTO};
    return PeerCredentials{credentials.pid, credentials.uid};
}

Result<PeerCredentials> checkPeerUser(int fd)
{
    Result<PeerCredentials> peer = peerCredentials(fd);
    if (peer && peer.value().uid != ::geteuid())
        return Error{"the peer runs as user " + std::to_string(peer.value().uid), EPERM};
    return peer;
}

IoOutcome readSome(int fd, std::string& into, std::size_t most)
{
    char buffer[CHUNK];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return {IoStatus::Done, 0};
        }
        if (n == 0)
            return {IoStatus::Closed, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WouldBlock, 0};
        return {IoStatus::Failed, errno};
    }
}

IoOutcome writeSome(int fd, std::string& outbox)
{
    // What was sent leaves the front of the box once, when this call ends,
    // not after every send: a large box is not copied over again per send.
    std::size_t sent = 0;
    IoOutcome outcome{IoStatus::Done, 0};
    while (sent < outbox.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error value, not SIGPIPE.
        const ssize_t n = ::send(fd, outbox.data() + sent, outbox.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            outcome = {IoStatus::WouldBlock, 0};
        else
            outcome = {IoStatus::Failed, n < 0 ? errno : EPIPE};
        break;
    }
    outbox.erase(0, sent);
    return outcome;
}

Result<void> waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msUntil(deadline));
        if (n > 0)
            return {};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return osError("poll", errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return Error{"no answer within the time-out", ETIMEDOUT};
    }
}

Result<void> writeAll(int fd, const std::string& bytes, Deadline deadline)
{
    std::string outbox = bytes;
    for (;;) {
        const IoOutcome sent = writeSome(fd, outbox);
        if (sent.status == IoStatus::Done)
            return {};
        if (sent.status == IoStatus::Failed)
            return osError("socket write", sent.error);
        if (Result<void> ready = waitFor(fd, POLLOUT, deadline); !ready)
            return ready;
    }
}

} // namespace rt::detail

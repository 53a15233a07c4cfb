#include "rt/ae/socketio.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "rt/ae/wire.h"
#include "rt/files/specialfolders.h"

namespace rt::detail {
namespace {

std::mutex g_folderMutex;
std::string g_testFolder;

int msUntil(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    // Round up so a wait never ends a moment before the deadline and spins.
    return static_cast<int>(std::min<long long>(left.count() + 1, 1'000'000));
}

// Waits for `events` on fd until the deadline.
Result<void> waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        struct pollfd p {fd, events, 0};
        const int timeout = msUntil(deadline);
        const int n = ::poll(&p, 1, timeout);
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

} // namespace

void setTestSocketFolder(const std::string& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_testFolder = folder;
}

Result<std::string> eventSocketFolder()
{
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_testFolder.empty())
            return g_testFolder;
    }
    return rt::privateRuntimeFolder();
}

Result<void> checkPeerUser(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return osError("SO_PEERCRED", errno);
    if (cred.uid != ::geteuid())
        return Error{"event socket peer runs as user " + std::to_string(cred.uid), EPERM};
    return {};
}

Result<int> connectUnix(const std::string& path, Deadline deadline)
{
    struct sockaddr_un addr {};
    if (path.size() >= sizeof addr.sun_path)
        return Error{path + ": socket path too long", ENAMETOOLONG};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return osError("socket", errno);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINPROGRESS && errno != EAGAIN) {
        const int code = errno;
        ::close(fd);
        return osError(path, code);
    }
    if (rc != 0) {
        // A full backlog: wait until the server takes the connection.
        if (Result<void> ready = waitFor(fd, POLLOUT, deadline); !ready) {
            ::close(fd);
            return ready.error();
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            ::close(fd);
            return osError(path, soError);
        }
    }
    return fd;
}

Result<void> writeAll(int fd, const std::string& bytes, Deadline deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Result<void> ready = waitFor(fd, POLLOUT, deadline); !ready)
                return ready;
            continue;
        }
        return osError("event socket write", errno);
    }
    return {};
}

Result<std::string> readFrame(int fd, Deadline deadline)
{
    std::string buffer;
    std::size_t wanted = 4;
    bool haveLength = false;
    char chunk[4096];
    for (;;) {
        if (buffer.size() >= wanted) {
            if (haveLength)
                return buffer.substr(4, wanted - 4);
            const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
            const std::uint32_t length = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16)
                                         | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
            if (length > MAX_FRAME)
                return Error{"event socket frame too long", EMSGSIZE};
            wanted = 4 + std::size_t(length);
            haveLength = true;
            continue;
        }
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, wanted - buffer.size()), 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            return Error{"event socket closed by the peer", ECONNRESET};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return osError("event socket read", errno);
        if (Result<void> ready = waitFor(fd, POLLIN, deadline); !ready)
            return ready.error();
    }
}

} // namespace rt::detail

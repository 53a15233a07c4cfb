// rt's one Unix-socket layer: what binding does with a path that is taken,
// connecting to a listener whose queue is full, and the peer's credentials.

#include "rt/io/unixsocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "rt/testing/testing.h"

namespace {

using namespace std::chrono_literals;
using rt::detail::Deadline;

// The uid and gid given to the stale socket in the root-only case, so that it belongs to another
// user.
constexpr uid_t NOBODY = 65534;

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sockaddr_un is zero-initialised and at most size-1 bytes are copied, so the path always ends
    // in NUL; a longer path would be cut short silently.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A listener bound outside the layer, as another program makes it.
int plainListener(const std::string& path, int backlog)
{
    // Returns -1 if creating, binding or listening fails, so callers can check the result with
    // ASSERT_GE(..., 0).
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(s, backlog) != 0)
        return -1;
    return s;
}

// Connects without waiting until the listener's queue refuses more; the
// connections are kept open in `pending`.
bool fillQueue(const std::string& path, std::vector<int>& pending)
{
    const sockaddr_un address = addressOf(path);
    // At most 256 non-blocking connects are tried. The function returns true only when one is
    // refused with EAGAIN, which is how a full Unix-socket backlog shows up. Any other error, or
    // 256 successes, returns false.
    for (int i = 0; i < 256; ++i) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(c);
            return error == EAGAIN;
        }
        pending.push_back(c);
    }
    return false;
}

// lstat describes a symlink itself, not its target. If the call fails, the struct stays all zero,
// so an st_ino of 0 means nothing is at the path.
struct stat statOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Each test gets a fresh temporary directory. m_path names a socket inside it, and every
// descriptor handed to keep is closed in TearDown.
class UnixSocketTest : public ::testing::Test {
public:
    // Closed when the test ends.
    int keep(int fd)
    {
        m_fds.push_back(fd);
        return fd;
    }

protected:
    void TearDown() override
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    rt::testing::TempDir m_dir;
    // Declared after m_dir, so the directory already exists when this initialiser runs.
    std::string m_path = (m_dir.path() / "socket").string();
    std::vector<int> m_fds;
};

struct TakenCase {
    const char* name;
    bool needsRoot;
    // Puts something at the path; may keep descriptors open through `keep`.
    std::function<void(UnixSocketTest&, const std::string& path)> make;
    // Expected error code from listenUnix; the same value must also appear in the fixture's checks
    // of the error message and the untouched file.
    int error; // 0: replaced and bound
};

class UnixSocketTakenTest : public UnixSocketTest, public ::testing::WithParamInterface<TakenCase> {};

// Binds and listens, then closes at once. This leaves a socket file at the path with no listener
// behind it.
void staleSocket(UnixSocketTest&, const std::string& path)
{
    ::close(plainListener(path, 1));
}

TEST_P(UnixSocketTakenTest, OnlyAStaleSocketOfOursIsReplaced)
{
    const TakenCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    c.make(*this, m_path);
    const struct stat before = statOf(m_path);
    // lstat must have found something, or the case made nothing at the path.
    ASSERT_NE(before.st_ino, 0u);

    // Backlog 4. On failure, the error's code and a message naming the path are what the test
    // checks.
    rt::Result<rt::detail::UnixListener> bound = rt::detail::listenUnix(m_path, 4);
    if (c.error != 0) {
        ASSERT_FALSE(bound);
        EXPECT_EQ(bound.error().code, c.error) << bound.error().message;
        EXPECT_NE(bound.error().message.find(m_path), std::string::npos) << bound.error().message;
        const struct stat after = statOf(m_path);
        // A refused bind must not delete, replace or change the mode of what it found.
        EXPECT_EQ(after.st_ino, before.st_ino) << "what was at the path stays";
        EXPECT_EQ(after.st_mode, before.st_mode);
        return;
    }
    ASSERT_TRUE(bound) << bound.error().message;
    rt::detail::UnixListener listener = std::move(bound).value();
    const struct stat after = statOf(m_path);
    EXPECT_TRUE(S_ISSOCK(after.st_mode));
    // The new socket file is readable and writable only by its owner.
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    // The listener records the inode it created; the check below expects closeListener to remove
    // that file.
    EXPECT_EQ(after.st_ino, listener.inode);
    // A real connect proves the replaced path leads to the new listener.
    rt::Result<int> client = rt::detail::connectUnix(m_path, std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(client) << client.error().message;
    ::close(client.value());
    rt::detail::closeListener(listener);
    EXPECT_NE(::access(m_path.c_str(), F_OK), 0) << "closing removes the listener's own file";
}

// Only a stale socket owned by this user is replaced. Files, folders and symlinks (even one
// pointing at a stale socket) give EEXIST. A live listener gives EADDRINUSE, even when its queue
// is full and a probe connect would get EAGAIN.
INSTANTIATE_TEST_SUITE_P(
    AtThePath, UnixSocketTakenTest,
    ::testing::Values(
        TakenCase{"staleSocketOfOurs", false, staleSocket, 0},
        TakenCase{"regularFile", false, [](UnixSocketTest&, const std::string& p) { std::ofstream(p) << "keep"; },
                  EEXIST},
        TakenCase{"folder", false, [](UnixSocketTest&, const std::string& p) { ::mkdir(p.c_str(), 0700); }, EEXIST},
        TakenCase{"linkToAStaleSocket", false,
                  [](UnixSocketTest& t, const std::string& p) {
                      // The stale socket sits beside the path, and the path itself is only a link
                      // to it.
                      const std::string target = p + ".target";
                      staleSocket(t, target);
                      ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
                  },
                  EEXIST},
        TakenCase{"danglingLink", false,
                  [](UnixSocketTest&, const std::string& p) { ASSERT_EQ(::symlink("/nonexistent", p.c_str()), 0); },
                  EEXIST},
        TakenCase{"liveServer", false,
                  [](UnixSocketTest& t, const std::string& p) { ASSERT_GE(t.keep(plainListener(p, 4)), 0); },
                  EADDRINUSE},
        TakenCase{"liveServerWithAFullQueue", false,
                  [](UnixSocketTest& t, const std::string& p) {
                      // Backlog 0 lets fillQueue reach a full queue after few connections.
                      ASSERT_GE(t.keep(plainListener(p, 0)), 0);
                      std::vector<int> pending;
                      // The pending connections are handed to keep so the queue stays full until
                      // the test ends.
                      ASSERT_TRUE(fillQueue(p, pending));
                      for (int fd : pending)
                          t.keep(fd);
                  },
                  EADDRINUSE},
        TakenCase{"staleSocketOfAnotherUser", true,
                  [](UnixSocketTest& t, const std::string& p) {
                      staleSocket(t, p);
                      // lchown changes the socket file itself; it needs root, hence needsRoot.
                      ASSERT_EQ(::lchown(p.c_str(), NOBODY, NOBODY), 0);
                  },
                  EEXIST}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnixSocketTest, ConnectToAFullQueueWaitsForRoomUntilItsDeadline)
{
    // Backlog 0, then filled until connects get EAGAIN, so any further connect has to wait for
    // room.
    const int listener = keep(plainListener(m_path, 0));
    ASSERT_GE(listener, 0);
    std::vector<int> pending;
    ASSERT_TRUE(fillQueue(m_path, pending));
    for (int fd : pending)
        keep(fd);

    // No room is made: both a deadline already past and a near one fail.
    for (const Deadline deadline : {Deadline{}, std::chrono::steady_clock::now() + 100ms}) {
        // A default Deadline is already past and must fail without waiting; the 100 ms one fails
        // once it expires.
        rt::Result<int> refused = rt::detail::connectUnix(m_path, deadline);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, EAGAIN) << refused.error().message;
    }

    // Room is made while a connect waits: it connects for real.
    rt::Result<int> connected = rt::Error{};
    std::thread connector(
        [&] { connected = rt::detail::connectUnix(m_path, std::chrono::steady_clock::now() + 20s); });
    // The accept runs while the connector waits. Accepting one of the queued connections frees a
    // slot, and the waiting connect takes it before its 20 s deadline.
    const int first = ::accept(listener, nullptr, nullptr);
    // Joined only after the accept. Joining first would hold the main thread until the connector's
    // deadline ran out.
    connector.join();
    ASSERT_GE(first, 0);
    keep(first);
    ASSERT_TRUE(connected) << connected.error().message;
    const int fd = keep(connected.value());
    // MSG_NOSIGNAL makes a broken connection return an error instead of raising SIGPIPE in the
    // test process.
    EXPECT_EQ(::send(fd, "x", 1, MSG_NOSIGNAL), 1) << "a socket that only looks connected cannot send";
}

TEST_F(UnixSocketTest, PeerCredentialsNameThisProcess)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    keep(pair[0]);
    keep(pair[1]);
    // Both ends of the pair belong to this process, so the peer's pid and uid must be its own.
    rt::Result<rt::detail::PeerCredentials> peer = rt::detail::checkPeerUser(pair[0]);
    ASSERT_TRUE(peer) << peer.error().message;
    EXPECT_EQ(peer.value().pid, ::getpid());
    EXPECT_EQ(peer.value().uid, ::geteuid());
}

} // namespace

/*
 * Exercises rt::IPCSocket, a Unix-domain stream socket that either listens on a path or connects
 * to one, and reports through Event_ hooks that run only from the event loop. RecordingSocket
 * overrides those hooks to log each event as a string and to collect every byte received, so a
 * test can drive the loop with RunEventsUntil and then compare whole event lists. The fixture
 * gives a listener and a connector that share one path in a fresh temporary folder. The tests
 * cover queued writes, the per-message size bound, a peer that leaves, files already at the path,
 * peers of another user or process, and AcceptWaiting.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/io/ipcsocket.h"
#include "rt/testing/testing.h"

namespace {

using namespace std::string_literals;
using Events = std::vector<std::string>;

// Used as both uid and gid in the other-user cases; switching to it or chowning to it needs root.
constexpr uid_t NOBODY = rt::testing::NOBODY;

// Records its events in order; DataAvailable takes everything received.
class RecordingSocket final : public rt::IPCSocket {
public:
    void Event_Connected() override { events.push_back("Connected"); }
    // Drains everything readable at each event, so received is the plain concatenated byte stream,
    // however many reads the bytes took.
    void Event_DataAvailable() override
    {
        received += ReadAll();
        events.push_back("Data");
        // A copy: the hook may destroy this socket, and itself with it.
        if (auto hook = onData)
            hook();
    }
    // The entry carries LastErrorCode as a decimal number, so tests compare against strings such
    // as "Error 102".
    void Event_Error() override { events.push_back("Error " + std::to_string(LastErrorCode())); }

    // Looks for an Error entry anywhere in the log, not only at the end, so a wait stops at the
    // first error.
    bool sawError() const
    {
        for (const auto& e : events)
            if (e.rfind("Error", 0) == 0)
                return true;
        return false;
    }

    Events events;
    std::string received;
    // Optional, and run after each Data entry is logged; one test uses it to destroy the socket
    // from inside its own handler.
    std::function<void()> onData;
};

// lstat does not follow links, so a socket file, a folder or a dangling link all count as present.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The struct starts zeroed and strncpy copies at most sizeof sun_path - 1 bytes, so the last byte
// stays NUL even when a long path is cut short.
sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A socket file that nobody listens on any more, as a crash leaves it.
void makeStaleSocket(const std::string& path)
{
    // bind creates the file at path; closing without ever listening leaves a socket file that no
    // process accepts on.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
}

// Whether a child can take the identity of user nobody here (root only).
bool canRunAsNobody()
{
    return rt::testing::CanBecomeUser(NOBODY);
}

// In a forked child only async-signal-safe calls are made.
void becomeNobodyOrExit()
{
    ::alarm(10);
    // The group is set before the user, since after setuid drops root the setgid call would be
    // refused; exit code 2 tells the parent the switch failed.
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
        ::_exit(2);
}

class IPCSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A write that raised SIGPIPE would end the test program.
        ::signal(SIGPIPE, SIG_DFL);
        // Both sockets point at the same path in the per-test folder, so the server listens
        // exactly where the client connects.
        path = (dir.path() / "socket").string();
        server->SetPath(path);
        client->SetPath(path);
    }

    // Expects neither socket to have events yet; afterwards each holds exactly Connected, which
    // later tests take as the first entry of their full lists.
    void connectPair()
    {
        server->Listen();
        client->Connect();
        ASSERT_TRUE(
            rt::testing::RunEventsUntil([&] { return !server->events.empty() && !client->events.empty(); }));
        ASSERT_EQ(server->events, Events{"Connected"});
        ASSERT_EQ(client->events, Events{"Connected"});
    }

    rt::testing::TempDir dir;
    std::string path;
    // Held through unique_ptr so that a test, or a socket's own handler, can destroy either side
    // in the middle of a test.
    std::unique_ptr<RecordingSocket> server = std::make_unique<RecordingSocket>();
    std::unique_ptr<RecordingSocket> client = std::make_unique<RecordingSocket>();
};

TEST_F(IPCSocketTest, ListenerAndConnectorTalkBothWays)
{
    server->Listen();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Masked with 07777, the mode must be exactly 0600: read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    client->Connect();
    EXPECT_TRUE(client->IsConnected());
    // Two messages written before the listener has even accepted.
    client->Write("9\t1\tone\0"s);
    client->Write("9\t2\ttwo\0"s);
    // Events come from the loop, never from inside the call.
    EXPECT_TRUE(client->events.empty());

    const std::string sent = "9\t1\tone\0"s
                             "9\t2\ttwo\0"s;
    // The wait also needs the client's Connected, because that event comes from the loop just as
    // the server's data does.
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->received == sent && !client->events.empty(); }));
    // Both messages arrive in one read, NUL bytes and all.
    EXPECT_EQ(server->events, (Events{"Connected", "Data"}));
    EXPECT_EQ(client->events, Events{"Connected"});
    EXPECT_TRUE(server->IsConnected());
    // Both ends live in this one process, so each peer's process id is our own.
    EXPECT_EQ(server->PeerProcessID(), ::getpid());
    EXPECT_EQ(client->PeerProcessID(), ::getpid());
    // The listener took its one connection and stopped listening.
    EXPECT_FALSE(exists(path));

    server->Write("cancel\0"s);
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return client->received == "cancel\0"s; }));
    EXPECT_EQ(client->events, (Events{"Connected", "Data"}));
}

TEST_F(IPCSocketTest, WriteKeepsWhatThePeerCannotTakeYetAndSendsItInOrder)
{
    connectPair();
    // 4 MiB is far beyond what a socket buffer holds, so Write must keep the rest queued; the
    // repeating 23-letter pattern makes any loss or reordering show up.
    std::string block(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 23);
    client->Write(block);
    client->Write("end\0"s);
    // The extra 4 bytes are "end" and its NUL.
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->received.size() == block.size() + 4; }, 20000));
    // EXPECT_TRUE with == keeps a failure from printing both 4 MiB strings.
    EXPECT_TRUE(server->received == block + "end\0"s);
    EXPECT_FALSE(server->sawError());
    EXPECT_FALSE(client->sawError());
}

struct BoundCase {
    const char* name;
    std::string before;  // sent first, ends with its own NUL or is empty
    std::size_t unended; // then this many bytes without a NUL
    // Whether the listener must drop the connection rather than wait for the message's NUL.
    bool dropped;
};

class IPCSocketBoundTest : public IPCSocketTest, public ::testing::WithParamInterface<BoundCase> {};

// 16 MiB through the socket takes seconds in a sanitizer build on a busy
// machine; the wait ends as soon as the outcome is there.
constexpr int BOUND_WAIT_MS = 60000;

TEST_P(IPCSocketBoundTest, PeerSendingBeyondTheBoundWithoutAMessageEndIsDropped)
{
    const BoundCase& c = GetParam();
    connectPair();
    // The bound counts only bytes after the last NUL: in atTheBoundAfterAMessage, "progress\0"
    // plus MaxMessageLength x's is kept, although the total exceeds the bound by 9.
    const std::string sent = c.before + std::string(c.unended, 'x');
    client->Write(sent);
    if (c.dropped) {
        ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->sawError(); }, BOUND_WAIT_MS));
        EXPECT_EQ(server->events.back(), "Error 102");
        // The event's number and LastError's code differ: the test expects 102 in the event and
        // EMSGSIZE in LastError.
        EXPECT_EQ(server->LastError().code, EMSGSIZE);
        EXPECT_FALSE(server->IsConnected());
        // The listener may read somewhat past the bound before it drops the peer; up to 64 KiB of
        // overshoot is allowed.
        EXPECT_LE(server->received.size(), rt::IPCSocket::MaxMessageLength + 64 * 1024)
            << "what is kept stays within the bound";
        return;
    }
    // The NUL closes the run that sits exactly at the bound, so all of sent plus that NUL must
    // arrive and the connection must stay up.
    client->Write("\0"s);
    ASSERT_TRUE(
        rt::testing::RunEventsUntil([&] { return server->received.size() == sent.size() + 1; }, BOUND_WAIT_MS));
    EXPECT_TRUE(server->received == sent + "\0"s);
    EXPECT_FALSE(server->sawError());
    EXPECT_TRUE(server->IsConnected());
}

// Each bound is tried at exactly MaxMessageLength, which is kept, and one byte more, which is
// dropped, both alone and after a complete message; the last lambda names each instance after its
// name field.
INSTANTIATE_TEST_SUITE_P(MessageEnd, IPCSocketBoundTest,
                         ::testing::Values(BoundCase{"atTheBound", "", rt::IPCSocket::MaxMessageLength, false},
                                           BoundCase{"oneBeyond", "", rt::IPCSocket::MaxMessageLength + 1, true},
                                           BoundCase{"atTheBoundAfterAMessage", "progress\0"s,
                                                     rt::IPCSocket::MaxMessageLength, false},
                                           BoundCase{"oneBeyondAfterAMessage", "progress\0"s,
                                                     rt::IPCSocket::MaxMessageLength + 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LeaveCase {
    const char* name;
    bool listenerLeaves;
    bool destroyed; // else closed
};

class IPCSocketLeaveTest : public IPCSocketTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(IPCSocketLeaveTest, PeerGoingAwayRaisesErrorAfterItsLastMessage)
{
    connectPair();
    const LeaveCase& c = GetParam();
    // References to the fixture's unique_ptrs themselves, so a reset empties the member, and the
    // later if (leaving) check sees that.
    auto& leaving = c.listenerLeaves ? server : client;
    auto& staying = c.listenerLeaves ? client : server;

    // Sent just before leaving, so the staying side must deliver this last message before it
    // reports the loss.
    leaving->Write("0\t0\tend\0"s);
    if (c.destroyed) {
        leaving.reset();
    } else {
        leaving->Close();
        EXPECT_FALSE(leaving->IsConnected());
    }
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return staying->sawError(); }));
    // Order matters: the last Data comes before Error 102, never after it.
    EXPECT_EQ(staying->events, (Events{"Connected", "Data", "Error 102"}));
    EXPECT_EQ(staying->received, "0\t0\tend\0"s);
    EXPECT_FALSE(staying->IsConnected());
    if (leaving) {
        EXPECT_EQ(leaving->events, Events{"Connected"}); // no event follows a Close
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, IPCSocketLeaveTest,
                         ::testing::Values(LeaveCase{"connectorCloses", false, false},
                                           LeaveCase{"connectorDestroyed", false, true},
                                           LeaveCase{"listenerCloses", true, false},
                                           LeaveCase{"listenerDestroyed", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IPCSocketTest, WriteToAPeerThatWentAwayRaisesErrorAndNoSigpipe)
{
    connectPair();
    client->Close();
    // The loop has not seen the loss yet: the write itself finds it.
    server->Write("cancel\0"s);
    // Write itself notices the broken pipe and disconnects at once, but the error event waits for
    // the loop.
    EXPECT_FALSE(server->IsConnected());
    EXPECT_EQ(server->events, Events{"Connected"});
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->sawError(); }));
    EXPECT_EQ(server->events, (Events{"Connected", "Error 102"}));

    // A write on a socket that is no longer connected raises a different code, 106.
    server->Write("again");
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->events.size() == 3; }));
    EXPECT_EQ(server->events.back(), "Error 106");
}

TEST_F(IPCSocketTest, FailuresAreRaisedAsErrorFromTheLoop)
{
    // Connect returns without an event even though it failed; Error 103 comes only once the loop
    // runs.
    client->Connect(); // nobody listens
    EXPECT_TRUE(client->events.empty());
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return client->sawError(); }));
    EXPECT_EQ(client->events, Events{"Error 103"});
    EXPECT_FALSE(client->IsConnected());
    EXPECT_NE(client->LastError().message.find(path), std::string::npos);

    // Three more failures are queued before the loop runs: a write on the failed client, Connect
    // on a socket that listens, and Listen in a missing folder; each raises exactly one code.
    client->Write("lost");
    server->Listen();
    server->Connect(); // already listening
    RecordingSocket nowhere;
    nowhere.SetPath((dir.path() / "missing" / "socket").string());
    nowhere.Listen();
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] { return client->events.size() == 2 && server->sawError() && nowhere.sawError(); }));
    EXPECT_EQ(client->events, (Events{"Error 103", "Error 106"}));
    EXPECT_EQ(server->events, Events{"Error 106"});
    EXPECT_EQ(nowhere.events, Events{"Error 100"});
}

TEST_F(IPCSocketTest, HandlerMayDestroyItsSocket)
{
    connectPair();
    // Data and the loss arrive together; the handler of the first ends the socket.
    server->onData = [&] { server.reset(); };
    client->Write("last");
    // Destroying the client right after the write means the server's Data handler runs while the
    // hang-up is still pending.
    client.reset();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return !server; }));
    // A few more loop passes check that nothing touches the destroyed socket once its handler has
    // returned.
    rt::testing::ProcessEvents(3);
}

struct FileCase {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string& path)> make;
    // Whether Listen may take over the path; otherwise it must fail with 105 and leave the file as
    // it was.
    bool replaced;
};

class IPCSocketFileTest : public IPCSocketTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(IPCSocketFileTest, OnlyAStaleSocketOfOursIsReplaced)
{
    const FileCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    c.make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    server->Listen();
    if (!c.replaced) {
        ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->sawError(); }));
        EXPECT_EQ(server->events, Events{"Error 105"});
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // An unchanged inode shows that Listen neither unlinked nor recreated the file.
        EXPECT_EQ(after.st_ino, before.st_ino);
        return;
    }
    client->Connect();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return !server->events.empty() && !client->events.empty(); }));
    EXPECT_EQ(server->events, Events{"Connected"});
    EXPECT_EQ(client->events, Events{"Connected"});
}

INSTANTIATE_TEST_SUITE_P(
    AtThePath, IPCSocketFileTest,
    ::testing::Values(FileCase{"staleSocketOfOurs", false, makeStaleSocket, true},
                      FileCase{"regularFile", false, [](const std::string& p) { std::ofstream(p) << "keep"; },
                               false},
                      FileCase{"folder", false, [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, false},
                      FileCase{"staleSocketOfAnotherUser", true,
                               [](const std::string& p) {
                                   makeStaleSocket(p);
                                   // Giving the file to nobody needs root, hence needsRoot for
                                   // this case.
                                   ASSERT_EQ(::chown(p.c_str(), NOBODY, NOBODY), 0);
                               },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IPCSocketTest, LiveListenerIsNeitherReplacedNorDisturbed)
{
    RecordingSocket second;
    second.SetPath(path);
    server->Listen();
    // The second Listen on a path with a live listener must fail, not unlink the file and take
    // over the path.
    second.Listen();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return second.sawError(); }));
    EXPECT_EQ(second.events, Events{"Error 105"});
    // Extra passes show that the failed second Listen raised nothing on the first listener.
    rt::testing::ProcessEvents(3);
    EXPECT_TRUE(server->events.empty());

    client->Connect();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return !server->events.empty() && !client->events.empty(); }));
    EXPECT_EQ(server->events, Events{"Connected"});
}

TEST_F(IPCSocketTest, ListenerRefusesAPeerOfAnotherUserAndListensOn)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "cannot run a peer as another user here";
    // 0755 lets user nobody reach the socket inside the test folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    server->Listen();
    // Lift the file's own protection, so that only the peer check stands.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const sockaddr_un address = addressOf(path);

    const pid_t child = ::fork();
    if (child == 0) {
        becomeNobodyOrExit();
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Exit code 3 means the connect itself failed; exit code 4, below, means the listener did
        // not just close the connection.
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        char c = 0;
        // Refused: closed without a word.
        ::_exit(::read(s, &c, 1) == 0 ? 0 : 4);
    }
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->sawError(); }));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The refused peer shows up on the listener only as Error 120, with no Connected before it.
    EXPECT_EQ(server->events, Events{"Error 120"});
    EXPECT_FALSE(server->IsConnected());

    // The listener keeps listening after the refusal, so the test's own client is then taken and
    // Connected follows.
    client->Connect();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->events.size() == 2; }));
    EXPECT_EQ(server->events, (Events{"Error 120", "Connected"}));
}

// Told which process to take, a listener closes only the connection of any
// other process of our user, without an event, and listens on: its socket
// file never goes, so the expected peer still connects, also after a flood
// of strangers larger than the listener's queue.
TEST_F(IPCSocketTest, ListenerTakesOnlyTheAcceptedPeerAndListensOn)
{
    // The pipe holds the expected child back until the stranger waves are done; it connects only
    // after reading one byte.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const sockaddr_un address = addressOf(path);
    const pid_t expected = ::fork();
    if (expected == 0) {
        ::alarm(10);
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1)
            ::_exit(2);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        // sizeof hello counts the trailing NUL, hence the comparison with "hello\0"s.
        const char hello[] = "hello";
        if (::write(s, hello, sizeof hello) != static_cast<ssize_t>(sizeof hello))
            ::_exit(4);
        ::read(s, &c, 1); // until the listener lets go
        ::_exit(0);
    }
    ::close(go[0]);
    // The accepted peer is set before Listen, so even the first connection is checked against it.
    server->SetAcceptedPeer(expected);
    server->Listen();

    for (int wave = 0; wave < 3; ++wave) {
        SCOPED_TRACE(wave);
        // Each stranger is a socket of this very process, so only its process id tells it apart
        // from the expected child.
        std::vector<std::unique_ptr<RecordingSocket>> strangers;
        for (int i = 0; i < 4; ++i) {
            strangers.push_back(std::make_unique<RecordingSocket>());
            strangers.back()->SetPath(path);
            strangers.back()->Connect();
        }
        ASSERT_TRUE(rt::testing::RunEventsUntil([&] {
            for (const auto& stranger : strangers)
                if (!stranger->sawError())
                    return false;
            return true;
        }));
        for (const auto& stranger : strangers)
            EXPECT_EQ(stranger->events, (Events{"Connected", "Error 102"}));
        EXPECT_TRUE(exists(path)) << "the listener stays";
        EXPECT_TRUE(server->events.empty());
        EXPECT_FALSE(server->IsConnected());
    }

    // Releases the child; its connect now has to be taken even after the 12 strangers.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->received == "hello\0"s; }));
    EXPECT_EQ(server->events, (Events{"Connected", "Data"}));
    EXPECT_EQ(server->PeerProcessID(), expected);
    // Closing makes the child's blocking read return 0, so it exits with status 0.
    server->Close();
    ::close(go[1]);
    int status = 0;
    ::waitpid(expected, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST_F(IPCSocketTest, AcceptWaitingTakesAConnectionThatWaitsAndRaisesItsEventsFromTheLoop)
{
    server->Listen();
    // With nobody waiting, AcceptWaiting returns false and changes nothing.
    EXPECT_FALSE(server->AcceptWaiting()) << "nobody waits";
    client->Connect();
    client->Write("last\0"s);
    // The data and the hang-up are both waiting before the accept, so the loop must raise
    // Connected, Data and Error, in that order, after AcceptWaiting returns.
    client->Close();

    EXPECT_TRUE(server->AcceptWaiting());
    EXPECT_TRUE(server->IsConnected());
    EXPECT_TRUE(server->events.empty()) << "never from inside the call";
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return server->sawError(); }));
    EXPECT_EQ(server->events, (Events{"Connected", "Data", "Error 102"}));
    EXPECT_EQ(server->received, "last\0"s);
}

TEST_F(IPCSocketTest, ConnectorRefusesAListenerOfAnotherUser)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "cannot run a peer as another user here";
    // 0777 lets user nobody create its socket file inside the test folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const sockaddr_un address = addressOf(path);
    // ready tells the test that the child listens; hold keeps the child, and so its listener,
    // alive until the test closes the write end.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        becomeNobodyOrExit();
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The socket file that bind creates belongs to nobody; that owner is what the connector
        // must refuse.
        if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 1) != 0)
            ::_exit(3);
        char c = 'r';
        ::write(ready[1], &c, 1);
        ::read(hold[0], &c, 1); // until the test lets go
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    client->Connect();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return client->sawError(); }));
    // The connector refuses a listener of another user with 120, the same code the listener uses
    // for such a peer.
    EXPECT_EQ(client->events, Events{"Error 120"});
    EXPECT_FALSE(client->IsConnected());

    ::close(hold[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

} // namespace

// Events over the per-user sockets: a real AppleEventServer on this test's
// event loop, and senders on another OS thread (Send blocks in poll()).

#include "rt/ae/appleevent.h"
#include "rt/ae/appleeventserver.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rt/ae/socketio.h"
#include "rt/ae/wire.h"
#include "rt/testing/testing.h"

namespace {

using rt::AppleEvent;
using rt::AppleEventDescriptor;
using rt::AppleEventReply;

// The user and group ID that becomeNobody switches a forked child to, so that the child runs as a
// different user from the test.
constexpr uid_t NOBODY = 65534;

// Makes a listening Unix socket at the path with a queue of 4, independently of AppleEventServer,
// and returns -1 on failure. Closing the returned descriptor without unlinking leaves a socket
// file nobody accepts on, which is how these tests make a stale socket.
int listenAt(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

// Reads one whole frame from a blocking socket; false at its end.
bool readWholeFrame(int fd)
{
    unsigned char header[4];
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t n = ::read(fd, header + got, 4 - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    // The frame length is a 4-byte big-endian prefix: bytes 00 00 01 00 give 256. The body is then
    // read and discarded in pieces of at most 512 bytes.
    std::size_t left =
        (std::size_t(header[0]) << 24) | (std::size_t(header[1]) << 16) | (std::size_t(header[2]) << 8) | header[3];
    char buffer[512];
    while (left > 0) {
        const ssize_t n = ::read(fd, buffer, std::min(left, sizeof buffer));
        if (n <= 0)
            return false;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Blocks until the peer closes or an error occurs, so the caller holds its end open for exactly
// that long.
void waitForEnd(int fd)
{
    char byte;
    while (::read(fd, &byte, 1) > 0) {}
}

// Builds the request these socket tests send, with a time-out in seconds chosen by the caller.
AppleEvent query(const std::string& signature, int timeout)
{
    AppleEvent ae = rt::NewAppleEvent("core", "getd", signature);
    ae.SetObjectSpecifierParam(
        "----", rt::GetPropertyObjectDescriptor(rt::GetIndexedObjectDescriptor("cwin", {}, 1), "ID  "));
    ae.SetTimeout(timeout);
    return ae;
}

class AppleEventSocketTest : public ::testing::Test {
protected:
    void SetUp() override { rt::SetAppleEventSocketFolder(m_folder.path().string()); }
    void TearDown() override { rt::SetAppleEventSocketFolder(""); }

    std::string socketPath(const std::string& signature) const
    {
        // value() assumes a path can be formed for the test signatures used here.
        return rt::AppleEventSocketPath(signature).value();
    }

    // Sends from another thread while this one runs the event loop that the
    // server lives on. The loop gives up well after any time-out used here,
    // so a send that outlives its time-out fails the test.
    static bool sendServed(AppleEvent& ae)
    {
        // done is atomic because the loop predicate reads it on this thread while the sender
        // thread writes it. ok is a plain bool because it is read only after join.
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread sender([&] {
            ok = ae.Send();
            done = true;
        });
        const bool finished = rt::testing::RunEventsUntil([&] { return done.load(); }, 20000);
        // Joining first makes the sender's write to ok visible before it is returned.
        sender.join();
        EXPECT_TRUE(finished) << "the send outlived its time-out";
        return ok;
    }

    rt::testing::TempDir m_folder;
};

TEST_F(AppleEventSocketTest, ServerAnswersARequestFromAnotherThread)
{
    std::vector<std::string> seen;
    rt::AppleEventServer server("TsT2", [&](const AppleEvent& e) -> std::optional<AppleEventReply> {
        seen.push_back(e.Describe());
        return AppleEventReply::Value(AppleEventDescriptor::List(
            {AppleEventDescriptor::UnicodeText("HD:書類:"), AppleEventDescriptor::Integer(517)}));
    });
    ASSERT_TRUE(server.Listen());

    struct stat st {};
    // Listen creates a socket file at Path() with mode 0600, so only the owning user can connect
    // to it.
    ASSERT_EQ(::stat(server.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    AppleEvent ae = query("TsT2", 5);
    ae.SetMacTypeParam("rtyp", "utxt");
    ASSERT_TRUE(sendServed(ae));
    // The property code "ID  " ends in two spaces, which is why three spaces come before "of".
    EXPECT_EQ(seen, std::vector<std::string>{"TsT2 core/getd ----=ID   of cwin 1 rtyp='utxt' timeout=5"});
    ASSERT_EQ(ae.ReplyDescList().Count(), 2);
    EXPECT_EQ(ae.ReplyDescList().Item(1).Utf8Value(), "HD:書類:");
    EXPECT_EQ(ae.ReplyDescList().StringItem(2), "517");

    // A second sender is served by the same server.
    ASSERT_TRUE(sendServed(ae));
    EXPECT_EQ(seen.size(), 2u);

    // Close unlinks the socket file, so the following send finds nothing to connect to.
    server.Close();
    EXPECT_NE(::access(socketPath("TsT2").c_str(), F_OK), 0) << "closing removes the socket";
    EXPECT_FALSE(ae.Send()) << "nobody serves it any more";
}

TEST_F(AppleEventSocketTest, PathsThatAreNotUtf8CrossTheWireByteForByte)
{
    // A name that is not UTF-8 and one that bears its U+FFFD form: each
    // comes out of the socket as the bytes it went in with.
    const std::string picked = "HD:caf\xE9.txt";
    const std::string mangled = "HD:caf\uFFFD.txt";
    std::string seenPath;
    std::string seenRaw;
    rt::AppleEventServer server("TsT2", [&](const AppleEvent& e) -> std::optional<AppleEventReply> {
        seenPath = e.StringParam("path");
        seenRaw = e.Param("path").Data();
        return AppleEventReply::Value(AppleEventDescriptor::List(
            {AppleEventDescriptor::UnicodeText(picked), AppleEventDescriptor::UnicodeText(mangled)}));
    });
    ASSERT_TRUE(server.Listen());

    AppleEvent ae = query("TsT2", 5);
    ae.SetParam("path", AppleEventDescriptor::UnicodeText(picked));
    ASSERT_TRUE(sendServed(ae));
    // StringParam maps the lone surrogate back to byte 0xE9, so the path returns byte for byte.
    // The raw form checked next holds 11 characters of 2 bytes each, giving the length 22.
    EXPECT_EQ(seenPath, picked);
    // On the wire the byte 0xE9 travels as the lone surrogate U+DCE9.
    EXPECT_EQ(seenRaw, std::string("H\0D\0:\0c\0a\0f\0\xE9\xDC.\0t\0x\0t\0", 22));
    ASSERT_EQ(ae.ReplyDescList().Count(), 2);
    EXPECT_EQ(ae.ReplyDescList().Item(1).Utf8Value(), picked);
    // The U+FFFD name comes back as itself rather than as 0xE9, so the two names stay distinct.
    EXPECT_EQ(ae.ReplyDescList().Item(2).Utf8Value(), mangled);
}

TEST_F(AppleEventSocketTest, SilentServerFailsTheSendAtItsTimeOutAndServesOn)
{
    int asked = 0;
    // Plain variables are enough here, because the handler runs on this thread's event loop inside
    // sendServed, never on the sender thread.
    bool answer = false;
    // Returning nullopt means the server writes no reply, so the sender waits out its 1-second
    // time-out.
    rt::AppleEventServer server("TsT3", [&](const AppleEvent&) -> std::optional<AppleEventReply> {
        ++asked;
        if (!answer)
            return std::nullopt;
        return AppleEventReply::Value(AppleEventDescriptor::Integer(1));
    });
    ASSERT_TRUE(server.Listen());

    AppleEvent ae = query("TsT3", 1);
    const rt::AppleEventSendCounts before = rt::AppleEventSends();
    EXPECT_FALSE(sendServed(ae));
    // The request was delivered, and once answer is set the same server answers the next send. The
    // timedOut counter stays where it was, and answered rises by one.
    EXPECT_EQ(asked, 1) << "the request arrived; only the answer was missing";
    EXPECT_EQ(ae.ReplyString(), "");
    EXPECT_EQ(rt::AppleEventSends().timedOut, before.timedOut + 1);
    EXPECT_EQ(rt::AppleEventSends().answered, before.answered);

    answer = true;
    EXPECT_TRUE(sendServed(ae));
    EXPECT_EQ(ae.ReplyString(), "1");
    EXPECT_EQ(rt::AppleEventSends().timedOut, before.timedOut + 1);
    EXPECT_EQ(rt::AppleEventSends().answered, before.answered + 1);
}

// The server here is a raw thread, not an AppleEventServer, so Send can run on the test thread
// without an event loop.
TEST_F(AppleEventSocketTest, AnAnswerCutShortFailsAtTheTimeOut)
{
    const int listener = listenAt(socketPath("TsT6"));
    ASSERT_GE(listener, 0);
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // Reads the whole request first so that the sender's write completes, then sends a header
        // that promises more bytes than follow.
        if (readWholeFrame(fd)) {
            // The length promises 100 bytes; 10 come, then silence.
            const std::string part = std::string("\0\0\0\x64", 4) + "AEr1\0\0\0\0\0\0";
            (void)!::write(fd, part.data(), part.size());
            // Holds the connection open until the sender gives up and closes it, so the failure
            // comes from the sender's time-out and not from end-of-stream.
            waitForEnd(fd);
        }
        ::close(fd);
    });
    AppleEvent ae = query("TsT6", 1);
    EXPECT_FALSE(ae.Send());
    // This join returns only because the failed Send closed its end, which lets waitForEnd finish.
    server.join();
    ::close(listener);
}

// A stale socket file refuses the connect at once, and "none" has no file at all. Neither case
// counts as a time-out.
TEST_F(AppleEventSocketTest, ATargetThatDoesNotRunFailsAtOnce)
{
    // A socket left behind by a server that ended: nobody accepts on it.
    const int stale = listenAt(socketPath("TsT7"));
    ASSERT_GE(stale, 0);
    ::close(stale);

    for (const char* signature : {"TsT7", "none"}) {
        AppleEvent ae = query(signature, 60);
        const auto start = std::chrono::steady_clock::now();
        const rt::AppleEventSendCounts before = rt::AppleEventSends();
        EXPECT_FALSE(ae.Send()) << signature;
        EXPECT_EQ(rt::AppleEventSends().timedOut, before.timedOut) << signature << ": nothing was waited for";
        // Far below the 60-second time-out: the failure must not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << signature;
    }
}

// Listen replaces a socket file that nobody listens on. It refuses with EADDRINUSE while a live
// server holds the path, and it refuses a regular file without deleting it.
TEST_F(AppleEventSocketTest, ListenReplacesAStaleSocketButNothingElse)
{
    const int stale = listenAt(socketPath("TsT8"));
    ASSERT_GE(stale, 0);
    ::close(stale);

    rt::AppleEventServer first("TsT8", [](const AppleEvent&) { return std::optional(AppleEventReply{}); });
    ASSERT_TRUE(first.Listen()) << "a stale socket is replaced";

    rt::AppleEventServer second("TsT8", [](const AppleEvent&) { return std::optional(AppleEventReply{}); });
    const auto refused = second.Listen();
    EXPECT_FALSE(refused) << "one process serves a signature at a time";
    EXPECT_EQ(refused.error().code, EADDRINUSE);
    EXPECT_TRUE(first.IsListening());

    // Writes a regular file under the name that TsT9's socket path takes.
    const std::string plain = m_folder.write("ae.TsT9", "keep me").string();
    rt::AppleEventServer third("TsT9", [](const AppleEvent&) { return std::optional(AppleEventReply{}); });
    EXPECT_FALSE(third.Listen());
    EXPECT_EQ(::access(plain.c_str(), F_OK), 0) << "a file that is no socket is left alone";
}

// A connection made by hand, non-blocking, that the test drives byte by byte.
int rawConnect(const std::string& path)
{
    // The socket is non-blocking, so connecting to a listener with room in its queue succeeds
    // without an accept, and connecting to a full queue fails instead of waiting. The queue-full
    // cases rely on both behaviours.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed a non-blocking connection (its end read).
bool closedByServer(int fd)
{
    char buffer[4096];
    for (;;) {
        // Drains whatever is pending. A return of 0 (end of stream) or any error other than EAGAIN
        // or EINTR counts as closed. EAGAIN means the connection is still open with nothing to
        // read.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
        if (n < 0)
            return false;
    }
}

std::string frameHeader(std::uint32_t length)
{
    // Uses the same 4-byte big-endian layout that readWholeFrame decodes, so a length of 100 gives
    // the bytes 00 00 00 64.
    return std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
}

struct TakenPathCase {
    const char* name;
    // Puts something at the path; answers descriptors to keep open meanwhile.
    std::function<std::vector<int>(const std::string& path)> make;
    // The errno that Listen's error must carry for this case.
    int error;
};

class AppleEventTakenPathTest : public AppleEventSocketTest, public ::testing::WithParamInterface<TakenPathCase> {};

TEST_P(AppleEventTakenPathTest, ListenLeavesWhatIsNotAStaleSocketOfOurs)
{
    const TakenPathCase& c = GetParam();
    const std::string path = socketPath("TsTa");
    // Descriptors that must stay open during Listen, so that a live listener really is live while
    // Listen runs.
    const std::vector<int> kept = c.make(path);
    // Uses lstat, so a symlink's own inode is compared. An unchanged inode shows that Listen
    // neither removed nor replaced what stood at the path.
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    rt::AppleEventServer server("TsTa", [](const AppleEvent&) { return std::optional(AppleEventReply{}); });
    const auto listening = server.Listen();
    ASSERT_FALSE(listening);
    EXPECT_EQ(listening.error().code, c.error) << listening.error().message;
    EXPECT_FALSE(server.IsListening());
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "never removed";
    for (int fd : kept)
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(AtThePath, AppleEventTakenPathTest,
                         ::testing::Values(TakenPathCase{"regularFile",
                                                         [](const std::string& p) {
                                                             std::ofstream(p) << "keep";
                                                             return std::vector<int>{};
                                                         },
                                                         EEXIST},
                                           TakenPathCase{"linkToAStaleSocket",
                                                         [](const std::string& p) {
                                                             ::close(listenAt(p + ".target"));
                                                             // The link's target is a stale socket, but the link
                                                             // itself is not a socket, so Listen must leave it
                                                             // alone with EEXIST.
                                                             EXPECT_EQ(
                                                                 ::symlink((p + ".target").c_str(), p.c_str()), 0);
                                                             return std::vector<int>{};
                                                         },
                                                         EEXIST},
                                           // A probe connect to a full queue fails without waiting: that must
                                           // not pass for a server that has gone.
                                           TakenPathCase{"liveServerWithAFullQueue",
                                                         [](const std::string& p) {
                                                             std::vector<int> kept{listenAt(p)};
                                                             // Calling listen again with backlog 0 shrinks the
                                                             // queue so that it fills quickly. The loop then
                                                             // connects until a connect fails, up to 256 times.
                                                             EXPECT_EQ(::listen(kept[0], 0), 0);
                                                             for (int i = 0; i < 256; ++i) {
                                                                 const int c = rawConnect(p);
                                                                 if (c < 0)
                                                                     break;
                                                                 kept.push_back(c);
                                                             }
                                                             // Fewer than 257 descriptors means a connect failed
                                                             // before the loop ran out, so the queue is full.
                                                             // Listen must treat that as a live server, not a
                                                             // stale one.
                                                             EXPECT_LT(kept.size(), 257u) << "the queue is full";
                                                             return kept;
                                                         },
                                                         EADDRINUSE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppleEventSocketTest, SilentConnectionsDoNotKeepTheNextSenderWaiting)
{
    rt::AppleEventServer server("TsTb", [](const AppleEvent&) {
        return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(1)));
    });
    // Far beyond the send's time-out: only the room made for it can answer it.
    server.SetConnectionTimeLimit(std::chrono::minutes(10));
    ASSERT_TRUE(server.Listen());

    // As many connections as the server holds, each silent or part-way
    // through its header, all accepted before the sender comes.
    std::vector<int> silent;
    // Fills every connection slot the server holds. Odd-numbered connections also send 2 of the 4
    // header bytes, so both the silent and the part-way states are covered.
    for (std::size_t i = 0; i < rt::AppleEventServer::MaxConnections; ++i) {
        silent.push_back(rawConnect(server.Path()));
        ASSERT_GE(silent.back(), 0);
        if (i % 2 == 1) {
            // MSG_NOSIGNAL avoids SIGPIPE if the server has already closed this connection.
            ASSERT_EQ(::send(silent.back(), "\0\0", 2, MSG_NOSIGNAL), 2);
        }
        rt::testing::ProcessEvents(1); // accepted, so the listener's queue never fills
    }

    AppleEvent ae = query("TsTb", 5);
    EXPECT_TRUE(sendServed(ae));
    EXPECT_EQ(ae.ReplyString(), "1");
    // The first connection made is the one the server evicted to make room for the real sender.
    EXPECT_TRUE(closedByServer(silent.front())) << "the oldest silent connection made room";
    for (int fd : silent)
        ::close(fd);
}

TEST_F(AppleEventSocketTest, ConnectionWithoutAWholeRequestIsClosedAtTheTimeLimit)
{
    rt::AppleEventServer server("TsTc", [](const AppleEvent&) {
        return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(1)));
    });
    server.SetConnectionTimeLimit(std::chrono::milliseconds(100));
    ASSERT_TRUE(server.Listen());

    const int idle = rawConnect(server.Path());
    const int partial = rawConnect(server.Path());
    ASSERT_GE(idle, 0);
    ASSERT_GE(partial, 0);
    const std::string request = rt::detail::frame(rt::detail::encodeRequest(query("TsTc", 5)));
    // Sends everything except the last byte, so this connection never completes a request.
    ASSERT_EQ(::send(partial, request.data(), request.size() - 1, MSG_NOSIGNAL), ssize_t(request.size() - 1));

    // With a 100 ms limit the server must close both the idle and the partial connection on its
    // own.
    EXPECT_TRUE(
        rt::testing::RunEventsUntil([&] { return closedByServer(idle) && closedByServer(partial); }, 20000));
    AppleEvent ae = query("TsTc", 5);
    EXPECT_TRUE(sendServed(ae)) << "the server serves on";
    ::close(idle);
    ::close(partial);
}

struct FrameBoundCase {
    const char* name;
    std::uint32_t length;
    bool bodyTaken;
};

class AppleEventFrameBoundTest : public AppleEventSocketTest,
                                 public ::testing::WithParamInterface<FrameBoundCase> {};

TEST_P(AppleEventFrameBoundTest, RequestBeyondTheBoundIsClosedBeforeItsBody)
{
    const FrameBoundCase& c = GetParam();
    int asked = 0;
    rt::AppleEventServer server("TsTd", [&](const AppleEvent&) {
        ++asked;
        return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(1)));
    });
    // The bound is under test here, not the time limit: 16 MiB may take more
    // than the default few seconds to pass on a loaded machine.
    server.SetConnectionTimeLimit(std::chrono::minutes(1));
    ASSERT_TRUE(server.Listen());

    // The peer announces `length` bytes and sends body without end; the
    // server takes a body within the bound whole (and drops it as no
    // request), and closes one beyond it before taking anything.
    const int fd = rawConnect(server.Path());
    ASSERT_GE(fd, 0);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> taken{0};
    std::thread writer([&] {
        // The writer keeps sending 64 KiB chunks until writeAll fails, because the server closed
        // the connection, or until the 15-second deadline passes.
        const std::string chunk(64 * 1024, '\x7f');
        const std::string header = frameHeader(c.length);
        (void)rt::detail::writeAll(fd, header, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (rt::detail::writeAll(fd, chunk, deadline))
            taken += chunk.size();
        done = true;
    });
    const bool ended = rt::testing::RunEventsUntil([&] { return done.load(); }, 30000);
    writer.join();
    ASSERT_TRUE(ended);
    if (c.bodyTaken) {
        // Allows one chunk of slack, since the last chunk may have been only partly taken before
        // the server closed.
        EXPECT_GE(taken.load(), std::uint64_t(c.length) - 64 * 1024) << "the body within the bound was read";
    } else {
        // Beyond the bound the server closes right after the header, so less than the announced
        // length gets through.
        EXPECT_LT(taken.load(), std::uint64_t(c.length)) << "nothing of the body was waited for";
    }
    EXPECT_TRUE(closedByServer(fd));
    ::close(fd);

    AppleEvent ae = query("TsTd", 5);
    EXPECT_TRUE(sendServed(ae)) << "the server serves on";
    // The oversized or garbage frame never reached the handler. Only the final query did.
    EXPECT_EQ(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(AtTheBound, AppleEventFrameBoundTest,
                         ::testing::Values(FrameBoundCase{"atTheBound", rt::detail::MAX_FRAME, true},
                                           FrameBoundCase{"oneBeyond", rt::detail::MAX_FRAME + 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppleEventSocketTest, ReplyToAPeerThatDoesNotReadWaitsWithoutHoldingTheLoop)
{
    // A reply far larger than a socket's buffer.
    const std::string big(4 * 1024 * 1024, 'r');
    rt::AppleEventServer server("TsTe", [&](const AppleEvent& e) {
        if (e.EventID() == "getd")
            return std::optional(AppleEventReply::Value(AppleEventDescriptor::UnicodeText(big)));
        return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(1)));
    });
    ASSERT_TRUE(server.Listen());

    const int slow = rawConnect(server.Path());
    ASSERT_GE(slow, 0);
    const std::string request = rt::detail::frame(rt::detail::encodeRequest(query("TsTe", 5)));
    // The request goes out whole, but this peer then reads nothing back.
    ASSERT_EQ(::send(slow, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    // Gives the server time to accept, read, call the handler and begin writing the 4 MiB reply.
    // That write fills the socket buffer and has to wait.
    rt::testing::ProcessEvents(5);

    // Another sender is answered while the first reply waits unread...
    AppleEvent other = rt::NewAppleEvent("core", "setd", "TsTe");
    other.SetTimeout(5);
    EXPECT_TRUE(sendServed(other));

    // ...and the first reply then arrives whole.
    std::atomic<bool> done{false};
    // Starts as an error, so if the reader never stored a frame the ASSERT on body fails.
    rt::Result<std::string> body = rt::Error{};
    std::thread reader([&] {
        // Reads on another thread, because the server writes the rest of the reply only while this
        // thread runs the event loop.
        body = rt::detail::readFrame(slow, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        done = true;
    });
    const bool read = rt::testing::RunEventsUntil([&] { return done.load(); }, 20000);
    reader.join();
    ASSERT_TRUE(read);
    ASSERT_TRUE(body) << body.error().message;
    rt::Result<AppleEventReply> reply = rt::detail::decodeReply(body.value());
    ASSERT_TRUE(reply);
    // The whole 4 MiB text arrives, showing that the waiting write was resumed and not cut off.
    EXPECT_EQ(reply.value().directObject.Utf8Value().size(), big.size());
    ::close(slow);
}

// --- posting: the sender never waits ---

TEST_F(AppleEventSocketTest, PostedEventReachesItsServerWhileTheSenderGoesOn)
{
    std::vector<std::string> seen;
    rt::AppleEventServer server("TsTp", [&](const AppleEvent& e) -> std::optional<AppleEventReply> {
        seen.push_back(e.Describe());
        return AppleEventReply::Value(AppleEventDescriptor::Integer(1));
    });
    ASSERT_TRUE(server.Listen());

    // Posted from the server's own loop, which runs no event meanwhile: a
    // post that waited for the server would never come back.
    AppleEvent notice = rt::NewAppleEvent("Tvrn", "fchg", "TsTp");
    // Post returns once the event has been handed to the socket, without waiting for handling.
    // Both posts are delivered later, when the loop runs.
    EXPECT_TRUE(notice.Post());
    EXPECT_TRUE(notice.Post());
    EXPECT_TRUE(seen.empty()) << "nothing is handled before the loop runs";
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return seen.size() == 2; }, 20000));
    // The notice never had a time-out set, and Describe shows its default as 60.
    EXPECT_EQ(seen.front(), "TsTp Tvrn/fchg timeout=60");
    EXPECT_EQ(notice.ReplyString(), "") << "a post reads no answer";

    // The answers went to senders that had gone; the server serves on.
    AppleEvent ae = query("TsTp", 5);
    EXPECT_TRUE(sendServed(ae));
    EXPECT_EQ(ae.ReplyString(), "1");
}

struct UnservedCase {
    const char* name;
    // Puts what stands at the path; answers descriptors to keep open meanwhile.
    std::function<std::vector<int>(const std::string& path)> make;
    // The result Post is expected to give for this target.
    bool taken;
};

class AppleEventPostTest : public AppleEventSocketTest, public ::testing::WithParamInterface<UnservedCase> {};

TEST_P(AppleEventPostTest, PostToATargetThatDoesNotTakeItIsDoneAtOnce)
{
    const UnservedCase& c = GetParam();
    const std::vector<int> kept = c.make(socketPath("TsTq"));
    const auto start = std::chrono::steady_clock::now();
    // Post returns whether the target's socket took the event, not whether a handler ran.
    EXPECT_EQ(rt::NewAppleEvent("Tvrn", "fchg", "TsTq").Post(), c.taken);
    // A blocked connect or write would wait for ever (or a send time-out):
    // far beyond this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (int fd : kept)
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, AppleEventPostTest,
    ::testing::Values(UnservedCase{"notRunning", [](const std::string&) { return std::vector<int>{}; }, false},
                      UnservedCase{"staleSocket",
                                   [](const std::string& p) {
                                       ::close(listenAt(p));
                                       return std::vector<int>{};
                                   },
                                   false},
                      // A program that listens but never accepts: its
                      // queue takes the post, until the queue is full.
                      UnservedCase{"neverAccepts",
                                   [](const std::string& p) { return std::vector<int>{listenAt(p)}; }, true},
                      UnservedCase{"queueFull",
                                   [](const std::string& p) {
                                       // After listenAt's queue of 4, non-blocking connects fill
                                       // the queue until one fails, so the post cannot connect.
                                       std::vector<int> fds{listenAt(p)};
                                       for (int i = 0; i < 64; ++i) {
                                           const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                                           struct sockaddr_un addr {};
                                           addr.sun_family = AF_UNIX;
                                           std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
                                           if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)
                                               != 0) {
                                               ::close(fd);
                                               break;
                                           }
                                           fds.push_back(fd);
                                       }
                                       return fds;
                                   },
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RequestBoundCase {
    const char* name;
    int belowBody; // the server's bound: the request's body length less this
    bool answered;
};

class AppleEventRequestBoundTest : public AppleEventSocketTest,
                                   public ::testing::WithParamInterface<RequestBoundCase> {};

TEST_P(AppleEventRequestBoundTest, ServerTakesNoRequestLongerThanItsBound)
{
    const RequestBoundCase& c = GetParam();
    int asked = 0;
    rt::AppleEventServer server("TsTr", [&](const AppleEvent&) {
        ++asked;
        return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(1)));
    });
    AppleEvent ae = query("TsTr", 5);
    // The bound is measured against the encoded request without its frame header. A bound equal to
    // the body admits the request, and a bound one smaller refuses it.
    const std::size_t body = rt::detail::encodeRequest(ae).size();
    server.SetMaxRequestBytes(body - static_cast<std::size_t>(c.belowBody));
    ASSERT_TRUE(server.Listen());
    // A refused request is never handed to the handler, so the send fails and asked stays 0.
    EXPECT_EQ(sendServed(ae), c.answered);
    EXPECT_EQ(asked, c.answered ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(AtTheBound, AppleEventRequestBoundTest,
                         ::testing::Values(RequestBoundCase{"atTheBound", 0, true},
                                           RequestBoundCase{"oneBeyond", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppleEventSocketTest, ServerBoundAboveTheWiresIsTheWires)
{
    rt::AppleEventServer server("TsTr", [](const AppleEvent&) { return std::optional(AppleEventReply{}); });
    // MaxRequestBytes defaults to MAX_FRAME, is clamped to MAX_FRAME when set any higher, and
    // keeps smaller values as given.
    EXPECT_EQ(server.MaxRequestBytes(), rt::detail::MAX_FRAME);
    server.SetMaxRequestBytes(rt::detail::MAX_FRAME + 1);
    EXPECT_EQ(server.MaxRequestBytes(), rt::detail::MAX_FRAME);
    server.SetMaxRequestBytes(4096);
    EXPECT_EQ(server.MaxRequestBytes(), 4096u);
}

// --- peers of another user (needs root to become another user) ---

class AppleEventForeignPeerTest : public AppleEventSocketTest {
protected:
    void SetUp() override
    {
        // Only root can switch the forked child to another user, so any other user skips these
        // tests.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run a peer as another user";
        AppleEventSocketTest::SetUp();
        // Open the folder so that the other user can reach the socket at
        // all: what is left to refuse it is the peer check alone.
        ::chmod(m_folder.path().c_str(), 0777);
    }

    // In a forked child: becomes the nobody user, or ends with 77.
    static void becomeNobody()
    {
        // Exit code 77 tells the parent that the switch failed, so the parent skips the test
        // instead of failing it.
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
            ::_exit(77);
    }
};

// The child listens at the socket path as another user. Both a send and a post must fail without
// writing any request, which the child reports by exiting with 3 once readWholeFrame finds the
// connection ended.
TEST_F(AppleEventForeignPeerTest, SenderRefusesAServerOfAnotherUserBeforeSending)
{
    const std::string path = socketPath("TsT4");
    const std::string reply =
        rt::detail::frame(rt::detail::encodeReply(AppleEventReply::Value(AppleEventDescriptor::Integer(1))));
    // A send and a post alike.
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "post" : "send");
        ::unlink(path.c_str());
        int ready[2];
        // The child writes one byte to this pipe once it is listening, so the parent never sends
        // before the socket exists.
        ASSERT_EQ(::pipe(ready), 0);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only system calls here: the child ends with _exit.
            ::close(ready[0]);
            becomeNobody();
            const int listener = listenAt(path);
            if (listener < 0)
                ::_exit(78);
            ::chmod(path.c_str(), 0666);
            (void)!::write(ready[1], "r", 1);
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                ::_exit(79);
            if (!readWholeFrame(fd))
                ::_exit(3); // the sender left without sending anything
            (void)!::write(fd, reply.data(), reply.size());
            waitForEnd(fd);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // Because the parent closed its own write end, this read returns 0 rather than blocking if
        // the child exits before writing. Child exit codes mean: 78 for listen failed, 79 for
        // accept failed, 3 for ended before a whole frame, and 0 for a frame read and answered.
        const bool listening = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);

        bool sent = true;
        if (listening) {
            AppleEvent ae = query("TsT4", 5);
            sent = post ? ae.Post() : ae.Send();
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // 77 means the child could not switch user, so the test skips rather than fails.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "cannot become another user here";
        ASSERT_TRUE(listening) << "child status " << status;
        EXPECT_FALSE(sent);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the request must not reach that server";
    }
}

// The child connects as another user and sends a whole request. It exits with 0 if its read then
// sees end-of-stream or an error, and with 1 if any reply byte arrives.
TEST_F(AppleEventForeignPeerTest, ServerDropsASenderOfAnotherUserUnheard)
{
    int asked = 0;
    rt::AppleEventServer server("TsT5", [&](const AppleEvent&) -> std::optional<AppleEventReply> {
        ++asked;
        return AppleEventReply::Value(AppleEventDescriptor::Integer(1));
    });
    ASSERT_TRUE(server.Listen());
    ::chmod(server.Path().c_str(), 0666);
    const std::string path = server.Path();
    const std::string request = rt::detail::frame(rt::detail::encodeRequest(query("TsT5", 5)));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        becomeNobody();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(2);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char byte;
        ::_exit(::read(fd, &byte, 1) > 0 ? 1 : 0);
    }

    int status = 0;
    // Polls with WNOHANG inside the event loop, because the server acts only while the loop runs
    // and a blocking waitpid would stall it.
    const bool ended =
        rt::testing::RunEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000);
    // If the child never ended, it is killed and reaped so that no process outlives the test.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot become another user here";
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The server dropped the foreign sender without ever calling the handler.
    EXPECT_EQ(asked, 0);
}

} // namespace

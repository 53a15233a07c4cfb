#pragma once

// Scaffolding that tests of several folders share: the environment, whole
// files, processes of the system, and an X server of a test's own with a
// connection to it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/testing/testing.h"

struct xcb_connection_t;

namespace rt::testing {

// Sets an environment variable for the object's lifetime; then puts the old
// value back, or removes the variable when it had none.
class ScopedEnv final {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// The whole content of `path`, byte for byte; "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes `content` to `path`, creating the folders on the way.
void writeFile(const std::filesystem::path& path, const std::string& content = {});
// The names of the items in `folder`, hidden ones included, sorted; throws
// (failing the test) when the folder cannot be read.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// A small file system of its own (a tmpfs of `size`, "256k", its top of
// `mode`) mounted, without set-user-ID programs or device nodes, over the
// folder `at` (made when missing) for the life of the object; unmounted
// (detached) when it goes. mounted() is false where mounting is refused (not
// root, or no right to mount here): tests skip then.
class ScratchFileSystem final {
public:
    enum class Access { Writable, ReadOnly };

    ScratchFileSystem(std::filesystem::path at, const std::string& size, unsigned mode,
                      Access access = Access::Writable);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_at; }
    // From now on nothing can be written in it, its top included; answers
    // whether the file system took the change.
    bool makeReadOnly() const;
    // Fills it up with a file ("filler") that grows until the file system
    // refuses a byte more; empty() removes that file again.
    void fill() const;
    void empty() const;

private:
    std::filesystem::path m_at;
    bool m_mounted = false;
};

// An inode flag of the item `path` (chattr's +a or +i) set for the life of
// the object and cleared when it goes: in an append-only folder items can
// be added but none removed or renamed, an immutable item can be neither
// changed nor removed nor renamed, even by root. set() is false where the
// flag cannot be set (not root, or a file system without it): tests skip
// then, saying so.
class ScopedItemFlag final {
public:
    enum class Flag { AppendOnly, Immutable };

    ScopedItemFlag(std::filesystem::path path, Flag flag);
    ~ScopedItemFlag();
    ScopedItemFlag(const ScopedItemFlag&) = delete;
    ScopedItemFlag& operator=(const ScopedItemFlag&) = delete;

    bool set() const { return m_set; }

private:
    std::filesystem::path m_path;
    int m_flag = 0;
    bool m_set = false;
};

// The state letter of process `pid` as /proc shows it ("Z" for a zombie),
// or "" when the process is gone.
std::string processState(int pid);

// A program of the system started as a child of the test, its output thrown
// away. Stopping sends SIGTERM and reaps it, with SIGKILL after ten seconds;
// the object stops it when it goes.
class ChildProcess final {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `arguments[0]` (a full path) with the arguments that follow;
    // answers whether it started.
    bool start(const std::vector<std::string>& arguments);
    // The same, with the open file descriptor `passedFd` of the test given
    // to the child as its descriptor 3 (a pipe the child reports on).
    bool start(const std::vector<std::string>& arguments, int passedFd);
    void stop();
    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }

private:
    int m_pid = 0;
};

// A connection of the test's own to an X server (xcb) and the root window of
// the server's first screen: a client beside the program under test (a
// window manager it plays, another program's windows). Closed when it goes.
class XConnection final {
public:
    XConnection() = default;
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Connects to `display` (":N"; "" for the one DISPLAY names); answers
    // whether it did. A connection that failed is closed at once.
    bool connect(const std::string& display = {});
    void disconnect();

    bool connected() const { return m_connection != nullptr; }
    // Null while not connected.
    xcb_connection_t* connection() const { return m_connection; }
    std::uint32_t root() const { return m_root; }

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

// A bare X server of the test's own (Xvfb) on a display number nobody uses,
// so that tests running side by side never share one: the server itself
// takes the first free number and reports it (-displayfd), which no look
// for a free number beforehand can do while other tests start servers
// too, and the tests' servers start one at a time (a lock file in /tmp).
// Once started it holds a connection of the test's to it, which it hands
// out with the root window. Stopped when the object goes.
class XvfbServer final {
public:
    // Whether Xvfb is installed; tests skip without it.
    static bool installed();

    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server with one screen of `screen` ("1280x800x24"), waits
    // (real time, up to a minute each: a loaded machine is slow) until it
    // has reported its display and takes connections, and connects to it;
    // answers whether all of that went. With an `authority` file (see
    // writeXAuthority) the server takes only clients with its cookie
    // (Xvfb's "-auth"), and the test's connection shows it.
    bool start(const std::string& screen, const std::filesystem::path& authority = {});
    // As start, for a server that starts itself again each time its last
    // client leaves (as an X server does without -noreset), dropping the
    // connections it is still setting up then. Nothing has connected when
    // it answers: a program run first is the server's first client.
    bool startResetting(const std::string& screen, const std::filesystem::path& authority = {});
    // Closes the test's connection, then ends the server.
    void stop();
    // Ends the server first, as a session's end does, under every client
    // (the test's own too); then closes the test's connection.
    void endServer();

    // ":N", as DISPLAY and xcb_connect take it.
    const std::string& display() const { return m_display; }
    // The test's connection and the root window; null and 0 while stopped.
    xcb_connection_t* connection() const { return m_client.connection(); }
    std::uint32_t root() const { return m_client.root(); }
    // The server's process.
    int pid() const { return m_process.pid(); }

private:
    bool startLocked(const std::string& screen, const std::vector<std::string>& options, bool resetting);
    bool startServer(const std::string& screen, const std::vector<std::string>& options, bool resetting);
    bool takesConnections(int timeoutMs) const;

    ChildProcess m_process;
    XConnection m_client;
    int m_number = 0;
    std::string m_display;
};

// Writes an X authority file at `path` whose one cookie (16 bytes of
// `cookie`, repeated as needed) stands for every display and host: a server
// started with "-auth" on it takes only clients with that cookie, and a
// client whose XAUTHORITY is that file has it.
void writeXAuthority(const std::filesystem::path& path, const std::string& cookie);

// How a program run to its end went: its exit code or the signal that ended
// it, and what it wrote to stderr.
struct ProgramRun {
    bool ended = false; // false: still running after the time given (then killed)
    int exitCode = -1;
    int signal = 0;
    std::string errorOutput;
};

// Runs `arguments[0]` (a full path) with the test's environment, changed by
// `environment` ("NAME=value" sets, "NAME" alone removes), and waits for its
// end up to `timeoutMs` of real time.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      int timeoutMs);

// An X server of the test's own that takes only the clients with its cookie
// (Xvfb's "-auth"), beside the file of that cookie and the file of another
// that it turns away, in a folder of the test's that stays while this does.
class CookieXServer final {
public:
    // Writes both files and starts the server with one screen of `screen`
    // (XvfbServer::start); answers whether it runs.
    bool start(const std::string& screen);

    const std::filesystem::path& folder() const { return m_dir.path(); }
    std::filesystem::path cookie() const { return folder() / "cookie"; }
    std::filesystem::path otherCookie() const { return folder() / "other-cookie"; }
    const std::string& display() const { return m_server.display(); }

private:
    TempDir m_dir;
    XvfbServer m_server;
};

// Checks that a run ended as a program that cannot use its X server ends:
// by itself with the status 1, after one line on stderr that starts with
// `start` and holds each of `said`.
void ExpectOneLineAndStatusOne(const ProgramRun& run, const std::string& start,
                               const std::vector<std::string>& said);

} // namespace rt::testing

#include "rt/testing/fixtures.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "rt/testing/testing.h"

extern char** environ;

namespace rt::testing {
namespace {

constexpr const char* XVFB_PROGRAM = "/usr/bin/Xvfb";
// How long Xvfb may take to report its display: seconds on a machine whose
// every core is busy.
constexpr int XVFB_REPORT_MS = 60000;
// The descriptor the child gets for a descriptor the test passes on.
constexpr int PASSED_FD = 3;
// Held while one of the tests' servers starts (see XvfbServer::start).
constexpr const char* XVFB_START_LOCK = "/tmp/.tovarin-xvfb-start.lock";

std::string xSocketPath(int number)
{
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

// Reads the line Xvfb writes to its -displayfd pipe ("N\n") once it takes
// connections; -1 when it ends (or the time is up) before writing one.
int readDisplayNumber(int fd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        char buffer[16];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    char* end = nullptr;
    const long number = std::strtol(line.c_str(), &end, 10);
    return end != line.c_str() && *end == '\n' && number >= 0 ? static_cast<int>(number) : -1;
}

bool connects(const std::string& address, bool abstract)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    // An abstract name starts with a NUL byte and is not NUL-ended.
    const std::size_t offset = abstract ? 1 : 0;
    address.copy(name.sun_path + offset, sizeof name.sun_path - 1 - offset);
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.size() + (abstract ? 0 : 1));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&name), length) == 0;
    ::close(fd);
    return ok;
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str())) {
        m_had = true;
        m_old = old;
    }
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ScratchFileSystem::ScratchFileSystem(std::filesystem::path at, const std::string& size, unsigned mode,
                                     Access access)
    : m_at(std::move(at))
{
    std::error_code error;
    std::filesystem::create_directories(m_at, error);
    char modeText[16];
    std::snprintf(modeText, sizeof modeText, "%04o", mode);
    const std::string options = "size=" + size + ",mode=" + modeText;
    const unsigned long flags = MS_NOSUID | MS_NODEV | (access == Access::ReadOnly ? MS_RDONLY : 0);
    m_mounted = ::mount("tmpfs", m_at.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

ScratchFileSystem::~ScratchFileSystem()
{
    if (m_mounted)
        ::umount2(m_at.c_str(), MNT_DETACH);
}

bool ScratchFileSystem::makeReadOnly() const
{
    return m_mounted
           && ::mount(nullptr, m_at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

void ScratchFileSystem::fill() const
{
    const int fd = ::open((m_at / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {}
    while (::write(fd, "f", 1) > 0) {}
    ::close(fd);
}

void ScratchFileSystem::empty() const
{
    ::unlink((m_at / "filler").c_str());
}

namespace {

// Sets (`on`) or clears the inode flag `flag` of `path`; answers whether it
// took.
bool setItemFlag(const std::filesystem::path& path, int flag, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

} // namespace

ScopedItemFlag::ScopedItemFlag(std::filesystem::path path, Flag flag)
    : m_path(std::move(path))
    , m_flag(flag == Flag::AppendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL)
    , m_set(setItemFlag(m_path, m_flag, true))
{
}

ScopedItemFlag::~ScopedItemFlag()
{
    if (m_set)
        (void)setItemFlag(m_path, m_flag, false);
}

std::string processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return "";
    // The name in parentheses may hold spaces and parentheses itself: the
    // state is the field after the last closing one.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2, 1);
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const std::vector<std::string>& arguments)
{
    return start(arguments, -1);
}

bool ChildProcess::start(const std::vector<std::string>& arguments, int passedFd)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy; the original closes at exec.
    if (passedFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, passedFd, PASSED_FD);
    // The child starts with no signal blocked and every one at its default:
    // a test program may block some (SIGTERM among them), and a child that
    // keeps that mask (fluxbox does) would never end on stop().
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    m_pid = pid;
    return true;
}

void ChildProcess::stop()
{
    if (m_pid <= 0)
        return;
    // A child that does not end on SIGTERM (a window manager busy with a
    // server that no longer answers it) is killed: no test waits for ever.
    constexpr auto STOP_WAIT = std::chrono::seconds(10);
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + STOP_WAIT;
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
        ::usleep(10000);
    }
    m_pid = 0;
}

bool XvfbServer::installed()
{
    return ::access(XVFB_PROGRAM, X_OK) == 0;
}

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::startLocked(const std::string& screen, const std::vector<std::string>& options, bool resetting)
{
    // Xvfb tries one display after another, and a try unlinks the socket
    // file of that number before binding its own: two servers starting at
    // once can take one number, or leave a running server without its
    // socket file. The tests' servers start one at a time; the lock goes
    // with its descriptor, also when the test dies.
    const int lock = ::open(XVFB_START_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0) {
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
    }
    const bool started = startServer(screen, options, resetting);
    if (lock >= 0)
        ::close(lock);
    return started;
}

bool XvfbServer::startResetting(const std::string& screen, const std::filesystem::path& authority)
{
    std::vector<std::string> options;
    if (!authority.empty())
        options = {"-auth", authority.string()};
    return startLocked(screen, options, true);
}

bool XvfbServer::start(const std::string& screen, const std::filesystem::path& authority)
{
    std::vector<std::string> options;
    if (!authority.empty())
        options = {"-auth", authority.string()};
    const bool started = startLocked(screen, options, false);
    if (!started || !takesConnections(XVFB_REPORT_MS)) {
        stop();
        return false;
    }
    // xcb reads the cookie from the file XAUTHORITY names.
    std::optional<ScopedEnv> cookie;
    if (!authority.empty())
        cookie.emplace("XAUTHORITY", authority.string());
    if (!m_client.connect(m_display)) {
        stop();
        return false;
    }
    return true;
}

void XvfbServer::stop()
{
    m_client.disconnect();
    m_process.stop();
}

void XvfbServer::endServer()
{
    m_process.stop();
    m_client.disconnect();
}

bool XvfbServer::startServer(const std::string& screen, const std::vector<std::string>& options, bool resetting)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    // The write end is moved above the child's descriptor 3: a dup2 onto
    // itself would keep its close-on-exec flag.
    const int writeEnd = ::fcntl(report[1], F_DUPFD_CLOEXEC, PASSED_FD + 1);
    ::close(report[1]);
    if (writeEnd < 0) {
        ::close(report[0]);
        return false;
    }
    // -noreset: an X server starts itself again when its last client goes,
    // and turns connections away meanwhile; the readiness probe is such a
    // client, and the test's first connection would come during that reset.
    std::vector<std::string> arguments{
        XVFB_PROGRAM, "-displayfd", std::to_string(PASSED_FD), "-nolisten", "tcp", "-screen", "0", screen};
    if (!resetting)
        arguments.push_back("-noreset");
    arguments.insert(arguments.end(), options.begin(), options.end());
    const bool started = m_process.start(arguments, writeEnd);
    // Only the server holds the write end now: one that fails closes it,
    // and the read below ends at once.
    ::close(writeEnd);
    m_number = started ? readDisplayNumber(report[0], XVFB_REPORT_MS) : -1;
    ::close(report[0]);
    if (m_number < 0) {
        m_process.stop();
        m_display.clear();
        return false;
    }
    m_display = ":" + std::to_string(m_number);
    return true;
}

bool XvfbServer::takesConnections(int timeoutMs) const
{
    // The server listens on an abstract socket and on a file of the same
    // name, as clients try them.
    const std::string path = xSocketPath(m_number);
    return RunEventsUntil([&] { return connects(path, true) || connects(path, false); }, timeoutMs);
}

XConnection::~XConnection()
{
    disconnect();
}

bool XConnection::connect(const std::string& display)
{
    disconnect();
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return true;
}

void XConnection::disconnect()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_root = 0;
}

void writeXAuthority(const std::filesystem::path& path, const std::string& cookie)
{
    // Each field is a 16-bit big-endian length and its bytes; the family
    // 0xFFFF (any address) with an empty display number matches every display.
    auto field = [](std::string& out, const std::string& value) {
        out += static_cast<char>((value.size() >> 8) & 0xFF);
        out += static_cast<char>(value.size() & 0xFF);
        out += value;
    };
    std::string data;
    while (data.size() < 16)
        data += cookie.empty() ? std::string("0") : cookie;
    data.resize(16);
    std::string record("\xFF\xFF", 2);
    field(record, "");
    field(record, "");
    field(record, "MIT-MAGIC-COOKIE-1");
    field(record, data);
    writeFile(path, record);
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      int timeoutMs)
{
    ProgramRun run;
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        bool changed = false;
        for (const std::string& change : environment)
            changed = changed || change.substr(0, change.find('=')) == name;
        if (!changed)
            variables.push_back(variable);
    }
    for (const std::string& change : environment)
        if (change.find('=') != std::string::npos)
            variables.push_back(change);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    if (spawned != 0) {
        ::close(errors[0]);
        return run;
    }
    // Reads stderr until the program closes it (its end) or the time is up.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{errors[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t got = ::read(errors[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.errorOutput.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(errors[0]);
    int status = 0;
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.ended = true;
            break;
        }
        ::usleep(20000);
    }
    if (!run.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

bool CookieXServer::start(const std::string& screen)
{
    writeXAuthority(cookie(), "the server's own");
    writeXAuthority(otherCookie(), "another cookie..");
    return m_server.start(screen, cookie());
}

void ExpectOneLineAndStatusOne(const ProgramRun& run, const std::string& start,
                               const std::vector<std::string>& said)
{
    ASSERT_TRUE(run.ended) << "still running";
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.rfind(start, 0), 0u) << run.errorOutput;
    for (const std::string& words : said)
        EXPECT_NE(run.errorOutput.find(words), std::string::npos) << words << " not in: " << run.errorOutput;
}

} // namespace rt::testing

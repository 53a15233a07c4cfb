#include "rt/testing/fixtures.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rt/testing/testing.h"

extern char** environ;

namespace rt::testing {
namespace {

constexpr const char* XVFB_PROGRAM = "/usr/bin/Xvfb";
constexpr int DISPLAYS_TRIED = 60;

std::string xSocketPath(int number)
{
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

bool displayInUse(int number)
{
    return std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")
           || std::filesystem::exists(xSocketPath(number));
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
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

bool XvfbServer::installed()
{
    return ::access(XVFB_PROGRAM, X_OK) == 0;
}

bool XvfbServer::start(int firstDisplay, const std::string& screen)
{
    m_number = firstDisplay;
    while (m_number < firstDisplay + DISPLAYS_TRIED && displayInUse(m_number))
        ++m_number;
    m_display = ":" + std::to_string(m_number);
    return m_process.start({XVFB_PROGRAM, m_display, "-nolisten", "tcp", "-screen", "0", screen});
}

bool XvfbServer::waitUntilReady(int timeoutMs) const
{
    // The server listens on an abstract socket and on a file of the same
    // name, as clients try them.
    const std::string path = xSocketPath(m_number);
    return RunEventsUntil([&] { return connects(path, true) || connects(path, false); }, timeoutMs);
}

} // namespace rt::testing

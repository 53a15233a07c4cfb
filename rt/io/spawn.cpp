#include "rt/io/spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rt::detail {
namespace {

// Without a pidfd, a wait looks at the child this often.
constexpr int POLL_BEAT_MS = 10;

std::mutex g_orphansMutex;
std::vector<pid_t> g_orphans;

ExitStatus decode(int raw)
{
    if (WIFEXITED(raw))
        return {WEXITSTATUS(raw), 0};
    if (WIFSIGNALED(raw))
        return {-1, WTERMSIG(raw)};
    return {};
}

// Owns the posix_spawn attribute objects for the length of one call.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::string describe(const SpawnRequest& request)
{
    std::string text = "start \"" + (request.arguments.empty() ? std::string() : request.arguments[0]) + "\"";
    if (!request.workingFolder.empty())
        text += " in \"" + request.workingFolder + "\"";
    return text;
}

// The child's side of forkAndExec: only async-signal-safe calls, since
// the parent may have threads. Reports a failure as an errno on `report`.
[[noreturn]] void becomeChild(const SpawnRequest& request, char** argv, pid_t parent, int report)
{
    const auto fail = [report](int error) {
        [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
        ::_exit(127);
    };
    // Dispositions first, with every signal still blocked: a handler of the
    // parent must never run here.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &defaultAction, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail(errno);
    // The parent may have ended before the line above took effect; the
    // kernel then sends nothing, so look.
    if (::getppid() != parent)
        ::_exit(127);
    if (request.newProcessGroup && ::setpgid(0, 0) != 0)
        fail(errno);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0)
        fail(errno);
    if (request.outputFd >= 0
        && (::dup2(request.outputFd, STDOUT_FILENO) < 0 || ::dup2(request.outputFd, STDERR_FILENO) < 0))
        fail(errno);
    if (request.workingFolderFd >= 0
            ? ::fchdir(request.workingFolderFd) != 0
            : !request.workingFolder.empty() && ::chdir(request.workingFolder.c_str()) != 0)
        fail(errno);
    // Every descriptor beyond 2 goes at exec, the report pipe included.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = STDERR_FILENO + 1; fd < 65536; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    ::sigprocmask(SIG_SETMASK, &emptyMask, nullptr);
    if (std::strchr(argv[0], '/'))
        ::execve(argv[0], argv, environ);
    else
        ::execvpe(argv[0], argv, environ);
    fail(errno);
    ::_exit(127);
}

// Spawn for a child that must end with us: posix_spawn has no step
// between fork and exec, where the parent-death signal is asked for.
Result<pid_t> forkAndExec(const SpawnRequest& request, char** argv)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return osError(describe(request), errno);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeChild(request, argv, parent, report[1]);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return osError(describe(request), forkError);
    }
    // Nothing to read once exec has closed the pipe; an errno otherwise.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
        return osError(describe(request), childError);
    }
    return pid;
}

} // namespace

Result<pid_t> Spawn(const SpawnRequest& request)
{
    ReapOrphans();
    if (request.arguments.empty() || request.arguments[0].empty())
        return Error{"start: no program named", EINVAL};

    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 1);
    for (const std::string& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    if (request.endWithUs)
        return forkAndExec(request, argv.data());

    SpawnSetup setup;
    if (request.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, request.outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, request.outputFd, STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (request.workingFolderFd >= 0)
        posix_spawn_file_actions_addfchdir_np(&setup.actions, request.workingFolderFd);
    else if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingFolder.c_str());
    // Our descriptors are close-on-exec already; this also covers those that
    // Qt or a library opened without the flag, so a child never holds our
    // listening socket or a pipe end.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    // Ignored signals survive exec; the child gets defaults and an empty mask.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &emptyMask);
    if (request.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    // glibc reports a failed chdir or exec of the child as the result here.
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0)
        return osError(describe(request), rc);
    return pid;
}

int OpenExitDescriptor(pid_t pid)
{
    // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage in C++.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool TryReap(pid_t pid, ExitStatus& status)
{
    int raw = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(pid, &raw, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid) {
        status = decode(raw);
        return true;
    }
    if (got < 0) {
        // ECHILD: not ours to wait for (already reaped). Report it as ended
        // so that no caller waits for it forever.
        status = {};
        return true;
    }
    return false;
}

bool WaitForExit(pid_t pid, int timeoutMs, ExitStatus& status)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const int exitFd = OpenExitDescriptor(pid);
    bool ended = false;
    for (;;) {
        if (TryReap(pid, status)) {
            ended = true;
            break;
        }
        int waitMs = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            waitMs = static_cast<int>(left);
        }
        if (exitFd >= 0) {
            pollfd p{exitFd, POLLIN, 0};
            ::poll(&p, 1, waitMs);
        } else {
            ::poll(nullptr, 0, waitMs < 0 ? POLL_BEAT_MS : std::min(waitMs, POLL_BEAT_MS));
        }
    }
    if (exitFd >= 0)
        ::close(exitFd);
    return ended;
}

void AdoptOrphan(pid_t pid)
{
    std::lock_guard lock(g_orphansMutex);
    g_orphans.push_back(pid);
}

void ReapOrphans()
{
    std::lock_guard lock(g_orphansMutex);
    std::erase_if(g_orphans, [](pid_t pid) {
        ExitStatus ignored;
        return TryReap(pid, ignored);
    });
}

} // namespace rt::detail

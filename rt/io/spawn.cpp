#include "rt/io/spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

    SpawnSetup setup;
    if (request.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, request.outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, request.outputFd, STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!request.workingFolder.empty())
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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

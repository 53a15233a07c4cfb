#include "rt/io/spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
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

// What the child of startEndingWithUs needs, made ready by the parent: the
// child runs in the parent's memory and must neither allocate nor call code
// of ours that the sanitizers watch, so it is handed plain values only.
struct ChildPlan {
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    // The paths to try in turn, as execvpe would (one for a path with a
    // "/", else each folder of PATH), ending with nullptr.
    const char* const* programs = nullptr;
    const char* workingFolder = nullptr; // nullptr: ours
    int workingFolderFd = -1;
    int outputFd = -1;
    bool newProcessGroup = false;
    pid_t parent = 0;
    int report = -1;
};

// The child's own code runs in the parent's memory (clone with CLONE_VM and
// CLONE_VFORK: the parent's page tables are not copied, as fork copies them,
// which in TovarinHelper took a millisecond and more before zip could start).
// So it makes system calls only, through syscall() (no wrapper of the
// sanitizers writes their bookkeeping, which is the parent's), and it is not
// instrumented (its frame on the child's stack would poison the parent's
// shadow of that memory).
#define RT_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

[[noreturn]] RT_CHILD_CODE void childFails(int report, int error)
{
    ::syscall(SYS_write, report, &error, sizeof error);
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// Gives the descriptor `fd` the number `target`, open across exec.
RT_CHILD_CODE long childPlaces(int fd, int target)
{
    if (fd == target)
        return ::syscall(SYS_fcntl, target, F_SETFD, 0);
    return ::syscall(SYS_dup3, fd, target, 0);
}

// The child's side of startEndingWithUs, on a stack of its own while the
// parent waits. Reports a failure as an errno on the report pipe.
RT_CHILD_CODE int becomeChild(void* data)
{
    const ChildPlan* plan = static_cast<const ChildPlan*>(data);
    // Dispositions first, with every signal still blocked: a handler of the
    // parent must never run here. The kernel's sigaction all zero is the
    // default, no flags, an empty mask.
    struct {
        unsigned long handler, flags, restorer, mask;
    } defaults = {0, 0, 0, 0};
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::syscall(SYS_rt_sigaction, sig, &defaults, nullptr, sizeof defaults.mask);
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        childFails(plan->report, errno);
    // The parent may have ended before the line above took effect; the
    // kernel then sends nothing, so look.
    if (::syscall(SYS_getppid) != plan->parent)
        ::syscall(SYS_exit_group, 127);
    if (plan->newProcessGroup && ::syscall(SYS_setpgid, 0, 0) != 0)
        childFails(plan->report, errno);
    const long devNull = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || childPlaces(static_cast<int>(devNull), STDIN_FILENO) != 0)
        childFails(plan->report, errno);
    if (plan->outputFd >= 0
        && (childPlaces(plan->outputFd, STDOUT_FILENO) != 0 || childPlaces(plan->outputFd, STDERR_FILENO) != 0))
        childFails(plan->report, errno);
    if (plan->workingFolderFd >= 0 ? ::syscall(SYS_fchdir, plan->workingFolderFd) != 0
                                   : plan->workingFolder && ::syscall(SYS_chdir, plan->workingFolder) != 0)
        childFails(plan->report, errno);
    // Every descriptor beyond 2 goes at exec, the report pipe included.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = STDERR_FILENO + 1; fd < 65536; ++fd)
            ::syscall(SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
    const unsigned long emptyMask = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &emptyMask, nullptr, sizeof emptyMask);
    // As execvpe: a place that has no such program is passed over, one
    // that refuses it is remembered, any other failure ends the search.
    bool refused = false;
    for (const char* const* program = plan->programs; *program; ++program) {
        ::syscall(SYS_execve, *program, plan->argv, plan->envp);
        const int error = errno;
        if (error == EACCES)
            refused = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT)
            childFails(plan->report, error);
    }
    childFails(plan->report, refused ? EACCES : ENOENT);
}

// The places to look for the program `name`, as execvpe looks: the name
// itself when it holds a "/", else the name in each folder of PATH (the
// current folder for an empty one; "/bin:/usr/bin" without PATH).
std::vector<std::string> programPlaces(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return {name};
    const char* variable = std::getenv("PATH");
    const std::string path = variable ? variable : "/bin:/usr/bin";
    std::vector<std::string> places;
    for (std::size_t from = 0;;) {
        const std::size_t colon = path.find(':', from);
        const std::string folder = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        places.push_back(folder.empty() ? name : folder + "/" + name);
        if (colon == std::string::npos)
            return places;
        from = colon + 1;
    }
}

// The stack the child runs on until its exec, and a guard page below it.
constexpr std::size_t CHILD_STACK_BYTES = 64 * 1024;
constexpr std::size_t CHILD_GUARD_BYTES = 4096;

// Spawn for a child that must end with us: posix_spawn has no step
// between the start and exec, where the parent-death signal is asked for.
// The child is a clone in our memory (CLONE_VM), and we wait (CLONE_VFORK)
// until it has exec'd or failed, as posix_spawn does.
Result<pid_t> startEndingWithUs(const SpawnRequest& request, char** argv)
{
    const std::vector<std::string> places = programPlaces(request.arguments.front());
    std::vector<const char*> programs;
    for (const std::string& place : places)
        programs.push_back(place.c_str());
    programs.push_back(nullptr);
    ChildPlan plan;
    plan.argv = argv;
    plan.envp = environ;
    plan.programs = programs.data();
    plan.workingFolder = request.workingFolder.empty() ? nullptr : request.workingFolder.c_str();
    plan.workingFolderFd = request.workingFolderFd;
    plan.outputFd = request.outputFd;
    plan.newProcessGroup = request.newProcessGroup;
    plan.parent = ::getpid();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return osError(describe(request), errno);
    plan.report = report[1];
    void* stack = ::mmap(nullptr, CHILD_STACK_BYTES + CHILD_GUARD_BYTES, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED || ::mprotect(stack, CHILD_GUARD_BYTES, PROT_NONE) != 0) {
        const int error = errno;
        if (stack != MAP_FAILED)
            ::munmap(stack, CHILD_STACK_BYTES + CHILD_GUARD_BYTES);
        ::close(report[0]);
        ::close(report[1]);
        return osError(describe(request), error);
    }
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    char* const stackTop = static_cast<char*>(stack) + CHILD_GUARD_BYTES + CHILD_STACK_BYTES;
    const pid_t pid = ::clone(becomeChild, stackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The child has exec'd or ended by now: its stack is no longer used.
    ::munmap(stack, CHILD_STACK_BYTES + CHILD_GUARD_BYTES);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return osError(describe(request), cloneError);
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
        return startEndingWithUs(request, argv.data());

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

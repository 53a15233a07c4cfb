#pragma once

// Starting and waiting for child processes: the one place where rt creates
// processes, shared by Shell and Process. Not for programs.

#include <sys/types.h>

#include <string>
#include <vector>

#include "rt/core/result.h"

namespace rt::detail {

struct SpawnRequest {
    // arguments[0] is the program: a path, or a name looked up on PATH when
    // it holds no "/". Every argument reaches the program as it stands.
    std::vector<std::string> arguments;
    // The child's working folder; ours when empty.
    std::string workingFolder;
    // When >= 0, an open folder the child enters instead (fchdir), so that
    // no path is looked up again; `workingFolder` then only names it in
    // errors.
    int workingFolderFd = -1;
    // When >= 0, the child's standard output and error go there; otherwise
    // they are ours. Its standard input is always /dev/null.
    int outputFd = -1;
    // Puts the child in a process group of its own, so that a time-out can
    // end everything the child started.
    bool newProcessGroup = false;
    // The kernel ends the child (SIGKILL) when we end, however we end, so
    // that no child of ours outlives us. The signal follows the thread that
    // started the child: start it from a thread that lives as long as we do.
    bool endWithUs = false;
};

// Starts the child. It inherits no descriptor beyond 0, 1 and 2 and starts
// with every signal at its default and none blocked. A program that cannot
// be run or a working folder that cannot be entered is an Error here, not a
// child that exits with 127.
Result<pid_t> Spawn(const SpawnRequest& request);

// How a child ended.
struct ExitStatus {
    int exitCode = -1; // the code given to exit, -1 when a signal ended it
    int signal = 0;    // the signal that ended it, 0 when it exited
};

// A descriptor that becomes readable when `pid` (an unreaped child of ours)
// ends; -1 when the kernel has no pidfd, and then callers poll on a short beat.
int OpenExitDescriptor(pid_t pid);

// Reaps `pid` when it has ended, without blocking: true and `status` filled
// when it had, false while it runs.
bool TryReap(pid_t pid, ExitStatus& status);

// Waits up to `timeoutMs` (-1: without limit) of real time for `pid` to end
// and reaps it. Answers false when the time ran out; the child then still runs.
bool WaitForExit(pid_t pid, int timeoutMs, ExitStatus& status);

// A child whose owner went away while it ran: it is reaped by a later call
// of ReapOrphans, so that no zombie stays behind. Only the children handed
// over here are ever waited for; others' children are left alone.
void AdoptOrphan(pid_t pid);
void ReapOrphans();

} // namespace rt::detail

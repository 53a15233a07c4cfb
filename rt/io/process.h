#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/result.h"

namespace rt {

class Folder;

// A child program started from an argument vector, never through a shell:
// each argument reaches the program exactly as given, whatever quotes, "$"
// or backquotes it holds. One Process runs one child at a time; it can be
// started again once the child has ended.
//
// The child keeps our standard output and error, reads /dev/null, and
// inherits none of our other descriptors (no socket, no pipe). Its process
// id stays valid for Signal until this object has seen it end, so a signal
// never reaches a stranger that took over a reused id. Destroying a Process
// leaves a running child running; it is reaped later, leaving no zombie.
// By default the child's end is seen when asked (IsRunning, Wait); with
// SetReapsAtEnd the event loop sees it as it happens.
class Process final {
public:
    Process();
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts arguments[0] (a path, or a name looked up on PATH when it holds
    // no "/"; a relative path counts from the working folder) with the whole
    // vector as its arguments, in `workingFolder` (ours when empty). Returns
    // at once. An Error when a child of this object still runs, or when the
    // program cannot be run or the folder cannot be entered.
    Result<void> Start(const std::vector<std::string>& arguments, const std::string& workingFolder = {});
    // The same in the open folder `workingFolder` itself: the child enters
    // that very folder (fchdir), never a path looked up again, so a folder
    // renamed or swapped for a link since it was opened and checked cannot
    // lead the child elsewhere.
    Result<void> Start(const std::vector<std::string>& arguments, const Folder& workingFolder);
    // Succeeds when the file at the path `program` is one this process may
    // run (its execute permission, for this user); else an Error naming
    // the path and the reason. Start runs a program substituted for tests
    // in its place; this asks of the path as given.
    static Result<void> Runnable(const std::string& program);
    // This program's own process id.
    static int OwnID();

    // For tests: from now on a Start asked to run `program` (arguments[0]
    // spelt exactly so) runs `replacement` in its place, so that a test can
    // stand a missing or broken program where a fixed path is asked for. An
    // empty replacement ends the substitution.
    static void SubstituteProgramForTesting(const std::string& program, const std::string& replacement);

    // Off by default. When on, a child started from then on is ended by the
    // kernel (SIGKILL) as soon as this program ends, however it ends (a
    // crash or SIGKILL included), so it never runs on as an orphan. Start
    // such a child from the main thread: the kernel watches the thread that
    // started it.
    bool EndsWithUs() const { return m_endWithUs; }
    void SetEndsWithUs(bool endWithUs) { m_endWithUs = endWithUs; }

    // Off by default. When on, the event loop watches a child started from
    // then on (a pidfd) and reaps it as soon as it ends, so no zombie waits
    // for the next question: from then on IsRunning answers false, ExitCode
    // and TerminationSignal tell the end, and Signal refuses. Reaping and
    // marking the child ended are one step, so no signal can follow to a
    // reused process id. Start such a child on the application's thread;
    // without an application object the end is seen when asked, as when off.
    bool ReapsAtEnd() const { return m_reapAtEnd; }
    void SetReapsAtEnd(bool reapAtEnd) { m_reapAtEnd = reapAtEnd; }

    // The Ended event: raised from the event loop (through rt::Dispatch) on
    // the pass after the end of a child started with ReapsAtEnd was
    // recorded, however it was seen (the loop's watch, IsRunning, Wait), so
    // what the child left that was ready by then (a connection, data on a
    // socket) is taken in first. Once per child; nothing for a child whose
    // Process was destroyed, or started another child, meanwhile.
    std::function<void()> Ended;

    // Waits up to `timeoutMs` of real time (-1: without limit) for the child
    // to end, without running an event loop. An Error when nothing was
    // started or the time ran out (the child then still runs).
    Result<void> Wait(int timeoutMs = -1);

    // True while the child runs; notices (and records) its end.
    bool IsRunning();

    // The child's process id; 0 before the first Start. It stays readable
    // after the child has ended.
    int ProcessID() const { return m_pid; }

    // Sends signal `signalNumber` (SIGTERM, SIGKILL, ...) to the child. An
    // Error when no child of this object runs.
    Result<void> Signal(int signalNumber);

    // How the child ended: its exit code (-1 while it runs, before a start,
    // or when a signal ended it) and the signal that ended it (0 otherwise).
    int ExitCode() const { return m_exitCode; }
    int TerminationSignal() const { return m_signal; }

private:
    struct EndWatch;

    Result<void> start(const std::vector<std::string>& arguments, const std::string& workingFolder,
                       int workingFolderFd);
    void watchEnd();
    void ended(int exitCode, int signal);

    int m_pid = 0;
    bool m_running = false;
    int m_exitCode = -1;
    int m_signal = 0;
    bool m_endWithUs = false;
    bool m_reapAtEnd = false;
    bool m_watched = false; // the running child was started with ReapsAtEnd
    std::unique_ptr<EndWatch> m_endWatch;
    // This object while it lives, for the Ended event on its way.
    std::shared_ptr<Process*> m_self;
};

} // namespace rt

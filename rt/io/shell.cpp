/*
 * Runs one shell command line and waits for it. The parent makes a pipe whose write end becomes
 * the child's standard output and error, and starts /bin/sh -c in its own process group. It then
 * loops: it tries to reap the child, polls the pipe and the child's exit descriptor, and drains
 * the pipe into m_result. When the time runs out, the whole group is killed and waited for. After
 * the loop, what the pipe still holds is taken, and the exit code is recorded.
 */
#include "rt/io/shell.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "rt/io/spawn.h"

namespace rt {
namespace {

constexpr int POLL_BEAT_MS = 10;
constexpr std::size_t CHUNK = 64 * 1024;

// Reads what the pipe holds now. Answers false at end of file.
bool readAvailable(int fd, std::string& into)
{
    char buffer[CHUNK];
    for (;;) {
        // Only EAGAIN answers true: the pipe is empty but still open. A read of 0 (end of file) or
        // any other error answers false.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Once the command has ended, takes what is left in the pipe, but no more
// than it holds at this moment: a background job of the command may keep the
// pipe open and go on writing, and the command has ended all the same.
void readRemainder(int fd, std::string& into)
{
    int left = 0;
    // The FIONREAD count bounds the reading, so a writer that goes on writing cannot keep this
    // loop alive. If the ioctl fails, nothing is read.
    if (::ioctl(fd, FIONREAD, &left) != 0)
        return;
    char buffer[CHUNK];
    while (left > 0) {
        const ssize_t n = ::read(fd, buffer, std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(left)));
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            left -= static_cast<int>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

} // namespace

rt::Result<void> Shell::Execute(const std::string& command)
{
    m_result.clear();
    m_errorCode = -1;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return osError("shell: pipe", errno);
    const int readFd = pipeFds[0];
    ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);

    detail::SpawnRequest request;
    request.arguments = {"/bin/sh", "-c", command};
    request.outputFd = pipeFds[1];
    request.newProcessGroup = true;
    auto spawned = detail::Spawn(request);
    ::close(pipeFds[1]);
    if (!spawned) {
        ::close(readFd);
        return spawned.error();
    }
    const pid_t pid = spawned.value();

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(m_timeOut, 0));
    const int exitFd = detail::OpenExitDescriptor(pid);
    bool pipeOpen = true;
    bool timedOut = false;
    detail::ExitStatus status;
    for (;;) {
        if (detail::TryReap(pid, status))
            break;
        int waitMs = -1;
        if (m_timeOut >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            waitMs = static_cast<int>(left);
        }
        // Without a pidfd, the poll wakes at least every 10 ms to retry the reap; with 35 ms left
        // it waits 10.
        if (exitFd < 0)
            waitMs = waitMs < 0 ? POLL_BEAT_MS : std::min(waitMs, POLL_BEAT_MS);
        pollfd fds[2];
        nfds_t count = 0;
        if (pipeOpen)
            fds[count++] = {readFd, POLLIN, 0};
        if (exitFd >= 0)
            fds[count++] = {exitFd, POLLIN, 0};
        ::poll(fds, count, waitMs);
        // Draining on each pass keeps a full pipe from blocking the command's writes, which would
        // keep it from ever ending.
        if (pipeOpen)
            pipeOpen = readAvailable(readFd, m_result);
    }

    if (timedOut) {
        ::kill(-pid, SIGKILL);
        detail::WaitForExit(pid, -1, status);
    }
    if (pipeOpen)
        readRemainder(readFd, m_result);
    if (exitFd >= 0)
        ::close(exitFd);
    ::close(readFd);

    if (timedOut)
        return Error{"shell: \"" + command + "\" ran out of time after " + std::to_string(m_timeOut) + " ms",
                     ETIMEDOUT};
    // For example, a command ended by signal 9 gives ErrorCode 128 + 9 = 137.
    m_errorCode = status.signal != 0 ? 128 + status.signal : status.exitCode;
    return {};
}

} // namespace rt

#include "rt/io/process.h"

#include <cerrno>
#include <csignal>

#include "rt/io/spawn.h"

namespace rt {

Process::~Process()
{
    if (IsRunning())
        detail::AdoptOrphan(m_pid);
}

Result<void> Process::Start(const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    if (IsRunning())
        return Error{"start: process " + std::to_string(m_pid) + " still runs", EBUSY};
    detail::SpawnRequest request;
    request.arguments = arguments;
    request.workingFolder = workingFolder;
    request.endWithUs = m_endWithUs;
    auto spawned = detail::Spawn(request);
    if (!spawned)
        return spawned.error();
    m_pid = spawned.value();
    m_running = true;
    m_exitCode = -1;
    m_signal = 0;
    return {};
}

Result<void> Process::Wait(int timeoutMs)
{
    if (!m_running)
        return m_pid != 0 ? Result<void>() : Error{"wait: no process started", ECHILD};
    detail::ExitStatus status;
    if (!detail::WaitForExit(m_pid, timeoutMs, status))
        return Error{"wait: process " + std::to_string(m_pid) + " still runs after " + std::to_string(timeoutMs)
                         + " ms",
                     ETIMEDOUT};
    m_running = false;
    m_exitCode = status.exitCode;
    m_signal = status.signal;
    return {};
}

bool Process::IsRunning()
{
    if (!m_running)
        return false;
    detail::ExitStatus status;
    if (detail::TryReap(m_pid, status)) {
        m_running = false;
        m_exitCode = status.exitCode;
        m_signal = status.signal;
    }
    return m_running;
}

Result<void> Process::Signal(int signalNumber)
{
    // The child is unreaped until IsRunning or Wait has seen its end, so the
    // id cannot have passed to another process yet (a zombie keeps it).
    if (!m_running)
        return Error{"signal: no running process", ESRCH};
    if (::kill(m_pid, signalNumber) != 0)
        return osError("signal " + std::to_string(signalNumber) + " to process " + std::to_string(m_pid), errno);
    return {};
}

} // namespace rt

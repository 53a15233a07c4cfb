#include "rt/io/process.h"

#include <cerrno>
#include <csignal>
#include <map>

#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "rt/core/dispatch.h"
#include "rt/files/internal.h"
#include "rt/io/spawn.h"

namespace rt {
namespace {

// Without a pidfd, the event loop looks at a watched child this often.
constexpr int END_BEAT_MS = 100;

// Process::SubstituteProgramForTesting's programs: asked for, run instead.
std::map<std::string, std::string>& substitutes()
{
    static std::map<std::string, std::string> programs;
    return programs;
}

} // namespace

// The event loop's watch of one child: a notifier on its pidfd, which turns
// readable when the child ends, or a beat where the kernel has no pidfd.
struct Process::EndWatch {
    EndWatch() = default;
    ~EndWatch();
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* beat = nullptr;
};

Process::EndWatch::~EndWatch()
{
    // The watch may end inside its own notifier's signal (the end it saw),
    // so the Qt objects go on the loop's next pass. Disabled first: the
    // descriptor is closed below, before the notifier is deleted.
    QObject* watcher = notifier;
    if (notifier)
        notifier->setEnabled(false);
    if (beat) {
        beat->stop();
        watcher = beat;
    }
    if (watcher) {
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        if (QCoreApplication::instance())
            watcher->deleteLater();
        else
            delete watcher;
    }
    if (fd >= 0)
        ::close(fd);
}

Process::Process()
    : m_self(std::make_shared<Process*>(this))
{
}

Process::~Process()
{
    *m_self = nullptr;
    m_endWatch.reset();
    if (IsRunning())
        detail::AdoptOrphan(m_pid);
}

void Process::SubstituteProgramForTesting(const std::string& program, const std::string& replacement)
{
    if (replacement.empty())
        substitutes().erase(program);
    else
        substitutes()[program] = replacement;
}

Result<void> Process::Runnable(const std::string& program)
{
    if (::access(program.c_str(), X_OK) != 0)
        return osError(program, errno);
    return {};
}

int Process::OwnID()
{
    return static_cast<int>(::getpid());
}

Result<void> Process::Start(const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    return start(arguments, workingFolder, -1);
}

Result<void> Process::Start(const std::vector<std::string>& arguments, const Folder& workingFolder)
{
    return start(arguments, workingFolder.path().empty() ? std::string(".") : workingFolder.path(),
                 files::fdOf(workingFolder));
}

Result<void> Process::start(const std::vector<std::string>& arguments, const std::string& workingFolder,
                            int workingFolderFd)
{
    if (IsRunning())
        return Error{"start: process " + std::to_string(m_pid) + " still runs", EBUSY};
    m_endWatch.reset();
    detail::SpawnRequest request;
    request.arguments = arguments;
    if (!arguments.empty())
        if (const auto it = substitutes().find(arguments.front()); it != substitutes().end())
            request.arguments.front() = it->second;
    request.workingFolder = workingFolder;
    request.workingFolderFd = workingFolderFd;
    request.endWithUs = m_endWithUs;
    auto spawned = detail::Spawn(request);
    if (!spawned)
        return spawned.error();
    m_pid = spawned.value();
    m_running = true;
    m_exitCode = -1;
    m_signal = 0;
    m_watched = m_reapAtEnd;
    if (m_reapAtEnd)
        watchEnd();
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
    ended(status.exitCode, status.signal);
    return {};
}

bool Process::IsRunning()
{
    if (!m_running)
        return false;
    detail::ExitStatus status;
    if (detail::TryReap(m_pid, status))
        ended(status.exitCode, status.signal);
    return m_running;
}

Result<void> Process::Signal(int signalNumber)
{
    // The child is unreaped until IsRunning, Wait or the end watch has seen
    // its end, and each of them marks it ended as it reaps, so the id cannot
    // have passed to another process yet (a zombie keeps it).
    if (!m_running)
        return Error{"signal: no running process", ESRCH};
    if (::kill(m_pid, signalNumber) != 0)
        return osError("signal " + std::to_string(signalNumber) + " to process " + std::to_string(m_pid), errno);
    return {};
}

void Process::watchEnd()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    auto watch = std::make_unique<EndWatch>();
    // IsRunning reaps, records the end and drops the watch in one step.
    const auto look = [this] { (void)IsRunning(); };
    watch->fd = detail::OpenExitDescriptor(m_pid);
    if (watch->fd >= 0) {
        watch->notifier = new QSocketNotifier(watch->fd, QSocketNotifier::Read);
        QObject::connect(watch->notifier, &QSocketNotifier::activated, watch->notifier, look);
    } else {
        watch->beat = new QTimer;
        QObject::connect(watch->beat, &QTimer::timeout, watch->beat, look);
        watch->beat->start(END_BEAT_MS);
    }
    m_endWatch = std::move(watch);
}

void Process::ended(int exitCode, int signal)
{
    m_running = false;
    m_exitCode = exitCode;
    m_signal = signal;
    m_endWatch.reset();
    if (!m_watched)
        return;
    m_watched = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    // On the loop's next pass: a connection or data the child left, ready
    // when its end was seen, is taken in on this pass.
    std::weak_ptr<Process*> self = m_self;
    const int pid = m_pid;
    QMetaObject::invokeMethod(
        app,
        [self, pid] {
            const std::shared_ptr<Process*> alive = self.lock();
            // Not for a child whose Process has started another since.
            if (!alive || !*alive || (*alive)->m_running || (*alive)->m_pid != pid || !(*alive)->Ended)
                return;
            const std::function<void()> handler = (*alive)->Ended;
            Dispatch(handler);
        },
        Qt::QueuedConnection);
}

} // namespace rt

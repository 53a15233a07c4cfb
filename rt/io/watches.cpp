/*
 * Watches run callbacks on the Qt event loop. ProcessEndWatch is told by a pidfd and a read
 * notifier when it can open one, runs at once through a zero-delay timer when the process is
 * already gone, and otherwise polls with a timer. MountWatch reacts to exception notices on the
 * open mount table. Each Impl owns its descriptor and notifier, and drops the notifier before
 * closing the descriptor.
 */
#include "rt/io/watches.h"

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace rt {

namespace {

constexpr const char* MOUNT_INFO = "/proc/self/mountinfo";

} // namespace

struct ProcessEndWatch::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    // The receiver of every connection: the lambdas hold a reference to this Impl, and destroying
    // the context with the watch cuts them, so none runs afterwards.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    ~Impl()
    {
        notifier.reset();
        poll.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

ProcessEndWatch::ProcessEndWatch(int pid, std::function<void()> ended, int pollMs)
    : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        // The descriptor reads ready once the process has ended.
        impl.fd = static_cast<int>(fd);
        impl.notifier = std::make_unique<QSocketNotifier>(impl.fd, QSocketNotifier::Read);
        QObject::connect(impl.notifier.get(), &QSocketNotifier::activated, impl.context.get(),
                         [&impl, ended = std::move(ended)] {
                             // A pidfd stays readable after the end, so the notifier is disabled
                             // or it would call `ended` again on every pass.
                             impl.notifier->setEnabled(false);
                             ended();
                         });
        return;
    }
    // ESRCH: the process ended already; the callback still waits for the next event loop pass.
    if (errno == ESRCH) {
        QTimer::singleShot(0, impl.context.get(), std::move(ended));
        return;
    }
    impl.poll = std::make_unique<QTimer>();
    QObject::connect(impl.poll.get(), &QTimer::timeout, impl.context.get(), [&impl, pid, ended = std::move(ended)] {
        // Only ESRCH means gone; EPERM is a live process of another user, so polling goes on.
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            impl.poll->stop();
            ended();
        }
    });
    impl.poll->start(pollMs);
}

ProcessEndWatch::~ProcessEndWatch() = default;

struct MountWatch::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Impl()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

MountWatch::MountWatch(std::function<void()> changed)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->fd = ::open(MOUNT_INFO, O_RDONLY | O_CLOEXEC);
    if (m_impl->fd < 0)
        return; // no /proc: nothing to watch
    // The kernel marks an open mount table changed with POLLPRI (an exception
    // to Qt's socket notifier) after every mount and unmount.
    m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Exception);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, std::move(changed));
}

MountWatch::~MountWatch() = default;

bool MountWatch::Watching() const
{
    return m_impl->notifier != nullptr;
}

} // namespace rt

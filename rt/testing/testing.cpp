/*
 * Implements the test runtime: the application's event hooks, event handling bounded by real time,
 * temporary folders, an alarm-based deadline for blocking calls, and forked children that try a
 * user identity or run work in a private mount namespace.
 */
#include "rt/testing/testing.h"

#include <chrono>
#include <csignal>
#include <cstdlib>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include "rt/testing/fixtures.h"

namespace rt::testing {

void TestApplication::Event_Open()
{
    if (onOpen)
        onOpen();
}

void TestApplication::Event_Close()
{
    if (onClose)
        onClose();
}

bool TestApplication::Event_UnhandledException(const rt::RuntimeException& error)
{
    // The exception is recorded whatever the hook answers; with no hook the answer is true.
    unhandled.push_back(error.TypeName() + ": " + error.Message());
    return onUnhandled ? onUnhandled(error) : true;
}

TestApplication& App()
{
    // This holds only while the instance is a TestApplication, as main creates it.
    return *static_cast<TestApplication*>(rt::Application::Instance());
}

void ProcessEvents(int passes)
{
    for (int i = 0; i < passes; ++i)
        rt::Application::Instance()->DoEvents(-1);
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // done is asked once more at the deadline: with timeoutMs 0, no events are handled and
        // done() is answered at once.
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The 1 ms sleep keeps the loop from spinning while a socket or process has nothing yet.
        QThread::msleep(1);
    }
    return true;
}

TempDir::TempDir()
    : TempDir(std::filesystem::temp_directory_path())
{
}

TempDir::TempDir(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "tovarin-test-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, which then names the folder; a failure aborts
    // the whole test program.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path p = m_path / relative;
    writeFile(p, content);
    return p;
}

std::filesystem::path TempDir::mkdir(const std::string& relative) const
{
    const std::filesystem::path p = m_path / relative;
    std::filesystem::create_directories(p);
    return p;
}

BlockingDeadline::BlockingDeadline(unsigned seconds)
{
    // The handler writes straight to descriptor 2 and leaves with _exit, running no destructors;
    // it replaces any earlier SIGALRM handler.
    std::signal(SIGALRM, [](int) {
        constexpr char message[] = "deadline passed: a call blocked\n";
        (void)!::write(2, message, sizeof message - 1);
        ::_exit(1);
    });
    ::alarm(seconds);
}

BlockingDeadline::~BlockingDeadline()
{
    ::alarm(0);
}

bool CanBecomeUser(unsigned uid)
{
    if (::geteuid() != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::setgid(uid) == 0 && ::setuid(uid) == 0 ? 0 : 2);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PrivateMountsRun RunInPrivateMounts(const std::function<int()>& work, std::size_t memoryBytes, unsigned seconds)
{
    // Exit codes of the child that say it could not set up: 120, the
    // namespace or its privacy refused.
    constexpr int NOT_PERMITTED = 120;
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        // Making / recursively private keeps the child's mounts from reaching the parent's
        // namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(NOT_PERMITTED);
            // AddressSanitizer reserves far more address space than a cap
            // allows; under it only the time cap ends a runaway.
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit memory{memoryBytes, memoryBytes};
        (void)::setrlimit(RLIMIT_AS, &memory);
#else
        (void)memoryBytes;
#endif
        ::alarm(seconds);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == NOT_PERMITTED)
        return {};
    // A child ended by a signal, such as SIGALRM from its time cap, answers -1.
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace rt::testing

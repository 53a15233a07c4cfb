#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rt/core/application.h"
#include "rt/core/clock.h"
#include "rt/core/result.h"
#include "rt/core/screen.h"

namespace rt::testing {

// The application object of every test program (rt/testing's main creates
// it). Its events call the hooks below; by default an unhandled exception is
// recorded and the program goes on, as in Tovarin.
class TestApplication final : public rt::Application {
public:
    using rt::Application::Application;

    void Event_Open() override;
    void Event_Close() override;
    bool Event_UnhandledException(const rt::RuntimeException& error) override;

    std::function<void()> onOpen;
    std::function<void()> onClose;
    // Answers whether the program goes on; unset means "record and go on".
    std::function<bool(const rt::RuntimeException&)> onUnhandled;
    // "TypeName: message" of each unhandled exception, in order.
    std::vector<std::string> unhandled;
};

TestApplication& App();

// The code of a failed result (an errno for the system's failures); 0 for a
// success.
template <typename T>
int errorCode(const rt::Result<T>& result)
{
    return result.ok() ? 0 : result.error().code;
}

// Handles pending events `passes` times.
void ProcessEvents(int passes = 1);

// Handles events until `done` answers true or `timeoutMs` of real time pass;
// answers `done()`. For real sockets and processes, which take real time.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The user id of "nobody", which tests that must act as another user than
// root take.
inline constexpr unsigned NOBODY = 65534;

// Whether a child process can take the identity of user `uid` (so only as
// root): it tries in a forked child and tells how that went.
bool CanBecomeUser(unsigned uid);

// What a run in a private mount namespace came to: `permitted` false when
// this process may not make one (not root, or a container that forbids
// it), and the test is skipped; else the child's exit code, or -1 when it
// did not exit (a signal, an abort, its time or memory running out).
struct PrivateMountsRun {
    bool permitted = false;
    int code = -1;
};
// Runs `work` in a forked child in a mount namespace of its own, whose
// mounts (bind mounts, a ramfs) no other process sees and which go with
// it; the child may use at most `memoryBytes` of memory and `seconds` of
// time, so a walk without end fails it instead of the machine.
PrivateMountsRun RunInPrivateMounts(const std::function<int()>& work,
                                    std::size_t memoryBytes = std::size_t{1} << 30, unsigned seconds = 30);

// Installs a manual clock for the fixture's lifetime.
class ScopedManualClock {
public:
    ScopedManualClock() { rt::SetClock(&m_clock); }
    ~ScopedManualClock() { rt::SetClock(nullptr); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    rt::ManualClock& clock() { return m_clock; }
    void advanceMs(std::int64_t ms) { m_clock.AdvanceMilliseconds(ms); }

private:
    rt::ManualClock m_clock;
};

// Installs a fixed screen size for the fixture's lifetime.
class ScopedScreen {
public:
    ScopedScreen(int width, int height)
        : m_screen(width, height)
    {
        rt::SetScreenSource(&m_screen);
    }
    ~ScopedScreen() { rt::SetScreenSource(nullptr); }
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;

private:
    rt::FixedScreen m_screen;
};

// Ends the process with a message when a call blocks past its deadline
// (SIGALRM), so a read that would wait for ever fails the test instead of
// hanging the run. One at a time; the alarm is cleared when it goes.
class BlockingDeadline final {
public:
    explicit BlockingDeadline(unsigned seconds);
    ~BlockingDeadline();
    BlockingDeadline(const BlockingDeadline&) = delete;
    BlockingDeadline& operator=(const BlockingDeadline&) = delete;
};

// A fresh folder under the system's temporary folder (or under `parent`,
// such as another file system), removed with its contents when the fixture
// goes.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes `content` to `relative` (creating folders) and answers its path.
    std::filesystem::path write(const std::string& relative, const std::string& content = {}) const;
    std::filesystem::path mkdir(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

} // namespace rt::testing

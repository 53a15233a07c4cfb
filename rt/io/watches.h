#pragma once

// Two things from outside the program that the event loop is told of as
// they happen: a process that is not our child ending, and the system's
// mount table changing. Each runs its action on the event loop (the GUI
// thread) and watches until it goes; the descriptors it holds stay inside
// it.

#include <functional>
#include <memory>

namespace rt {

// Runs `ended` once on the event loop when the process `pid` ends: told by
// the kernel (a pidfd) where it offers one, else by asking every `pollMs`
// milliseconds whether the process still is; on the next pass when it is
// gone already. Never runs after the watch went.
class ProcessEndWatch final {
public:
    ProcessEndWatch(int pid, std::function<void()> ended, int pollMs);
    ~ProcessEndWatch();
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Runs `changed` on the event loop each time a file system is mounted or
// unmounted (the kernel marks /proc/self/mountinfo). Without /proc it
// watches nothing, and Watching() is false.
class MountWatch final {
public:
    explicit MountWatch(std::function<void()> changed);
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    bool Watching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rt

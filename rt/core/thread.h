#pragma once

#include <functional>
#include <memory>

namespace rt {

// The framework's cooperative thread: a body with its own stack that runs on
// the GUI thread, between the events of the loop, and gives control back only
// where it yields (rt::Yield, or App.DoEvents inside a thread). So a body may
// touch controls and shared fields without locks. Run() starts a run: the
// Run event (Event_Run, whose default calls the handler bound with
// SetRunHandler) gets its first slice at the scheduler's next pass. Each
// pass resumes every running thread once, highest Priority first, ties in
// the order of their Run calls. The owner (a window) keeps the thread; a
// thread still running when it is destroyed is killed first, but a subclass
// whose body uses its own members must Kill in its own destructor.
//
// Never yield inside a catch block or a destructor: the C++ runtime keeps
// its caught exceptions per system thread, not per body. Yields made by
// destructors while a killed body unwinds are ignored.
class Thread {
public:
    // The framework's State codes in use here.
    static constexpr int Running = 0;
    static constexpr int NotRunning = 4;

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Relative priority; 5 is the framework's default. Read at every pass.
    int Priority() const { return m_priority; }
    void SetPriority(int priority) { m_priority = priority; }

    // Running (0) from Run until the body has returned or been killed,
    // waiting for its first slice and suspended at a yield included;
    // NotRunning (4) otherwise.
    int State() const;

    // Starts a run at the next pass. Does nothing while a run is active:
    // callers that hand over a newer request Kill first.
    void Run();

    // Ends the active run. A thread that has not had its first slice simply
    // never starts. A suspended thread is resumed with a private exception
    // thrown from its yield point, which unwinds its stack (destructors of
    // its locals run) before Kill returns. A thread that kills itself throws
    // at once. Called while the thread is the one switching to another (only
    // possible from that other's unwinding), the thread is unwound at its
    // next yield instead.
    void Kill();

    // The handler that the default Event_Run calls (`Window1.Thread1_Run`).
    void SetRunHandler(std::function<void()> handler) { m_runHandler = std::move(handler); }

    // The Run event: the body of a run, on the thread's own stack, through
    // the dispatcher (an exception it lets escape reaches the application's
    // Event_UnhandledException and ends the run).
    virtual void Event_Run();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::function<void()> m_runHandler;
    int m_priority = 5;
};

// Switches from the running thread back to the scheduler; the thread goes on
// at a later pass. Does nothing outside a thread.
void Yield();

} // namespace rt

#include "rt/core/thread.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <tuple>
#include <vector>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "rt/core/dispatch.h"
#include "rt/core/internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define RT_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RT_FIBER_ASAN 1
#endif
#endif
#ifdef RT_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// Each Thread's body runs on a Boost.Context fiber of its own. The scheduler
// runs on the Qt event loop, from a zero-interval QTimer that is active only
// while some thread has a run: each pass resumes every running thread once
// and gets control back when each yields or ends. A yield switches to whoever
// resumed the thread: the scheduler, or a thread that is killing it.

namespace rt {
namespace {

namespace ctx = boost::context;

// Deep enough for the folder walks; the pages are only touched when used.
constexpr std::size_t STACK_SIZE = 1024 * 1024;

[[maybe_unused]] bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// AddressSanitizer has to be told of every switch between stacks.
#ifdef RT_FIBER_ASAN
void startSwitch(void** fakeStack, const void* bottom, std::size_t size)
{
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void finishSwitch(void* fakeStack, const void** bottom, std::size_t* size)
{
    __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
}
#else
void startSwitch(void**, const void*, std::size_t)
{
}
void finishSwitch(void*, const void**, std::size_t*)
{
}
#endif

// The scheduler's view of one Thread.
struct ThreadRecord {
    explicit ThreadRecord(Thread& owner);
    ~ThreadRecord();
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;

    // Waiting for its first slice, or stopped at a yield.
    bool runnable() const { return active && (!started || fiber); }

    Thread& owner;
    ctx::fiber fiber;     // the stopped body; empty while it runs and when no run is active
    ctx::fiber caller;    // whoever resumed the body, while it runs
    bool active = false;  // from Run until the body has ended
    bool started = false; // the body has had its first slice
    bool killRequested = false;
    std::uint64_t runOrder = 0; // unique per Run, increasing: equal priorities go in this order
    // The C++ runtime counts exceptions in flight per system thread, so the
    // count seen in a body includes its resumer's; this is the resumer's part.
    int resumerUncaught = 0;

    // For the sanitizer: where the body's stack lies, where its resumer's lies.
    ctx::stack_context stack;
    void* fakeStack = nullptr;
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
};

struct Scheduler {
    std::vector<ThreadRecord*> threads; // every live thread, running or not
    ThreadRecord* current = nullptr;    // the thread whose body runs now
    std::uint64_t nextRunOrder = 1;
    bool inPass = false;
    // Parented to the Qt application, so it goes with it.
    QPointer<QTimer> passTimer;
};

Scheduler& scheduler()
{
    static Scheduler s;
    return s;
}

bool isLive(const ThreadRecord* t)
{
    const auto& threads = scheduler().threads;
    return std::find(threads.begin(), threads.end(), t) != threads.end();
}

// The protected stack, noting where it lies for the sanitizer.
class NotedStack {
public:
    explicit NotedStack(ctx::stack_context* note)
        : m_note(note)
    {
    }

    ctx::stack_context allocate()
    {
        *m_note = m_inner.allocate();
        return *m_note;
    }
    void deallocate(ctx::stack_context& stack) noexcept { m_inner.deallocate(stack); }

private:
    ctx::protected_fixedsize_stack m_inner{STACK_SIZE};
    ctx::stack_context* m_note = nullptr;
};

// Starts the unwinding of a killed body. Answers false when the body is
// not killed, true when it is and the unwinding is already under way (a
// destructor yielding): that yield must stay here, so the unwinding ends
// before Kill returns.
bool throwIfKilled(ThreadRecord& t)
{
    if (!t.killRequested)
        return false;
    if (std::uncaught_exceptions() > t.resumerUncaught)
        return true;
    throw detail::ThreadKilled{};
}

ctx::fiber makeFiber(ThreadRecord& t)
{
    return ctx::fiber(std::allocator_arg, NotedStack(&t.stack), [&t](ctx::fiber&& caller) {
        t.caller = std::move(caller);
        finishSwitch(nullptr, &t.callerBottom, &t.callerSize);
        try {
            // The dispatcher hands every failure of the body to the
            // application and lets the kill through to here.
            Dispatch([&t] { t.owner.Event_Run(); });
        } catch (const detail::ThreadKilled&) {
            // The killed body's stack is unwound; the run ends.
        }
        startSwitch(nullptr, t.callerBottom, t.callerSize);
        return std::move(t.caller);
    });
}

// Runs `t` until it yields or ends, then comes back here.
void resume(ThreadRecord& t)
{
    Scheduler& s = scheduler();
    ThreadRecord* previous = s.current;
    s.current = &t;
    if (!t.started) {
        t.started = true;
        t.fiber = makeFiber(t);
    }
    t.resumerUncaught = std::uncaught_exceptions();
    void* fakeStack = nullptr;
    startSwitch(&fakeStack, static_cast<const char*>(t.stack.sp) - t.stack.size, t.stack.size);
    t.fiber = std::move(t.fiber).resume();
    finishSwitch(fakeStack, nullptr, nullptr);
    s.current = previous;
    if (!t.fiber) {
        // The body has ended: returned, failed or killed.
        t.active = false;
        t.started = false;
        t.killRequested = false;
    }
}

void runPass();

void startPassTimer()
{
    Scheduler& s = scheduler();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (!s.passTimer) {
        s.passTimer = new QTimer(app);
        s.passTimer->setInterval(0);
        QObject::connect(s.passTimer, &QTimer::timeout, [] { runPass(); });
    }
    if (!s.passTimer->isActive())
        s.passTimer->start();
}

void runPass()
{
    Scheduler& s = scheduler();
    // Only from the loop itself: never nested in a pass, never on a body's
    // stack (no event loop runs there).
    if (s.inPass || s.current)
        return;
    s.inPass = true;
    struct Slot {
        int priority;
        std::uint64_t runOrder;
        ThreadRecord* thread;
    };
    // Threads started during this pass wait for the next one; so does a
    // thread killed and run again by an earlier body (its runOrder changed).
    std::vector<Slot> passOrder;
    for (ThreadRecord* t : s.threads) {
        if (t->runnable())
            passOrder.push_back({t->owner.Priority(), t->runOrder, t});
    }
    std::sort(passOrder.begin(), passOrder.end(), [](const Slot& a, const Slot& b) {
        return std::tie(b.priority, a.runOrder) < std::tie(a.priority, b.runOrder);
    });
    for (const Slot& slot : passOrder) {
        // An earlier body may have killed, re-run or destroyed this thread.
        if (isLive(slot.thread) && slot.thread->runOrder == slot.runOrder && slot.thread->runnable())
            resume(*slot.thread);
    }
    s.inPass = false;
    const bool anyActive =
        std::any_of(s.threads.begin(), s.threads.end(), [](const ThreadRecord* t) { return t->active; });
    if (!anyActive && s.passTimer)
        s.passTimer->stop();
}

ThreadRecord::ThreadRecord(Thread& owner)
    : owner(owner)
{
    scheduler().threads.push_back(this);
}

ThreadRecord::~ThreadRecord()
{
    auto& threads = scheduler().threads;
    threads.erase(std::find(threads.begin(), threads.end(), this));
}

} // namespace

struct Thread::Impl final : ThreadRecord {
    using ThreadRecord::ThreadRecord;
};

Thread::Thread()
    : m_impl(std::make_unique<Impl>(*this))
{
    assert(onGuiThread());
}

Thread::~Thread()
{
    // A body cannot outlive its stack: it is unwound here at the latest.
    // Destroying a thread from inside its own body is a programmer error.
    assert(scheduler().current != m_impl.get() && "a thread destroyed from its own body");
    assert(!(m_impl->started && !m_impl->fiber) && "a thread destroyed while it runs");
    Kill();
}

int Thread::State() const
{
    return m_impl->active ? Running : NotRunning;
}

void Thread::Run()
{
    assert(onGuiThread());
    ThreadRecord& t = *m_impl;
    if (t.active)
        return;
    t.active = true;
    t.started = false;
    t.killRequested = false;
    t.runOrder = scheduler().nextRunOrder++;
    startPassTimer();
}

void Thread::Kill()
{
    assert(onGuiThread());
    ThreadRecord& t = *m_impl;
    if (!t.active)
        return;
    t.killRequested = true;
    if (scheduler().current == &t) {
        // A kill from a destructor that runs during unwinding must not throw;
        // the body then ends at its next yield.
        if (std::uncaught_exceptions() > t.resumerUncaught)
            return;
        throw detail::ThreadKilled{};
    }
    if (!t.started) {
        // Not started yet: it never will.
        t.active = false;
        t.killRequested = false;
        return;
    }
    if (!t.fiber)
        return; // switching to the thread that asks: unwinds at its next yield
    resume(t);
    assert(!t.active && "a killed body kept running");
}

void Thread::Event_Run()
{
    // A copy: the body may drop the handler (a window closing, say).
    if (const auto handler = m_runHandler)
        handler();
}

void Yield()
{
    detail::YieldCurrentThread();
}

namespace detail {

bool InCooperativeThread()
{
    return scheduler().current != nullptr;
}

const void* CurrentThreadToken()
{
    return scheduler().current;
}

void YieldCurrentThread()
{
    ThreadRecord* t = scheduler().current;
    if (!t)
        return;
    if (throwIfKilled(*t))
        return;
    startSwitch(&t->fakeStack, t->callerBottom, t->callerSize);
    t->caller = std::move(t->caller).resume();
    finishSwitch(t->fakeStack, &t->callerBottom, &t->callerSize);
    throwIfKilled(*t);
}

void KillAllThreads()
{
    Scheduler& s = scheduler();
    // A copy: an unwinding body may destroy threads.
    const std::vector<ThreadRecord*> threads = s.threads;
    for (ThreadRecord* t : threads) {
        if (t != s.current && isLive(t))
            t->owner.Kill();
    }
    // Called from a body: that thread goes last, as a Kill of itself.
    if (s.current)
        s.current->owner.Kill();
}

} // namespace detail
} // namespace rt

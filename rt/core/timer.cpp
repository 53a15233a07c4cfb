#include "rt/core/timer.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "rt/core/clock.h"
#include "rt/core/dispatch.h"
#include "rt/core/internal.h"

// rt keeps its own queue of armed timers rather than one QTimer per Timer:
// the due times are read from rt's clock, so a test's ManualClock decides
// when a timer fires, and the order of two timers due at once is rt's (due
// time, then order of arming), not Qt's. With the real clock one QTimer, the
// waiter, sleeps until the earliest due time.

namespace rt {
namespace {

[[maybe_unused]] bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The queue's view of one Timer.
struct TimerEntry {
    explicit TimerEntry(Timer& owner);
    ~TimerEntry();
    TimerEntry(const TimerEntry&) = delete;
    TimerEntry& operator=(const TimerEntry&) = delete;

    // Counts a full period from the clock's present.
    void arm();
    void disarm();

    Timer& owner;
    bool armed = false;
    std::int64_t due = 0;          // clock microseconds of the next tick
    std::uint64_t armOrder = 0;    // unique per arming: orders equal due times, tells stale snapshots apart
    bool inAction = false;         // the action is running: the timer does not fire again meanwhile
    bool* destroyedFlag = nullptr; // set while the action runs; the action may destroy its own timer
};

struct Queue {
    std::vector<TimerEntry*> timers; // every live timer, armed or not
    std::uint64_t nextArmOrder = 1;
    // Parented to the Qt application, so it goes with it; null until a
    // timer is armed on the real clock.
    QPointer<QTimer> waiter;
};

Queue& queue()
{
    static Queue q;
    return q;
}

bool isLive(const TimerEntry* entry)
{
    const auto& timers = queue().timers;
    return std::find(timers.begin(), timers.end(), entry) != timers.end();
}

bool firesBefore(const TimerEntry* a, const TimerEntry* b)
{
    return std::tie(a->due, a->armOrder) < std::tie(b->due, b->armOrder);
}

// Sets the waiter for the earliest timer that may fire. A timer inside its
// own action is left out, so a DoEvents in that action does not spin on it;
// it is counted again once its action returns.
void rescheduleWaiter()
{
    Queue& q = queue();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const TimerEntry* earliest = nullptr;
    for (const TimerEntry* entry : q.timers) {
        if (entry->armed && !entry->inAction && (!earliest || firesBefore(entry, earliest)))
            earliest = entry;
    }
    const Clock& clock = CurrentClock();
    if (!earliest || clock.IsManual()) {
        if (q.waiter)
            q.waiter->stop();
        return;
    }
    if (!q.waiter) {
        q.waiter = new QTimer(app);
        q.waiter->setSingleShot(true);
        q.waiter->setTimerType(Qt::PreciseTimer);
        QObject::connect(q.waiter, &QTimer::timeout, [] { detail::FireDueTimers(); });
    }
    const std::int64_t wait = (earliest->due - clock.MonotonicMicroseconds() + 999) / 1000;
    q.waiter->start(static_cast<int>(std::clamp<std::int64_t>(wait, 0, INT_MAX)));
}

TimerEntry::TimerEntry(Timer& owner)
    : owner(owner)
{
    queue().timers.push_back(this);
}

TimerEntry::~TimerEntry()
{
    auto& timers = queue().timers;
    timers.erase(std::find(timers.begin(), timers.end(), this));
    if (destroyedFlag)
        *destroyedFlag = true;
    if (armed)
        rescheduleWaiter();
}

void TimerEntry::arm()
{
    armed = true;
    due = CurrentClock().MonotonicMicroseconds() + std::int64_t{std::max(owner.Period(), 1)} * 1000;
    armOrder = queue().nextArmOrder++;
    rescheduleWaiter();
}

void TimerEntry::disarm()
{
    if (!armed)
        return;
    armed = false;
    rescheduleWaiter();
}

// One tick: the timer's next tick is settled before its action runs, so the
// action sees Mode 0 on a single timer and may re-arm or stop either kind.
void fire(TimerEntry& entry)
{
    Timer& timer = entry.owner;
    entry.inAction = true;
    if (timer.Mode() == Timer::ModeSingle)
        timer.SetMode(Timer::ModeOff);
    else
        entry.arm();
    bool destroyed = false;
    entry.destroyedFlag = &destroyed;
    Dispatch([&timer] { timer.Event_Action(); });
    if (destroyed)
        return;
    entry.destroyedFlag = nullptr;
    entry.inAction = false;
    rescheduleWaiter();
}

// The armed timer that fires first at or before `limit`, skipping any inside
// its own action; null when none.
TimerEntry* earliestDue(std::int64_t limit)
{
    TimerEntry* earliest = nullptr;
    for (TimerEntry* entry : queue().timers) {
        if (entry->armed && !entry->inAction && entry->due <= limit && (!earliest || firesBefore(entry, earliest)))
            earliest = entry;
    }
    return earliest;
}

} // namespace

struct Timer::Impl final : TimerEntry {
    using TimerEntry::TimerEntry;
};

Timer::Timer()
    : m_impl(std::make_unique<Impl>(*this))
{
    assert(onGuiThread());
}

Timer::~Timer() = default;

void Timer::SetMode(int mode)
{
    assert(onGuiThread());
    m_mode = (mode == ModeSingle || mode == ModeMultiple) ? mode : ModeOff;
    if (m_mode == ModeOff)
        m_impl->disarm();
    else
        m_impl->arm();
}

void Timer::SetPeriod(int milliseconds)
{
    assert(onGuiThread());
    if (milliseconds == m_period)
        return;
    m_period = milliseconds;
    if (m_mode != ModeOff)
        m_impl->arm();
}

void Timer::Event_Action()
{
    // A copy: the handler may close the window that owns this timer.
    if (const auto handler = m_actionHandler)
        handler();
}

void ManualClock::Advance(std::int64_t micros)
{
    const std::int64_t target = m_micros + std::max<std::int64_t>(micros, 0);
    // Only the clock in force drives the timers; every firing re-arms at a
    // later time or disarms, so the walk ends.
    if (&CurrentClock() == this) {
        while (TimerEntry* next = earliestDue(target)) {
            m_micros = std::max(m_micros, next->due);
            fire(*next);
        }
    }
    m_micros = std::max(m_micros, target);
}

namespace detail {

void FireDueTimers()
{
    struct Due {
        std::int64_t due;
        std::uint64_t armOrder;
        TimerEntry* entry;
    };
    // A snapshot, so each timer fires at most once per call even when its
    // period is shorter than the actions take: the loop always gets control back.
    const std::int64_t now = CurrentClock().MonotonicMicroseconds();
    std::vector<Due> due;
    for (TimerEntry* entry : queue().timers) {
        if (entry->armed && !entry->inAction && entry->due <= now)
            due.push_back({entry->due, entry->armOrder, entry});
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return std::tie(a.due, a.armOrder) < std::tie(b.due, b.armOrder); });
    for (const Due& d : due) {
        // An earlier action may have destroyed, stopped or re-armed this one.
        if (isLive(d.entry) && d.entry->armed && !d.entry->inAction && d.entry->armOrder == d.armOrder)
            fire(*d.entry);
    }
    rescheduleWaiter();
}

void ClockChanged()
{
    // Due times of the old clock mean nothing on the new one: every running
    // timer counts its period again from the new clock's present, keeping
    // the order in which the timers were due.
    std::vector<TimerEntry*> armed;
    for (TimerEntry* entry : queue().timers) {
        if (entry->armed)
            armed.push_back(entry);
    }
    std::sort(armed.begin(), armed.end(), firesBefore);
    for (TimerEntry* entry : armed)
        entry->arm();
    rescheduleWaiter();
}

} // namespace detail
} // namespace rt

#include "rt/core/timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/application.h"
#include "rt/core/clock.h"
#include "rt/core/exceptions.h"
#include "rt/core/internal.h"
#include "rt/testing/testing.h"

namespace {

using Trace = std::vector<std::string>;

// Every timer test runs on a manual clock; `at` names a moment in
// milliseconds since the fixture began.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { rt::testing::App().unhandled.clear(); }
    void TearDown() override { rt::testing::App().unhandled.clear(); }

    std::int64_t nowMs() const { return (rt::Microseconds() - m_start) / 1000; }
    void advance(std::int64_t ms) { m_clock.advanceMs(ms); }

    // Binds an action that records "name@ms".
    void record(rt::Timer& timer, const std::string& name)
    {
        timer.SetActionHandler([this, name] { trace.push_back(name + "@" + std::to_string(nowMs())); });
    }

    static void start(rt::Timer& timer, int mode, int period)
    {
        timer.SetPeriod(period);
        timer.SetMode(mode);
    }

    rt::testing::ScopedManualClock m_clock;
    std::int64_t m_start = rt::Microseconds();
    Trace trace;
};

TEST_F(TimerTest, SingleFiresOnceAndSwitchesOffRepeatingKeepsItsPeriod)
{
    rt::Timer once, repeating;
    once.SetActionHandler(
        [&] { trace.push_back("once@" + std::to_string(nowMs()) + " mode " + std::to_string(once.Mode())); });
    record(repeating, "repeating");
    start(once, rt::Timer::ModeSingle, 100);
    start(repeating, rt::Timer::ModeMultiple, 40);

    advance(99);
    trace.push_back("99");
    advance(151);

    // Each fires at its own due time, in order, as time steps through them.
    EXPECT_EQ(trace, (Trace{"repeating@40", "repeating@80", "99", "once@100 mode 0", "repeating@120",
                            "repeating@160", "repeating@200", "repeating@240"}));
    EXPECT_EQ(once.Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(repeating.Mode(), rt::Timer::ModeMultiple);
}

TEST_F(TimerTest, TimersDueAtOnceFireInTheOrderTheyWereArmed)
{
    rt::Timer first, second, third;
    record(first, "first");
    record(second, "second");
    record(third, "third");
    start(third, rt::Timer::ModeSingle, 50);
    start(first, rt::Timer::ModeSingle, 50);
    start(second, rt::Timer::ModeSingle, 50);
    advance(50);
    EXPECT_EQ(trace, (Trace{"third@50", "first@50", "second@50"}));
}

TEST_F(TimerTest, ANewPeriodOrModeStartsTheCountAgainButTheSamePeriodDoesNot)
{
    rt::Timer ticker, watchdog;
    record(ticker, "ticker");
    record(watchdog, "watchdog");
    start(ticker, rt::Timer::ModeMultiple, 100);
    start(watchdog, rt::Timer::ModeSingle, 70);

    advance(60);
    ticker.SetPeriod(100);                   // unchanged: still due at 100
    watchdog.SetMode(rt::Timer::ModeSingle); // kept from firing: now due at 130
    advance(70);                             // 130
    ticker.SetPeriod(50);                    // due at 180, then every 50
    advance(100);                            // 230

    EXPECT_EQ(trace, (Trace{"ticker@100", "watchdog@130", "ticker@180", "ticker@230"}));
}

TEST_F(TimerTest, SwitchingOffOrDestroyingDropsThePendingTick)
{
    rt::Timer stopped, selfStopping, survivor;
    auto destroyed = std::make_unique<rt::Timer>();
    record(stopped, "stopped");
    record(*destroyed, "destroyed");
    record(survivor, "survivor");
    selfStopping.SetActionHandler([&] {
        trace.push_back("selfStopping@" + std::to_string(nowMs()));
        selfStopping.SetMode(rt::Timer::ModeOff);
    });
    start(stopped, rt::Timer::ModeMultiple, 10);
    start(*destroyed, rt::Timer::ModeMultiple, 10);
    start(selfStopping, rt::Timer::ModeMultiple, 10);
    start(survivor, rt::Timer::ModeSingle, 30);

    stopped.SetMode(rt::Timer::ModeOff);
    destroyed.reset();
    advance(100);

    EXPECT_EQ(trace, (Trace{"selfStopping@10", "survivor@30"}));
}

TEST_F(TimerTest, AnActionMayDestroyItsOwnTimer)
{
    auto timer = std::make_unique<rt::Timer>();
    rt::Timer later;
    record(later, "later");
    timer->SetActionHandler([&] {
        trace.push_back("closing");
        timer.reset();
    });
    start(*timer, rt::Timer::ModeMultiple, 10);
    start(later, rt::Timer::ModeSingle, 20);
    advance(50);
    EXPECT_EQ(trace, (Trace{"closing", "later@20"}));
}

TEST_F(TimerTest, AnActionIsNeverReenteredByEventsHandledInsideIt)
{
    rt::Timer a, b;
    record(b, "b");
    bool first = true;
    a.SetActionHandler([&] {
        trace.push_back("a@" + std::to_string(nowMs()));
        if (!first)
            return;
        first = false;
        // Both due at 10: b fires here, a does not fire inside itself.
        rt::Application::Instance()->DoEvents(-1);
        rt::detail::FireDueTimers();
        advance(15);
        trace.push_back("a leaves@" + std::to_string(nowMs()));
    });
    start(a, rt::Timer::ModeMultiple, 10);
    start(b, rt::Timer::ModeMultiple, 10);

    advance(10);
    // a missed its tick at 20 while inside itself: it fires once, late, and
    // counts from there.
    advance(10);

    EXPECT_EQ(trace, (Trace{"a@10", "b@10", "b@20", "a leaves@25", "a@25", "b@30", "a@35"}));
}

TEST_F(TimerTest, AnExceptionInAnActionReachesTheApplicationAndTheTimerGoesOn)
{
    rt::Timer timer;
    int ticks = 0;
    timer.SetActionHandler([&] {
        ++ticks;
        throw rt::OutOfBoundsException("tick " + std::to_string(ticks));
    });
    start(timer, rt::Timer::ModeMultiple, 10);
    advance(20);
    EXPECT_EQ(rt::testing::App().unhandled,
              (std::vector<std::string>{"OutOfBoundsException: tick 1", "OutOfBoundsException: tick 2"}));
}

// A subclass handles its own Action, as the programs' timers do.
class CountingTimer final : public rt::Timer {
public:
    void Event_Action() override { index = index >= 2 ? 0 : index + 1; }
    int index = 0;
};

TEST_F(TimerTest, ASubclassHandlesItsOwnAction)
{
    CountingTimer timer;
    start(timer, rt::Timer::ModeMultiple, 500);
    advance(2000);
    EXPECT_EQ(timer.index, 1); // four ticks: 1, 2, 0, 1
}

TEST(TimerClockTest, InstallingAClockCountsRunningTimersAgainFromItsPresent)
{
    rt::Timer timer;
    int ticks = 0;
    timer.SetActionHandler([&] { ++ticks; });
    timer.SetPeriod(1000);
    timer.SetMode(rt::Timer::ModeMultiple); // armed on the real clock
    rt::testing::ScopedManualClock clock;
    rt::testing::ProcessEvents(3);
    clock.advanceMs(999);
    EXPECT_EQ(ticks, 0);
    clock.advanceMs(1);
    EXPECT_EQ(ticks, 1);
}

// The one test on the real clock: the waiter fires a due timer from the
// event loop, and a DoEvents inside an action never fires that action again.
// Asserts on what happened, never on how long it took.
TEST(TimerRealClockTest, TheLoopFiresDueTimersAndNeverReentersAnAction)
{
    rt::Timer outer, inner;
    int depth = 0, deepest = 0, outerTicks = 0;
    bool innerFired = false;
    inner.SetActionHandler([&] { innerFired = true; });
    outer.SetActionHandler([&] {
        ++outerTicks;
        deepest = std::max(deepest, ++depth);
        if (outerTicks == 1) {
            inner.SetPeriod(1);
            inner.SetMode(rt::Timer::ModeSingle);
            rt::testing::RunEventsUntil([&] { return innerFired; });
        }
        --depth;
    });
    outer.SetPeriod(1);
    outer.SetMode(rt::Timer::ModeMultiple);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return outerTicks >= 2; }));
    outer.SetMode(rt::Timer::ModeOff);

    EXPECT_TRUE(innerFired);
    EXPECT_EQ(inner.Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(deepest, 1);
}

} // namespace

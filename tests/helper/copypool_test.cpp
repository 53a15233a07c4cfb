// The helper's pool of copy threads: how far it runs ahead, waiting for it,
// and a stop.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "helper/copypool.h"

namespace {

using helper::CopyPool;

// Holds works back until it is opened.
class Gate {
public:
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits until it is open, asking the copy's question between waits
    // (on the helper's thread the question lets the test's events through).
    void pass(const rt::engine::KeepGoing& keepGoing)
    {
        std::unique_lock lock(m_mutex);
        while (!m_open) {
            lock.unlock();
            (void)keepGoing();
            lock.lock();
            m_changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_open; });
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

TEST(CopyPoolTest, NoMoreThanAheadCopiesAreUnfinishedAndDrainWaitsForAll)
{
    constexpr int AHEAD = 3;
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> done{0};
    const CopyPool::Work work = [&](const rt::engine::KeepGoing& keepGoing) {
        const int now = ++running;
        for (int seen = mostRunning; now > seen && !mostRunning.compare_exchange_weak(seen, now);) {}
        gate.pass(keepGoing);
        --running;
        ++done;
    };
    CopyPool pool(4, AHEAD);
    int waits = 0;
    const CopyPool::GoOn neverWaits = [&waits] { return ++waits, true; };
    for (int i = 0; i < AHEAD; ++i)
        ASSERT_TRUE(pool.Submit(work, neverWaits));
    EXPECT_EQ(waits, 0);

    // The next copy waits for room; the gate opens while it waits.
    bool waitedForRoom = false;
    const CopyPool::GoOn opensTheGate = [&] {
        waitedForRoom = true;
        gate.open();
        return true;
    };
    ASSERT_TRUE(pool.Submit(work, opensTheGate));
    EXPECT_TRUE(waitedForRoom);
    ASSERT_TRUE(pool.Drain(opensTheGate));
    EXPECT_LE(mostRunning, AHEAD);
    EXPECT_EQ(done, AHEAD + 1);
}

TEST(CopyPoolTest, AStopStopsTheCopyUnderWayAndDropsTheWaitingOnes)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    std::atomic<int> others{0};
    CopyPool pool(1, 4);
    const CopyPool::GoOn goOn = [] { return true; };
    ASSERT_TRUE(pool.Submit(
        [&](const rt::engine::KeepGoing& keepGoing) {
            started = true;
            while (keepGoing()) {}
            sawStop = true;
        },
        goOn));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool.Submit([&](const rt::engine::KeepGoing&) { ++others; }, goOn));

    // The helper's thread hears a cancel while it waits.
    const CopyPool::GoOn cancelled = [&started] { return !started; };
    EXPECT_FALSE(pool.Drain(cancelled));

    EXPECT_TRUE(sawStop);
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(pool.Submit([&](const rt::engine::KeepGoing&) { ++others; }, goOn));
    EXPECT_EQ(others, 0);
}

// A thread that does not get on (a busy machine does not run it) never
// holds the order up: where the helper's thread would wait for room, it
// makes the copies that no thread has taken yet itself.
TEST(CopyPoolTest, TheHelpersThreadMakesTheCopiesNoThreadHasTakenRatherThanWait)
{
    Gate gate;
    std::mutex mutex;
    std::condition_variable changed;
    bool firstStarted = false;
    std::vector<std::thread::id> ranOn;
    const std::thread::id helperThread = std::this_thread::get_id();
    CopyPool pool(1, 2);
    const CopyPool::GoOn goOn = [] { return true; };
    ASSERT_TRUE(pool.Submit(
        [&](const rt::engine::KeepGoing& keepGoing) {
            {
                const std::lock_guard lock(mutex);
                firstStarted = true;
            }
            changed.notify_all();
            gate.pass(keepGoing);
        },
        goOn));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return firstStarted; }));
    }
    // Should it wait after all, the stuck copy ends, and so does the test.
    bool waited = false;
    const CopyPool::GoOn waits = [&] {
        waited = true;
        gate.open();
        return true;
    };
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool.Submit(
            [&](const rt::engine::KeepGoing&) {
                const std::lock_guard lock(mutex);
                ranOn.push_back(std::this_thread::get_id());
            },
            waits));
    }
    EXPECT_FALSE(waited);
    const CopyPool::GoOn opensTheGate = [&gate] {
        gate.open();
        return true;
    };
    ASSERT_TRUE(pool.Drain(opensTheGate));
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(5, helperThread));
}

// The threads are counted from the processors this program may run on: a
// program pinned to one processor (as `taskset -c 0` pins it) gets none,
// not one per processor of the machine; its own thread copies.
TEST(CopyPoolTest, ThreadsFollowTheProcessorsThisProgramMayUse)
{
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    const int allowed = CPU_COUNT(&before);
    EXPECT_EQ(CopyPool::WorkersForThisMachine(), std::clamp(allowed - 1, 0, CopyPool::MOST_WORKERS));
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = CopyPool::WorkersForThisMachine();
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(pinned, 0);
}

// A pool without threads (one processor) makes every copy on the helper's
// thread, in the order given, and still keeps no more than `ahead` of them
// waiting.
TEST(CopyPoolTest, WithoutThreadsTheHelpersThreadMakesEveryCopyInOrder)
{
    constexpr int COPIES = 40;
    constexpr int AHEAD = 16;
    CopyPool pool(0, AHEAD);
    const std::thread::id helperThread = std::this_thread::get_id();
    std::vector<int> made;
    bool elsewhere = false;
    int mostWaiting = 0;
    int handed = 0;
    const CopyPool::GoOn goOn = [] { return true; };
    for (int i = 0; i < COPIES; ++i) {
        ASSERT_TRUE(pool.Submit(
            [&, i](const rt::engine::KeepGoing&) {
                elsewhere = elsewhere || std::this_thread::get_id() != helperThread;
                made.push_back(i);
            },
            goOn));
        ++handed;
        mostWaiting = std::max(mostWaiting, handed - static_cast<int>(made.size()));
    }
    ASSERT_TRUE(pool.Drain(goOn));
    EXPECT_FALSE(elsewhere);
    std::vector<int> inOrder(COPIES);
    for (int i = 0; i < COPIES; ++i)
        inOrder[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(made, inOrder);
    EXPECT_LE(mostWaiting, AHEAD);
}

} // namespace

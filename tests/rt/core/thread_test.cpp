/*
 * Tests the cooperative thread scheduler. Run only marks a thread as started, and its body begins
 * on a later scheduler pass. Yield suspends the body until the next pass, and each pass resumes
 * threads by priority, then in the order Run was called. Kill unwinds a suspended thread's stack
 * by running its destructors before Kill returns, and the body's catch of std::exception does not
 * stop it. Each test records events in the shared Trace, and Guard destructors show which frames a
 * kill unwound. The fixture clears the test application's unhandled list around every test, so
 * exceptions escaping a body can be checked.
 */
#include "rt/core/thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rt/core/application.h"
#include "rt/core/exceptions.h"
#include "rt/core/internal.h"
#include "rt/testing/testing.h"

namespace {

using Trace = std::vector<std::string>;

// Records its own end: shows which locals a kill unwound, and in which order.
struct Guard {
    Trace& trace;
    std::string name;
    // Pushes "~" plus the name whenever the local ends, whether normally or during a kill's
    // unwind, so the trace shows innermost frames ending first.
    ~Guard() { trace.push_back("~" + name); }
};

// Goes three calls deep, then yields at the bottom until killed (or, should
// the kill fail, until the trace grows long).
void descend(Trace& trace, int depth)
{
    Guard guard{trace, std::to_string(depth)};
    // Depths 1 and 2 recurse, so descend(trace, 1) holds Guards "1", "2" and "3" before it reaches
    // the loop.
    if (depth < 3) {
        descend(trace, depth + 1);
        return;
    }
    // Each pass adds one "deep". The 100-entry cap ends the body if a kill fails, so the test
    // fails instead of hanging.
    while (trace.size() < 100) {
        trace.push_back("deep");
        rt::Yield();
    }
}

// A worker shaped like the programs' own: a request field read when the
// body starts, killed by its owner before it goes.
class LoaderThread final : public rt::Thread {
public:
    explicit LoaderThread(Trace& trace)
        : m_trace(trace)
    {
    }
    // Ending a still-running body here matters because the body reads path and m_trace, which are
    // destroyed after this destructor.
    ~LoaderThread() override { Kill(); }

    std::string path;

    void Event_Run() override
    {
        // The copy is taken once at start, so a change to path affects only the next Run.
        const std::string request = path;
        m_trace.push_back("open " + request);
        // The kill test expects neither "caught by the body" nor "after descend", so a kill's
        // unwind passes through this handler.
        try {
            descend(m_trace, 1);
        } catch (const std::exception&) {
            m_trace.push_back("caught by the body");
        }
        m_trace.push_back("after descend");
    }

private:
    Trace& m_trace;
};

class ThreadTest : public ::testing::Test {
protected:
    // Clearing before and after means each test sees only exceptions that escaped its own threads.
    void SetUp() override { rt::testing::App().unhandled.clear(); }
    void TearDown() override { rt::testing::App().unhandled.clear(); }

    // Scheduler passes until `done`, at most 100.
    static void passUntil(const std::function<bool()>& done)
    {
        // Each iteration runs one ProcessEvents pass and stops early once done holds. The assert
        // fails the test if 100 passes were not enough.
        for (int i = 0; i < 100 && !done(); ++i)
            rt::testing::ProcessEvents();
        ASSERT_TRUE(done());
    }

    // Returns true only when every listed thread reports NotRunning, and also for an empty list.
    static bool ended(std::initializer_list<const rt::Thread*> threads)
    {
        for (const rt::Thread* t : threads) {
            if (t->State() != rt::Thread::NotRunning)
                return false;
        }
        return true;
    }

    Trace trace;
};

TEST_F(ThreadTest, RunStartsAtTheNextPassAndStateIsRunningUntilTheBodyEnds)
{
    rt::Thread thread;
    thread.SetRunHandler([&] {
        trace.push_back("state " + std::to_string(thread.State()));
        trace.push_back(rt::detail::InCooperativeThread() ? "in thread" : "on loop");
        rt::Yield();
        trace.push_back("end");
    });
    EXPECT_EQ(thread.State(), rt::Thread::NotRunning);

    // Run does not execute the body, so the trace stays empty until a pass.
    thread.Run();
    thread.Run(); // a second Run while active starts nothing more
    EXPECT_EQ(thread.State(), rt::Thread::Running);
    EXPECT_TRUE(trace.empty());

    // The first pass runs the body up to its Yield, recording "state 0" and "in thread".
    passUntil([&] { return !trace.empty(); });
    EXPECT_EQ(thread.State(), rt::Thread::Running); // suspended at its yield
    passUntil([&] { return ended({&thread}); });

    // A finished thread runs again.
    thread.Run();
    passUntil([&] { return ended({&thread}); });
    EXPECT_EQ(trace, (Trace{"state 0", "in thread", "end", "state 0", "in thread", "end"}));
    // Once the body ends, execution is back on the loop's own stack.
    EXPECT_FALSE(rt::detail::InCooperativeThread());
}

TEST_F(ThreadTest, EachPassResumesHighestPriorityFirstThenInOrderOfRun)
{
    rt::Thread low, highA, highB, mid, late;
    auto body = [&](const std::string& name, int rounds) {
        return [this, name, rounds] {
            for (int i = 0; i < rounds; ++i) {
                trace.push_back(name + std::to_string(i));
                rt::Yield();
            }
        };
    };
    low.SetPriority(1);
    mid.SetPriority(3);
    late.SetPriority(9);
    low.SetRunHandler(body("low", 2));
    mid.SetRunHandler(body("mid", 2));
    highB.SetRunHandler(body("highB", 2));
    late.SetRunHandler(body("late", 1));
    // Started during a pass, the highest priority still waits for the next.
    highA.SetRunHandler([&] {
        trace.push_back("highA0");
        late.Run();
        rt::Yield();
        trace.push_back("highA1");
    });

    low.Run();
    highA.Run();
    highB.Run();
    mid.Run();
    passUntil([&] { return ended({&low, &highA, &highB, &mid, &late}); });

    // Pass one resumes highA and highB (default priority, in Run order), then mid (3), then low
    // (1). late, which highA started during that pass, waits, then leads pass two with priority 9.
    EXPECT_EQ(trace, (Trace{"highA0", "highB0", "mid0", "low0", "late0", "highA1", "highB1", "mid1", "low1"}));
}

TEST_F(ThreadTest, KillUnwindsASuspendedThreadBeforeReturningAndTheNewestRequestRuns)
{
    LoaderThread loader(trace);
    loader.path = "Root:a:";
    loader.Run();
    // Two entries, "open Root:a:" and one "deep", mean the body is suspended in descend's loop.
    passUntil([&] { return trace.size() == 2; });

    // The restart of the programs: stop it while it runs, store, run.
    if (loader.State() == rt::Thread::Running)
        loader.Kill();
    trace.push_back("killed, state " + std::to_string(loader.State()));
    loader.path = "Root:b:";
    loader.Run();
    EXPECT_EQ(loader.State(), rt::Thread::Running);
    // The six entries above, plus "open Root:b:" and one "deep".
    passUntil([&] { return trace.size() == 8; });

    // The kill passes the body's catch of std::exception; locals end inside
    // out; nothing reaches the application's handler.
    EXPECT_EQ(trace, (Trace{"open Root:a:", "deep", "~3", "~2", "~1", "killed, state 4", "open Root:b:", "deep"}));
    EXPECT_TRUE(rt::testing::App().unhandled.empty());
}

TEST_F(ThreadTest, AThreadKillsAnotherAtItsYieldPoint)
{
    rt::Thread refresher, loader;
    refresher.SetPriority(1);
    loader.SetPriority(2);
    refresher.SetRunHandler([&] { descend(trace, 1); });
    loader.SetRunHandler([&] {
        trace.push_back("loader kills");
        // The kill unwinds refresher's stack while loader's body is still inside this call, so the
        // Guard entries come before loader's next line.
        refresher.Kill();
        trace.push_back("loader sees state " + std::to_string(refresher.State()));
    });
    refresher.Run();
    passUntil([&] { return trace.size() == 1; });
    loader.Run();
    passUntil([&] { return ended({&refresher, &loader}); });

    EXPECT_EQ(trace, (Trace{"deep", "loader kills", "~3", "~2", "~1", "loader sees state 4"}));
}

TEST_F(ThreadTest, AThreadThatKillsItselfEndsAtOnce)
{
    rt::Thread thread;
    thread.SetRunHandler([&] {
        Guard guard{trace, "local"};
        rt::Yield();
        trace.push_back("before");
        // Killing itself ends the body at once: "after" is never recorded, and only the guard's
        // destructor runs.
        thread.Kill();
        trace.push_back("after");
    });
    thread.Run();
    passUntil([&] { return ended({&thread}); });

    EXPECT_EQ(trace, (Trace{"before", "~local"}));
    EXPECT_TRUE(rt::testing::App().unhandled.empty());
}

TEST_F(ThreadTest, KilledBeforeItsFirstSliceTheBodyNeverRuns)
{
    rt::Thread thread;
    thread.SetRunHandler([&] { trace.push_back("ran"); });
    thread.Run();
    // A kill before the first pass cancels the pending start, so three later passes never run the
    // body.
    thread.Kill();
    EXPECT_EQ(thread.State(), rt::Thread::NotRunning);
    rt::testing::ProcessEvents(3);
    EXPECT_TRUE(trace.empty());
}

TEST_F(ThreadTest, YieldsOfDestructorsDuringAKillAreIgnoredSoKillStillCompletes)
{
    struct YieldingGuard {
        Trace& trace;
        ~YieldingGuard()
        {
            // During a kill this Yield returns at once. "~yielding" comes last because this guard
            // is the body's outermost local.
            rt::Yield();
            trace.push_back("~yielding");
        }
    };
    rt::Thread thread;
    thread.SetRunHandler([&] {
        YieldingGuard guard{trace};
        descend(trace, 1);
    });
    thread.Run();
    passUntil([&] { return trace.size() == 1; });
    thread.Kill();
    trace.push_back("kill returned");

    EXPECT_EQ(trace, (Trace{"deep", "~3", "~2", "~1", "~yielding", "kill returned"}));
}

TEST_F(ThreadTest, AnExceptionEscapingTheBodyReachesTheApplicationAndEndsTheRun)
{
    rt::Thread failing, other;
    failing.SetRunHandler([&] {
        Guard guard{trace, "local"};
        rt::Yield();
        // The throw unwinds "local" and is recorded in unhandled as "Name: message", while other
        // keeps getting passes.
        throw rt::NilObjectException("no folder");
    });
    other.SetRunHandler([&] {
        for (int i = 0; i < 3; ++i) {
            trace.push_back("other" + std::to_string(i));
            rt::Yield();
        }
    });
    failing.Run();
    other.Run();
    passUntil([&] { return ended({&failing, &other}); });

    EXPECT_EQ(trace, (Trace{"other0", "~local", "other1", "other2"}));
    EXPECT_EQ(rt::testing::App().unhandled, (std::vector<std::string>{"NilObjectException: no folder"}));
}

TEST_F(ThreadTest, DoEventsInsideAThreadYieldsAndYieldOutsideOneDoesNothing)
{
    // Outside any thread there is nothing to suspend, so this returns immediately.
    rt::Yield(); // on the loop's own stack: returns at once
    rt::Thread first, second;
    first.SetRunHandler([&] {
        trace.push_back("a");
        // Inside a thread, DoEvents acts as a yield, which is why second records "x" before "b".
        rt::Application::Instance()->DoEvents(-1);
        trace.push_back("b");
    });
    second.SetRunHandler([&] {
        trace.push_back("x");
        rt::Yield();
        trace.push_back("y");
    });
    first.Run();
    second.Run();
    passUntil([&] { return ended({&first, &second}); });

    EXPECT_EQ(trace, (Trace{"a", "x", "b", "y"}));
}

TEST_F(ThreadTest, DestroyingOrKillingAllUnwindsEveryRunningThread)
{
    auto doomed = std::make_unique<rt::Thread>();
    rt::Thread a, b, idle;
    doomed->SetRunHandler([&] {
        Guard guard{trace, "doomed"};
        for (;;)
            rt::Yield();
    });
    a.SetRunHandler([&] {
        Guard guard{trace, "a"};
        for (;;)
            rt::Yield();
    });
    b.SetRunHandler([&] { trace.push_back("b never starts"); });
    doomed->Run();
    a.Run();
    // Two passes put doomed and a into their endless loops. b is started afterwards and never gets
    // a pass.
    rt::testing::ProcessEvents(2);
    b.Run();

    // Destroying a running thread unwinds its body first, so "~doomed" precedes "destroyed".
    doomed.reset();
    trace.push_back("destroyed");
    // Unwinds a and cancels b's pending start. Two more passes still never run b, and idle, never
    // run, stays NotRunning.
    rt::detail::KillAllThreads();
    trace.push_back("all killed");
    rt::testing::ProcessEvents(2);

    EXPECT_EQ(trace, (Trace{"~doomed", "destroyed", "~a", "all killed"}));
    EXPECT_TRUE(ended({&a, &b, &idle}));
}

} // namespace

/*
 * Tests for the runtime's dispatch, application loop, clock and screen, all run through one shared
 * test application whose `unhandled` list records each exception handed on as "Type: message".
 * Dispatch runs a closure and passes any throw to the application, while DispatchBool answers a
 * fallback instead. Run calls onOpen and onClose, and the value given to Quit becomes Run's
 * result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rt/core/dispatch.h"
#include "rt/core/exceptions.h"
#include "rt/testing/testing.h"

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    // The application outlives each test, so its record is emptied first, or earlier tests'
    // exceptions would change the counts below.
    void SetUp() override { rt::testing::App().unhandled.clear(); }
    // The handlers capture the finished test's locals by reference, so they are cleared before the
    // next test could call into them.
    void TearDown() override
    {
        auto& app = rt::testing::App();
        app.onOpen = nullptr;
        app.onClose = nullptr;
        app.onUnhandled = nullptr;
    }
};

TEST_F(ApplicationTest, DispatcherHandsEveryExceptionToTheApplicationAndGoesOn)
{
    std::vector<std::string> trace;
    rt::Dispatch([&] {
        trace.push_back("first");
        throw rt::NilObjectException("no folder");
    });
    rt::Dispatch([&] { throw std::runtime_error("plain"); });
    // A throw of a non-exception value still reaches the application, named "unknown exception".
    rt::Dispatch([&] { throw 42; });
    rt::Dispatch([&] { trace.push_back("after"); });

    const auto& seen = rt::testing::App().unhandled;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "NilObjectException: no folder");
    // Foreign exceptions arrive wrapped as the framework's runtime exception.
    EXPECT_EQ(seen[1].rfind("RuntimeException: ", 0), 0u);
    EXPECT_NE(seen[1].find("plain"), std::string::npos);
    EXPECT_EQ(seen[2], "RuntimeException: unknown exception");
    // "first" shows the closure ran up to its throw, and "after" shows dispatching goes on after
    // three failures.
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "after"}));
}

TEST_F(ApplicationTest, BooleanEventAnswersFallbackWhenItsHandlerFails)
{
    EXPECT_TRUE(rt::DispatchBool([] { return true; }));
    // The second argument is what the call answers when the handler throws.
    EXPECT_FALSE(rt::DispatchBool([]() -> bool { throw rt::OutOfBoundsException(); }, false));
    EXPECT_TRUE(rt::DispatchBool([]() -> bool { throw rt::OutOfBoundsException(); }, true));
}

TEST_F(ApplicationTest, UnhandledExceptionRefusedEndsTheProgramWithCodeOne)
{
    // The block runs in a child process: a handler answering false refuses the exception, and the
    // child writes the message and exits with 1.
    EXPECT_EXIT(
        {
            rt::testing::App().onUnhandled = [](const rt::RuntimeException&) { return false; };
            rt::Dispatch([] { throw rt::OutOfBoundsException("index 7"); });
        },
        ::testing::ExitedWithCode(1), "Unhandled OutOfBoundsException: index 7");
}

TEST_F(ApplicationTest, OpenRunsInsideTheLoopAndQuitThereEndsIt)
{
    std::vector<std::string> trace;
    auto& app = rt::testing::App();
    app.onOpen = [&] {
        trace.push_back("open");
        app.Quit(3);
        trace.push_back("after quit");
    };
    app.onClose = [&] { trace.push_back("close"); };
    EXPECT_EQ(app.Run(), 3);
    // Quit does not unwind onOpen: close runs within Quit, before "after quit", and Run then
    // returns 3.
    EXPECT_EQ(trace, (std::vector<std::string>{"open", "close", "after quit"}));
}

TEST_F(ApplicationTest, QuitFromInsideCloseIsSafe)
{
    auto& app = rt::testing::App();
    int closes = 0;
    app.onOpen = [&] { app.Quit(); };
    app.onClose = [&] {
        ++closes;
        app.Quit();
    };
    EXPECT_EQ(app.Run(), 0);
    // The second Quit, made inside close, does not run close again.
    EXPECT_EQ(closes, 1);
}

TEST_F(ApplicationTest, ExceptionInOpenReachesTheHandlerAndTheLoopGoesOn)
{
    auto& app = rt::testing::App();
    app.onOpen = [&] { throw rt::NilObjectException("in open"); };
    app.onUnhandled = [&](const rt::RuntimeException&) {
        app.Quit();
        return true;
    };
    // A handler answering true keeps the loop going, and its own Quit ends it with 0.
    EXPECT_EQ(app.Run(), 0);
    ASSERT_EQ(app.unhandled.size(), 1u);
    EXPECT_EQ(app.unhandled[0], "NilObjectException: in open");
}

TEST(ClockTest, ManualClockDrivesTicksAndMicroseconds)
{
    rt::testing::ScopedManualClock clock;
    const auto start = rt::Microseconds();
    clock.clock().Advance(1'000'000);
    EXPECT_EQ(rt::Microseconds() - start, 1'000'000);
    // Ticks are sixtieths of a second, so 1,000,000 µs gives 60 ticks.
    EXPECT_EQ(rt::Ticks(), rt::Microseconds() * 60 / 1'000'000);
}

TEST(ScreenTest, InjectedScreenSizeIsAnswered)
{
    rt::testing::ScopedScreen screen(1024, 768);
    EXPECT_EQ(rt::Screen(0).Width, 1024);
    EXPECT_EQ(rt::Screen(0).Height, 768);
    EXPECT_EQ(rt::ScreenCount(), 1);
}

} // namespace

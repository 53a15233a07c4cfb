#include <gtest/gtest.h>

#include "uitest.h"

namespace {

// App.Quit closes every open window, raising its Close event; a window that
// never opened is left alone.
TEST(WindowQuit, QuitClosesEveryOpenWindowRaisingClose)
{
    uitest::RecordingWindow first;
    uitest::RecordingWindow second;
    uitest::RecordingWindow neverOpened;
    first.Open();
    second.Open();
    rt::testing::App().Quit(0);
    rt::testing::ProcessEvents();
    EXPECT_EQ(first.log, (std::vector<std::string>{"Open", "Close"}));
    EXPECT_EQ(second.log, (std::vector<std::string>{"Open", "Close"}));
    EXPECT_EQ(neverOpened.log, std::vector<std::string>{});
    EXPECT_TRUE(first.Closed());
    EXPECT_FALSE(neverOpened.Closed());
}

} // namespace

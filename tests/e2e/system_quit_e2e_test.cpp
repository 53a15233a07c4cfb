// Quitting with the real programs: the companion window's close box quits
// Tovarin as its quit does (settings written), also where no window manager
// draws a title bar.

#include <filesystem>

#include <gtest/gtest.h>

#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::Rect;

class SystemQuit : public e2etest::SystemTest {
protected:
    bool launch(e2etest::System& s) override
    {
        return s.startStandin(s.home(), "200,100,1000,640", 200) && s.startTovarin() && s.docked();
    }
};

// Without a window manager rt draws the close box on a strip right above
// the content area, at its left end (16 pixels high, the box 11 pixels from
// 4, 2); a click on it closes the window, which quits.
TEST_P(SystemQuit, CloseBoxAboveTheCompanionWindowQuitsWithoutAWindowManager)
{
    e2etest::System& s = sys();
    if (s.windowManager() != e2etest::WindowManager::None)
        GTEST_SKIP() << "the window manager draws the close box";
    ASSERT_TRUE(s.docked());
    const Rect companion = s.companion().value_or(Rect{});
    ASSERT_FALSE(fs::exists(s.prefsFile()));

    ASSERT_TRUE(s.clickUntil(companion.left + 4 + 5, companion.top - 16 + 2 + 5, [&] { return !s.companion(); }));
    EXPECT_TRUE(s.tovarinEnded()) << "Tovarin runs on";
    EXPECT_TRUE(fs::exists(s.prefsFile())) << "the settings were not written";
}

INSTANTIATE_SYSTEM_SUITE(SystemQuit);

} // namespace

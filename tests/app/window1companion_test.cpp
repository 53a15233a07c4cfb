// The tracking with the real companion window: the window docks over the
// target's sidebar and follows it, and the target follows the user's moves
// of the window, on the manual clock.

#include <gtest/gtest.h>

#include "app/program/window1companion.h"
#include "appfixture.h"
#include "companion/window1.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/resourcefork.h"

namespace apptest {
namespace {

using tovarin::AppData;
using tovarin::Window1;

class RealCompanionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::SetAppResourceFolder(TOVARIN_RESOURCES_DIR);
        tovarin::preference::resetToStartValues();
        finder::FinderAE::finderFrontWindowId.clear();
        fs::create_directories(volumes.path() / "Disk/Users/me");
        rt::SetVolumeTable({{"Disk", (volumes.path() / "Disk").string()}});
        finder::RegisterTovarinScripts();
        // The installation is held until TearDown, which resets it after the core.
        m_installation = service.InstallInProcess();
        standin::Window w;
        w.bounds = {100, 60, 900, 600};
        w.sidebarWidth = 160;
        m_front = model.AddWindow(w);
        model.ShowFolder(m_front, "Disk:Users:me:", standin::VIEW_MODE_DEFAULT);
        m_core = std::make_unique<tovarin::AppCore>(std::make_unique<tovarin::Window1Companion>());
    }

    void TearDown() override
    {
        // The companion window is a single instance, so it is destroyed here and the next test
        // starts without one.
        Window1::DestroyInstance();
        m_core.reset();
        m_installation.reset();
        rt::ResetVolumeTable();
        rt::ScriptRunner::Clear();
        rt::SetAppResourceFolder({});
        tovarin::preference::resetToStartValues();
        rt::testing::App().unhandled.clear();
    }

    // Three timer periods: the wait these tests give a change before they check that it was
    // tracked.
    void round()
    {
        for (int i = 0; i < 3; ++i)
            tick();
    }

    // Each tick moves the manual clock on by exactly one period of myTimer1.
    void tick() { clock.advanceMs(AppData().myTimer1->Period()); }

    PrivateFolders folders;
    rt::testing::TempDir volumes;
    rt::testing::ScopedScreen screen{1280, 800};
    rt::testing::ScopedManualClock clock;
    standin::Model model;
    standin::Service service{model};
    int m_front = 0;

private:
    std::unique_ptr<standin::Service::Installation> m_installation;
    std::unique_ptr<tovarin::AppCore> m_core;

protected:
    tovarin::AppCore& core() { return *m_core; }
};

TEST_F(RealCompanionTest, DocksOverTheSidebarAndFollowsTheTarget)
{
    core().Event_Open();
    round();
    Window1& window = Window1::Instance();
    EXPECT_EQ(window.Left(), 100);
    // The window's top lies 44 below the target's top: 60 + 44 = 104.
    EXPECT_EQ(window.Top(), 60 + 44);
    EXPECT_EQ(window.Width(), 160);
    // The bottom stays 24 above the target's bottom: 600 - 104 - 24 = 472.
    EXPECT_EQ(window.Height(), 600 - 104 - 24);
    EXPECT_TRUE(window.Visible());

    model.SetWindowBounds(m_front, {300, 100, 1100, 700});
    round();
    EXPECT_EQ(window.Left(), 300);
    // The new target top plus the same 44: 100 + 44.
    EXPECT_EQ(window.Top(), 144);
    EXPECT_EQ(window.Height(), 700 - 144 - 24);
    // Docked where the target stands: the target is not sent anything back.
    EXPECT_EQ(model.FindWindow(m_front)->bounds, (standin::Bounds{300, 100, 1100, 700}));
    EXPECT_TRUE(rt::testing::App().unhandled.empty()) << ::testing::PrintToString(rt::testing::App().unhandled);
}

TEST_F(RealCompanionTest, WithTheLockOffEveryMoveOfTheWindowMovesTheTargetAndNoneSnapsBack)
{
    core().Event_Open();
    // Turned off after Event_Open and before the first docking pass.
    tovarin::preference::targetrock = false;
    round();
    Window1& window = Window1::Instance();
    ASSERT_EQ(window.Left(), 100);
    ASSERT_EQ(window.Top(), 104);
    const int height = window.Height();
    rt::testing::WindowHarness harness(window);

    for (int move = 0; move < 20; ++move) {
        // Between moves the bounds poll settles into asking on every second
        // docking pass; a different wait each time meets the move pass in
        // both phases of it.
        const int ticksBetween = 33 + move;
        const int left = 80 + 13 * move;
        const int top = 90 + 9 * move;
        // The bounds the target should take. For move 0 the window goes to 80,90, so the target
        // becomes 80,46 to 900, 90 + 472 + 24 = 586. Its right edge stays at 900.
        const standin::Bounds followed{left, top - 44, 900, top + height + 24};
        harness.moveByUser(left, top);

        bool targetFollowed = false;
        for (int t = 0; t < ticksBetween; ++t) {
            tick();
            ASSERT_EQ(window.Left(), left) << "move " << move << ", tick " << t;
            ASSERT_EQ(window.Top(), top) << "move " << move << ", tick " << t;
            ASSERT_EQ(window.Height(), height) << "move " << move << ", tick " << t;
            // The next docking pass (within two ticks) moves the target.
            if (model.FindWindow(m_front)->bounds == followed)
                targetFollowed = true;
            // The target has two ticks to follow. After that, a target that has not moved fails
            // the test.
            ASSERT_TRUE(targetFollowed || t < 2) << "move " << move << ": the target was not moved";
            if (targetFollowed) {
                // Once it has followed, the target must keep those bounds on every later tick, so
                // any snap back is caught.
                ASSERT_EQ(model.FindWindow(m_front)->bounds, followed) << "move " << move << ", tick " << t;
            }
        }
    }
    EXPECT_TRUE(rt::testing::App().unhandled.empty()) << ::testing::PrintToString(rt::testing::App().unhandled);
}

} // namespace
} // namespace apptest

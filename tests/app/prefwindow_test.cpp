// Opening the preferences window at its remembered or default place.

#include <gtest/gtest.h>

#include "appfixture.h"
#include "app/program/window3link.h"
#include "companion/window1.h"
#include "prefswindow/window3.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/resourcefork.h"
#include "rt/ui/controls.h"

namespace apptest {
namespace {

using tovarin::AppData;
using tovarin::Window3;

// Fixture that builds an AppCore from a FakeCompanion and a Window3Link on a 1024 by 768 screen,
// so ShowPrefWindow reaches the real preferences window through the program's link.
class PrefWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The companion window that the button shows draws the bundle's pictures.
        rt::SetAppResourceFolder(TOVARIN_RESOURCES_DIR);
        // Preferences are reset before the core is made, so each test's core sees the same
        // starting values.
        tovarin::preference::resetToStartValues();
        m_core = std::make_unique<tovarin::AppCore>(std::make_unique<FakeCompanion>(),
                                                    std::make_unique<tovarin::Window3Link>());
    }
    void TearDown() override
    {
        // Window3 and Window1 are reached through Instance and DestroyInstance, so they are
        // destroyed here to keep one test's window out of the next.
        Window3::DestroyInstance();
        tovarin::Window1::DestroyInstance();
        m_core.reset();
        rt::SetAppResourceFolder({});
        // Cleared so that the cancel test's check for an empty unhandled list sees only what its
        // own click left there.
        rt::testing::App().unhandled.clear();
    }

    tovarin::AppCore& core() { return *m_core; }
    PrivateFolders folders;
    rt::testing::ScopedScreen screen{1024, 768};

private:
    std::unique_ptr<tovarin::AppCore> m_core;
};

TEST_F(PrefWindowTest, FirstOpeningTakesTheDefaultPlaceLeftOfTheCentre)
{
    core().ShowPrefWindow();
    Window3& window = Window3::Instance();
    EXPECT_TRUE(AppData().preferenceMode);
    EXPECT_TRUE(window.Visible());
    // The width is fixed at 257 and feeds the left computed below.
    EXPECT_EQ(window.Width(), 257);
    EXPECT_EQ(window.Top(), 154);  // 768 / 5 = 153.6
    EXPECT_EQ(window.Left(), 127); // (1024 - 257) / 2 - 257 = 126.5
}

TEST_F(PrefWindowTest, RememberedPlaceIsUsedCoordinateByCoordinate)
{
    AppData().prefWinTop = 5; // below 10: none remembered
    AppData().prefWinLeft = 300;
    core().ShowPrefWindow();
    EXPECT_EQ(Window3::Instance().Top(), 154);
    EXPECT_EQ(Window3::Instance().Left(), 300);
}

TEST_F(PrefWindowTest, OpeningAgainMovesItBack)
{
    core().ShowPrefWindow();
    Window3::Instance().SetLeft(500);
    core().ShowPrefWindow();
    // SetLeft records no place, so the second opening computes the default left of 127 again.
    EXPECT_EQ(Window3::Instance().Left(), 127);
}

TEST_F(PrefWindowTest, ItsCancelButtonLeavesPreferenceModeAndShowsTheCompanionWindow)
{
    core().ShowPrefWindow();
    Window3& window = Window3::Instance();
    ASSERT_NE(window.myPreferenceControl1, nullptr);
    const rt::PushButton* cancel = window.myPreferenceControl1->PushButton1[1];
    ASSERT_NE(cancel, nullptr);
    {
        rt::testing::WindowHarness harness(window);
        // Clicks 10 pixels inside the cancel button. The point is the control's offset in the
        // window plus the button's offset in the control.
        harness.click(window.myPreferenceControl1->Left() + cancel->Left() + 10,
                      window.myPreferenceControl1->Top() + cancel->Top() + 10);
    }
    EXPECT_TRUE(rt::testing::App().unhandled.empty()) << ::testing::PrintToString(rt::testing::App().unhandled);
    EXPECT_FALSE(AppData().preferenceMode);
    EXPECT_TRUE(window.Closed());
    // Closing records the place the window had, which here is the default from opening.
    EXPECT_EQ(AppData().prefWinLeft, 127);
    EXPECT_EQ(AppData().prefWinTop, 154);
    ASSERT_TRUE(tovarin::Window1::Exists());
    EXPECT_TRUE(tovarin::Window1::Instance().Visible());
}

} // namespace
} // namespace apptest

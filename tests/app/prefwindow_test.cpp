// Opening the preferences window at its remembered or default place.

#include <gtest/gtest.h>

#include "appfixture.h"
#include "prefswindow/window3.h"

namespace apptest {
namespace {

using tovarin::AppData;
using tovarin::Window3;

class PrefWindowTest : public ::testing::Test {
protected:
    void SetUp() override { m_core = std::make_unique<tovarin::AppCore>(std::make_unique<FakeCompanion>()); }
    void TearDown() override
    {
        Window3::DestroyInstance();
        m_core.reset();
    }

    tovarin::AppCore& core() { return *m_core; }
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
    EXPECT_EQ(window.Width(), 257);
    EXPECT_EQ(window.Top(), 154);   // 768 / 5 = 153.6
    EXPECT_EQ(window.Left(), 127);  // (1024 - 257) / 2 - 257 = 126.5
}

TEST_F(PrefWindowTest, RememberedPlaceIsUsedCoordinateByCoordinate)
{
    AppData().prefWinTop = 5;  // below 10: none remembered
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
    EXPECT_EQ(Window3::Instance().Left(), 127);
}

} // namespace
} // namespace apptest

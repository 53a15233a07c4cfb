#include "companion/geometry.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/preference.h"
#include "tests/companion/fixture.h"

namespace {

namespace fs = std::filesystem;
namespace pref = tovarin::preference;
using tovarin::CompanionRect;
using tovarin::FinderBounds;
using tovarin::FollowCompanion;
using tovarin::ParseFinderBounds;
using tovarin::PlaceCompanion;
using tovarin::StoredCompanionBounds;

const rt::ScreenInfo SCREEN{0, 0, 1440, 900, 0, 0, 1440, 900};
constexpr int TOP_LINE = 44;

TEST(FinderBoundsText, OnlyFourIntegersNamingARealRectangleAreBounds)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<FinderBounds> expected;
    };
    const Case cases[] = {
        {"plain", "200,100,1000,700", FinderBounds{200, 100, 1000, 700}},
        {"off the left of the screen", "-40,22,800,600", FinderBounds{-40, 22, 800, 600}},
        {"failed query", "", std::nullopt},
        {"failure word", "NG", std::nullopt},
        {"three fields", "1,2,3", std::nullopt},
        {"five fields", "1,2,3,4,5", std::nullopt},
        {"empty field", "1,,3,4", std::nullopt},
        {"not a number", "a,2,30,40", std::nullopt},
        {"trailing text", "1,2,30,40x", std::nullopt},
        {"leading space", " 1,2,30,40", std::nullopt},
        {"plus sign", "+1,2,30,40", std::nullopt},
        {"left equals right", "100,100,100,700", std::nullopt},
        {"left beyond right", "900,100,100,700", std::nullopt},
        {"top equals bottom", "100,700,1000,700", std::nullopt},
        {"top below bottom", "100,800,1000,700", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFinderBounds(c.text), c.expected) << c.name;
}

// The companion window following the target window: one row per column and
// limit of the placing table.
TEST(PlaceCompanion, FollowsTheTargetOverItsSidebarOrBesideIt)
{
    struct Case {
        const char* name;
        FinderBounds finder;
        int sidebar;
        bool older;
        int widthInForce; // the window's width once the new one is applied
        int mode;
        std::optional<int> width;
        int left;
        int top;
        std::optional<int> height;
    };
    const Case cases[] = {
        {"over the sidebar", {200, 100, 1000, 700}, 180, false, 180, 0, 180, 200, 144, 700 - 144 - 24},
        {"over the sidebar, older", {200, 100, 1000, 700}, 180, true, 178, 0, 178, 206, 144, 700 - 144 - 25},
        {"left edge off screen", {-40, 100, 1000, 700}, 180, false, 180, 0, 180, 0, 144, 532},
        {"left edge off screen, older", {-40, 100, 1000, 700}, 180, true, 178, 0, 178, 6, 144, 531},
        {"top under 24 goes to 50", {200, -30, 1000, 700}, 180, false, 180, 0, 180, 200, 50, 700 - 50 - 24},
        {"sidebar as wide as the screen", {200, 100, 1000, 700}, 1440, false, 300, 0, std::nullopt, 200, 144, 532},
        {"beside", {400, 100, 1000, 700}, 0, false, 300, 1, std::nullopt, 400 - 300 - 1, 112, 700 - 112},
        {"beside, older", {400, 100, 1000, 700}, 0, true, 300, 1, std::nullopt, 99, 112, 588},
        {"beside, no room on the left", {100, 100, 1000, 700}, 0, false, 300, 1, std::nullopt, 5, 112, 588},
        {"beside, top under 24", {400, 5, 1000, 700}, 0, false, 300, 1, std::nullopt, 99, 50, 650},
        {"beside, taller than the screen",
         {400, 100, 1000, 1100},
         0,
         false,
         300,
         1,
         std::nullopt,
         99,
         112,
         std::nullopt},
        {"over, taller than the screen", {200, 100, 1000, 1068}, 180, false, 180, 0, 180, 200, 144, std::nullopt},
        // The older file manager tests B - Top - 24 and sets one less.
        {"older, just below the screen", {200, 100, 1000, 1067}, 180, true, 178, 0, 178, 206, 144, 1067 - 144 - 25},
        {"older, at the screen height", {200, 100, 1000, 1068}, 180, true, 178, 0, 178, 206, 144, std::nullopt},
    };
    for (const Case& c : cases) {
        const tovarin::CompanionPlacement p = PlaceCompanion(c.finder, c.sidebar, TOP_LINE, c.older, SCREEN);
        EXPECT_EQ(p.positionMode, c.mode) << c.name;
        EXPECT_EQ(p.width, c.width) << c.name;
        EXPECT_EQ(p.leftFor(c.widthInForce), c.left) << c.name;
        EXPECT_EQ(p.top, c.top) << c.name;
        EXPECT_EQ(p.heightFor(p.top), c.height) << c.name;
    }
}

// The target window following the companion window: one row per column.
TEST(FollowCompanion, SendsTheTargetItsBoundsAndSidebar)
{
    struct Case {
        const char* name;
        CompanionRect companion;
        bool older;
        int mode;
        FinderBounds bounds;
        int sidebar;
    };
    const Case cases[] = {
        {"over the sidebar", {200, 144, 180, 532}, false, 0, {200, 100, 1000, 700}, 180},
        {"over the sidebar, older", {206, 144, 178, 531}, true, 0, {200, 100, 1000, 700}, 180},
        {"beside", {99, 112, 300, 588}, false, 1, {400, 100, 1000, 700}, 0},
        {"beside, older", {99, 112, 300, 588}, true, 1, {400, 100, 1000, 700}, 0},
    };
    for (const Case& c : cases) {
        const std::optional<tovarin::FinderCommand> command =
            FollowCompanion(c.companion, 1000, TOP_LINE, c.older, c.mode);
        ASSERT_TRUE(command) << c.name;
        EXPECT_TRUE(command->send) << c.name;
        EXPECT_EQ(command->bounds, c.bounds) << c.name;
        EXPECT_EQ(command->sidebarWidth, c.sidebar) << c.name;
    }
    const std::optional<tovarin::FinderCommand> none =
        FollowCompanion({200, 144, 180, 532}, 1000, TOP_LINE, false, 2);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->send) << "a position mode other than 0 and 1 sends nothing";
}

TEST(FollowCompanion, NeverSendsBoundsThatAreNoRectangle)
{
    // Beside the target, a companion window moved to the target's right edge
    // would put the target's left edge on or past its right edge.
    EXPECT_FALSE(FollowCompanion({700, 144, 300, 532}, 1000, TOP_LINE, false, 1));
    EXPECT_FALSE(FollowCompanion({699, 144, 300, 532}, 1000, TOP_LINE, false, 1));
    EXPECT_TRUE(FollowCompanion({698, 144, 300, 532}, 1000, TOP_LINE, false, 1));
    // Over the sidebar, a companion window right of the target's right edge.
    EXPECT_FALSE(FollowCompanion({1000, 144, 180, 532}, 1000, TOP_LINE, false, 0));
}

// Both directions in turn give the target window back its own bounds and
// sidebar width whenever no limit applied.
TEST(Docking, TheTwoDirectionsAreInverses)
{
    const FinderBounds targets[] = {{200, 100, 1000, 700}, {320, 30, 960, 480}, {350, 60, 1200, 880}};
    for (const bool older : {false, true}) {
        for (const int sidebar : {0, 150, 220}) {
            for (const FinderBounds& finder : targets) {
                const tovarin::CompanionPlacement p = PlaceCompanion(finder, sidebar, TOP_LINE, older, SCREEN);
                // Beside the target, a width that leaves room on its left.
                const int width = p.width.value_or(150);
                const CompanionRect placed{p.leftFor(width), p.top, width, *p.heightFor(p.top)};
                const auto back = FollowCompanion(placed, finder.right, TOP_LINE, older, p.positionMode);
                ASSERT_TRUE(back);
                EXPECT_EQ(back->bounds, finder) << "older " << older << ", sidebar " << sidebar;
                EXPECT_EQ(back->sidebarWidth, sidebar) << "older " << older;
            }
        }
    }
}

// The bounds the window opens with while following is off: the size is
// limited first, then the position is held on the screen with that size.
TEST(StoredCompanionBounds, LimitsTheSizeThenKeepsTheWindowOnTheScreen)
{
    const rt::ScreenInfo small{0, 0, 300, 200, 0, 0, 300, 200};
    struct Case {
        const char* name;
        CompanionRect stored;
        CompanionRect expected;
        rt::ScreenInfo screen = SCREEN;
    };
    // SCREEN leaves 1440 - 5 - 7 = 1428 pixels of width and 900 - 45 - 5 =
    // 850 of height; the window takes 135 x 178 to 400 x 1100.
    const Case cases[] = {
        {"inside stays", {100, 120, 250, 500}, {100, 120, 250, 500}},
        {"width exactly the maximum", {100, 120, 400, 500}, {100, 120, 400, 500}},
        {"width one over the maximum", {100, 120, 401, 500}, {100, 120, 400, 500}},
        // What reading gives for a stored width of 2000: left 1440 - 2000 - 7.
        {"left pushed off the screen by a stored width", {-567, 120, 2000, 500}, {5, 120, 400, 500}},
        {"right edge held with the limited width", {1200, 120, 500, 500}, {1033, 120, 400, 500}},
        {"right edge exactly at the margin", {1033, 120, 400, 500}, {1033, 120, 400, 500}},
        {"right edge one past the margin", {1034, 120, 400, 500}, {1033, 120, 400, 500}},
        {"width exactly the minimum", {100, 120, 135, 500}, {100, 120, 135, 500}},
        {"width one under the minimum", {100, 120, 134, 500}, {100, 120, 135, 500}},
        {"height exactly the minimum", {100, 120, 250, 178}, {100, 120, 250, 178}},
        {"height one under the minimum", {100, 120, 250, 177}, {100, 120, 250, 178}},
        {"height exactly the screen's room", {100, 45, 250, 850}, {100, 45, 250, 850}},
        {"height one over the screen's room", {100, 45, 250, 851}, {100, 45, 250, 850}},
        // The window's own maximum is taller than this screen.
        {"height at the window's maximum", {100, -205, 250, 1100}, {100, 45, 250, 850}},
        {"bottom edge held with the limited height", {100, 500, 250, 1000}, {100, 45, 250, 850}},
        {"nothing stored yet", {0, 0, 0, 0}, {5, 45, 135, 178}},
        {"the minimum wins on a screen too small for it", {0, 0, 300, 300}, {5, 17, 288, 178}, small},
    };
    for (const Case& c : cases) {
        const CompanionRect r = StoredCompanionBounds(c.stored, tovarin::COMPANION_SIZE_LIMITS, c.screen);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_EQ(r.height, c.expected.height) << c.name;
    }
}

using StoredBoundsWindowTest = companiontest::CompanionTest;

// The whole path: a file holding a size beyond the window's maximum, read at
// start-up, and the window opened with following off.
TEST_F(StoredBoundsWindowTest, AStoredSizeBeyondTheMaximumOpensOnTheScreen)
{
    fs::create_directories(m_config.path() / "com.varnoke.preferences");
    std::ofstream(m_config.path() / "com.varnoke.preferences" / "tovarin.prefs", std::ios::binary)
        << "<prop><left>1200</left><top>300</top><width>2000</width><height>1500</height>"
           "<SyncFinderState>NO</SyncFinderState></prop>";
    pref::readPrefs();
    ASSERT_EQ(pref::SyncFinderState, "NO");

    // Reading held the position with the stored size: left 1440 - 2000 - 7.
    ASSERT_EQ(pref::WinLeft, -567);

    tovarin::Window1& w = window();
    EXPECT_EQ(w.Width(), 400);
    EXPECT_EQ(w.Height(), 850);
    EXPECT_EQ(w.Left(), 5);
    EXPECT_EQ(w.Top(), 45);
}

} // namespace

#include "companion/geometry.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using tovarin::CompanionRect;
using tovarin::FinderBounds;
using tovarin::FollowCompanion;
using tovarin::ParseFinderBounds;
using tovarin::PlaceCompanion;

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
        int widthInForce;  // the window's width once the new one is applied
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
        {"beside, taller than the screen", {400, 100, 1000, 1100}, 0, false, 300, 1, std::nullopt, 99, 112,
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
    const std::optional<tovarin::FinderCommand> none = FollowCompanion({200, 144, 180, 532}, 1000, TOP_LINE, false, 2);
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

} // namespace

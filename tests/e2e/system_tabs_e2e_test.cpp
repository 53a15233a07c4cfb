// The stack list's tabs with the real programs: "+" adds the folder shown in
// the file-manager window, picking a tab shows its folder there, the current
// unmarked tab follows the window and a marked one keeps its folder.

#include <gtest/gtest.h>

#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::Rect;

class SystemTabs : public e2etest::SystemTest {
protected:
    bool launch(e2etest::System& s) override
    {
        for (const char* folder : {"Music", "Pictures", "Projects"})
            fs::create_directories(s.home() / folder);
        return s.startStandin(s.home(), "200,100,1000,640", 170) && s.startTovarin() && s.docked();
    }

    // The stack section laid out for `tabs` tabs, the separator where it
    // starts (each tab 22 pixels, the list right above the 26-pixel
    // toolbar strip, its header row 20 above it with "+" at its right end).
    // Each waits until the stack section shows the change.
    bool clickPlus(int tabs)
    {
        const std::optional<Rect> w = sys().companion();
        return w
               && sys().clickAndWaitChange(
                   w->right() - 9, w->bottom() - 38 - 22 * tabs,
                   {w->left, w->bottom() - 26 - 22 * (tabs + 1), w->width, 22 * (tabs + 1)});
    }
    bool clickTab(int tabs, int row)
    {
        const std::optional<Rect> w = sys().companion();
        return w && sys().clickTovarin(w->left + 80, w->bottom() - 15 - 22 * tabs + 22 * row);
    }
    bool clickMark(int tabs, int row)
    {
        const std::optional<Rect> w = sys().companion();
        const int y = w ? w->bottom() - 15 - 22 * tabs + 22 * row : 0;
        return w && sys().clickAndWaitChange(w->left + 20, y, {w->left + 10, y - 8, 20, 16});
    }
    std::string path(const char* folder) { return sys().colonPath(sys().home() / folder); }
};

TEST_P(SystemTabs, PlusAddsTheFolderShownAndPickingATabShowsItsFolder)
{
    e2etest::System& s = sys();
    // Projects, added and marked; then Music, added on top.
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Projects"));
    ASSERT_TRUE(clickPlus(0));
    ASSERT_TRUE(clickMark(1, 0));
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Music"));
    ASSERT_TRUE(clickPlus(1));

    // The list now holds Music over Projects: each pick shows its folder.
    ASSERT_TRUE(clickTab(2, 1));
    EXPECT_TRUE(s.waitFrontPath(path("Projects"))) << s.frontPath();
    ASSERT_TRUE(clickTab(2, 0));
    EXPECT_TRUE(s.waitFrontPath(path("Music"))) << s.frontPath();
}

TEST_P(SystemTabs, TheCurrentUnmarkedTabFollowsTheWindowAndAMarkedOneKeepsItsFolder)
{
    e2etest::System& s = sys();
    // Music (current, unmarked) over Projects (marked), from the flow before.
    ASSERT_TRUE(s.waitFrontPath(path("Music")));
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Pictures"));
    ASSERT_TRUE(clickTab(2, 1));
    EXPECT_TRUE(s.waitFrontPath(path("Projects"))) << "the marked tab lost its folder: " << s.frontPath();
    ASSERT_TRUE(clickTab(2, 0));
    EXPECT_TRUE(s.waitFrontPath(path("Pictures"))) << "the current tab did not follow: " << s.frontPath();
}

INSTANTIATE_SYSTEM_SUITE(SystemTabs);

} // namespace

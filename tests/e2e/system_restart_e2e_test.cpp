// Quit and start again with the real programs: what the user set up (the
// tabs, the separator, a section closed, a setting, the window's place) is
// written at quit and comes back at the next start.

#include <cstdlib>

#include <gtest/gtest.h>

#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::DEADLINE_MS;
using e2etest::Rect;

// The number in element `name` of the preferences text (-1 when missing).
int element(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("<" + name + ">");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size() + 2);
}

class SystemRestart : public e2etest::SystemTest {
protected:
    bool launch(e2etest::System& s) override
    {
        for (const char* folder : {"Music", "Projects"})
            fs::create_directories(s.home() / folder);
        return s.startStandin(s.home(), "200,100,1000,640", 170) && s.startTovarin() && s.docked();
    }

    // Clicks into the stack list's row `row`, whose list starts at `listTop`
    // of the window, and waits until the file manager shows `folder`.
    bool pickShows(int listTop, int row, const char* folder)
    {
        e2etest::System& s = sys();
        const std::optional<Rect> w = s.companion();
        return w && s.clickTovarin(w->left + 80, w->top + listTop + 22 * row + 11)
               && s.waitFrontPath(s.colonPath(s.home() / folder));
    }
    // Moves the pointer off the windows, so that no hover shows.
    bool pointerAway() { return sys().xdotool("mousemove 1270 790"); }
};

TEST_P(SystemRestart, TabsSeparatorBoundsAndSettingsComeBack)
{
    e2etest::System& s = sys();
    const Rect before = s.companion().value_or(Rect{});
    const int H = before.height;

    // Two tabs: Projects marked below, Music on top (the stack list's own
    // flows are in system_tabs_e2e_test.cpp).
    auto plus = [&](int tabs) {
        return s.clickAndWaitChange(
            before.right() - 9, before.bottom() - 38 - 22 * tabs,
            {before.left, before.bottom() - 26 - 22 * (tabs + 1), before.width, 22 * (tabs + 1)});
    };
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Projects"));
    ASSERT_TRUE(plus(0));
    const int markY = before.bottom() - 15 - 22;
    ASSERT_TRUE(s.clickAndWaitChange(before.left + 20, markY, {before.left + 10, markY - 8, 20, 16}));
    ASSERT_TRUE(s.showFolderAndFollow(s.home() / "Music"));
    ASSERT_TRUE(plus(1));

    // The separator, 2 pixels above the stack's header row, dragged 60
    // pixels up.
    const int barTop = H - 22 * 2 - 48;
    ASSERT_TRUE(s.drag(before.left + before.width / 2, before.top + barTop + 4, before.left + before.width / 2,
                       before.top + barTop + 4 - 60));
    // A setting: the name-clash policy, numbered names.
    const std::optional<Rect> prefs = s.openPrefsWindow();
    ASSERT_TRUE(prefs);
    ASSERT_TRUE(s.choosePopupEntry(prefs->left + 141 + 47, prefs->top + 288 + 10, 1));
    ASSERT_TRUE(s.applyPrefs(*prefs));
    ASSERT_TRUE(s.docked());

    ASSERT_TRUE(s.quitTovarin());
    const std::string saved = rt::testing::readFile(s.prefsFile());
    EXPECT_EQ(element(saved, "left"), before.left) << saved;
    EXPECT_EQ(element(saved, "top"), before.top) << saved;
    EXPECT_EQ(element(saved, "width"), before.width) << saved;
    EXPECT_EQ(element(saved, "height"), before.height) << saved;
    EXPECT_EQ(element(saved, "SeparaterPos"), H - (barTop - 60)) << saved;
    EXPECT_EQ(element(saved, "FileCopyExecType"), 1) << saved;

    ASSERT_TRUE(s.startTovarin());
    ASSERT_TRUE(s.docked());
    EXPECT_EQ(s.companion(), before);
    // The list starts 22 pixels below the bar: the tabs where they were.
    const int listTop = barTop - 60 + 22;
    EXPECT_TRUE(pickShows(listTop, 1, "Projects")) << s.frontPath();
    EXPECT_TRUE(pickShows(listTop, 0, "Music")) << s.frontPath();

    // What was read is written back at the next quit.
    ASSERT_TRUE(s.quitTovarin());
    const std::string again = rt::testing::readFile(s.prefsFile());
    EXPECT_EQ(element(again, "SeparaterPos"), element(saved, "SeparaterPos")) << again;
    EXPECT_EQ(element(again, "FileCopyExecType"), 1) << again;
    const std::size_t tabs = again.find("<RECORD>");
    ASSERT_NE(tabs, std::string::npos) << again;
    EXPECT_EQ(again.substr(tabs), saved.substr(saved.find("<RECORD>")));
    ASSERT_TRUE(s.startTovarin());
    ASSERT_TRUE(s.docked());
}

TEST_P(SystemRestart, AClosedSectionStaysClosed)
{
    e2etest::System& s = sys();
    const Rect w = s.companion().value_or(Rect{});
    // The stack section's triangle, at the left end of its header row, 2
    // pixels below the separator that the flow before placed.
    const std::string before = rt::testing::readFile(s.prefsFile());
    const int separatorPos = element(before, "SeparaterPos");
    ASSERT_GT(separatorPos, 0) << before;
    const int headerTop = w.height - separatorPos + 2;
    const Rect lower{w.left, w.top + headerTop - 4, w.width, w.height - headerTop + 4 - 26};
    ASSERT_TRUE(s.clickAndWaitChange(w.left + 12, w.top + headerTop + 9, lower));
    ASSERT_TRUE(pointerAway());
    // The section's new look, once it holds still.
    std::vector<e2etest::Rgb> closed = s.pixels(lower);
    ASSERT_TRUE(e2etest::waitFor(
        [&] {
            const auto now = s.pixels(lower);
            const bool still = now == closed;
            closed = now;
            return still;
        },
        DEADLINE_MS));

    ASSERT_TRUE(s.quitTovarin());
    const std::string saved = rt::testing::readFile(s.prefsFile());
    EXPECT_NE(saved.find("<Part2Mode>OFF</Part2Mode>"), std::string::npos) << saved;
    ASSERT_TRUE(s.startTovarin());
    ASSERT_TRUE(s.docked());
    ASSERT_TRUE(pointerAway());
    EXPECT_TRUE(e2etest::waitFor([&] { return s.pixels(lower) == closed; }, DEADLINE_MS))
        << "the stack section does not look as it did before the quit";
}

INSTANTIATE_SYSTEM_SUITE(SystemRestart);

} // namespace

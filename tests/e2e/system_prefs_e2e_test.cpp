// The preferences window with the real programs: opened from the companion
// window's context menu, a setting changed there reaches the companion window
// with "設定" and the file at quit. (The name-clash policy chosen there is
// shown at work in system_fileops_e2e_test.cpp.)

#include <algorithm>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::Rect;
using e2etest::Rgb;

constexpr Rgb CUSTOM{250, 230, 200};
constexpr const char* PREFS_TITLE = "トヴァリン環境設定";
// The colour picker's title is its prompt.
constexpr const char* PICKER_TITLE = "バックカラーを選択";
constexpr Rgb DEFAULT_COLOUR{214, 221, 229};

class SystemPrefs : public e2etest::SystemTest {
protected:
    // A preferences file with a custom window colour.
    bool launch(e2etest::System& s) override
    {
        rt::testing::writeFile(s.prefsFile(), "<prop><WinColor>250,230,200</WinColor><WinColorMode>3</WinColorMode>"
                                              "</prop>");
        fs::create_directories(s.home() / "Documents");
        return s.startStandin(s.home(), "200,100,1000,640", 170) && s.startTovarin() && s.docked();
    }

    // The colour most of the toolbar strip shows: the window's own.
    Rgb windowColour()
    {
        const Rect w = sys().companion().value_or(Rect{});
        return sys().commonColour({w.left, w.bottom() - 24, w.width, 22});
    }
    bool colourBecomes(const Rgb& colour)
    {
        return e2etest::waitFor([&] { return windowColour() == colour; }, e2etest::DEADLINE_MS);
    }
};

TEST_P(SystemPrefs, WindowColourChosenInThePreferencesWindowIsApplied)
{
    e2etest::System& s = sys();
    EXPECT_TRUE(colourBecomes(CUSTOM)) << windowColour();

    const std::optional<Rect> prefs = s.openPrefsWindow();
    ASSERT_TRUE(prefs) << "no preferences window";
    // While it is open the companion window hides.
    EXPECT_TRUE(e2etest::waitFor([&] { return !s.companion(); }, e2etest::DEADLINE_MS));
    // "デフォルト（ブルー）" on the first page, at 71, 86.
    ASSERT_TRUE(s.clickTovarin(prefs->left + 71 + 8, prefs->top + 86 + 10));
    ASSERT_TRUE(s.applyPrefs(*prefs));
    ASSERT_TRUE(s.docked());
    EXPECT_TRUE(colourBecomes(DEFAULT_COLOUR)) << windowColour();

    // The file keeps it from the quit on.
    ASSERT_TRUE(s.quitTovarin());
    const std::string text = rt::testing::readFile(s.prefsFile());
    EXPECT_NE(text.find("<WinColorMode>0</WinColorMode>"), std::string::npos) << text;
    ASSERT_TRUE(s.startTovarin());
    ASSERT_TRUE(s.docked());
    EXPECT_TRUE(colourBecomes(DEFAULT_COLOUR)) << windowColour();
}

// The colour well opens the picker over the preferences window, and once it
// closes (the file manager then comes to the front) the preferences window
// still stands over the file-manager window: the person sees it and its
// buttons, with or without a window manager.
TEST_P(SystemPrefs, ColourPickerStandsAboveThePreferencesWindowAndItAboveTheFileManager)
{
    e2etest::System& s = sys();
    ASSERT_TRUE(s.docked());
    const std::optional<Rect> prefs = s.openPrefsWindow();
    ASSERT_TRUE(prefs) << "no preferences window";
    const auto order = [&] {
        std::ostringstream os;
        os << "picker " << s.tovarinPlace(PICKER_TITLE) << ", preferences " << s.tovarinPlace(PREFS_TITLE)
           << ", file manager " << s.standinPlace();
        return os.str();
    };
    EXPECT_TRUE(e2etest::waitFor([&] { return s.tovarinPlace(PREFS_TITLE) > s.standinPlace(); })) << order();

    // The well of the window colour: 18 x 18 at 169, 109.
    ASSERT_TRUE(s.clickTovarinUntil(prefs->left + 169 + 9, prefs->top + 109 + 9, [&] {
        return s.tovarinPlace(PICKER_TITLE) >= 0;
    })) << "no colour picker";
    EXPECT_TRUE(e2etest::waitFor([&] {
        const int picker = s.tovarinPlace(PICKER_TITLE);
        const int preferences = s.tovarinPlace(PREFS_TITLE);
        return picker > preferences && preferences > s.standinPlace();
    })) << order();

    // Escape cancels the picker; the file manager comes to the front (it
    // takes the focus), and the preferences window stays over it.
    ASSERT_TRUE(s.key("Escape"));
    ASSERT_TRUE(e2etest::waitFor([&] { return s.tovarinPlace(PICKER_TITLE) < 0; })) << "the picker stays open";
    EXPECT_TRUE(e2etest::waitFor([&] { return s.standinFocused(); })) << "the file manager did not come forward";
    EXPECT_TRUE(e2etest::waitFor([&] { return s.tovarinPlace(PREFS_TITLE) > s.standinPlace(); })) << order();

    // "キャンセル" (68 x 18 at 89, 405) closes it; the companion window is back.
    EXPECT_TRUE(s.clickTovarinUntil(prefs->left + 89 + 34, prefs->top + 405 + 9, [&] { return !s.prefsWindow(); }));
    EXPECT_TRUE(s.docked());
}

// The frame the window's layout gives: its title, a minimise box, no close
// or zoom box, a fixed size; and, unlike the companion window, an entry in
// the task bar (it can be minimised). Read back from X.
TEST_P(SystemPrefs, PreferencesWindowHasItsTitleAndAMinimiseBoxOnly)
{
    e2etest::System& s = sys();
    ASSERT_TRUE(s.docked());
    const std::optional<Rect> prefs = s.openPrefsWindow();
    ASSERT_TRUE(prefs) << "no preferences window";
    const xcb_window_t w = s.prefsClient();
    ASSERT_NE(w, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    const e2etest::XDisplay& x = s.display();

    constexpr uint32_t FUNCTIONS = 1, DECORATIONS = 2;
    constexpr uint32_t FUNC_ALL = 1, FUNC_RESIZE = 2, FUNC_MINIMIZE = 8, FUNC_MAXIMIZE = 16, FUNC_CLOSE = 32;
    constexpr uint32_t DECOR_ALL = 1, DECOR_RESIZEH = 4, DECOR_TITLE = 8, DECOR_MINIMIZE = 32, DECOR_MAXIMIZE = 64;
    const std::vector<uint32_t> motif = x.values(w, "_MOTIF_WM_HINTS", x.atom("_MOTIF_WM_HINTS"));
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[0] & (FUNCTIONS | DECORATIONS), FUNCTIONS | DECORATIONS);
    EXPECT_EQ(motif[1] & (FUNC_ALL | FUNC_RESIZE | FUNC_MINIMIZE | FUNC_MAXIMIZE | FUNC_CLOSE), FUNC_MINIMIZE);
    EXPECT_EQ(motif[2] & (DECOR_ALL | DECOR_RESIZEH | DECOR_TITLE | DECOR_MINIMIZE | DECOR_MAXIMIZE),
              DECOR_TITLE | DECOR_MINIMIZE);
    // A fixed size: 257 x 441 at least and at most.
    const std::vector<uint32_t> hints = x.values(w, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_GE(hints.size(), 9u);
    EXPECT_EQ((std::vector<uint32_t>{hints[5], hints[6], hints[7], hints[8]}),
              (std::vector<uint32_t>{257, 441, 257, 441}));
    const std::vector<uint32_t> state = x.values(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_EQ(std::find(state.begin(), state.end(), x.atom("_NET_WM_STATE_SKIP_TASKBAR")), state.end());

    if (s.windowManager() != e2etest::WindowManager::None) {
        // What the window manager offers: minimising and moving; neither
        // maximising nor resizing.
        std::vector<uint32_t> allowed;
        ASSERT_TRUE(e2etest::waitFor(
            [&] { return !(allowed = x.values(w, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)).empty(); },
            e2etest::DEADLINE_MS));
        auto offers = [&](const char* action) {
            return std::find(allowed.begin(), allowed.end(), x.atom(action)) != allowed.end();
        };
        EXPECT_TRUE(offers("_NET_WM_ACTION_MINIMIZE"));
        for (const char* action :
             {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
            EXPECT_FALSE(offers(action)) << action;
    }
    ASSERT_TRUE(s.applyPrefs(*prefs));
    EXPECT_TRUE(s.docked());
}

INSTANTIATE_SYSTEM_SUITE(SystemPrefs);

} // namespace

// The preferences window is never a dead end: minimised, it stays in the
// window manager's task bar and comes back with the re-open event (a second
// start of Tovarin, as tools/run makes it); clicked, it takes the keyboard,
// and Ctrl+Q there quits Tovarin as its close box does.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::Rect;

bool viewable(const e2etest::XDisplay& x, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x.connection(), xcb_get_window_attributes(x.connection(), w), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
}

bool holds(const e2etest::XDisplay& x, const std::vector<uint32_t>& atoms, const char* name)
{
    return std::find(atoms.begin(), atoms.end(), x.atom(name)) != atoms.end();
}

class SystemPrefsReach : public e2etest::SystemTest {
protected:
    bool launch(e2etest::System& s) override
    {
        return s.startStandin(s.home(), "200,100,1000,640", 170) && s.startTovarin() && s.docked();
    }
};

// Minimised through the window manager, the preferences window is one of
// its clients with nothing that keeps it out of a task bar (a task bar lists
// neither windows that ask to skip it, nor utility windows, nor windows
// transient for another); while it is minimised the companion window stays
// hidden, and the re-open event shows it again, in front. "設定" then
// brings the companion window back.
TEST_P(SystemPrefsReach, MinimisedPreferencesWindowStaysInTheTaskBarAndComesBackOnReopen)
{
    e2etest::System& s = sys();
    if (s.windowManager() == e2etest::WindowManager::None)
        GTEST_SKIP() << "without a window manager nothing minimises a window";
    ASSERT_TRUE(s.docked());
    const std::optional<Rect> prefs = s.openPrefsWindow();
    ASSERT_TRUE(prefs) << "no preferences window";
    const xcb_window_t w = s.prefsClient();
    ASSERT_NE(w, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    const e2etest::XDisplay& x = s.display();
    ASSERT_TRUE(e2etest::waitFor([&] { return !s.companion(); })) << "the companion window stays";

    ASSERT_TRUE(s.xdotool("windowminimize " + std::to_string(w)));
    ASSERT_TRUE(e2etest::waitFor([&] { return !viewable(x, w); })) << "the window manager did not minimise it";
    const std::vector<uint32_t> clients = x.values(x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    EXPECT_NE(std::find(clients.begin(), clients.end(), w), clients.end())
        << "not among the window manager's clients";
    EXPECT_FALSE(holds(x, x.values(w, "_NET_WM_STATE", XCB_ATOM_ATOM), "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(x.values(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).empty()) << "transient for another window";
    const std::vector<uint32_t> types = x.values(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    EXPECT_TRUE(types.empty() || types.front() == x.atom("_NET_WM_WINDOW_TYPE_NORMAL")) << "not a normal window";
    EXPECT_FALSE(s.companion()) << "the companion window shows while the preferences are open";

    ASSERT_TRUE(s.reopenTovarin()) << "the second start did not hand over the re-open event";
    // Mapped, in the normal state (ICCCM's WM_STATE; jwm leaves a stale
    // _NET_WM_STATE_HIDDEN on a window its program maps again), back where
    // it was (openbox animates the way back).
    ASSERT_TRUE(e2etest::waitFor([&] {
        const std::vector<uint32_t> state = x.values(w, "WM_STATE", x.atom("WM_STATE"));
        return viewable(x, w) && !state.empty() && state.front() == 1 && s.prefsWindow() == prefs;
    })) << "the re-open event did not bring it back: "
        << e2etest::describe(s.prefsWindow());
    EXPECT_FALSE(s.companion()) << "the companion window shows while the preferences are open";

    ASSERT_TRUE(s.applyPrefs(*prefs));
    EXPECT_TRUE(s.docked());
}

// A click on the preferences window gives it the keyboard (and only then:
// it opened without taking it); Ctrl+Q there quits Tovarin with 0, writing
// the settings as the close box does. The flow ends the suite's Tovarin.
TEST_P(SystemPrefsReach, CtrlQInTheClickedPreferencesWindowQuitsAndSaves)
{
    e2etest::System& s = sys();
    ASSERT_TRUE(s.docked());
    fs::remove(s.prefsFile());
    const std::optional<Rect> prefs = s.openPrefsWindow();
    ASSERT_TRUE(prefs) << "no preferences window";
    const xcb_window_t w = s.prefsClient();
    EXPECT_TRUE(e2etest::waitFor([&] { return s.standinFocused(); })) << "opening it took the keyboard";

    // An empty spot above the buttons (clicked again should a busy window
    // manager not have taken the first in yet).
    ASSERT_TRUE(s.clickTovarinUntil(prefs->left + 20, prefs->top + 390, [&] { return s.focusedIn(w); }))
        << "the click did not give it the keyboard";
    ASSERT_TRUE(s.key("ctrl+q"));
    EXPECT_TRUE(s.tovarinEnded()) << "Tovarin runs on, or ended with another status";
    EXPECT_TRUE(fs::exists(s.prefsFile())) << "the settings were not written";
}

INSTANTIATE_SYSTEM_SUITE(SystemPrefsReach);
INSTANTIATE_TEST_SUITE_P(Jwm, SystemPrefsReach, ::testing::Values(::e2etest::WindowManager::Jwm));

} // namespace

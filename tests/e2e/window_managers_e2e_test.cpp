// The whole system under window managers that frame or focus windows in
// their own way: evilwm, which draws a one-pixel border and no title bar and
// focuses every window it maps; awesome, which focuses every window it maps
// and the one under the pointer, parking the X focus on a window of its own
// for one that takes no input; herbstluftwm, which tiles the file-manager
// window wherever it asked to be; openbox, which carried a window whose move
// it was asked for at a quick click's press with the pointer afterwards;
// bspwm with every window floating, which says it keeps a window above
// others and does not; xmonad, which takes a click on a window it has not
// focused as the focus alone; i3, which stacks a floated window over the floating
// window transient for it; spectrwm, which carries out no move a program
// asks of its floating window; and a window manager that ends while Tovarin
// starts, leaving a map request unanswered.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "rt/io/process.h"
#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::Rect;

constexpr const char* EVILWM = "/usr/bin/evilwm";
constexpr const char* HERBSTLUFTWM = "/usr/bin/herbstluftwm";
constexpr const char* AWESOME = "/usr/bin/awesome";
constexpr const char* BSPWM = "/usr/bin/bspwm";
constexpr const char* CWM = "/usr/bin/cwm";
constexpr const char* FVWM3 = "/usr/bin/fvwm3";
constexpr const char* OPENBOX = "/usr/bin/openbox";
constexpr const char* TWM = "/usr/bin/twm";
constexpr const char* I3 = "/usr/bin/i3";
constexpr const char* SPECTRWM = "/usr/bin/spectrwm";
constexpr const char* XMONAD = "/usr/bin/xmonad";
// How long the desktop is watched for a change it should not make: evilwm
// flickered the companion window about every 0.8 s.
constexpr int STILL_SPAN_MS = 6000;
// What of a manager's frame may stand over the file manager's strip: rt's
// own thin strip takes that much there.
constexpr int TITLE_BAR_OVER_STRIP = 20;

class WindowManagers : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = m_system.start();
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    // Starts a window manager on the test's display and waits until it has
    // announced itself on the root window.
    void startManager(rt::testing::ChildProcess& manager, const std::vector<std::string>& arguments)
    {
        {
            rt::testing::ScopedEnv display("DISPLAY", m_system.display().name());
            ASSERT_TRUE(manager.start(arguments));
        }
        const e2etest::XDisplay& x = m_system.display();
        ASSERT_TRUE(e2etest::waitFor([&] {
            return !x.values(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
        })) << arguments.front()
            << " did not come up";
    }

    // cwm with its built-in bindings (not the user's ~/.cwmrc), the stand-in
    // and Tovarin.
    void startUnderCwm()
    {
        const fs::path configuration = m_folder.write("cwmrc", "");
        startManager(m_manager, {CWM, "-c", configuration.string()});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
        ASSERT_TRUE(m_system.startTovarin());
    }

    // The same, and the preferences window opened. cwm gives the keyboard to
    // the window under the pointer: on a busy machine the keys that pick the
    // menu's entry went elsewhere now and then (1 of 8 runs beside
    // stress-ng), so the menu is asked for again.
    void startUnderCwmWithPreferences()
    {
        startUnderCwm();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_system.openPrefsWindow() || m_system.openPrefsWindow()) << "no preferences window";
    }

    // twm with Debian's own configuration's frame settings, not the user's
    // ~/.twmrc, with the font every X server has (twm ends without its
    // fonts) and in the C locale (its font sets otherwise warn of every
    // missing charset); the stand-in (its window in `standin`) and Tovarin.
    void startUnderTwm(xcb_window_t& standin)
    {
        const fs::path configuration =
            m_folder.write("twmrc", "NoGrabServer\nDecorateTransients\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
                                    "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
        {
            rt::testing::ScopedEnv display("DISPLAY", m_system.display().name());
            rt::testing::ScopedEnv locale("LC_ALL", "C");
            ASSERT_TRUE(m_manager.start({TWM, "-f", configuration.string()}));
        }
        const e2etest::XDisplay& x = m_system.display();
        ASSERT_TRUE(m_system.startStandin(m_system.home(), "240,80,1120,700", 200));
        // twm announces itself in no way: it is up once it has framed the
        // stand-in.
        ASSERT_TRUE(e2etest::waitFor([&] {
            const std::vector<xcb_window_t> windows = x.windowsOf(m_system.standinPid());
            standin = windows.size() == 1 ? windows.front() : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
            return standin != XCB_WINDOW_NONE && x.topLevelOf(standin) != standin;
        })) << "twm did not frame the file-manager window";
        ASSERT_TRUE(m_system.startTovarin());
    }

    // i3 with its default key and drag bindings, without its bar and the
    // programs its default configuration starts; the stand-in and Tovarin.
    void startUnderI3()
    {
        const fs::path configuration = m_folder.write("config", "font pango:monospace 8\n"
                                                                "floating_modifier Mod1\n"
                                                                "bindsym Mod1+Shift+space floating toggle\n");
        startManager(m_manager, {I3, "-c", configuration.string()});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
        ASSERT_TRUE(m_system.startTovarin());
    }

    // Under i3, the file-manager window docked to in its tile, then floated
    // from it by its key while the file manager has the focus (a click in
    // its item list); `tiled` is where its tile stood.
    void floatTheFileManagerUnderI3(Rect& tiled)
    {
        startUnderI3();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_system.docked()) << "not docked to the tiled window";
        const e2etest::XDisplay& x = m_system.display();
        const std::vector<xcb_window_t> standin = x.windowsOf(m_system.standinPid());
        ASSERT_EQ(standin.size(), 1u);
        tiled = x.geometryOf(standin.front());
        ASSERT_TRUE(
            m_system.clickUntil(tiled.left + 600, tiled.top + 300, [&] { return m_system.standinFocused(); }));
        ASSERT_TRUE(m_system.key("alt+shift+space"));
        ASSERT_TRUE(e2etest::waitFor([&] { return !(x.geometryOf(standin.front()) == tiled); }))
            << "i3 did not float the file-manager window";
    }

    // How often the companion window was mapped or unmapped, or moved,
    // during `spanMs` (looked at every 50 ms), from where it stood at `from`.
    int companionChangesDuring(std::optional<Rect> from, int spanMs)
    {
        std::optional<Rect> last = from;
        int changes = 0;
        (void)e2etest::waitFor(
            [&] {
                const std::optional<Rect> now = m_system.companion();
                if (now != last)
                    ++changes;
                last = now;
                return false;
            },
            spanMs);
        return changes;
    }

    // A click on rt's close box, on its strip right above the frame whose
    // top left corner is (`frameLeft`, `frameTop`), quits Tovarin, which
    // writes its settings. Should the click land before the box stands
    // there (a manager still restacking after a re-tile), it comes again.
    void closeBoxQuits(int frameLeft, int frameTop)
    {
        ASSERT_FALSE(fs::exists(m_system.prefsFile()));
        const int x = frameLeft + 4 + 5, y = frameTop - 16 + 2 + 5;
        const int pid = m_system.tovarinPid();
        (void)m_system.clickUntil(x, y, [&] { return m_system.tovarinEnded(0); });
        EXPECT_TRUE(m_system.tovarinEnded())
            << "Tovarin runs on; at " << x << "," << y << " stands " << m_system.describeAt(x, y) << " ("
            << (m_system.standsAt(pid, x, y) ? "Tovarin's" : "not Tovarin's") << "); the companion window at "
            << e2etest::describe(m_system.companion()) << ", the file-manager window stacked "
            << m_system.standinPlace() << ", the companion " << m_system.tovarinPlace("")
            << "; rt's close boxes: " << m_system.describeNamed("閉じる");
        EXPECT_TRUE(fs::exists(m_system.prefsFile())) << "the settings were not written";
    }

    // xmonad with its built-in configuration, not the user's, and its state
    // files in the test's folder; answers once it manages the windows.
    void startXmonad()
    {
        const e2etest::XDisplay& x = m_system.display();
        {
            rt::testing::ScopedEnv display("DISPLAY", x.name());
            rt::testing::ScopedEnv home("HOME", m_folder.path().string());
            rt::testing::ScopedEnv config("XDG_CONFIG_HOME", (m_folder.path() / "config").string());
            rt::testing::ScopedEnv data("XDG_DATA_HOME", (m_folder.path() / "data").string());
            rt::testing::ScopedEnv cache("XDG_CACHE_HOME", (m_folder.path() / "cache").string());
            ASSERT_TRUE(m_manager.start({XMONAD}));
        }
        // xmonad announces itself in no way: it is up once it redirects the
        // root window's children.
        const auto redirected = [&] {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                x.connection(), xcb_get_window_attributes(x.connection(), x.root()), nullptr);
            const bool taken = a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
            std::free(a);
            return taken;
        };
        ASSERT_TRUE(e2etest::waitFor(redirected)) << "xmonad did not come up";
    }

    // The companion window's own X window (none while it is not viewable).
    xcb_window_t companionClient()
    {
        const std::vector<xcb_window_t> windows = m_system.display().windowsOf(m_system.tovarinPid());
        return windows.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : windows.front();
    }

    // Whether the companion window was mapped or unmapped at any look during
    // `spanMs` (it is expected to stay as it is).
    bool companionChangesWithin(int spanMs)
    {
        const bool shown = m_system.companion().has_value();
        return e2etest::waitFor([&] { return m_system.companion().has_value() != shown; }, spanMs);
    }

    e2etest::System m_system{e2etest::WindowManager::None};
    // For the helpers below: the manager they start, and a folder for its
    // configuration. Declared after the system, so that the manager ends
    // first.
    rt::testing::TempDir m_folder;
    rt::testing::ChildProcess m_manager;
};

TEST_F(WindowManagers, UnderEvilwmTheCompanionWindowStaysStillAndItsOwnCloseBoxQuits)
{
    if (!fs::exists(EVILWM))
        GTEST_SKIP() << "evilwm is not installed (tools/setup installs it)";
    rt::testing::ChildProcess evilwm;
    {
        rt::testing::ScopedEnv display("DISPLAY", m_system.display().name());
        // Its default font is not on every X server; "fixed" is built into all.
        ASSERT_TRUE(evilwm.start({EVILWM, "-fn", "fixed"}));
    }
    const e2etest::XDisplay& x = m_system.display();
    ASSERT_TRUE(e2etest::waitFor([&] {
        return !x.values(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
    })) << "evilwm did not come up";

    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());
    ASSERT_TRUE(m_system.docked());
    // evilwm focuses the companion window when it maps it, although the
    // window takes no input: the file manager stays the front program.
    EXPECT_FALSE(companionChangesWithin(STILL_SPAN_MS)) << "the companion window was hidden or shown again";
    ASSERT_TRUE(m_system.companion().has_value());

    // evilwm's frame: a border and no title bar. rt's close box sits on a
    // strip right above the frame, at its left end.
    const xcb_window_t client = companionClient();
    ASSERT_NE(client, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    const Rect content = x.geometryOf(client);
    const std::vector<uint32_t> extents = x.values(client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    const int left = extents.size() == 4 ? static_cast<int>(extents[0]) : 0;
    const int top = extents.size() == 4 ? static_cast<int>(extents[2]) : 0;
    closeBoxQuits(content.left - left, content.top - top);
}

TEST_F(WindowManagers, UnderATilingManagerTheCompanionDocksWhereXShowsTheFileManagerWindowAndStaysThere)
{
    if (!fs::exists(HERBSTLUFTWM))
        GTEST_SKIP() << "herbstluftwm is not installed (tools/setup installs it)";
    // Set up as its own sample set-up does (title bars on the windows'
    // borders, gaps between frames) with room for a panel at the top, and
    // no key bindings: one frame that tiles the file-manager window over
    // the rest of the screen.
    rt::testing::TempDir config;
    const fs::path autostart = config.write("autostart", "#!/bin/sh\n"
                                                         "herbstclient attr theme.title_height 15\n"
                                                         "herbstclient attr theme.title_when always\n"
                                                         "herbstclient attr theme.border_width 3\n"
                                                         "herbstclient set frame_gap 4\n"
                                                         "herbstclient pad 0 16\n");
    fs::permissions(autostart, fs::perms::owner_all);
    rt::testing::ChildProcess herbstluftwm;
    {
        rt::testing::ScopedEnv display("DISPLAY", m_system.display().name());
        ASSERT_TRUE(herbstluftwm.start({HERBSTLUFTWM, "--autostart", autostart.string()}));
    }
    const e2etest::XDisplay& x = m_system.display();
    ASSERT_TRUE(e2etest::waitFor([&] {
        return !x.values(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
    })) << "herbstluftwm did not come up";

    const Rect asked{200, 100, 800, 540};
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());

    // Where X shows the file-manager window (the manager tiled it, far from
    // where it asked to be), and the companion window over its sidebar,
    // below its 44-pixel strip and above its 24-pixel bottom strip.
    Rect standin;
    std::optional<Rect> companion;
    const auto dockedToTheTiledWindow = [&] {
        const std::vector<xcb_window_t> windows = x.windowsOf(m_system.standinPid());
        if (windows.size() != 1)
            return false;
        standin = x.geometryOf(windows.front());
        companion = m_system.companion();
        const int top = standin.top + 44;
        return companion == Rect{standin.left, top, 200, standin.bottom() - top - 24};
    };
    EXPECT_TRUE(e2etest::waitFor(dockedToTheTiledWindow))
        << "the file-manager window stands at " << standin << ", the companion window at "
        << e2etest::describe(companion);
    EXPECT_NE(standin, asked) << "herbstluftwm did not tile the file-manager window";
    // The stand-in answers where it stands, and Tovarin leaves both still.
    EXPECT_EQ(m_system.dockedPlace(), companion);
    EXPECT_FALSE(e2etest::waitFor([&] { return !dockedToTheTiledWindow(); }, STILL_SPAN_MS))
        << "the windows moved: the file-manager window to " << standin << ", the companion window to "
        << e2etest::describe(companion);
}

TEST_F(WindowManagers, UnderAwesomeTheCompanionWindowStaysStillWhenTheManagerFocusesIt)
{
    if (!fs::exists(AWESOME))
        GTEST_SKIP() << "awesome is not installed (tools/setup installs it)";
    rt::testing::ChildProcess awesome;
    // Its own default configuration: it focuses every window it maps and the
    // one the pointer enters, and parks the X focus on a window of its own
    // when that window takes no input (the companion window).
    startManager(awesome, {AWESOME});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());
    ASSERT_TRUE(m_system.docked());
    const std::optional<Rect> companion = m_system.companion();
    ASSERT_TRUE(companion.has_value());

    // The pointer enters the companion window, as on the way to its tree.
    ASSERT_TRUE(m_system.xdotool("mousemove " + std::to_string(companion->left + companion->width / 2) + " "
                                 + std::to_string(companion->top + companion->height / 2)));
    EXPECT_EQ(companionChangesDuring(companion, STILL_SPAN_MS), 0)
        << "the companion window was hidden, shown or moved";
    EXPECT_EQ(m_system.companion(), companion);
}

// awesome places every window it maps itself. Held up (a loaded machine),
// it maps and places the companion window long after Tovarin showed it at
// its docked place: that placing is the manager's, not a move of the
// person's (who has not seen the window yet), and the companion window
// docks all the same.
TEST_F(WindowManagers, UnderAwesomeHeldUpAtTheMapTheCompanionWindowStillDocks)
{
    if (!fs::exists(AWESOME))
        GTEST_SKIP() << "awesome is not installed (tools/setup installs it)";
    rt::testing::ChildProcess awesome;
    startManager(awesome, {AWESOME});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_EQ(::kill(awesome.pid(), SIGSTOP), 0);
    const bool launched = m_system.launchTovarin();
    // Shown: a window of Tovarin's is transient for another (Qt and rt
    // write that relation as they show a floating window), unmapped while
    // the manager is held.
    const e2etest::XDisplay& x = m_system.display();
    const auto shown = [&] {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), x.root()), nullptr);
        bool found = false;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t w = xcb_query_tree_children(tree)[i];
            const std::vector<uint32_t> pid = x.values(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            found = pid.size() == 1 && pid.front() == static_cast<uint32_t>(m_system.tovarinPid())
                    && !x.values(w, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).empty();
        }
        std::free(tree);
        return found;
    };
    const bool wasShown = launched && e2etest::waitFor(shown);
    // Held past the time after a show in which rt takes any move for the
    // manager's placing.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(::kill(awesome.pid(), SIGCONT), 0);
    ASSERT_TRUE(wasShown) << "the companion window was not shown";
    EXPECT_TRUE(m_system.docked()) << "the companion window at " << e2etest::describe(m_system.companion())
                                   << ", docked at " << e2etest::describe(m_system.dockedPlace());
}

bool viewable(const e2etest::XDisplay& x, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x.connection(), xcb_get_window_attributes(x.connection(), w), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
}

// cwm, as mutter, leaves the map request of a minimised window's own program
// unanswered (the window stays iconic): a task bar's activation request
// brings it back, and the re-open event (tools/run again) asks that way.
TEST_F(WindowManagers, UnderCwmAMinimisedPreferencesWindowComesBackOnReopen)
{
    if (!fs::exists(CWM))
        GTEST_SKIP() << "cwm is not installed (tools/setup installs it)";
    startUnderCwmWithPreferences();
    if (HasFatalFailure())
        return;
    const xcb_window_t w = m_system.prefsClient();
    ASSERT_NE(w, static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    const e2etest::XDisplay& x = m_system.display();
    ASSERT_TRUE(m_system.xdotool("windowminimize " + std::to_string(w)));
    ASSERT_TRUE(e2etest::waitFor([&] { return !viewable(x, w); })) << "cwm did not minimise it";

    ASSERT_TRUE(m_system.reopenTovarin()) << "the second start did not hand over the re-open event";
    EXPECT_TRUE(e2etest::waitFor([&] {
        const std::vector<uint32_t> state = x.values(w, "WM_STATE", x.atom("WM_STATE"));
        return viewable(x, w) && !state.empty() && state.front() == 1;
    })) << "the re-open event left it minimised";
}

// cwm keeps no window above others (it supports no _NET_WM_STATE_ABOVE) and
// raises a window clicked in: rt keeps its floating windows above, as
// without a window manager, so the preferences window stays above the
// file-manager window after a click there.
TEST_F(WindowManagers, UnderCwmThePreferencesWindowStaysAboveTheClickedFileManagerWindow)
{
    if (!fs::exists(CWM))
        GTEST_SKIP() << "cwm is not installed (tools/setup installs it)";
    startUnderCwmWithPreferences();
    if (HasFatalFailure())
        return;
    const std::string title = "トヴァリン環境設定";
    ASSERT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace(title) > m_system.standinPlace(); }))
        << "the preferences window never stood above";
    // A click in the file manager's item list, right of the preferences
    // window, and the file manager raising its window, as it does when it
    // comes to the front (whether the click alone raises it depends on where
    // the focus was).
    ASSERT_TRUE(m_system.click(800, 400));
    ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); }));
    const std::vector<xcb_window_t> standin = m_system.display().windowsOf(m_system.standinPid());
    ASSERT_EQ(standin.size(), 1u);
    ASSERT_TRUE(m_system.xdotool("windowraise " + std::to_string(standin.front())));
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace(title) > m_system.standinPlace(); }))
        << "the preferences window stays below the file manager's";
    EXPECT_FALSE(e2etest::waitFor([&] { return m_system.tovarinPlace(title) < m_system.standinPlace(); }, 3000))
        << "the preferences window went below the file manager's";
}

// cwm lists _NET_WM_STATE_HIDDEN as supported but sets only WM_STATE iconic
// on a window it minimises, which Qt then does not take for minimised: the
// file manager tells its window minimised as X shows it, so the companion
// window hides with it and comes back docked once the window does.
TEST_F(WindowManagers, UnderCwmTheCompanionWindowHidesWithTheMinimisedFileManagerWindow)
{
    if (!fs::exists(CWM))
        GTEST_SKIP() << "cwm is not installed (tools/setup installs it)";
    startUnderCwm();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(m_system.docked());
    const std::vector<xcb_window_t> standin = m_system.display().windowsOf(m_system.standinPid());
    ASSERT_EQ(standin.size(), 1u);
    const e2etest::XDisplay& x = m_system.display();

    ASSERT_TRUE(m_system.xdotool("windowminimize " + std::to_string(standin.front())));
    ASSERT_TRUE(e2etest::waitFor([&] { return !viewable(x, standin.front()); })) << "cwm did not minimise it";
    EXPECT_TRUE(e2etest::waitFor([&] { return !m_system.companion().has_value(); }))
        << "the companion window stays over the minimised file-manager window's place at "
        << e2etest::describe(m_system.companion());

    ASSERT_TRUE(m_system.xdotool("windowactivate " + std::to_string(standin.front())));
    ASSERT_TRUE(e2etest::waitFor([&] { return viewable(x, standin.front()); })) << "cwm did not bring it back";
    EXPECT_TRUE(m_system.docked()) << "the companion window did not come back docked";
}

// bspwm with every window floating (a rule of its set-up) lists
// _NET_WM_STATE_ABOVE among what it supports but keeps no window above
// another, and ignores a program's own raise: a file-manager window opened
// over the preferences window covers it. Running Tovarin again (tools/run
// opens a window in the running stand-in, then hands over the re-open
// event) brings the preferences window to the front as a task bar does,
// the keyboard with it; and the colour picker open over it, over it again.
TEST_F(WindowManagers, UnderFloatingBspwmTheReopenEventBringsThePreferencesWindowOverANewFileManagerWindow)
{
    if (!fs::exists(BSPWM))
        GTEST_SKIP() << "bspwm is not installed (tools/setup installs it)";
    rt::testing::TempDir folder;
    const fs::path ready = folder.path() / "ready";
    const fs::path configuration = folder.write("bspwmrc", "#!/bin/sh\n"
                                                           "bspc monitor -d I\n"
                                                           "bspc config border_width 2\n"
                                                           "bspc rule -a '*' state=floating\n"
                                                           "touch '"
                                                               + ready.string() + "'\n");
    fs::permissions(configuration, fs::perms::owner_all);
    rt::testing::ChildProcess bspwm;
    startManager(bspwm, {BSPWM, "-c", configuration.string()});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(e2etest::waitFor([&] { return fs::exists(ready); })) << "bspwm's set-up did not run";
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());
    ASSERT_TRUE(m_system.openPrefsWindow() || m_system.openPrefsWindow()) << "no preferences window";
    const std::string prefs = "トヴァリン環境設定";
    const std::string picker = "バックカラーを選択";
    const auto order = [&] {
        return "picker " + std::to_string(m_system.tovarinPlace(picker)) + ", preferences "
               + std::to_string(m_system.tovarinPlace(prefs)) + ", file manager "
               + std::to_string(m_system.standinPlace());
    };
    ASSERT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace(prefs) > m_system.standinPlace(); }))
        << order();

    // A new file-manager window over Tovarin's uppermost window `covered`,
    // as tools/run opens one, waited for until it has the keyboard too (the
    // stand-in's own request to activate it would otherwise come after the
    // re-open event's); then the re-open event.
    const e2etest::XDisplay& x = m_system.display();
    const auto coverAndReopen = [&](const std::string& covered) {
        const std::size_t windows = x.windowsOf(m_system.standinPid()).size();
        rt::Process query;
        ASSERT_TRUE(query
                        .Start({TOVARIN_QUERY_PROGRAM, "--socket-folder", m_system.runtime().string(),
                                "open-window", m_system.home().string()})
                        .ok());
        ASSERT_TRUE(query.Wait(e2etest::DEADLINE_MS).ok());
        ASSERT_EQ(query.ExitCode(), 0);
        ASSERT_TRUE(e2etest::waitFor([&] {
            return x.windowsOf(m_system.standinPid()).size() == windows + 1
                   && m_system.standinPlace() > m_system.tovarinPlace(covered) && m_system.standinFocused();
        })) << "the new file-manager window did not open over "
            << covered << ": " << order();
        ASSERT_TRUE(m_system.reopenTovarin()) << "the second start did not hand over the re-open event";
    };

    coverAndReopen(prefs);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace(prefs) > m_system.standinPlace(); }))
        << "the preferences window stays behind the new file-manager window: " << order();
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.focusedIn(m_system.prefsClient()); }))
        << "the preferences window did not take the keyboard";

    // The well of the window colour (18 x 18 at 169, 109) opens the picker,
    // a modal dialog: the preferences window takes no input while it is open.
    const std::optional<Rect> place = m_system.prefsWindow();
    ASSERT_TRUE(place);
    ASSERT_TRUE(m_system.clickTovarinUntil(place->left + 169 + 9, place->top + 109 + 9, [&] {
        return m_system.tovarinPlace(picker) >= 0;
    })) << "no colour picker";
    coverAndReopen(picker);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(e2etest::waitFor([&] {
        return m_system.tovarinPlace(picker) > m_system.tovarinPlace(prefs)
               && m_system.tovarinPlace(prefs) > m_system.standinPlace();
    })) << order();
}

// The outer top edge of the frame a window manager put `client` in (its
// border included), and the frame's left edge.
std::pair<int, int> frameCorner(const e2etest::XDisplay& x, xcb_window_t client)
{
    const xcb_window_t frame = x.topLevelOf(client);
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), frame), nullptr);
    const std::pair<int, int> corner = g ? std::pair<int, int>{g->x, g->y} : std::pair<int, int>{0, 0};
    std::free(g);
    return corner;
}

// fvwm3 raises a window clicked in and keeps a window above another only
// when it is transient for it: the companion window is, for the file
// manager's window it docks to, and stays above it after a click there.
TEST_F(WindowManagers, UnderFvwm3TheCompanionWindowStaysAboveTheClickedFileManagerWindow)
{
    if (!fs::exists(FVWM3))
        GTEST_SKIP() << "fvwm3 is not installed (tools/setup installs it)";
    rt::testing::TempDir folder;
    rt::testing::ChildProcess fvwm;
    {
        // Its own default configuration; what it writes goes to the test's folder.
        rt::testing::ScopedEnv userFolder("FVWM_USERDIR", folder.path().string());
        startManager(fvwm, {FVWM3});
    }
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());
    // fvwm3 draws a title bar 23 pixels high (with its own close box) on
    // the companion window all the same: the whole frame stands within the
    // docked place, its top below the file manager's 44-pixel strip.
    const e2etest::XDisplay& display = m_system.display();
    Rect file;
    std::optional<Rect> content;
    std::pair<int, int> frame{0, 0};
    EXPECT_TRUE(e2etest::waitFor([&] {
        const std::vector<xcb_window_t> windows = display.windowsOf(m_system.standinPid());
        const xcb_window_t client = companionClient();
        if (windows.size() != 1 || client == XCB_WINDOW_NONE)
            return false;
        file = display.geometryOf(windows.front());
        content = m_system.companion();
        frame = frameCorner(display, client);
        return content && frame.second == file.top + 44 && content->top > frame.second + TITLE_BAR_OVER_STRIP
               && content->bottom() == file.bottom() - 24;
    })) << "the file-manager window stands at "
        << file << ", the companion window's frame at " << frame.first << "," << frame.second << ", its content at "
        << e2etest::describe(content);

    // X's own relation: transient for the stand-in's window.
    const e2etest::XDisplay& x = m_system.display();
    const std::vector<xcb_window_t> standin = x.windowsOf(m_system.standinPid());
    ASSERT_EQ(standin.size(), 1u);
    EXPECT_TRUE(e2etest::waitFor([&] {
        const xcb_window_t companion = companionClient();
        return companion != XCB_WINDOW_NONE
               && x.values(companion, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW)
                      == std::vector<uint32_t>{standin.front()};
    })) << "the companion window is not transient for the file manager's";

    // A click in the file manager's item list raises its window, under the
    // companion window.
    ASSERT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace("") > m_system.standinPlace(); }))
        << "the companion window never stood above";
    ASSERT_TRUE(m_system.click(700, 400));
    ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); }));
    EXPECT_FALSE(e2etest::waitFor([&] { return m_system.tovarinPlace("") < m_system.standinPlace(); }, 3000))
        << "the companion window went below the file manager's";
}

// twm reads no Motif hints and, with its usual configuration
// (DecorateTransients), gives the companion window a title bar of its own.
// That title bar stands within the docked place, over the sidebar, so
// nothing of it covers the file manager's own strip (its close box and
// menu); rt's close box sits on the title bar's left end and quits.
TEST_F(WindowManagers, UnderTwmTheCompanionWindowsTitleBarStaysWithinTheDockedPlace)
{
    if (!fs::exists(TWM))
        GTEST_SKIP() << "twm is not installed (tools/setup installs it)";
    xcb_window_t standin = XCB_WINDOW_NONE;
    startUnderTwm(standin);
    if (HasFatalFailure())
        return;
    const e2etest::XDisplay& x = m_system.display();

    // The frame's top where the content's would stand without a title bar
    // (below the file manager's 44-pixel strip), the content below the
    // title bar, its bottom above the 24-pixel bottom strip.
    Rect file;
    std::optional<Rect> content;
    std::pair<int, int> frame{0, 0};
    const auto titleWithinTheDockedPlace = [&] {
        file = x.geometryOf(standin);
        content = m_system.companion();
        const xcb_window_t client = companionClient();
        if (!content || client == XCB_WINDOW_NONE)
            return false;
        frame = frameCorner(x, client);
        return frame.second == file.top + 44 && content->top >= frame.second + 8 && content->left == file.left
               && content->width == 200 && content->bottom() == file.bottom() - 24;
    };
    EXPECT_TRUE(e2etest::waitFor(titleWithinTheDockedPlace))
        << "the file-manager window stands at " << file << ", the companion window's frame at " << frame.first
        << "," << frame.second << ", its content at " << e2etest::describe(content);
    // The file manager's own close box is its window's, not under a frame of Tovarin's.
    EXPECT_TRUE(m_system.standsAt(m_system.standinPid(), file.left + 12, file.top + 12));
    EXPECT_FALSE(e2etest::waitFor([&] { return !titleWithinTheDockedPlace(); }, STILL_SPAN_MS))
        << "the windows moved: the companion window's content to " << e2etest::describe(content);

    // rt's close box: a square on the title bar's left end.
    ASSERT_TRUE(content.has_value());
    const int bar = content->top - frame.second;
    ASSERT_FALSE(fs::exists(m_system.prefsFile()));
    // Tovarin's square (a window no manager frames), not twm's iconify
    // button under it, takes the click.
    const int squareX = frame.first + bar / 2, squareY = frame.second + bar / 2;
    const auto squareOnTop = [&] {
        const xcb_window_t under = m_system.topAt(squareX, squareY);
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            x.connection(), xcb_get_window_attributes(x.connection(), under), nullptr);
        const bool bypassing = attributes && attributes->override_redirect;
        std::free(attributes);
        return bypassing;
    };
    ASSERT_TRUE(e2etest::waitFor(squareOnTop)) << "no close box of Tovarin's at " << squareX << "," << squareY;
    // twm raises the frame as a program asks it to raise its window (as
    // Tovarin itself does to stay above): the square comes back above the
    // frame's title bar and stays there, without a restacking that never
    // ends.
    ASSERT_TRUE(m_system.xdotool("windowraise " + std::to_string(companionClient())));
    EXPECT_TRUE(e2etest::waitFor(squareOnTop)) << "twm's title bar stays over Tovarin's close box";
    EXPECT_FALSE(e2etest::waitFor([&] { return !squareOnTop(); }, STILL_SPAN_MS / 2))
        << "twm's title bar came over Tovarin's close box again";
    ASSERT_TRUE(m_system.click(squareX, squareY));
    EXPECT_TRUE(m_system.tovarinEnded()) << "Tovarin runs on";
    EXPECT_TRUE(fs::exists(m_system.prefsFile())) << "the settings were not written";
}

// twm gives the focus to the window the pointer enters and takes it off as
// the pointer leaves: onto the list a pop-up menu opens over the window,
// which twm does not manage. A click on the preferences window's name-clash
// pop-up made as the pointer comes in, from the file-manager window (which
// twm focuses on the way) or from the desktop, opens the list, the list stays
// open until the person chooses, and the choice shows in the pop-up. (The
// list closed again a tenth of a second after it opened, and the setting
// stayed as it was.)
TEST_F(WindowManagers, UnderTwmAClickOnThePreferencesWindowsPopupRightAsThePointerComesInActs)
{
    if (!fs::exists(TWM))
        GTEST_SKIP() << "twm is not installed (tools/setup installs it)";
    xcb_window_t standin = XCB_WINDOW_NONE;
    startUnderTwm(standin);
    if (HasFatalFailure())
        return;
    const std::optional<Rect> prefs = m_system.openPrefsWindow();
    ASSERT_TRUE(prefs) << "no preferences window";
    const int pid = m_system.tovarinPid();
    // The name-clash pop-up: 95 x 20 at 141, 288 of the window.
    const Rect popup{prefs->left + 141, prefs->top + 288, 95, 20};
    const int popupX = popup.left + popup.width / 2, popupY = popup.top + popup.height / 2;
    const Rect file = m_system.display().geometryOf(standin);
    // A spot of the file manager's item list beside the preferences window,
    // and one of the desktop.
    const std::pair<int, int> starts[] = {{file.right() - 60, file.bottom() - 60}, {100, 760}};
    // How long a person looks at the open list before choosing.
    constexpr int READING_MS = 1500;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round)
                     + (round % 2 == 0 ? ", from the file manager" : ", from the desktop"));
        const auto [fromX, fromY] = starts[round % 2];
        ASSERT_TRUE(m_system.xdotool("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY)));
        if (round % 2 == 0) {
            ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); }))
                << "twm did not focus the file-manager window under the pointer";
        }
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standsAt(pid, popupX, popupY); }))
            << "the preferences window is not uppermost at its pop-up";
        const std::vector<e2etest::Rgb> before = m_system.pixels(popup);
        // In, and the click, in one step, as a hand does.
        ASSERT_TRUE(m_system.click(popupX, popupY));
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPopup().has_value(); }))
            << "no list opened (or it closed before it was seen)";
        ASSERT_FALSE(e2etest::waitFor([&] { return !m_system.tovarinPopup(); }, READING_MS))
            << "the list closed by itself";
        // The other entry than the one chosen now: the first, then the second.
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.keysReachTovarin(); }));
        ASSERT_TRUE(m_system.key(round % 2 == 0 ? "Home Down Return" : "Home Return"));
        ASSERT_TRUE(e2etest::waitFor([&] { return !m_system.tovarinPopup(); })) << "the list stays open";
        EXPECT_TRUE(e2etest::waitFor([&] { return m_system.pixels(popup) != before; }))
            << "the pop-up shows the entry it showed before";
    }
}

// Whether the companion window stands above the file-manager window.
bool companionAbove(e2etest::System& system)
{
    return system.tovarinPlace("") > system.standinPlace();
}

// i3 floats the companion window (it is transient for the file manager's)
// and stacks the floating windows by focus alone: the file-manager window
// floated (its key, Mod+Shift+Space) went over the companion window, which
// takes no focus, and i3 carries out no raise a program asks for. rt stacks
// the companion window's frame back over it at every restack it hears: after
// the float, a drag of the window (Mod with the first button), a click in
// it, and once it is tiled again; its close box stays reachable and quits.
TEST_F(WindowManagers, UnderI3TheCompanionWindowStaysAboveAFloatedFileManagerWindow)
{
    if (!fs::exists(I3))
        GTEST_SKIP() << "i3 is not installed (tools/setup installs it)";
    Rect tiled;
    floatTheFileManagerUnderI3(tiled);
    if (HasFatalFailure())
        return;
    const e2etest::XDisplay& x = m_system.display();
    const std::vector<xcb_window_t> standin = x.windowsOf(m_system.standinPid());
    const auto state = [&] {
        return "the file-manager window at " + e2etest::describe(x.geometryOf(standin.front())) + " (stacked "
               + std::to_string(m_system.standinPlace()) + "), the companion window at "
               + e2etest::describe(m_system.companion()) + " (stacked " + std::to_string(m_system.tovarinPlace(""))
               + ")";
    };
    const auto dockedAbove = [&] {
        const std::optional<Rect> place = m_system.dockedPlace();
        return place && m_system.companion() == place && companionAbove(m_system);
    };

    EXPECT_TRUE(e2etest::waitFor(dockedAbove)) << "after the float: " << state();

    // Dragged by its item list, with i3's floating modifier held.
    Rect floated = x.geometryOf(standin.front());
    const int fromX = floated.left + 500, fromY = floated.top + 300;
    const std::string drag = "mousemove " + std::to_string(fromX) + " " + std::to_string(fromY)
                             + " keydown alt mousedown 1 mousemove " + std::to_string(fromX + 60) + " "
                             + std::to_string(fromY + 40) + " mousemove " + std::to_string(fromX + 120) + " "
                             + std::to_string(fromY + 80) + " mouseup 1 keyup alt";
    // A drag i3 did not take (on a loaded machine its grab may come after
    // the button) is made again, as a person drags again.
    constexpr int DRAGS = 3;
    bool moved = false;
    for (int round = 0; round < DRAGS && !moved; ++round) {
        ASSERT_TRUE(m_system.xdotool(drag));
        moved = e2etest::waitFor([&] { return x.geometryOf(standin.front()).left != floated.left; },
                                 e2etest::DEADLINE_MS / DRAGS);
    }
    ASSERT_TRUE(moved) << "the drag did not move the file-manager window: " << state();
    EXPECT_TRUE(e2etest::waitFor(dockedAbove)) << "after the drag: " << state();

    // A click in the file manager, which i3 answers by raising its window.
    floated = x.geometryOf(standin.front());
    ASSERT_TRUE(m_system.click(floated.left + 600, floated.top + 400));
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); })) << "the file manager lost the focus";
    EXPECT_TRUE(e2etest::waitFor(dockedAbove)) << "after the click: " << state();
    EXPECT_FALSE(e2etest::waitFor([&] { return !companionAbove(m_system); }, 3000))
        << "the companion window went below: " << state();

    // Tiled again.
    ASSERT_TRUE(m_system.key("alt+shift+space"));
    ASSERT_TRUE(e2etest::waitFor([&] { return x.geometryOf(standin.front()) == tiled; }))
        << "i3 did not tile the file-manager window again: " << state();
    EXPECT_TRUE(e2etest::waitFor(dockedAbove)) << "tiled again: " << state();

    // rt's close box on its strip right above the companion window.
    const std::optional<Rect> content = m_system.companion();
    ASSERT_TRUE(content.has_value());
    closeBoxQuits(content->left, content->top);
}

// The same for every floating window of Tovarin's: the preferences window,
// which opens while the file-manager window is floated and has the focus
// (the companion window hides meanwhile), stands above it, and so does the
// colour picker opened from it, over the preferences window; both stay so
// after a click in the file manager, which i3 answers by raising its window.
TEST_F(WindowManagers, UnderI3ThePreferencesWindowAndItsDialogStayAboveAFloatedFileManagerWindow)
{
    if (!fs::exists(I3))
        GTEST_SKIP() << "i3 is not installed (tools/setup installs it)";
    Rect tiled;
    floatTheFileManagerUnderI3(tiled);
    if (HasFatalFailure())
        return;
    const e2etest::XDisplay& x = m_system.display();
    const std::vector<xcb_window_t> standin = x.windowsOf(m_system.standinPid());
    ASSERT_TRUE(e2etest::waitFor([&] { return companionAbove(m_system); })) << "the companion window stays below";

    const std::string prefs = "トヴァリン環境設定";
    const std::string picker = "バックカラーを選択";
    const auto order = [&] {
        return "picker " + std::to_string(m_system.tovarinPlace(picker)) + ", preferences "
               + std::to_string(m_system.tovarinPlace(prefs)) + ", file manager "
               + std::to_string(m_system.standinPlace());
    };
    // Opened as a hand does, the file manager keeping the focus it had.
    ASSERT_TRUE(m_system.click(tiled.left + 600, tiled.top + 300));
    ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); }));
    const std::optional<Rect> place = m_system.openPrefsWindow();
    ASSERT_TRUE(place) << "no preferences window";
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace(prefs) > m_system.standinPlace(); }))
        << "the preferences window opened below: " << order();

    // A click in the file manager clear of the preferences window.
    const Rect floated = x.geometryOf(standin.front());
    const int clickX = floated.right() - 40, clickY = floated.bottom() - 40;
    ASSERT_FALSE(clickX >= place->left && clickX < place->right() && clickY >= place->top
                 && clickY < place->bottom())
        << "the preferences window at " << *place << " covers the file manager's corner";
    const auto clickFileManager = [&] {
        ASSERT_TRUE(m_system.click(clickX, clickY));
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); })) << "the file manager has no focus";
    };
    clickFileManager();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.tovarinPlace(prefs) > m_system.standinPlace(); }))
        << "after a click in the file manager: " << order();
    EXPECT_FALSE(e2etest::waitFor([&] { return m_system.tovarinPlace(prefs) < m_system.standinPlace(); }, 3000))
        << "the preferences window went below: " << order();

    // The well of the window colour (18 x 18 at 169, 109) opens the picker,
    // a modal dialog over the preferences window.
    const std::optional<Rect> shown = m_system.prefsWindow();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(m_system.clickTovarinUntil(shown->left + 169 + 9, shown->top + 109 + 9, [&] {
        return m_system.tovarinPlace(picker) >= 0;
    })) << "no colour picker";
    const auto pickerOnTop = [&] {
        return m_system.tovarinPlace(picker) > m_system.tovarinPlace(prefs)
               && m_system.tovarinPlace(prefs) > m_system.standinPlace();
    };
    ASSERT_TRUE(e2etest::waitFor(pickerOnTop)) << order();
    clickFileManager();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(e2etest::waitFor(pickerOnTop)) << "after a click in the file manager: " << order();
    EXPECT_FALSE(e2etest::waitFor([&] { return !pickerOnTop(); }, 3000)) << order();
}

// spectrwm floats the companion window (it is transient for the file
// manager's) where it mapped it, and carries out no move a program asks of
// it; it moves it as a pager asks (_NET_MOVERESIZE_WINDOW). The companion
// window docks to the tiled file-manager window as X shows it, clear of its
// strip and of spectrwm's bar, and stays there and above after a click and a
// drag in the file manager; its close box quits.
TEST_F(WindowManagers, UnderSpectrwmTheCompanionDocksWhereXShowsTheTiledFileManagerWindow)
{
    if (!fs::exists(SPECTRWM))
        GTEST_SKIP() << "spectrwm is not installed (tools/setup installs it)";
    rt::testing::TempDir folder;
    // Its built-in defaults (its bar at the top), not the user's.
    const fs::path configuration = folder.write("spectrwm.conf", "");
    rt::testing::ChildProcess spectrwm;
    startManager(spectrwm, {SPECTRWM, "-c", configuration.string()});
    if (HasFatalFailure())
        return;
    const Rect asked{200, 100, 800, 540};
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());

    const e2etest::XDisplay& x = m_system.display();
    Rect standin;
    std::optional<Rect> companion;
    const auto dockedToTheTiledWindow = [&] {
        const std::vector<xcb_window_t> windows = x.windowsOf(m_system.standinPid());
        if (windows.size() != 1)
            return false;
        standin = x.geometryOf(windows.front());
        companion = m_system.companion();
        const int top = standin.top + 44;
        return companion == Rect{standin.left, top, 200, standin.bottom() - top - 24} && companionAbove(m_system);
    };
    const auto state = [&] {
        return "the file-manager window stands at " + e2etest::describe(standin) + ", the companion window at "
               + e2etest::describe(companion);
    };
    EXPECT_TRUE(e2etest::waitFor(dockedToTheTiledWindow)) << state();
    EXPECT_NE(standin, asked) << "spectrwm did not tile the file-manager window";
    EXPECT_FALSE(e2etest::waitFor([&] { return !dockedToTheTiledWindow(); }, STILL_SPAN_MS / 2)) << state();

    // A click and a drag in the file manager's item list.
    ASSERT_TRUE(m_system.click(standin.left + 700, standin.top + 400));
    ASSERT_TRUE(m_system.drag(standin.left + 600, standin.top + 300, standin.left + 700, standin.top + 350));
    EXPECT_TRUE(e2etest::waitFor(dockedToTheTiledWindow)) << "after a click and a drag: " << state();
    EXPECT_FALSE(e2etest::waitFor([&] { return !dockedToTheTiledWindow(); }, 3000)) << state();

    // rt's close box on its strip right above the companion window.
    ASSERT_TRUE(companion.has_value());
    closeBoxQuits(companion->left, companion->top);
}

// xmonad floats the companion window (it is transient) at the place and size
// it had when it was first mapped, and puts it back there at every re-layout
// that no request of the window's own has changed since. The companion window
// is first mapped at its docked place and size, and stays docked.
TEST_F(WindowManagers, UnderXmonadTheCompanionWindowIsFirstMappedAtItsDockedSize)
{
    if (!fs::exists(XMONAD))
        GTEST_SKIP() << "xmonad is not installed (tools/setup installs it)";
    const e2etest::XDisplay& x = m_system.display();
    ASSERT_NO_FATAL_FAILURE(startXmonad());
    // Every window's creation, geometry and mapping, heard on a connection
    // of the test's own from before Tovarin starts.
    xcb_connection_t* watch = xcb_connect(x.name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(watch));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watch, x.root(), XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(watch, xcb_get_input_focus(watch), nullptr));
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());
    const auto dockedThere = [&] {
        const std::optional<Rect> place = m_system.dockedPlace();
        return place && m_system.companion() == place;
    };
    EXPECT_TRUE(e2etest::waitFor(dockedThere))
        << "the companion window at " << e2etest::describe(m_system.companion()) << ", docked at "
        << e2etest::describe(m_system.dockedPlace());
    const xcb_window_t companion = companionClient();
    ASSERT_NE(companion, static_cast<xcb_window_t>(XCB_WINDOW_NONE));

    // The size the companion window had when X first mapped it.
    std::pair<int, int> size{0, 0};
    std::optional<std::pair<int, int>> mappedAt;
    while (xcb_generic_event_t* event = xcb_poll_for_event(watch)) {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->window == companion)
                size = {e->width, e->height};
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->window == companion)
                size = {e->width, e->height};
            break;
        }
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<xcb_map_notify_event_t*>(event)->window == companion && !mappedAt)
                mappedAt = size;
            break;
        default:
            break;
        }
        std::free(event);
    }
    xcb_disconnect(watch);
    const std::optional<Rect> docked = m_system.dockedPlace();
    ASSERT_TRUE(mappedAt.has_value()) << "the companion window's mapping went unheard";
    ASSERT_TRUE(docked.has_value());
    // xmonad fits the window and the border it gives it in the size it
    // measured before.
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), companion), nullptr);
    const int border = g ? g->border_width : 0;
    std::free(g);
    EXPECT_EQ((std::pair<int, int>{mappedAt->first + 2 * border, mappedAt->second + 2 * border}),
              (std::pair<int, int>{docked->width, docked->height}))
        << "first mapped at " << mappedAt->first << "x" << mappedAt->second << " in a border of " << border;
    EXPECT_FALSE(e2etest::waitFor([&] { return !dockedThere(); }, STILL_SPAN_MS / 2))
        << "the companion window left its docked place for " << e2etest::describe(m_system.companion());
}

// xmonad grabs the buttons on every window it manages but the one it
// focused last, and takes a click there as a focus change alone (its
// clickJustFocuses); the focus it gives a window the pointer moves into
// (its focus following the mouse) comes too late for a click that comes
// with the move, as a hand's quick click does. The first click on the companion
// window right after one in the file manager still acts, and the file
// manager keeps the keyboard: in each round a click in the file manager's
// item list, once xmonad has taken the focus there (it draws the companion
// window's border in its colour for windows without the focus), then one on
// the toolbar's lock, which turns it over.
TEST_F(WindowManagers, UnderXmonadTheFirstClickOnTheCompanionWindowAfterOneInTheFileManagerActs)
{
    if (!fs::exists(XMONAD))
        GTEST_SKIP() << "xmonad is not installed (tools/setup installs it)";
    ASSERT_NO_FATAL_FAILURE(startXmonad());
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    ASSERT_TRUE(m_system.startTovarin());
    ASSERT_TRUE(m_system.docked());
    const std::optional<Rect> companion = m_system.companion();
    ASSERT_TRUE(companion.has_value());
    const std::vector<xcb_window_t> standin = m_system.display().windowsOf(m_system.standinPid());
    ASSERT_EQ(standin.size(), 1u);
    const Rect list = m_system.display().geometryOf(standin.front());
    // The border's colour for a focused window: xmonad's own red.
    const e2etest::Rgb focusedBorder{255, 0, 0};
    const auto border = [&] { return m_system.pixel(companion->left - 1, companion->top + companion->height / 2); };
    const Rect lock{companion->left + 6, companion->bottom() - 20, 15, 15};
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(m_system.click(list.right() - 100, list.top + list.height / 2));
        ASSERT_TRUE(e2etest::waitFor([&] { return !(border() == focusedBorder); }))
            << "xmonad did not take the focus to the file manager";
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.standinFocused(); }));
        const std::vector<e2etest::Rgb> before = m_system.pixels(lock);
        ASSERT_TRUE(m_system.clickTovarin(lock.left + 7, lock.top + 7));
        EXPECT_TRUE(e2etest::waitFor([&] { return m_system.pixels(lock) != before; }))
            << "the click on the lock was lost";
        EXPECT_TRUE(m_system.standinFocused()) << "the click took the keyboard from the file manager";
        if (HasFailure())
            return;
    }
}

// A window manager of the test's own: it announces itself, maps and places
// the stand-in's windows as asked, but leaves Tovarin's map requests
// unanswered; then it ends, as a window manager that fails while the
// session starts does.
class SwallowingWindowManager final {
public:
    explicit SwallowingWindowManager(const std::string& display)
    {
        if (!m_x.connect(display))
            return;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* refused = xcb_request_check(
            conn(), xcb_change_window_attributes_checked(conn(), m_x.root(), XCB_CW_EVENT_MASK, &mask));
        m_running = refused == nullptr;
        std::free(refused);
        const xcb_window_t check = xcb_generate_id(conn());
        xcb_create_window(conn(), XCB_COPY_FROM_PARENT, check, m_x.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, m_x.root(), checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(conn(), XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_flush(conn());
    }

    ~SwallowingWindowManager() { end(); }
    SwallowingWindowManager(const SwallowingWindowManager&) = delete;
    SwallowingWindowManager& operator=(const SwallowingWindowManager&) = delete;

    bool running() const { return m_running; }

    // Handles the requests that came in; answers whether a map request of
    // process `pid` was left unanswered.
    bool serve(int pid)
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn())) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST: {
                const xcb_window_t w = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
                if (pidOf(w) == pid)
                    m_swallowed.insert(w);
                else
                    xcb_map_window(conn(), w);
                break;
            }
            case XCB_CONFIGURE_REQUEST: {
                const auto* e = reinterpret_cast<xcb_configure_request_event_t*>(event);
                const uint32_t values[] = {static_cast<uint32_t>(e->x), static_cast<uint32_t>(e->y), e->width,
                                           e->height};
                xcb_configure_window(conn(), e->window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                         | XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(conn());
        return !m_swallowed.empty();
    }

    // The window manager ends: its connection closes and its check window
    // goes with it (the property on the root stays, naming a window gone).
    void end() { m_x.disconnect(); }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            conn(), xcb_intern_atom(conn(), 0, static_cast<uint16_t>(std::string(name).size()), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    int pidOf(xcb_window_t w)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            conn(), xcb_get_property(conn(), 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        int pid = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<int>(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* conn() const { return m_x.connection(); }

    rt::testing::XConnection m_x;
    bool m_running = false;
    std::set<xcb_window_t> m_swallowed;
};

// A click on the file-manager window's own strip is no drag: the window
// stays where it is when the pointer goes elsewhere and clicks there.
TEST_F(WindowManagers, UnderOpenboxAClickOnTheFileManagerWindowsStripMovesNothing)
{
    if (!fs::exists(OPENBOX))
        GTEST_SKIP() << "openbox is not installed (tools/setup installs it)";
    rt::testing::ChildProcess openbox;
    startManager(openbox, {OPENBOX});
    ASSERT_TRUE(m_system.startStandin(m_system.home(), "200,100,1000,640", 200));
    const e2etest::XDisplay& x = m_system.display();
    const Rect asked{200, 100, 800, 540};
    xcb_window_t window = XCB_WINDOW_NONE;
    ASSERT_TRUE(e2etest::waitFor([&] {
        const std::vector<xcb_window_t> windows = x.windowsOf(m_system.standinPid());
        window = windows.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : windows.front();
        return window != XCB_WINDOW_NONE && x.geometryOf(window) == asked;
    })) << "the file-manager window is not where it asked to be";

    // Right of the folder's name, then on the desktop below the window.
    ASSERT_TRUE(m_system.click(asked.right() - 100, asked.top + 10));
    ASSERT_TRUE(m_system.click(1200, 760));
    EXPECT_FALSE(e2etest::waitFor([&] { return !(x.geometryOf(window) == asked); }, 2000))
        << "the window moved to " << x.geometryOf(window);
}

TEST_F(WindowManagers, AWindowManagerThatEndsWhileTovarinStartsLeavesItAsWithoutOne)
{
    SwallowingWindowManager manager(m_system.display().name());
    ASSERT_TRUE(manager.running()) << "another window manager runs";
    const std::string bounds = "200,100,1000,640";
    ASSERT_TRUE(m_system.startStandin(m_system.home(), bounds, 200));
    // The manager serves while Tovarin starts.
    ASSERT_TRUE(m_system.launchTovarin());
    ASSERT_TRUE(e2etest::waitFor([&] { return manager.serve(m_system.tovarinPid()); }))
        << "Tovarin never asked for its window to be shown";
    manager.end();

    // With no window manager left the companion window shows, docked, and
    // stays, with its close box.
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.companion().has_value(); }))
        << "the companion window stays hidden";
    EXPECT_TRUE(m_system.docked());
    EXPECT_FALSE(companionChangesWithin(STILL_SPAN_MS)) << "the companion window was hidden or shown again";
}

} // namespace

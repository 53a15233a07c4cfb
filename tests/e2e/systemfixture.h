#pragma once

// The whole system as a user meets it: an X server of the test's own (bare,
// or with openbox managing the windows), the stand-in file manager, Tovarin
// copied out of the build with its helper beside it (so that Tovarin installs
// the helper into its own bundle), a home folder of the test's own and private
// runtime and configuration folders. The test drives it only from outside:
// clicks and keys through xdotool, the stand-in's inter-application events,
// the X server's windows and pixels, and the files on disk.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "e2efixture.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace e2etest {

// A writable folder for the fixture's home that the folder tree lists: the
// tree leaves out the system's own folders at the root (/tmp, /root, ...)
// and hidden folders, with everything below them. The build folder when
// its path has none of them, else the user's home folder, else /home.
std::filesystem::path FolderTheTreeShows();

// One pixel as the screen shows it.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

enum class WindowManager { None, Openbox, Jwm };
std::ostream& operator<<(std::ostream& os, WindowManager wm);

// Waits (real time, handling events) until `done` answers true or the time
// is up; answers `done()`. It asks every 50 ms: each question may go to the
// stand-in or the X server, which the programs under test need as well.
bool waitFor(const std::function<bool()>& done, int timeoutMs = DEADLINE_MS);

class System final {
public:
    explicit System(WindowManager wm);
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Starts the X server (and the window manager) and lays out the
    // folders. Answers "" when all is ready, otherwise why the test must
    // skip (no Xvfb, no xdotool, no openbox).
    std::string start();
    WindowManager windowManager() const { return m_wm; }

    std::filesystem::path home() const { return m_home.path() / "home"; }
    std::filesystem::path config() const { return m_folders.config(); }
    std::filesystem::path runtime() const { return m_folders.runtime(); }
    std::filesystem::path app() const { return m_folders.app(); }
    std::filesystem::path prefsFile() const { return config() / "com.varnoke.preferences/tovarin.prefs"; }

    // The stand-in with one window on `folder`, its whole bounds and sidebar
    // width as given; answers once it serves its events.
    bool startStandin(const std::filesystem::path& folder, const std::string& bounds, int sidebar);
    // Tovarin; answers once its companion window is viewable.
    bool startTovarin();
    // Tovarin; answers once it runs, without waiting for its window.
    bool launchTovarin();
    // Ends Tovarin as a quit does (SIGTERM: close events raised, settings
    // written) and answers whether it ended with 0.
    bool quitTovarin();
    // Waits until Tovarin has ended on its own; answers whether it ended
    // with 0.
    bool tovarinEnded(int timeoutMs = DEADLINE_MS);
    void stopPrograms();
    // Ends the X server under the running programs (a session's end).
    void endDisplay();
    // Waits until the stand-in has ended on its own; answers whether it
    // ended with 0.
    bool standinEnded(int timeoutMs = DEADLINE_MS);
    // How Tovarin ended, for a test's message: "exit N" or "signal N", or
    // "running".
    std::string tovarinEnding();
    int tovarinPid() const { return m_tovarin.ProcessID(); }
    int standinPid() const { return m_standin.ProcessID(); }

    // Where the X server stacks Tovarin's window titled `title` (its frame's
    // place under a window manager): 0 is the bottom, a higher place lies
    // over a lower one; -1 while no such window shows.
    int tovarinPlace(const std::string& title);
    // The place of the stand-in's uppermost window; -1 while none shows.
    int standinPlace();
    // Whether a window of the stand-in holds the X input focus.
    bool standinFocused();

    // The companion window's content on the screen (nullopt while hidden).
    std::optional<Rect> companion();
    // The preferences window's content on the screen (nullopt while closed).
    std::optional<Rect> prefsWindow();
    // The preferences window's own X window (none while closed).
    xcb_window_t prefsClient();
    const XDisplay& display() const { return m_x; }
    // Where the companion window docks over the stand-in window's sidebar,
    // from the stand-in's own answers (bounds and sidebar width).
    std::optional<Rect> dockedPlace();
    // Waits until the companion window stands where it docks.
    bool docked(int timeoutMs = DEADLINE_MS);

    // The stand-in's front window: its folder (colon path) and selection.
    std::string frontPath() const;
    std::string selection() const;
    // The colon path of `path` on the disk (through the stand-in's own
    // answer for its home window, so volume names agree).
    std::string colonPath(const std::filesystem::path& path) const;
    // Shows `path` in the stand-in's front window, as the user opening it
    // there does, and waits until it shows it.
    bool showFolder(const std::filesystem::path& path);
    // showFolder, then waits until Tovarin has followed (its path popup and
    // tree changed, then held still).
    bool showFolderAndFollow(const std::filesystem::path& path);
    // Waits until the picture of the directory section (path popup and
    // tree) differs from `before` (when given), then holds still; without
    // `before`, until the tree shows a highlighted row.
    bool treeSettled(const std::optional<std::vector<Rgb>>& before = std::nullopt);
    std::vector<Rgb> treePicture();
    std::optional<Rect> directoryArea();
    bool waitFrontPath(const std::string& colon, int timeoutMs = DEADLINE_MS) const;
    // Selects every item of the front window as the user does: a click into
    // its item list, then Ctrl+A; waits until the stand-in reports `count`
    // selected items.
    bool selectAllItems(std::size_t count);

    // Input as the user gives it (xdotool on this display).
    bool click(int x, int y, int button = 1) const;
    bool key(const std::string& keys) const;
    bool drag(int fromX, int fromY, int toX, int toY) const;
    // A click on Tovarin, then waits until the pixels of `watch` change.
    bool clickAndWaitChange(int x, int y, const Rect& watch);

    // A click on one of Tovarin's windows that lands there: made once the X
    // server shows a window of Tovarin's uppermost at (x, y) (a window still
    // being mapped, placed or raised would let it fall on another). Answers
    // false when none shows there within the deadline.
    bool clickTovarin(int x, int y, int button = 1);
    // clickTovarin, then waits until `effect` answers true. When it has not
    // come after a while (4 s, then twice as long each time) the click is
    // made again, as a person would, while a window of Tovarin's still
    // stands at the point: for clicks whose repeat does no harm (a
    // button that closes its window or opens one, a menu's control).
    bool clickTovarinUntil(int x, int y, const std::function<bool()>& effect, int button = 1);
    // A click at (x, y), made again as clickTovarinUntil makes it until
    // `effect` answers true, whatever window stands there: for a part of a
    // frame (a close box), which carries no process id.
    bool clickUntil(int x, int y, const std::function<bool()>& effect, int button = 1);
    // Whether the pointer stands over a window of process `pid` (or the
    // window manager's frame around one).
    bool pointerOver(int pid);
    // Whether a window of process `pid` (or the frame around one) is the
    // uppermost at (x, y).
    bool standsAt(int pid, int x, int y);
    // The child of the root that is uppermost at (x, y): a top-level window
    // or a window manager's frame; none where only the root is.
    xcb_window_t topAt(int x, int y);
    // The children of the root that X shows at (x, y), uppermost first:
    // each one's id, stacking place, place, name (its own or its client's,
    // inside a manager's frame), whose it is and whether it is
    // override-redirect; for a failure's message.
    std::string describeAt(int x, int y);
    // The same of every child of the root named `name`, shown or not.
    std::string describeNamed(const std::string& name);
    // A menu or pop-up list of Tovarin's that is open (an override-redirect
    // window of its process): where it stands; nullopt while none is.
    std::optional<Rect> tovarinPopup();
    // Whether keys typed now reach Tovarin: one of its windows has the
    // input focus (or the pointer, where the focus follows it), or a menu
    // of Tovarin's is open and holds the keyboard.
    bool keysReachTovarin();

    // The screen's pixels.
    std::vector<Rgb> pixels(const Rect& area) const;
    Rgb pixel(int x, int y) const;
    // The band of rows (top, height) of the folder tree drawn with the
    // selection highlight, in screen coordinates; nullopt when none is.
    std::optional<std::pair<int, int>> selectedTreeRow();
    // The tree's area: below the path popup, above the separator.
    std::optional<Rect> treeArea();

    bool xdotool(const std::string& arguments) const;

    // Whether the helper installed into Tovarin's bundle runs now.
    bool helperRunning() const;
    // The preferences window, opened from the companion window's context
    // menu as the user opens it (its keys typed once the menu is open and
    // holds the keyboard); answers its place once it shows.
    std::optional<Rect> openPrefsWindow();
    // Its "設定" button, then waits until it has closed.
    bool applyPrefs(const Rect& prefs);
    // Chooses entry `index` of the pop-up menu whose control has its middle
    // at (x, y), with the keyboard: once the list is open and the keys
    // reach it; then waits until the list has closed.
    bool choosePopupEntry(int x, int y, int index);
    // The colour most pixels of `area` show.
    Rgb commonColour(const Rect& area) const;
    // Starts Tovarin a second time, as tools/run does while one runs: the
    // new one hands the running one the re-open event and quits. Answers
    // whether it ended with 0.
    bool reopenTovarin();
    // Whether the X input focus is in the window `client` (of any program).
    bool focusedIn(xcb_window_t client) const;

private:
    std::optional<Rect> windowOf(int pid, bool prefs);
    // The top-level windows (frames under a window manager) that hold a
    // window of process `pid`.
    std::vector<xcb_window_t> topLevelsOf(int pid) const;
    int stackingPlace(xcb_window_t window) const;
    // The children of the root, uppermost first, that `pick` takes (given
    // each one's name, place and whether it is viewable), described as
    // describeAt describes them.
    std::string describeRootChildren(const std::function<bool(const std::string&, const Rect&, bool)>& pick);
    std::string textProperty(xcb_window_t w, xcb_atom_t property);
    bool startProgram(rt::Process& process, const std::vector<std::string>& arguments);

    WindowManager m_wm;
    XDisplay m_x;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8Atom = XCB_ATOM_NONE;
    ProgramFolders m_folders; // home() is a folder of its own, which the tree shows
    // The home lies where the folder tree can show it (see
    // FolderTheTreeShows).
    rt::testing::TempDir m_home{FolderTheTreeShows()};
    rt::Process m_standin;
    rt::Process m_tovarin;
};

// A suite's one started system, kept from test to test (the flows of one
// file go on from where the one before left) and started anew for each
// window manager and after a flow that failed. A suite lays out its home
// and starts the programs in launch().
class SystemTest : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override;
    // A flow that failed may have left the system anywhere (a window still
    // open, a program ended): the next flow starts it anew.
    void TearDown() override;
    static void TearDownTestSuite();
    virtual bool launch(System& system) = 0;
    System& sys() { return *s_system; }

private:
    static std::unique_ptr<System> s_system;
    static std::string s_broken;
};

// The two ways every suite runs: bare, and with openbox managing the windows.
#define INSTANTIATE_SYSTEM_SUITE(suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Bare, suite, ::testing::Values(::e2etest::WindowManager::None));                      \
    INSTANTIATE_TEST_SUITE_P(Openbox, suite, ::testing::Values(::e2etest::WindowManager::Openbox))

// One folder `big` of 30,000 small files in 40 subfolders: a copy of it
// takes a while.
void writeLarge(const std::filesystem::path& big);

} // namespace e2etest

// Tovarin beside a real file manager (Nautilus, Caja) through the bridge:
// each on an X server of the test's own with openbox, a session bus of its
// own and a home of its own with our extension installed. First the harness
// itself (the extension answers its state and pushes the folder, the
// selection and a closed window); then the flows a person meets, which need
// the bridge program: the companion window docks and follows a move and a
// resize, a folder change reaches the tree and the current tab, a selection
// is picked up and copied, moved, aliased and zipped, a tab and a tree row
// open their folder in the file manager's window, and the file manager is
// killed and started again while Tovarin runs.

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "finder/finderae.h"
#include "realfmfixture.h"
#include "rt/testing/fixtures.h"
#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::DEADLINE_MS;
using e2etest::ExtensionWindow;
using e2etest::RealFileManager;
using e2etest::Rect;

std::string xidText(std::uint64_t xid)
{
    return "uint64 " + std::to_string(xid);
}

// What the bridge answers Tovarin about the front window, for a test's
// message.
std::string bridgeAnswers()
{
    namespace ae = finder::FinderAE;
    return "front " + std::string(ae::CkFinderFrontAE() ? "yes" : "no") + ", id " + ae::GetFinderWindowIdFrontAE()
           + ", class " + ae::GetFinderWindowClassAE() + ", kind " + ae::GetFinderWindowKindAE() + ", name "
           + ae::GetFinderWindowNameAE() + ", folder " + ae::GetFinderWindowPathAE();
}

std::string quoted(const std::string& text)
{
    return "string \"" + text + "\"";
}

class RealFileManagerTest : public ::testing::TestWithParam<RealFileManager> {
protected:
    void SetUp() override
    {
        const std::string missing = e2etest::FileManagerSession::missing(GetParam());
        if (!missing.empty())
            GTEST_SKIP() << missing;
        const std::string why = m_system.start();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_session.startBus()) << "the private session bus did not start";
    }

    // The file manager on `folder`, with its output in the message when it
    // does not come up.
    ::testing::AssertionResult fileManagerOn(const fs::path& folder)
    {
        if (m_session.startFileManager(folder))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << GetParam() << " did not show " << folder << " through the extension; "
               << "its output:\n"
               << m_session.fileManagerOutput();
    }

    // Every item of Zulu, holding `names`, selected in the window `xid`:
    // the extension answers and pushes each as GIO's escaped URI.
    void selectionIsTold(const std::vector<std::string>& names, std::uint64_t xid)
    {
        const fs::path home = m_system.home();
        const std::string key = e2etest::keyOf(GetParam());
        ASSERT_TRUE(m_session.selectAll(names.size())) << m_session.pushes();
        std::set<std::string> expected;
        for (const std::string& name : names)
            expected.insert(e2etest::fileUri(home / "Zulu" / name));
        const std::vector<std::string> told = m_session.front().value_or(ExtensionWindow{}).selection;
        EXPECT_EQ(std::set<std::string>(told.begin(), told.end()), expected);
        std::vector<std::string> pushedSelection{quoted(key), xidText(xid)};
        for (const std::string& uri : expected)
            pushedSelection.push_back(quoted(uri));
        EXPECT_TRUE(e2etest::waitFor([&] { return m_session.pushed("Selection", pushedSelection); }))
            << m_session.pushes();
    }

    e2etest::System m_system{e2etest::WindowManager::Openbox};
    e2etest::FileManagerSession m_session{m_system, GetParam()};
};

// --- the harness ------------------------------------------------------------

TEST_P(RealFileManagerTest, ExtensionAnswersItsStateAndPushesFolderSelectionAndClose)
{
    const fs::path home = m_system.home();
    fs::create_directories(home / "Alpha");
    // Names whose URIs carry escapes: a space, a percent sign, a byte that
    // is not UTF-8, and UTF-8 beyond ASCII.
    const std::vector<std::string> names = {"plain.txt", "with space %41.txt", "latin\xff.txt",
                                            "\xe3\x81\x8b\xe3\x81\xaa.txt"};
    for (const std::string& name : names)
        rt::testing::writeFile(home / "Zulu" / name, "x");

    ASSERT_TRUE(fileManagerOn(home / "Alpha"));
    const ExtensionWindow first = m_session.front().value_or(ExtensionWindow{});
    const std::string key = e2etest::keyOf(GetParam());

    // A folder typed into the file manager's own location entry.
    ASSERT_TRUE(m_session.showFolder(home / "Zulu")) << m_session.fileManagerOutput();
    EXPECT_TRUE(e2etest::waitFor([&] {
        return m_session.pushed("Location",
                                {quoted(key), xidText(first.xid), quoted(e2etest::fileUri(home / "Zulu"))});
    })) << m_session.pushes();

    // Nemo never tells its extension of a selection.
    if (GetParam() != RealFileManager::Nemo) {
        ASSERT_NO_FATAL_FAILURE(selectionIsTold(names, first.xid));
    }

    // Killed, it leaves the bus; started again, it answers anew.
    ASSERT_TRUE(m_session.killFileManager());
    ASSERT_TRUE(fileManagerOn(home / "Alpha"));
    const ExtensionWindow again = m_session.front().value_or(ExtensionWindow{});

    // Its window closed as the person closes it.
    ASSERT_TRUE(m_session.activate());
    ASSERT_TRUE(m_system.key("ctrl+w"));
    EXPECT_TRUE(e2etest::waitFor([&] {
        return m_session.pushed("WindowClosed", {quoted(key), xidText(again.xid)});
    })) << m_session.pushes();
}

TEST_P(RealFileManagerTest, PickingAnotherTabTellsItsFolder)
{
    // Nautilus 43 on a busy machine leaves a new tab (and the one beside it)
    // loading for good, our extension installed or not (seen 2 of 3 beside
    // stress-ng): its tab switch was checked by hand (README).
    if (GetParam() == RealFileManager::Nautilus)
        GTEST_SKIP() << "Nautilus 43 can leave a new tab loading for good on a busy machine";
    const fs::path home = m_system.home();
    fs::create_directories(home / "Alpha");
    fs::create_directories(home / "Zulu");
    ASSERT_TRUE(fileManagerOn(home / "Alpha"));
    const std::uint64_t xid = m_session.front().value_or(ExtensionWindow{}).xid;
    // The first tab on Zulu, a second tab (Ctrl+T) on Alpha, then the first
    // one picked again (Ctrl+Page Up): the window's folder is the picked
    // tab's.
    ASSERT_TRUE(m_session.showFolder(home / "Zulu"));
    ASSERT_TRUE(m_session.activate());
    ASSERT_TRUE(m_system.key("ctrl+t"));
    ASSERT_TRUE(m_session.showFolder(home / "Alpha"));
    ASSERT_TRUE(m_session.activate());
    ASSERT_TRUE(m_system.key("ctrl+Page_Up"));
    EXPECT_TRUE(m_session.waitFront(home / "Zulu")) << m_session.front().value_or(ExtensionWindow{}).uri;
    ASSERT_TRUE(m_system.key("ctrl+Page_Down"));
    EXPECT_TRUE(m_session.waitFront(home / "Alpha")) << m_session.front().value_or(ExtensionWindow{}).uri;
    EXPECT_EQ(m_session.front().value_or(ExtensionWindow{}).xid, xid) << "a tab is no window of its own";
}

// --- Tovarin beside it, through the bridge -------------------------------------

// Where each file manager's side pane starts below the top of its window as
// X shows it, as the screen shows it with Debian 12's theme (Nautilus 43: its
// header bar, with the 5-pixel resize border X counts as the window's; Caja:
// its menu bar and toolbar).
const std::map<RealFileManager, int> SIDE_PANE_TOP = {{RealFileManager::Nautilus, 52}, {RealFileManager::Caja, 67}};
// The close-box strip rt draws above the companion window's content where
// the window manager draws no title bar (openbox, for a tool window).
constexpr int COMPANION_STRIP = 16;

// The companion window's toolbar: buttons 15 pixels square, 20 pixels above
// its bottom edge.
enum Button { PICK_UP = 1, COPY = 2, MOVE = 3, ALIAS = 4, ZIP = 5 };
constexpr int BUTTON_LEFTS[] = {6, 32, 49, 64, 79, 94};

class BesideRealFileManager : public RealFileManagerTest {
protected:
    void SetUp() override
    {
        if (e2etest::FileManagerSession::bridgeProgram().empty())
            GTEST_SKIP() << "the bridge program is not built in this checkout: bridge/ has not landed";
        RealFileManagerTest::SetUp();
    }

    // The file manager on `folder`, then the bridge, then Tovarin docked.
    ::testing::AssertionResult launch(const fs::path& folder)
    {
        ::testing::AssertionResult shown = fileManagerOn(folder);
        if (!shown)
            return shown;
        if (!m_session.startBridge())
            return ::testing::AssertionFailure() << "the bridge did not start";
        if (!e2etest::standinAnswers(DEADLINE_MS))
            return ::testing::AssertionFailure() << "the bridge does not answer; its output:\n"
                                                 << m_session.bridgeOutput();
        if (!m_system.startTovarin())
            return ::testing::AssertionFailure() << "Tovarin's window did not show";
        if (!m_system.docked())
            return ::testing::AssertionFailure()
                   << "Tovarin did not dock: it stands at " << e2etest::describe(m_system.companion())
                   << ", the bridge says " << e2etest::describe(m_system.dockedPlace());
        return ::testing::AssertionSuccess();
    }

    // A folder shown in the file manager as the person shows it, until the
    // bridge tells it and the tree has followed.
    ::testing::AssertionResult showAndFollow(const fs::path& folder)
    {
        const std::vector<e2etest::Rgb> before = m_system.treePicture();
        if (!m_session.showFolder(folder))
            return ::testing::AssertionFailure() << GetParam() << " did not show " << folder;
        if (!m_system.waitFrontPath(m_system.colonPath(folder)))
            return ::testing::AssertionFailure() << "the bridge says the front folder is " << m_system.frontPath();
        if (!m_system.treeSettled(before))
            return ::testing::AssertionFailure() << "the tree did not follow to " << folder
                                                 << "; the bridge answers " << bridgeAnswers() << "; its output:\n"
                                                 << m_session.bridgeOutput();
        return ::testing::AssertionSuccess();
    }

    Rect button(int index)
    {
        const Rect w = m_system.companion().value_or(Rect{});
        return {w.left + BUTTON_LEFTS[index], w.bottom() - 20, 15, 15};
    }
    bool press(int index)
    {
        const Rect b = button(index);
        return m_system.clickTovarin(b.left + 7, b.top + 7);
    }
    // The stack list's tab `row` of `tabs` and its "+" (as system_tabs_e2e_test.cpp).
    Rect tabRow(int tabs, int row)
    {
        const Rect w = m_system.companion().value_or(Rect{});
        return {w.left, w.bottom() - 26 - 22 * tabs + 22 * row, w.width, 22};
    }
    bool clickPlus(int tabs)
    {
        const Rect w = m_system.companion().value_or(Rect{});
        return m_system.clickAndWaitChange(w.right() - 9, w.bottom() - 38 - 22 * tabs,
                                           {w.left, w.bottom() - 26 - 22 * (tabs + 1), w.width, 22 * (tabs + 1)});
    }
    bool clickMark(int tabs, int row)
    {
        const Rect r = tabRow(tabs, row);
        return m_system.clickAndWaitChange(r.left + 20, r.top + 11, {r.left + 10, r.top + 3, 20, 16});
    }
};

TEST_P(BesideRealFileManager, DocksToTheWindowAndFollowsAMoveAndAResize)
{
    ASSERT_TRUE(launch(m_system.home()));
    const Rect before = m_session.windowRect().value_or(Rect{});
    const Rect docked = m_system.companion().value_or(Rect{});
    // Over the window X shows, at its left edge.
    EXPECT_GE(docked.left, before.left - 1);
    EXPECT_LT(docked.left, before.left + before.width / 4);
    // Over its side pane, the close-box strip above the content too: never
    // over Nautilus's header bar (its back and forward buttons, its location
    // bar) nor Caja's menu bar and toolbar, which a person still reaches.
    const int paneTop = before.top + SIDE_PANE_TOP.at(GetParam());
    EXPECT_GE(docked.top - COMPANION_STRIP, paneTop)
        << "the side pane starts at " << paneTop << "; Tovarin stands at " << docked;
    EXPECT_LE(docked.top, paneTop + 40) << "not over the side pane's top: Tovarin stands at " << docked;

    const xcb_window_t w = m_session.window();
    ASSERT_TRUE(m_system.xdotool("windowmove " + std::to_string(w) + " " + std::to_string(before.left + 60) + " "
                                 + std::to_string(before.top + 40)));
    ASSERT_TRUE(e2etest::waitFor([&] { return m_session.windowRect().value_or(Rect{}).left != before.left; }));
    const Rect moved = m_session.windowRect().value_or(Rect{});
    EXPECT_TRUE(e2etest::waitFor([&] {
        const Rect now = m_system.companion().value_or(Rect{});
        return now.left - docked.left == moved.left - before.left && now.top - docked.top == moved.top - before.top;
    })) << "the window moved to "
        << moved << "; Tovarin stands at " << e2etest::describe(m_system.companion());
    ASSERT_TRUE(m_system.docked());
    const Rect dockedMoved = m_system.companion().value_or(Rect{});

    // Smaller by 100 x 120: the companion window's bottom follows the
    // window's.
    ASSERT_TRUE(m_system.xdotool("windowsize " + std::to_string(w) + " " + std::to_string(moved.width - 100) + " "
                                 + std::to_string(moved.height - 120)));
    ASSERT_TRUE(e2etest::waitFor([&] { return m_session.windowRect().value_or(Rect{}).height != moved.height; }));
    const Rect resized = m_session.windowRect().value_or(Rect{});
    EXPECT_TRUE(e2etest::waitFor([&] {
        const Rect now = m_system.companion().value_or(Rect{});
        return now.left == dockedMoved.left
               && now.bottom() - dockedMoved.bottom() == resized.bottom() - moved.bottom();
    })) << "the window was resized to "
        << resized << "; Tovarin stands at " << e2etest::describe(m_system.companion());
    EXPECT_TRUE(m_system.docked());
}

TEST_P(BesideRealFileManager, AFolderChangeReachesTheTreeAndTheCurrentTab)
{
    const fs::path home = m_system.home();
    fs::create_directories(home / "Alpha");
    fs::create_directories(home / "Zulu");
    ASSERT_TRUE(launch(home / "Alpha"));
    ASSERT_TRUE(clickPlus(0));
    const std::vector<e2etest::Rgb> tab = m_system.pixels(tabRow(1, 0));

    ASSERT_TRUE(showAndFollow(home / "Zulu"));
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.pixels(tabRow(1, 0)) != tab; }))
        << "the current tab still names the folder before";
    // The tab now holds Zulu: picked after another folder, it shows Zulu.
    ASSERT_TRUE(showAndFollow(home / "Alpha"));
    const Rect r = tabRow(1, 0);
    ASSERT_TRUE(m_system.clickTovarin(r.left + 80, r.top + 11));
    EXPECT_TRUE(m_session.waitFront(home / "Alpha"));
}

TEST_P(BesideRealFileManager, ASelectionThereIsPickedUpAndCopiedMovedAliasedAndZipped)
{
    const fs::path home = m_system.home();
    struct Row {
        const char* name;
        Button operation;
    };
    const Row rows[] = {{"copy", COPY}, {"move", MOVE}, {"alias", ALIAS}, {"zip", ZIP}};
    for (const Row& row : rows) {
        rt::testing::writeFile(home / row.name / "src/a.txt", "first");
        rt::testing::writeFile(home / row.name / "src/b c.txt", "second");
        fs::create_directories(home / row.name / "dst");
    }
    ASSERT_TRUE(launch(home));
    const Rect copyFace = button(COPY);
    std::vector<e2etest::Rgb> emptyFace;

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path src = home / row.name / "src";
        const fs::path dst = home / row.name / "dst";
        // The box emptied (Alt with the pick-up button), the items selected
        // in the file manager, picked up, the destination shown, the button.
        ASSERT_TRUE(m_system.xdotool("keydown alt"));
        const bool emptied = press(PICK_UP);
        ASSERT_TRUE(m_system.xdotool("keyup alt"));
        ASSERT_TRUE(emptied);
        ASSERT_TRUE(showAndFollow(src));
        ASSERT_TRUE(m_session.selectAll(2));
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.selection().find("b c.txt") != std::string::npos; }))
            << "the bridge tells the selection " << m_system.selection();
        if (emptyFace.empty())
            emptyFace = m_system.pixels(copyFace);
        ASSERT_TRUE(press(PICK_UP));
        ASSERT_TRUE(e2etest::waitFor([&] { return m_system.pixels(copyFace) != emptyFace; }))
            << "the pick-up box stayed empty";
        ASSERT_TRUE(showAndFollow(dst));
        ASSERT_TRUE(press(row.operation));
        auto done = [&] {
            if (m_system.helperRunning())
                return false;
            switch (row.operation) {
            case COPY:
                return rt::testing::readFile(dst / "a.txt") == "first"
                       && rt::testing::readFile(src / "a.txt") == "first"
                       && rt::testing::readFile(dst / "b c.txt") == "second";
            case MOVE:
                return rt::testing::readFile(dst / "b c.txt") == "second" && fs::is_empty(src);
            case ALIAS:
                return fs::is_symlink(dst / "a.txt")
                       && fs::read_symlink(dst / "a.txt") == fs::canonical(src / "a.txt");
            case ZIP: {
                std::size_t archives = 0;
                for (const auto& entry : fs::directory_iterator(dst))
                    archives += entry.path().extension() == ".zip" ? 1 : 0;
                return archives == 1;
            }
            default:
                return false;
            }
        };
        EXPECT_TRUE(e2etest::waitFor(done, DEADLINE_MS * 2))
            << rt::testing::namesIn(dst).size() << " items in " << dst;
    }
}

TEST_P(BesideRealFileManager, ATabAndATreeRowOpenTheirFolderInTheFrontWindow)
{
    const fs::path home = m_system.home();
    fs::create_directories(home / "Alpha/Beta");
    fs::create_directories(home / "Alpha/Delta");
    fs::create_directories(home / "Zulu");
    ASSERT_TRUE(launch(home / "Alpha/Beta"));
    ASSERT_TRUE(m_system.treeSettled());

    // The row below the highlighted one is Delta (the tree scrolls the
    // folder it follows to its top row).
    const auto row = m_system.selectedTreeRow();
    ASSERT_TRUE(row.has_value());
    ASSERT_TRUE(
        m_system.clickTovarin(m_system.companion()->right() - 25, row->first + row->second + row->second / 2));
    ASSERT_TRUE(m_session.waitFront(home / "Alpha/Delta"))
        << GetParam() << " shows " << m_session.front().value_or(ExtensionWindow{}).uri;
    ASSERT_TRUE(m_system.waitFrontPath(m_system.colonPath(home / "Alpha/Delta")));

    // "+" adds the folder the window shows, marked it keeps it: picked
    // after the window has gone elsewhere, the window shows it again.
    ASSERT_TRUE(clickPlus(0));
    ASSERT_TRUE(clickMark(1, 0));
    ASSERT_TRUE(m_session.showFolder(home / "Zulu"));
    const Rect tab = tabRow(1, 0);
    ASSERT_TRUE(m_system.clickTovarin(tab.left + 80, tab.top + 11));
    EXPECT_TRUE(m_session.waitFront(home / "Alpha/Delta"))
        << GetParam() << " shows " << m_session.front().value_or(ExtensionWindow{}).uri;
}

// After a tree row has opened its folder in the file manager, a folder the
// person then opens there is followed. The file manager shows the row's
// folder some 100 ms after the bridge answers; the bridge holds it as the
// window's folder from its answer on, as the stand-in shows it before it
// answers, so Tovarin's check sees the row's folder before the next one
// (docs/decisions.md, "A folder asked of a window is its folder from the answer").
TEST_P(BesideRealFileManager, AFolderOpenedThereAfterATreeRowIsFollowed)
{
    const fs::path home = m_system.home();
    fs::create_directories(home / "Alpha/Beta");
    fs::create_directories(home / "Alpha/Delta");
    ASSERT_TRUE(launch(home / "Alpha/Beta"));
    ASSERT_TRUE(m_system.treeSettled());
    const auto row = m_system.selectedTreeRow();
    ASSERT_TRUE(row.has_value());
    ASSERT_TRUE(
        m_system.clickTovarin(m_system.companion()->right() - 25, row->first + row->second + row->second / 2));
    ASSERT_TRUE(m_session.waitFront(home / "Alpha/Delta"));
    EXPECT_TRUE(showAndFollow(home / "Alpha/Beta"));
}

TEST_P(BesideRealFileManager, TheFileManagerKilledAndStartedAgainWhileTovarinRuns)
{
    const fs::path home = m_system.home();
    fs::create_directories(home / "Alpha");
    fs::create_directories(home / "Zulu");
    ASSERT_TRUE(launch(home / "Alpha"));

    ASSERT_TRUE(m_session.killFileManager());
    ASSERT_TRUE(fileManagerOn(home / "Zulu"));
    // The colon path names the volume as the bridge does, once it has a
    // window again.
    ASSERT_TRUE(e2etest::waitFor([&] { return !m_system.frontPath().empty(); }))
        << "the bridge does not tell the file manager's new window";
    EXPECT_TRUE(m_system.waitFrontPath(m_system.colonPath(home / "Zulu")))
        << "the bridge says the front folder is " << m_system.frontPath();
    EXPECT_TRUE(m_system.docked());
    EXPECT_TRUE(showAndFollow(home / "Alpha"));
    EXPECT_TRUE(e2etest::waitFor([&] { return m_system.tovarinEnding() == "running"; }, 0));
}

// tools/run --file-manager before anything starts: no session bus, a bus
// that does not answer, a file manager that does not run there. Each is one
// line on what to do and status 1, and no bus is started for the person
// (nothing appears in the home, no dbus-launch).
TEST(FileManagersToolsRun, NoBusOrNoFileManagerRunningIsOneLineAndStatusOne)
{
    const std::string missing = e2etest::FileManagerSession::missing(RealFileManager::Caja);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    rt::testing::TempDir dir;
    const fs::path home = dir.mkdir("home");
    const fs::path runtime = dir.mkdir("run");
    const std::string address = "unix:path=" + (dir.path() / "bus").string();
    e2etest::LoggedProgram bus;
    ASSERT_TRUE(bus.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {},
                          dir.path() / "bus.log"));
    ASSERT_TRUE(e2etest::waitFor([&] { return fs::exists(dir.path() / "bus"); }));

    // A terminal of a session with a display; tools/run stops before it
    // builds or starts anything.
    const std::vector<std::string> base{"DISPLAY=:999",
                                        "HOME=" + home.string(),
                                        "XDG_RUNTIME_DIR=" + runtime.string(),
                                        "BUILD_DIR=" TOVARIN_BUILD_FOLDER,
                                        "WAYLAND_DISPLAY",
                                        "XDG_SESSION_TYPE"};
    auto with = [&](const std::string& variable) {
        std::vector<std::string> environment = base;
        environment.push_back(variable);
        return environment;
    };
    struct Row {
        const char* name;
        const char* fileManager;
        std::vector<std::string> environment;
        std::string said;
    };
    const Row rows[] = {
        {"no bus", "caja", with("DBUS_SESSION_BUS_ADDRESS"), "tools/run: no session bus"},
        {"a bus that does not answer", "caja",
         with("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir.path() / "none").string()),
         "tools/run: the session bus (unix:path=" + (dir.path() / "none").string() + ") does not answer"},
        {"not running", "caja", with("DBUS_SESSION_BUS_ADDRESS=" + address),
         "tools/run: caja does not run on this session bus"},
        {"none running", "auto", with("DBUS_SESSION_BUS_ADDRESS=" + address),
         "tools/run: no file manager that Tovarin works beside"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const rt::testing::ProgramRun run = rt::testing::runProgram(
            {"/bin/bash", TOVARIN_SOURCE_DIR "/tools/run", "--file-manager", row.fileManager}, row.environment,
            120000);
        rt::testing::ExpectOneLineAndStatusOne(run, row.said, {});
    }
    EXPECT_TRUE(rt::testing::namesIn(home).empty()) << "tools/run wrote into the home";
}

INSTANTIATE_TEST_SUITE_P(FileManagers, RealFileManagerTest,
                         ::testing::Values(RealFileManager::Nautilus, RealFileManager::Caja, RealFileManager::Nemo),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(FileManagers, BesideRealFileManager,
                         ::testing::Values(RealFileManager::Nautilus, RealFileManager::Caja),
                         ::testing::PrintToStringParamName());

} // namespace

// Tovarin on a bare X server of the test's own (Xvfb), docked to the
// stand-in file manager: the companion window sits over the stand-in
// window's sidebar and follows it when it moves, read from the windows' real
// geometry; its up button leads the file-manager window up; a second start
// hands the running one the re-open event and quits; files picked up in the
// stand-in window are copied by the helper it launches into the folder shown
// next. Skipped without Xvfb.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "e2efixture.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/scriptrunner.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
namespace ae = finder::FinderAE;

struct Geometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g)
{
    return os << g.left << "," << g.top << " " << g.width << "x" << g.height;
}

// How a test reports where the companion window stands.
std::string describe(const std::optional<Geometry>& g)
{
    if (!g)
        return "(no window)";
    std::ostringstream text;
    text << *g;
    return text.str();
}

class TovarinOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!m_x.start(270))
            GTEST_SKIP() << "Xvfb cannot be started";
        if (!m_x.connect())
            GTEST_SKIP() << "Xvfb did not come up";
        m_pidAtom = atom("_NET_WM_PID");

        // The programs as the build lays them out, in a folder of the test's
        // own: Tovarin installs its helper into its own bundle.
        const fs::path build = TOVARIN_BUILD_FOLDER;
        fs::create_directories(app() / "Tovarin.app");
        fs::create_directories(app() / "helper");
        fs::copy(build / "Tovarin.app", app() / "Tovarin.app", fs::copy_options::recursive);
        fs::remove_all(app() / "Tovarin.app/Contents/Agent");
        fs::copy(build / "helper", app() / "helper", fs::copy_options::recursive);
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(config());
        fs::create_directories(home() / "Documents");
        fs::create_directories(home() / "Pictures");
        rt::SetAppleEventSocketFolder(runtime().string());
    }

    void TearDown() override
    {
        for (rt::Process* p : {&m_second, &m_tovarin, &m_standin})
            e2etest::stopProgram(*p);
        rt::SetAppleEventSocketFolder("");
        ae::finderFrontWindowId.clear();
        m_x.close();
    }

    fs::path app() const { return m_dir.path() / "app"; }
    fs::path runtime() const { return m_dir.path() / "run"; }
    fs::path config() const { return m_dir.path() / "config"; }
    fs::path home() const { return m_dir.path() / "home"; }
    std::string tovarinProgram() const { return (app() / "Tovarin.app/Contents/MacOS/Tovarin").string(); }

    // Starts `process` with the display, the private folders and the xcb platform.
    void start(rt::Process& process, const std::vector<std::string>& arguments)
    {
        ASSERT_TRUE(m_x.startProgram(process, arguments,
                                     {{"XDG_RUNTIME_DIR", runtime().string()}, {"XDG_CONFIG_HOME", config().string()}})
                        .ok());
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_connection_t* c = m_x.connection();
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string(name).size()), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The viewable top-level windows of process `pid`.
    std::vector<xcb_window_t> windowsOf(int pid)
    {
        xcb_connection_t* c = m_x.connection();
        std::vector<xcb_window_t> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, m_x.root()), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t* property =
                xcb_get_property_reply(c, xcb_get_property(c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            if (property && xcb_get_property_value_length(property) == 4
                && *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid))
                found.push_back(w);
            std::free(property);
        }
        std::free(tree);
        return found;
    }

    Geometry geometryOf(xcb_window_t w)
    {
        xcb_connection_t* c = m_x.connection();
        Geometry g;
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        xcb_translate_coordinates_reply_t* place =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, m_x.root(), 0, 0), nullptr);
        if (geometry && place)
            g = {place->dst_x, place->dst_y, geometry->width, geometry->height};
        std::free(geometry);
        std::free(place);
        return g;
    }

    // The one viewable window of `pid`, if it has exactly one.
    std::optional<Geometry> onlyWindowOf(int pid)
    {
        const std::vector<xcb_window_t> windows = windowsOf(pid);
        if (windows.size() != 1)
            return std::nullopt;
        return geometryOf(windows.front());
    }

    // Waits (real time) until the companion window stands at `expected`.
    bool companionAt(const Geometry& expected, int timeoutMs = 20000)
    {
        return rt::testing::RunEventsUntil([&] { return onlyWindowOf(m_tovarin.ProcessID()) == expected; },
                                           timeoutMs);
    }

    // A move of the window as the user (or a window manager) makes it.
    void moveWindow(xcb_window_t w, int left, int top)
    {
        const uint32_t values[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top)};
        xcb_configure_window(m_x.connection(), w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(m_x.connection());
    }

    // A click of the left button at a screen point, as the user makes it. (No
    // --sync: a pointer already in place sends no motion to wait for.)
    bool clickAt(int x, int y) const
    {
        const std::string command = "DISPLAY=" + m_x.name() + " xdotool mousemove " + std::to_string(x) + " "
                                    + std::to_string(y) + " click 1";
        return std::system(command.c_str()) == 0;
    }

    // The screen's pixels in `area`, as the user sees them ("" when X does
    // not answer).
    std::string pixels(const Geometry& area) const
    {
        xcb_connection_t* c = m_x.connection();
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x.root(), static_cast<int16_t>(area.left),
                          static_cast<int16_t>(area.top), static_cast<uint16_t>(area.width),
                          static_cast<uint16_t>(area.height), ~0u),
            nullptr);
        std::string bytes;
        if (image)
            bytes.assign(reinterpret_cast<const char*>(xcb_get_image_data(image)), xcb_get_image_data_length(image));
        std::free(image);
        return bytes;
    }

    e2etest::XDisplay m_x;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    rt::testing::TempDir m_dir;
    rt::Process m_standin;
    rt::Process m_tovarin;
    rt::Process m_second;
};

TEST_F(TovarinOnX, CompanionWindowDocksOverTheSidebarAndFollowsTheWindow)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", home().string(), "--bounds", "200,100,1000,640",
                      "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {tovarinProgram()});

    // Over the sidebar: its left edge and width, from below the title bar and
    // toolbar (44) to above the bottom strip (24).
    EXPECT_TRUE(companionAt({200, 144, 170, 640 - 144 - 24}))
        << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));

    // The user moves the file-manager window: the companion window follows.
    const std::vector<xcb_window_t> standinWindows = windowsOf(m_standin.ProcessID());
    ASSERT_EQ(standinWindows.size(), 1u);
    moveWindow(standinWindows.front(), 320, 180);
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return ae::GetFinderWindowBoundsAE() == "320,180,1120,720"; },
                                            10000));
    EXPECT_TRUE(companionAt({320, 224, 170, 720 - 224 - 24}))
        << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));

    // The helper was installed into the bundle and marked as an agent.
    const fs::path installedPlist = app() / "Tovarin.app/Contents/Agent/TovarinHelper.app/Contents/Info.plist";
    const std::string text = rt::testing::readFile(installedPlist);
    EXPECT_NE(text.find("<key>LSUIElement</key>"), std::string::npos) << text;
}

TEST_F(TovarinOnX, TheUpButtonLeadsTheFileManagerUpAndSelectsTheFolderItCameFrom)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", home().string(), "--bounds", "200,100,1000,640",
                      "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {tovarinProgram()});
    ASSERT_TRUE(companionAt({200, 144, 170, 472}));
    const std::string homePath = ae::GetFinderWindowPathAE();
    ASSERT_FALSE(homePath.empty());
    const std::string parent = homePath.substr(0, homePath.rfind(':', homePath.size() - 2) + 1);
    const std::string grandparent = parent.substr(0, parent.rfind(':', parent.size() - 2) + 1);

    // The up button, right of the path popup, as the user clicks it. Two
    // quick presses walk on down the popup's entries, whether or not the
    // tree has followed the first meanwhile. (No --sync: a pointer already
    // in place sends no motion to wait for.)
    const std::string click = "DISPLAY=" + m_x.name() + " xdotool mousemove " + std::to_string(200 + 158)
                              + " " + std::to_string(144 + 28) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return ae::GetFinderWindowPathAE() == parent; }, 10000))
        << ae::GetFinderWindowPathAE();
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return ae::GetFinderItemSelectionPathAE() == homePath; }, 10000))
        << ae::GetFinderItemSelectionPathAE();
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return ae::GetFinderWindowPathAE() == grandparent; }, 10000))
        << ae::GetFinderWindowPathAE();
}

TEST_F(TovarinOnX, TerminationSignalsEndItAsItsCloseBoxDoes)
{
    // A logout (SIGHUP), a kill (SIGTERM) and Ctrl-C (SIGINT): each writes the
    // settings (and the tabs in them) and ends with 0.
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", home().string(), "--bounds", "200,100,1000,640",
                      "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    const fs::path prefs = config() / "com.varnoke.preferences/tovarin.prefs";
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        fs::remove(prefs);
        start(m_tovarin, {tovarinProgram()});
        ASSERT_TRUE(companionAt({200, 144, 170, 472}));
        ASSERT_TRUE(m_tovarin.Signal(sig).ok());
        ASSERT_TRUE(m_tovarin.Wait(20000).ok());
        EXPECT_EQ(m_tovarin.TerminationSignal(), 0);
        EXPECT_EQ(m_tovarin.ExitCode(), 0);
        const std::string text = rt::testing::readFile(prefs);
        EXPECT_NE(text.find("<TabList>"), std::string::npos) << text;
        EXPECT_NE(text.find("<left>200</left>"), std::string::npos) << text;
    }
}

TEST_F(TovarinOnX, SecondStartHandsOverAndQuitsWithoutTouchingTheHandOffFolder)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", home().string(), "--bounds", "200,100,1000,640",
                      "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {tovarinProgram()});
    ASSERT_TRUE(companionAt({200, 144, 170, 472}));
    const fs::path order = runtime() / "com.varnoke.tmp/_sidebar_order_20250101000000";
    std::ofstream(order) << "order";

    start(m_second, {tovarinProgram()});
    ASSERT_TRUE(m_second.Wait(20000).ok());
    EXPECT_EQ(m_second.ExitCode(), 0);
    EXPECT_TRUE(fs::exists(order));
    EXPECT_TRUE(m_tovarin.IsRunning());
    EXPECT_EQ(windowsOf(m_tovarin.ProcessID()).size(), 1u);
}

TEST_F(TovarinOnX, PickedFilesAreCopiedIntoTheFolderShownAfterwards)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    fs::create_directories(home() / "src");
    fs::create_directories(home() / "dst");
    // A name with a space, a quote and Japanese: the order file carries it
    // as data.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "first"}, {"b \"quoted\".txt", std::string(100000, 'b')}, {"かな.txt", "third"}};
    for (const auto& [name, content] : files)
        std::ofstream(home() / "src" / name, std::ios::binary) << content;
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", (home() / "src").string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {tovarinProgram()});
    const Geometry companion{200, 144, 170, 472};
    ASSERT_TRUE(companionAt(companion)) << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));
    const std::string srcPath = ae::GetFinderWindowPathAE();
    ASSERT_EQ(srcPath.substr(srcPath.size() - 5), ":src:");
    const std::string dstPath = srcPath.substr(0, srcPath.size() - 4) + "dst:";

    // The user selects every item of the stand-in window: a click into its
    // item list, which takes the keyboard there, then Ctrl+A. (Activating
    // the file manager by an event would raise its window over the
    // companion window, which nothing lifts again without a window manager.)
    ASSERT_TRUE(clickAt(800, 500));
    const std::string selectAll = "DISPLAY=" + m_x.name() + " xdotool key ctrl+a";
    const auto allSelected = [&] {
        const std::string selection = ae::GetFinderItemSelectionPathAE();
        for (const auto& file : files)
            if (selection.find(srcPath + file.first) == std::string::npos)
                return false;
        return true;
    };
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] { return allSelected() || (std::system(selectAll.c_str()) == 0 && allSelected()); }, 20000))
        << ae::GetFinderItemSelectionPathAE();

    // The toolbar's pick-up button (1), then another folder in the stand-in
    // window, then the copy button (2): near the companion window's bottom.
    const int buttonY = companion.top + companion.height - 20 + 7;
    const Geometry copyButton{companion.left + 49, companion.top + companion.height - 20, 15, 15};
    const std::string copyFaceEmpty = pixels(copyButton);
    ASSERT_FALSE(copyFaceEmpty.empty());
    ASSERT_TRUE(clickAt(companion.left + 32 + 7, buttonY));
    // The pick-up reads the selection when the button is handled, and
    // showing another folder clears it: wait until the box holds the items,
    // which the copy button's face shows.
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return pixels(copyButton) != copyFaceEmpty; }, 20000));
    rt::ScriptRunner::Clear();
    finder::RegisterTovarinScripts();
    EXPECT_EQ(finder::fileOpenAS({rt::Variant(""),
                                  rt::Variant(finder::TextEncodModule::UTF8toUTF16(dstPath)), rt::Variant("0")}),
              "OK");
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return ae::GetFinderWindowPathAE() == dstPath; }, 10000))
        << ae::GetFinderWindowPathAE();
    ASSERT_TRUE(clickAt(companion.left + 49 + 7, buttonY));

    // TovarinHelper, installed into Tovarin's bundle and launched by it,
    // copies the files into the folder now shown.
    const auto copied = [&] {
        for (const auto& [name, content] : files) {
            std::error_code error;
            if (fs::file_size(home() / "dst" / name, error) != content.size() || error)
                return false;
            if (rt::testing::readFile(home() / "dst" / name) != content)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(rt::testing::RunEventsUntil(copied, 30000));
    for (const auto& [name, content] : files)
        EXPECT_EQ(rt::testing::readFile(home() / "src" / name), content) << name;
    EXPECT_TRUE(fs::exists(app() / "Tovarin.app/Contents/Agent/TovarinHelper.app/Contents/MacOS/TovarinHelper"));
}

} // namespace

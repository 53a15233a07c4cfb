// Tovarin on a bare X server of the test's own (Xvfb), docked to the
// stand-in file manager: the companion window sits over the stand-in
// window's sidebar and follows it when it moves, read from the windows' real
// geometry; a second start hands the running one the re-open event and
// quits. Skipped without Xvfb.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "finder/finderae.h"
#include "rt/ae/appleevent.h"
#include "rt/io/process.h"
#include "rt/testing/testing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace ae = finder::FinderAE;

// Sets an environment variable for the object's lifetime.
class EnvFor {
public:
    EnvFor(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvFor()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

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
        if (::access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        int display = 270;
        for (; display < 330; ++display) {
            if (!fs::exists("/tmp/.X" + std::to_string(display) + "-lock")
                && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)))
                break;
        }
        m_display = ":" + std::to_string(display);
        const char* argv[] = {"/usr/bin/Xvfb", m_display.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&m_server, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            GTEST_SKIP() << "Xvfb cannot be started";
        if (!rt::testing::RunEventsUntil(
                [&] {
                    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
                    if (xcb_connection_has_error(c)) {
                        xcb_disconnect(c);
                        return false;
                    }
                    m_connection = c;
                    return true;
                },
                10000))
            GTEST_SKIP() << "Xvfb did not come up";
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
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
        for (rt::Process* p : {&m_second, &m_tovarin, &m_standin}) {
            if (p->IsRunning()) {
                (void)p->Signal(SIGTERM);
                if (!p->Wait(10000).ok())
                    (void)p->Signal(SIGKILL);
            }
        }
        rt::SetAppleEventSocketFolder("");
        ae::finderFrontWindowId.clear();
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }

    fs::path app() const { return m_dir.path() / "app"; }
    fs::path runtime() const { return m_dir.path() / "run"; }
    fs::path config() const { return m_dir.path() / "config"; }
    fs::path home() const { return m_dir.path() / "home"; }
    std::string tovarinProgram() const { return (app() / "Tovarin.app/Contents/MacOS/Tovarin").string(); }

    // Starts `process` with the display, the private folders and the xcb platform.
    void start(rt::Process& process, const std::vector<std::string>& arguments)
    {
        EnvFor display("DISPLAY", m_display);
        EnvFor platform("QT_QPA_PLATFORM", "xcb");
        EnvFor run("XDG_RUNTIME_DIR", runtime().string());
        EnvFor cfg("XDG_CONFIG_HOME", config().string());
        ASSERT_TRUE(process.Start(arguments).ok());
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::string(name).size()), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The viewable top-level windows of process `pid`.
    std::vector<xcb_window_t> windowsOf(int pid)
    {
        std::vector<xcb_window_t> found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, w), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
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
        Geometry g;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, w), nullptr);
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, w, m_root, 0, 0), nullptr);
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
        xcb_configure_window(m_connection, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(m_connection);
    }

    std::string m_display;
    pid_t m_server = 0;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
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
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return !ae::GetFinderWindowBoundsAE().empty(); }, 20000));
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
    std::ifstream plist(installedPlist);
    const std::string text((std::istreambuf_iterator<char>(plist)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<key>LSUIElement</key>"), std::string::npos) << text;
}

TEST_F(TovarinOnX, SecondStartHandsOverAndQuitsWithoutTouchingTheHandOffFolder)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", home().string(), "--bounds", "200,100,1000,640",
                      "--sidebar", "170"});
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return !ae::GetFinderWindowBoundsAE().empty(); }, 20000));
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

} // namespace

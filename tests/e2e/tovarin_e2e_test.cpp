// Tovarin on a bare X server of the test's own (Xvfb), docked to the
// stand-in file manager: the companion window sits over the stand-in
// window's sidebar and follows it when it moves, read from the windows' real
// geometry; its up button leads the file-manager window up; a second start
// hands the running one the re-open event and quits; files picked up in the
// stand-in window are copied by the helper it launches into the folder shown
// next. Skipped without Xvfb.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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
using Geometry = e2etest::Rect;
using e2etest::describe;

class TovarinOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!m_x.start())
            GTEST_SKIP() << "Xvfb cannot be started or did not come up";

        m_folders.lay();
        fs::create_directories(m_folders.home() / "Documents");
        fs::create_directories(m_folders.home() / "Pictures");
    }

    void TearDown() override
    {
        for (rt::Process* p : {&m_second, &m_tovarin, &m_standin})
            e2etest::stopProgram(*p);
        rt::SetAppleEventSocketFolder("");
        ae::finderFrontWindowId.clear();
        m_x.close();
    }

    // Starts `process` with the display, the private folders and the xcb platform.
    void start(rt::Process& process, const std::vector<std::string>& arguments)
    {
        ASSERT_TRUE(m_x.startProgram(process, arguments,
                                     {{"XDG_RUNTIME_DIR", m_folders.runtime().string()},
                                      {"XDG_CONFIG_HOME", m_folders.config().string()},
                                      {"XDG_STATE_HOME", m_folders.state().string()}})
                        .ok());
    }

    // The one viewable window of `pid`, if it has exactly one.
    std::optional<Geometry> onlyWindowOf(int pid)
    {
        const std::vector<xcb_window_t> windows = m_x.windowsOf(pid);
        if (windows.size() != 1)
            return std::nullopt;
        return m_x.geometryOf(windows.front());
    }

    // Waits (real time) until the companion window stands at `expected`.
    bool companionAt(const Geometry& expected, int timeoutMs = e2etest::DEADLINE_MS)
    {
        return rt::testing::RunEventsUntil([&] { return onlyWindowOf(m_tovarin.ProcessID()) == expected; },
                                           timeoutMs);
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
            bytes.assign(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                         xcb_get_image_data_length(image));
        std::free(image);
        return bytes;
    }

    e2etest::XDisplay m_x;
    // state/ keeps the helper's journal (else in the home of whoever runs
    // the tests).
    e2etest::ProgramFolders m_folders;
    rt::Process m_standin;
    rt::Process m_tovarin;
    rt::Process m_second;
};

TEST_F(TovarinOnX, CompanionWindowDocksOverTheSidebarAndFollowsTheWindow)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {m_folders.tovarinProgram()});

    // Over the sidebar: its left edge and width, from below the title bar and
    // toolbar (44) to above the bottom strip (24).
    EXPECT_TRUE(companionAt({200, 144, 170, 640 - 144 - 24}))
        << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));

    // The user moves the file-manager window: the companion window follows.
    const std::vector<xcb_window_t> standinWindows = m_x.windowsOf(m_standin.ProcessID());
    ASSERT_EQ(standinWindows.size(), 1u);
    m_x.moveWindow(standinWindows.front(), 320, 180);
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return ae::GetFinderWindowBoundsAE() == "320,180,1120,720"; },
                                            e2etest::DEADLINE_MS));
    EXPECT_TRUE(companionAt({320, 224, 170, 720 - 224 - 24}))
        << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));

    // The helper was installed into the bundle and marked as an agent.
    const fs::path installedPlist =
        m_folders.app() / "Tovarin.app/Contents/Agent/TovarinHelper.app/Contents/Info.plist";
    const std::string text = rt::testing::readFile(installedPlist);
    EXPECT_NE(text.find("<key>LSUIElement</key>"), std::string::npos) << text;
}

// The processes whose environment gives HOME=`home`, by their command's name.
std::vector<std::string> programsWithHome(const fs::path& home)
{
    std::vector<std::string> found;
    const std::string wanted = "HOME=" + home.string();
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string environ = rt::testing::readFile(entry.path() / "environ");
        std::size_t at = 0;
        while (at < environ.size()) {
            const std::size_t end = environ.find('\0', at);
            const std::string variable =
                environ.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (variable == wanted) {
                std::string name = rt::testing::readFile(entry.path() / "comm");
                if (!name.empty() && name.back() == '\n')
                    name.pop_back();
                found.push_back(name);
                break;
            }
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(TovarinOnX, WithoutASessionBusNothingStartsOneNorWritesInTheHome)
{
    // A person's run without a session bus: no address, no user bus socket
    // (the private runtime folder has none), a home of its own.
    const fs::path home = m_folders.home() / "person";
    fs::create_directories(home);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = address ? std::optional<std::string>(address) : std::nullopt;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        rt::testing::ScopedEnv personsHome("HOME", home.string());
        start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                          "200,100,1000,640", "--sidebar", "170"});
        start(m_tovarin, {m_folders.tovarinProgram()});
    }
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    ASSERT_TRUE(e2etest::standinAnswers());
    // Up and docked: its windows are shown, whatever they connect to has been.
    ASSERT_TRUE(companionAt({200, 144, 170, 640 - 144 - 24}))
        << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));

    EXPECT_EQ(rt::testing::namesIn(home), std::vector<std::string>{}) << "nothing written in the person's home";
    EXPECT_EQ(programsWithHome(home), (std::vector<std::string>{"Tovarin", "TovarinStandin"}))
        << "no bus started beside them";
}

TEST_F(TovarinOnX, TheUpButtonLeadsTheFileManagerUpAndSelectsTheFolderItCameFrom)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {m_folders.tovarinProgram()});
    ASSERT_TRUE(companionAt({200, 144, 170, 472}));
    const std::string homePath = ae::GetFinderWindowPathAE();
    ASSERT_FALSE(homePath.empty());
    const std::string parent = homePath.substr(0, homePath.rfind(':', homePath.size() - 2) + 1);
    const std::string grandparent = parent.substr(0, parent.rfind(':', parent.size() - 2) + 1);

    // The up button, right of the path popup, as the user clicks it. Two
    // quick presses walk on down the popup's entries, whether or not the
    // tree has followed the first meanwhile. (No --sync: a pointer already
    // in place sends no motion to wait for.)
    const std::string click = "DISPLAY=" + m_x.name() + " xdotool mousemove " + std::to_string(200 + 158) + " "
                              + std::to_string(144 + 28) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(
        rt::testing::RunEventsUntil([&] { return ae::GetFinderWindowPathAE() == parent; }, e2etest::DEADLINE_MS))
        << ae::GetFinderWindowPathAE();
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return ae::GetFinderItemSelectionPathAE() == homePath; },
                                            e2etest::DEADLINE_MS))
        << ae::GetFinderItemSelectionPathAE();
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return ae::GetFinderWindowPathAE() == grandparent; },
                                            e2etest::DEADLINE_MS))
        << ae::GetFinderWindowPathAE();
}

TEST_F(TovarinOnX, TerminationSignalsEndItAsItsCloseBoxDoes)
{
    // A logout (SIGHUP), a kill (SIGTERM) and Ctrl-C (SIGINT): each writes the
    // settings (and the tabs in them) and ends with 0.
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    const fs::path prefs = m_folders.config() / "com.varnoke.preferences/tovarin.prefs";
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        fs::remove(prefs);
        start(m_tovarin, {m_folders.tovarinProgram()});
        ASSERT_TRUE(companionAt({200, 144, 170, 472}));
        ASSERT_TRUE(m_tovarin.Signal(sig).ok());
        ASSERT_TRUE(m_tovarin.Wait(e2etest::DEADLINE_MS).ok());
        EXPECT_EQ(m_tovarin.TerminationSignal(), 0);
        EXPECT_EQ(m_tovarin.ExitCode(), 0);
        const std::string text = rt::testing::readFile(prefs);
        EXPECT_NE(text.find("<TabList>"), std::string::npos) << text;
        EXPECT_NE(text.find("<left>200</left>"), std::string::npos) << text;
    }
}

TEST_F(TovarinOnX, SecondStartHandsOverAndQuitsWithoutTouchingTheHandOffFolder)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {m_folders.tovarinProgram()});
    ASSERT_TRUE(companionAt({200, 144, 170, 472}));
    const fs::path order = m_folders.runtime() / "com.varnoke.tmp/_sidebar_order_20250101000000";
    std::ofstream(order) << "order";

    start(m_second, {m_folders.tovarinProgram()});
    ASSERT_TRUE(m_second.Wait(e2etest::DEADLINE_MS).ok());
    EXPECT_EQ(m_second.ExitCode(), 0);
    EXPECT_TRUE(fs::exists(order));
    EXPECT_TRUE(m_tovarin.IsRunning());
    EXPECT_EQ(m_x.windowsOf(m_tovarin.ProcessID()).size(), 1u);
}

TEST_F(TovarinOnX, PickedFilesAreCopiedIntoTheFolderShownAfterwards)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    fs::create_directories(m_folders.home() / "src");
    fs::create_directories(m_folders.home() / "dst");
    // A name with a space, a quote and Japanese: the order file carries it
    // as data.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "first"}, {"b \"quoted\".txt", std::string(100000, 'b')}, {"かな.txt", "third"}};
    for (const auto& [name, content] : files)
        std::ofstream(m_folders.home() / "src" / name, std::ios::binary) << content;
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", (m_folders.home() / "src").string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {m_folders.tovarinProgram()});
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
        [&] { return allSelected() || (std::system(selectAll.c_str()) == 0 && allSelected()); },
        e2etest::DEADLINE_MS))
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
    ASSERT_TRUE(
        rt::testing::RunEventsUntil([&] { return pixels(copyButton) != copyFaceEmpty; }, e2etest::DEADLINE_MS));
    rt::ScriptRunner::Clear();
    finder::RegisterTovarinScripts();
    EXPECT_EQ(finder::fileOpenAS(
                  {rt::Variant(""), rt::Variant(finder::TextEncodModule::UTF8toUTF16(dstPath)), rt::Variant("0")}),
              "OK");
    ASSERT_TRUE(
        rt::testing::RunEventsUntil([&] { return ae::GetFinderWindowPathAE() == dstPath; }, e2etest::DEADLINE_MS))
        << ae::GetFinderWindowPathAE();
    ASSERT_TRUE(clickAt(companion.left + 49 + 7, buttonY));

    // TovarinHelper, installed into Tovarin's bundle and launched by it,
    // copies the files into the folder now shown.
    const auto copied = [&] {
        for (const auto& [name, content] : files) {
            std::error_code error;
            if (fs::file_size(m_folders.home() / "dst" / name, error) != content.size() || error)
                return false;
            if (rt::testing::readFile(m_folders.home() / "dst" / name) != content)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(rt::testing::RunEventsUntil(copied, e2etest::DEADLINE_MS));
    for (const auto& [name, content] : files)
        EXPECT_EQ(rt::testing::readFile(m_folders.home() / "src" / name), content) << name;
    EXPECT_TRUE(
        fs::exists(m_folders.app() / "Tovarin.app/Contents/Agent/TovarinHelper.app/Contents/MacOS/TovarinHelper"));
}

TEST_F(TovarinOnX, StartedAloneItStartsTheFileManagerDockedAndTakesItAlongWhenItEnds)
{
    // Tovarin starts the stand-in from the folder that holds its bundle when
    // nothing serves the file manager's events.
    fs::copy_file(TOVARIN_STANDIN_PROGRAM, m_folders.app() / "TovarinStandin");
    ASSERT_TRUE(m_x.startProgram(m_tovarin, {m_folders.tovarinProgram()},
                                 {{"XDG_RUNTIME_DIR", m_folders.runtime().string()},
                                  {"XDG_CONFIG_HOME", m_folders.config().string()},
                                  {"HOME", m_folders.home().string()}})
                    .ok());
    // One window on the home folder, where a new file manager opens it, and
    // the companion window docked over its sidebar.
    EXPECT_TRUE(rt::testing::RunEventsUntil([] { return ae::GetFinderWindowBoundsAE() == "80,60,880,560"; },
                                            e2etest::DEADLINE_MS))
        << ae::GetFinderWindowBoundsAE();
    EXPECT_EQ(ae::GetFinderWindowNameAE(), m_folders.home().filename().string());
    EXPECT_TRUE(companionAt({80, 104, 200, 560 - 104 - 24}))
        << "companion window: " << describe(onlyWindowOf(m_tovarin.ProcessID()));

    // Tovarin ends: the stand-in it started for itself ends too, removing
    // its sockets, as no window of it was opened by the person.
    ASSERT_TRUE(m_tovarin.Signal(SIGTERM).ok());
    ASSERT_TRUE(m_tovarin.Wait(e2etest::DEADLINE_MS).ok());
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            return !fs::exists(m_folders.runtime() / "ae.MACS") && !fs::exists(m_folders.runtime() / "ae.sevs");
        },
        e2etest::DEADLINE_MS));
}

// The docking under both kinds of desktop: a bare X server, and openbox,
// which frames the companion window (the stand-in window asks for no frame).
// The geometry is read off the X server: the client windows and the
// top-level windows around them.
struct DockCase {
    const char* name;
    bool windowManager;
    bool lock;
    e2etest::WindowManagerKind kind = e2etest::WindowManagerKind::Openbox;
};

void PrintTo(const DockCase& c, std::ostream* os)
{
    *os << c.name;
}

class DockingOnX : public TovarinOnX, public ::testing::WithParamInterface<DockCase> {
protected:
    void SetUp() override
    {
        TovarinOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (GetParam().windowManager) {
            const e2etest::WindowManagerKind kind = GetParam().kind;
            const char* wm = kind == e2etest::WindowManagerKind::Fluxbox ? "fluxbox" : "openbox";
            if (!e2etest::XDisplay::windowManagerInstalled(kind))
                GTEST_SKIP() << wm << " is not installed (tools/setup installs it)";
            // Started just before the programs, as a session starts them:
            // the window manager may still be taking over the screen while
            // the companion window docks.
            ASSERT_TRUE(m_x.startWindowManager(e2etest::DEADLINE_MS, kind)) << wm << " did not come up";
        }
        // No preferences file locks the target; this one unlocks it.
        if (!GetParam().lock) {
            fs::create_directories(m_folders.config() / "com.varnoke.preferences");
            std::ofstream(m_folders.config() / "com.varnoke.preferences/tovarin.prefs")
                << "<prop><targetrock>NO</targetrock></prop>";
        }
    }

    std::vector<uint32_t> cardinals(xcb_window_t w, const char* name, xcb_atom_t type = XCB_ATOM_CARDINAL)
    {
        xcb_connection_t* c = m_x.connection();
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, m_x.atom(name), type, 0, 64), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // A text property, or nullopt when the window has none.
    std::optional<std::string> text(xcb_window_t w, const char* name)
    {
        xcb_connection_t* c = m_x.connection();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, m_x.atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::optional<std::string> value;
        if (reply && reply->type != XCB_ATOM_NONE)
            value.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return value;
    }

    // The whole window on screen: the window manager's frame around the
    // client, or the client itself on a bare server.
    Geometry outerOf(xcb_window_t client)
    {
        xcb_connection_t* c = m_x.connection();
        const xcb_window_t top = m_x.topLevelOf(client);
        Geometry g;
        if (xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr)) {
            g = {r->x, r->y, r->width + 2 * r->border_width, r->height + 2 * r->border_width};
            std::free(r);
        }
        return g;
    }

    // The frame the window manager says it drew around `client`: the
    // content plus _NET_FRAME_EXTENTS (none on a bare server).
    Geometry framed(xcb_window_t client, const Geometry& content)
    {
        const std::vector<uint32_t> e = cardinals(client, "_NET_FRAME_EXTENTS");
        if (!GetParam().windowManager || e.size() != 4)
            return content;
        const int left = static_cast<int>(e[0]), right = static_cast<int>(e[1]);
        const int top = static_cast<int>(e[2]), bottom = static_cast<int>(e[3]);
        return {content.left - left, content.top - top, content.width + left + right,
                content.height + top + bottom};
    }

    void resizeWindow(xcb_window_t w, int width, int height)
    {
        const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(m_x.connection(), w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(m_x.connection());
    }

    xcb_window_t onlyClientOf(rt::Process& process)
    {
        xcb_window_t found = XCB_WINDOW_NONE;
        rt::testing::RunEventsUntil(
            [&] {
                const std::vector<xcb_window_t> windows = m_x.windowsOf(process.ProcessID());
                found = windows.size() == 1 ? windows.front() : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
                return found != XCB_WINDOW_NONE;
            },
            e2etest::DEADLINE_MS);
        return found;
    }

    // The top edge of the frame around `client` where it is higher than the
    // 20 pixels rt's own strip takes (fluxbox's 21-pixel bar): such a frame
    // stands within the docked place, the content that much lower.
    int barWithin(xcb_window_t client)
    {
        const std::vector<uint32_t> e = cardinals(client, "_NET_FRAME_EXTENTS");
        return GetParam().windowManager && e.size() == 4 && e[2] > 20 ? static_cast<int>(e[2]) : 0;
    }

    // Waits (real time) until the stand-in window's bounds, as it answers
    // them and as its whole window stands on the X server, and the companion
    // window's content within the docked place `place`, and the frame around
    // it, are as expected.
    ::testing::AssertionResult docked(const std::string& standinBounds, const Geometry& place,
                                      int timeoutMs = e2etest::DEADLINE_MS)
    {
        const xcb_window_t standinWindow = onlyClientOf(m_standin);
        const xcb_window_t companionWindow = onlyClientOf(m_tovarin);
        std::string answered;
        Geometry standinOuter, companionContent, companionOuter, companion;
        const Geometry expectedStandin = [&] {
            int l = 0, t = 0, r = 0, b = 0;
            std::sscanf(standinBounds.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b);
            return Geometry{l, t, r - l, b - t};
        }();
        const bool ok = rt::testing::RunEventsUntil(
            [&] {
                answered = ae::GetFinderWindowBoundsAE();
                const int bar = barWithin(companionWindow);
                companion = {place.left, place.top + bar, place.width, place.height - bar};
                standinOuter = outerOf(standinWindow);
                companionContent = m_x.geometryOf(companionWindow);
                companionOuter = outerOf(companionWindow);
                return answered == standinBounds && standinOuter == expectedStandin && companionContent == companion
                       && companionOuter == framed(companionWindow, companion);
            },
            timeoutMs);
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "stand-in answers " << answered << ", stands at " << standinOuter << "; companion content "
               << companionContent << ", frame " << companionOuter << " (want " << companion << " in "
               << framed(companionWindow, companion) << ")";
    }
};

TEST_P(DockingOnX, WindowsFollowEachOtherThroughMovesAndResizes)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {m_folders.tovarinProgram()});
    // Over the sidebar, below the stand-in's 44-pixel strip, above its
    // 24-pixel bottom strip; its frame (under a window manager) around it.
    // A window manager that takes over the screen while the stand-in window
    // is shown may frame it where its gravity puts it (fluxbox: 21 pixels
    // lower): the stand-in stays where X shows it, and the companion window
    // docks there.
    Geometry shown;
    std::string shownBounds;
    const bool settled = rt::testing::RunEventsUntil(
        [&] {
            shown = outerOf(onlyClientOf(m_standin));
            shownBounds = std::to_string(shown.left) + "," + std::to_string(shown.top) + ","
                          + std::to_string(shown.right()) + "," + std::to_string(shown.bottom());
            return docked(shownBounds, {shown.left, shown.top + 44, 170, shown.height - 44 - 24}, 0);
        },
        e2etest::DEADLINE_MS);
    ASSERT_TRUE(settled) << "after start: "
                         << docked(shownBounds, {shown.left, shown.top + 44, 170, shown.height - 68}, 0).message();
    EXPECT_TRUE(GetParam().windowManager || shownBounds == "200,100,1000,640") << shownBounds;
    EXPECT_EQ(shown.width, 800);
    EXPECT_EQ(shown.height, 540);

    // The user moves the stand-in window at once: the companion follows.
    const xcb_window_t standinWindow = onlyClientOf(m_standin);
    m_x.moveWindow(standinWindow, 320, 180);
    // Each step waits up to the deadline: a failed one ends the test, so
    // that the steps after it do not wait their full deadlines too.
    ASSERT_TRUE(docked("320,180,1120,720", {320, 224, 170, 472})) << "after a move of the stand-in window";

    // The user moves the companion window: the stand-in window follows it,
    // keeping its right edge. A frame within the docked place (fluxbox's)
    // stands above the content: the place, and the stand-in, that much
    // higher.
    const xcb_window_t companionWindow = onlyClientOf(m_tovarin);
    const int bar = barWithin(companionWindow);
    const std::string top = std::to_string(156 - bar);
    m_x.moveWindow(companionWindow, 150, 200);
    ASSERT_TRUE(docked("150," + top + ",1120," + std::to_string(696 - bar), {150, 200 - bar, 170, 472}))
        << "after a move of the companion window";

    // The user resizes the companion window: the stand-in window's height
    // and sidebar follow.
    resizeWindow(companionWindow, 220, 400);
    ASSERT_TRUE(docked("150," + top + ",1120,624", {150, 200 - bar, 220, 400 + bar}))
        << "after a resize of the companion window";
    // The sidebar's width is sent after the bounds.
    std::string sidebar;
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            sidebar = ae::GetFinderWindowSideBarSizeAE();
            return sidebar == "220";
        },
        e2etest::DEADLINE_MS))
        << "sidebar " << sidebar;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DockingOnX,
    ::testing::Values(DockCase{"BareLocked", false, true}, DockCase{"BareUnlocked", false, false},
                      DockCase{"OpenboxLocked", true, true}, DockCase{"OpenboxUnlocked", true, false},
                      DockCase{"FluxboxLocked", true, true, e2etest::WindowManagerKind::Fluxbox},
                      DockCase{"FluxboxUnlocked", true, false, e2etest::WindowManagerKind::Fluxbox}),
    [](const ::testing::TestParamInfo<DockCase>& info) { return std::string(info.param.name); });

class CompanionFrameOnX : public DockingOnX {};

TEST_P(CompanionFrameOnX, HasNoTitleTextNorMaximiseAndKeepsItsSizeLimits)
{
    start(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", m_folders.home().string(), "--bounds",
                      "200,100,1000,640", "--sidebar", "170"});
    ASSERT_TRUE(e2etest::standinAnswers());
    start(m_tovarin, {m_folders.tovarinProgram()});
    ASSERT_TRUE(docked("200,100,1000,640", {200, 144, 170, 472}));
    const xcb_window_t w = onlyClientOf(m_tovarin);

    // No title text (Qt would put the program's name there).
    EXPECT_EQ(text(w, "WM_NAME"), std::optional<std::string>(""));
    EXPECT_EQ(text(w, "_NET_WM_NAME").value_or(""), "");
    // Motif hints: a close box, moving and resizing; no minimise or maximise.
    constexpr uint32_t FUNCTIONS = 1, DECORATIONS = 2;
    constexpr uint32_t FUNC_RESIZE = 2, FUNC_MINIMIZE = 8, FUNC_MAXIMIZE = 16, FUNC_CLOSE = 32;
    constexpr uint32_t DECOR_MINIMIZE = 32, DECOR_MAXIMIZE = 64;
    const std::vector<uint32_t> motif = cardinals(w, "_MOTIF_WM_HINTS", m_x.atom("_MOTIF_WM_HINTS"));
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[0] & (FUNCTIONS | DECORATIONS), FUNCTIONS | DECORATIONS);
    EXPECT_EQ(motif[1] & (FUNC_RESIZE | FUNC_CLOSE | FUNC_MINIMIZE | FUNC_MAXIMIZE), FUNC_RESIZE | FUNC_CLOSE);
    EXPECT_EQ(motif[2] & (DECOR_MINIMIZE | DECOR_MAXIMIZE), 0u);
    // Size hints: 135 x 178 to 400 x 1100.
    constexpr uint32_t P_MIN_SIZE = 16, P_MAX_SIZE = 32;
    const std::vector<uint32_t> hints = cardinals(w, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_GE(hints.size(), 9u);
    EXPECT_EQ(hints[0] & (P_MIN_SIZE | P_MAX_SIZE), P_MIN_SIZE | P_MAX_SIZE);
    EXPECT_EQ((std::vector<uint32_t>{hints[5], hints[6], hints[7], hints[8]}),
              (std::vector<uint32_t>{135, 178, 400, 1100}));

    // No entry in a task bar or pager: it floats above everything and
    // cannot be minimised.
    std::vector<uint32_t> states;
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            states = cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
            return std::find(states.begin(), states.end(), m_x.atom("_NET_WM_STATE_SKIP_PAGER")) != states.end();
        },
        e2etest::DEADLINE_MS));
    for (const char* skipped : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(std::find(states.begin(), states.end(), m_x.atom(skipped)), states.end()) << skipped;

    if (GetParam().windowManager) {
        // What the window manager offers the user: closing, moving and
        // resizing, but neither minimising nor maximising.
        std::vector<uint32_t> allowed;
        ASSERT_TRUE(rt::testing::RunEventsUntil(
            [&] { return !(allowed = cardinals(w, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)).empty(); },
            e2etest::DEADLINE_MS));
        auto offers = [&](const char* action) {
            return std::find(allowed.begin(), allowed.end(), m_x.atom(action)) != allowed.end();
        };
        EXPECT_TRUE(offers("_NET_WM_ACTION_CLOSE"));
        EXPECT_TRUE(offers("_NET_WM_ACTION_RESIZE"));
        for (const char* action :
             {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_MINIMIZE"})
            EXPECT_FALSE(offers(action)) << action;

        // Another program asks the window manager to maximise it, then to
        // mark it (which shows that the first request has been handled):
        // it stays where it is, not maximised.
        auto askState = [&](xcb_atom_t first, xcb_atom_t second) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = w;
            message.type = m_x.atom("_NET_WM_STATE");
            message.data.data32[0] = 1; // add
            message.data.data32[1] = first;
            message.data.data32[2] = second;
            message.data.data32[3] = 1;
            xcb_send_event(m_x.connection(), 0, m_x.root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(m_x.connection());
        };
        askState(m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        const xcb_atom_t mark = m_x.atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        askState(mark, XCB_ATOM_NONE);
        std::vector<uint32_t> state;
        ASSERT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                state = cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
                return std::find(state.begin(), state.end(), mark) != state.end();
            },
            e2etest::DEADLINE_MS));
        EXPECT_TRUE(docked("200,100,1000,640", {200, 144, 170, 472})) << "after a request to maximise";
        state = cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
        EXPECT_EQ(std::find(state.begin(), state.end(), m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT")), state.end());
    }

    // Another program sizes it beyond its limits: it keeps within them, at
    // the limit on each side.
    struct Request {
        const char* name;
        int width, height;
        int expectWidth, expectHeight;
    };
    for (const Request& r : {Request{"too large", 600, 1300, 400, 1100}, Request{"too small", 50, 60, 135, 178}}) {
        SCOPED_TRACE(r.name);
        resizeWindow(w, r.width, r.height);
        std::optional<Geometry> now;
        EXPECT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                now = m_x.geometryOf(w);
                return now->width == r.expectWidth && now->height == r.expectHeight;
            },
            e2etest::DEADLINE_MS))
            << describe(now);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, CompanionFrameOnX,
                         ::testing::Values(DockCase{"Bare", false, true}, DockCase{"Openbox", true, true}),
                         [](const ::testing::TestParamInfo<DockCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

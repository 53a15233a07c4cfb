// The close key on a real X server of the test's own: Ctrl+W held down (as a
// client that died before its key release leaves it, xdotool among them)
// closes the window it was pressed in and no other. The server repeats a held
// key into whichever window has the keyboard, so a window another program
// opens meanwhile, answered as open, must stay open. Starts Xvfb and the
// program; skipped where Xvfb or xdotool is not installed.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "rt/ae/appleevent.h"
#include "rt/files/folderitem.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "standin/service.h"

#include "xname.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* XDOTOOL = "/usr/bin/xdotool";

using standintest::windowName;

// The mapped child of the root named `name` (a bare server: no frames).
std::optional<xcb_window_t> shownWindow(xcb_connection_t* c, xcb_window_t root, const std::string& name)
{
    std::optional<xcb_window_t> found;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (mapped && windowName(c, children[i]) == name)
                found = children[i];
        }
        std::free(tree);
    }
    return found;
}

bool hasKeyboard(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool has = focus && focus->focus == window;
    std::free(focus);
    return has;
}

bool xdotool(const std::vector<std::string>& arguments, const std::string& display)
{
    std::vector<std::string> command{XDOTOOL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    rt::testing::ScopedEnv env("DISPLAY", display);
    rt::Process process;
    return process.Start(command).ok() && process.Wait(20000).ok() && process.ExitCode() == 0;
}

// Whether the program's model holds window `id` ("stnd/wexi").
bool windowExists(int id)
{
    rt::AppleEvent ae = rt::NewAppleEvent(standin::SUITE, "wexi", standin::FINDER_SIGNATURE);
    ae.SetStringParam("wnid", std::to_string(id));
    ae.SetTimeout(5);
    return ae.Send() && ae.ReplyBoolean();
}

// The front window's id, 0 when there is none.
int frontWindowId()
{
    rt::AppleEvent ae = rt::NewAppleEvent("core", "getd", standin::FINDER_SIGNATURE);
    ae.SetObjectSpecifierParam(
        "----", rt::GetPropertyObjectDescriptor(rt::GetIndexedObjectDescriptor("cwin", {}, 1), "ID  "));
    ae.SetTimeout(5);
    if (!ae.Send() || ae.Reply().errorNumber != 0)
        return 0;
    return ae.Reply().directObject.IntegerValue();
}

class StandinCloseKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed() || !fs::exists(XDOTOOL))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(m_server.start("1024x768x24")) << "Xvfb did not start, or takes no connection";

        rt::testing::ScopedEnv display("DISPLAY", m_server.display());
        rt::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        rt::SetAppleEventSocketFolder(m_sockets.path().string());
        // Owned by the test, so the program stays when its last window closes.
        ASSERT_TRUE(
            m_standin.start({TOVARIN_STANDIN_PROGRAM, "--socket-folder", m_sockets.path().string(), "--owner-pid",
                             std::to_string(::getpid()), "--window", m_home.mkdir("Alpha").string()}));
        m_home.mkdir("Beta");
    }

    void TearDown() override
    {
        if (m_keysDown)
            (void)xdotool({"keyup", "ctrl+w"}, m_server.display());
        m_standin.stop();
        rt::SetAppleEventSocketFolder("");
    }

    rt::testing::XvfbServer m_server;
    rt::testing::ChildProcess m_standin;
    rt::testing::TempDir m_home;
    rt::testing::TempDir m_sockets;
    bool m_keysDown = false;
};

TEST_F(StandinCloseKeyTest, AHeldCloseKeyClosesOnlyTheWindowItWasPressedIn)
{
    std::optional<xcb_window_t> alpha;
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            alpha = shownWindow(m_server.connection(), m_server.root(), "Alpha");
            return alpha && hasKeyboard(m_server.connection(), *alpha);
        },
        20000))
        << "the first window never had the keyboard";
    const int first = frontWindowId();
    ASSERT_NE(first, 0);

    // Pressed and never released.
    ASSERT_TRUE(xdotool({"keydown", "ctrl+w"}, m_server.display()));
    m_keysDown = true;
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return !windowExists(first); }, 20000))
        << "Ctrl+W did not close the window";

    rt::AppleEvent open = rt::NewAppleEvent(standin::SUITE, "opnw", standin::FINDER_SIGNATURE);
    open.SetStringParam("path", rt::FolderItem::fromPosix((m_home.path() / "Beta").string(), true).AbsolutePath());
    open.SetStringParam("vmod", "0");
    open.SetTimeout(10);
    ASSERT_TRUE(open.Send());
    ASSERT_EQ(open.Reply().errorNumber, 0);
    const int second = open.Reply().directObject.IntegerValue();
    ASSERT_NE(second, 0);
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] {
            const std::optional<xcb_window_t> beta = shownWindow(m_server.connection(), m_server.root(), "Beta");
            return beta && hasKeyboard(m_server.connection(), *beta);
        },
        20000))
        << "the new window was never shown with the keyboard";

    // The server repeats the held key after 660 ms, then every 40 ms: well
    // within this time, each repeat goes to the new window.
    bool exists = true;
    bool shown = true;
    EXPECT_FALSE(rt::testing::RunEventsUntil(
        [&] {
            exists = windowExists(second);
            shown = shownWindow(m_server.connection(), m_server.root(), "Beta").has_value();
            return !exists || !shown;
        },
        2500))
        << "a repeat of the held key closed the window opened after the press (in the model: " << exists
        << ", shown: " << shown << ")";
}

} // namespace

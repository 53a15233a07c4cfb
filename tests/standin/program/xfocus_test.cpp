// The X input focus as XFocusReader reads it, on a bare X server of the
// test's own (Xvfb), with windows made and focused through xcb directly.
// Skipped where no Xvfb is installed.

#include "standin/xfocus.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using standin::XFocusOwner;

class XFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        // A display number nobody uses: no lock file and no socket.
        for (m_display = 140; m_display < 200; ++m_display) {
            if (!std::filesystem::exists("/tmp/.X" + std::to_string(m_display) + "-lock")
                && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(m_display)))
                break;
        }
        const std::string name = ":" + std::to_string(m_display);
        const char* argv[] = {"/usr/bin/Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&m_server, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The server takes real time to come up: try to connect until it does.
        for (int i = 0; i < 500 && !m_connection; ++i) {
            xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
            if (!xcb_connection_has_error(c))
                m_connection = c;
            else {
                xcb_disconnect(c);
                ::usleep(10'000);
            }
        }
        ASSERT_NE(m_connection, nullptr) << "Xvfb did not start";
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        m_hadDisplay = std::getenv("DISPLAY") != nullptr;
        ::setenv("DISPLAY", name.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        if (m_hadDisplay)
            ::setenv("DISPLAY", m_savedDisplay.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    xcb_window_t makeWindow(xcb_window_t parent)
    {
        const xcb_window_t w = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, parent, 10, 10, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_connection, w);
        xcb_flush(m_connection);
        return w;
    }

    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        // A round trip makes sure the server has done it before the reader asks.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    pid_t m_server = 0;
    int m_display = 0;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::string m_savedDisplay;
    bool m_hadDisplay = false;
};

TEST_F(XFocusTest, TellsOursFromAnotherProgramsAndFromNobodys)
{
    const xcb_window_t ours = makeWindow(m_root);
    const xcb_window_t inside = makeWindow(ours);
    const xcb_window_t frame = makeWindow(m_root);
    const xcb_window_t framed = makeWindow(frame);  // as a window manager frames a window
    const xcb_window_t other = makeWindow(m_root);
    standin::XFocusReader reader;

    struct Row {
        const char* name;
        xcb_window_t focused;
        XFocusOwner owner;
    };
    const std::vector<Row> rows = {
        {"pointer root (bare server)", XCB_INPUT_FOCUS_POINTER_ROOT, XFocusOwner::Nobody},
        {"the root window", m_root, XFocusOwner::Nobody},
        {"no focus", XCB_NONE, XFocusOwner::Nobody},
        {"our window", ours, XFocusOwner::Ours},
        {"a child inside ours", inside, XFocusOwner::Ours},
        {"the frame around ours", frame, XFocusOwner::Ours},
        {"another program's window", other, XFocusOwner::Other},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        focus(r.focused);
        EXPECT_EQ(reader.Read({ours, framed}), r.owner);
    }
}

TEST(XFocusNoDisplay, WithoutADisplayThereIsNoFocusToRead)
{
    const char* saved = std::getenv("DISPLAY");
    const std::string value = saved ? saved : "";
    ::unsetenv("DISPLAY");
    standin::XFocusReader reader;
    EXPECT_EQ(reader.Read({}), XFocusOwner::NoDisplay);
    if (saved)
        ::setenv("DISPLAY", value.c_str(), 1);
}

} // namespace

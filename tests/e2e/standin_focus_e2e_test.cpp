// The stand-in program on a bare X server of the test's own (Xvfb): the file
// manager is frontmost while its window or nobody's holds the X input focus,
// and not while another program's window does. Skipped without Xvfb.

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

#include "finder/finderae.h"
#include "rt/ae/appleevent.h"
#include "rt/io/process.h"
#include "rt/testing/testing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace ae = finder::FinderAE;

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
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

class StandinOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        int display = 200;
        for (; display < 260; ++display) {
            if (!fs::exists("/tmp/.X" + std::to_string(display) + "-lock")
                && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)))
                break;
        }
        m_name = ":" + std::to_string(display);
        const char* argv[] = {"/usr/bin/Xvfb", m_name.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&m_server, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The server takes real time to come up.
        ASSERT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                xcb_connection_t* c = xcb_connect(m_name.c_str(), nullptr);
                if (xcb_connection_has_error(c)) {
                    xcb_disconnect(c);
                    return false;
                }
                m_connection = c;
                return true;
            },
            10000));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        fs::permissions(m_sockets.path(), fs::perms::owner_all, fs::perm_options::replace);
    }

    void TearDown() override
    {
        rt::SetAppleEventSocketFolder("");
        if (m_standin.IsRunning()) {
            (void)m_standin.Signal(SIGTERM);
            (void)m_standin.Wait(10000);
        }
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }

    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    std::string m_name;
    pid_t m_server = 0;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    rt::testing::TempDir m_sockets;
    rt::Process m_standin;
};

TEST_F(StandinOnX, FrontmostFollowsTheXInputFocus)
{
    {
        ScopedEnv display("DISPLAY", m_name);
        ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(m_standin
                        .Start({TOVARIN_STANDIN_PROGRAM, "--socket-folder", m_sockets.path().string(), "--window",
                                "/", "--bounds", "100,60,700,500", "--sidebar", "150"})
                        .ok());
    }
    rt::SetAppleEventSocketFolder(m_sockets.path().string());
    ASSERT_TRUE(rt::testing::RunEventsUntil([] { return !ae::GetFinderWindowBoundsAE().empty(); }, 20000));

    // Nobody's window holds the focus on a bare server: frontmost.
    focus(XCB_INPUT_FOCUS_POINTER_ROOT);
    EXPECT_TRUE(ae::CkFinderFrontAE());

    // Another program's window takes the focus: not frontmost.
    const xcb_window_t other = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, other, m_root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_connection, other);
    xcb_flush(m_connection);
    focus(other);
    EXPECT_FALSE(ae::CkFinderFrontAE());

    // Activating the file manager gives its window the focus again.
    EXPECT_EQ(ae::SetFinderActivateAE(), "OK");
    EXPECT_TRUE(rt::testing::RunEventsUntil([] { return ae::CkFinderFrontAE(); }, 5000));
}

} // namespace

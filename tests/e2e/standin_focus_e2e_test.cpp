// The stand-in program on a bare X server of the test's own (Xvfb): the file
// manager is frontmost while its window or nobody's holds the X input focus,
// and not while another program's window does. Skipped without Xvfb.

#include <cstdlib>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "e2efixture.h"
#include "finder/finderae.h"
#include "rt/ae/appleevent.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace ae = finder::FinderAE;

class StandinOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        // The server takes real time to come up.
        ASSERT_TRUE(m_x.start());
    }

    void TearDown() override
    {
        rt::SetAppleEventSocketFolder("");
        e2etest::stopProgram(m_standin);
        m_x.close();
    }

    void focus(xcb_window_t w)
    {
        xcb_connection_t* c = m_x.connection();
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    e2etest::XDisplay m_x;
    e2etest::SocketFolder m_sockets;
    rt::Process m_standin;
};

TEST_F(StandinOnX, FrontmostFollowsTheXInputFocus)
{
    ASSERT_TRUE(m_x.startProgram(m_standin, {TOVARIN_STANDIN_PROGRAM, "--socket-folder", m_sockets.path(),
                                             "--window", "/", "--bounds", "100,60,700,500", "--sidebar", "150"})
                    .ok());
    rt::SetAppleEventSocketFolder(m_sockets.path());
    ASSERT_TRUE(e2etest::standinAnswers());

    // Nobody's window holds the focus on a bare server: frontmost.
    focus(XCB_INPUT_FOCUS_POINTER_ROOT);
    EXPECT_TRUE(ae::CkFinderFrontAE());

    // Another program's window takes the focus: not frontmost.
    xcb_connection_t* c = m_x.connection();
    const xcb_window_t other = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, m_x.root(), 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, other);
    xcb_flush(c);
    focus(other);
    EXPECT_FALSE(ae::CkFinderFrontAE());

    // Activating the file manager gives its window the focus again.
    EXPECT_EQ(ae::SetFinderActivateAE(), "OK");
    EXPECT_TRUE(rt::testing::RunEventsUntil([] { return ae::CkFinderFrontAE(); }, e2etest::DEADLINE_MS));
}

} // namespace

// The stand-in program on a real X server of the test's own, bare and under
// a window manager (openbox): a window's whole outer rectangle, the frame
// the window manager draws included, lies on its bounds, when it opens and
// when its bounds are set. Starts Xvfb, openbox and the program itself;
// skipped where Xvfb (or, for its row, openbox) is not installed.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "rt/ae/appleevent.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "standin/model.h"

#include "xname.h"

namespace {

namespace fs = std::filesystem;
using standin::Bounds;

constexpr const char* OPENBOX = "/usr/bin/openbox";
constexpr const char* FOLDER_NAME = "FrameProbe";

using standintest::windowName;

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window)
{
    std::vector<xcb_window_t> children;
    if (xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        const xcb_window_t* list = xcb_query_tree_children(reply);
        children.assign(list, list + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return children;
}

// The child of the root that holds the window named `name`: the window
// manager's frame around it, or the window itself on a bare server.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* c, xcb_window_t root, const std::string& name)
{
    for (xcb_window_t top : childrenOf(c, root)) {
        if (windowName(c, top) == name)
            return top;
        for (xcb_window_t inner : childrenOf(c, top)) {
            if (windowName(c, inner) == name)
                return top;
        }
    }
    return std::nullopt;
}

std::optional<Bounds> outerRectangle(xcb_connection_t* c, xcb_window_t top)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    if (!g)
        return std::nullopt;
    const int border = g->border_width;
    const Bounds b{g->x, g->y, g->x + g->width + 2 * border, g->y + g->height + 2 * border};
    std::free(g);
    return b;
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, const char* atomName)
{
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(atomName)), atomName), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t id = atom->atom;
    std::free(atom);
    if (id == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, id, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}

rt::AppleEventObjectSpecifier frontWindowBounds()
{
    return rt::GetPropertyObjectDescriptor(rt::GetIndexedObjectDescriptor("cwin", {}, 1), "pbnd");
}

// The front window's bounds as the program answers them.
std::optional<Bounds> answeredBounds()
{
    rt::AppleEvent ae = rt::NewAppleEvent("core", "getd", "MACS");
    ae.SetObjectSpecifierParam("----", frontWindowBounds());
    ae.SetTimeout(3);
    if (!ae.Send() || ae.Reply().directObject.Data().size() != 8)
        return std::nullopt;
    std::int16_t edges[4] = {}; // top, left, bottom, right
    std::memcpy(edges, ae.Reply().directObject.Data().data(), sizeof edges);
    return Bounds{edges[1], edges[0], edges[3], edges[2]};
}

bool setBounds(const Bounds& b)
{
    rt::AppleEvent ae = rt::NewAppleEvent("core", "setd", "MACS");
    ae.SetObjectSpecifierParam("----", frontWindowBounds());
    rt::AppleEventDescList data;
    for (int edge : {b.left, b.top, b.right, b.bottom})
        data.AppendInteger(edge);
    ae.SetDescListParam("data", data);
    ae.SetTimeout(3);
    return ae.Send() && ae.Reply().errorNumber == 0;
}

struct FrameCase {
    const char* name;
    bool windowManager;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandinFrameTest : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        if (GetParam().windowManager && !fs::exists(OPENBOX))
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(m_server.start("1024x768x24")) << "Xvfb did not start, or takes no connection";

        // The children take the display and the real platform from here.
        rt::testing::ScopedEnv display("DISPLAY", m_server.display());
        rt::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        if (GetParam().windowManager) {
            ASSERT_TRUE(m_windowManager.start({OPENBOX}));
            ASSERT_TRUE(rt::testing::RunEventsUntil(
                [&] { return hasProperty(m_server.connection(), m_server.root(), "_NET_SUPPORTING_WM_CHECK"); },
                10000))
                << "openbox did not come up";
        }
        const fs::path folder = m_home.mkdir(FOLDER_NAME);
        rt::SetAppleEventSocketFolder(m_sockets.path().string());
        ASSERT_TRUE(
            m_standin.start({TOVARIN_STANDIN_PROGRAM, "--socket-folder", m_sockets.path().string(), "--window",
                             folder.string(), "--bounds", "100,60,700,460", "--sidebar", "150"}));
    }

    void TearDown() override
    {
        m_standin.stop();
        m_windowManager.stop();
        rt::SetAppleEventSocketFolder("");
    }

    // Waits until the window's outer rectangle on the server and the bounds
    // the program answers are both `expected`; says what they were if not.
    ::testing::AssertionResult settlesOn(const Bounds& expected)
    {
        std::optional<Bounds> outer;
        std::optional<Bounds> answered;
        const bool settled = rt::testing::RunEventsUntil(
            [&] {
                const std::optional<xcb_window_t> top =
                    topLevelOf(m_server.connection(), m_server.root(), FOLDER_NAME);
                outer = top ? outerRectangle(m_server.connection(), *top) : std::nullopt;
                answered = answeredBounds();
                return outer == expected && answered == expected;
            },
            10000);
        if (settled)
            return ::testing::AssertionSuccess();
        auto text = [](const std::optional<Bounds>& b) {
            return b ? std::to_string(b->left) + "," + std::to_string(b->top) + "," + std::to_string(b->right) + ","
                           + std::to_string(b->bottom)
                     : std::string("none");
        };
        return ::testing::AssertionFailure()
               << "outer rectangle " << text(outer) << ", answered bounds " << text(answered);
    }

    rt::testing::XvfbServer m_server;
    rt::testing::ChildProcess m_windowManager;
    rt::testing::ChildProcess m_standin;
    rt::testing::TempDir m_home;
    rt::testing::TempDir m_sockets;
};

TEST_P(StandinFrameTest, OuterRectangleLiesOnTheBounds)
{
    EXPECT_TRUE(settlesOn({100, 60, 700, 460}));
    ASSERT_TRUE(setBounds({150, 90, 850, 590}));
    EXPECT_TRUE(settlesOn({150, 90, 850, 590}));
}

INSTANTIATE_TEST_SUITE_P(Screens, StandinFrameTest,
                         ::testing::Values(FrameCase{"Bare", false}, FrameCase{"Openbox", true}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

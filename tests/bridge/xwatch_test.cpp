// The X watch on an X server of the test's own: the test's windows play the
// file manager's and another program's, and the test plays the window
// manager (frames, _NET_ACTIVE_WINDOW). What the watch reports is recorded
// in order.

#include "bridge/xwatch.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "rt/testing/fixtures.h"

namespace {

using bridge::XActive;
using bridge::XWatch;
using bridge::XWindowReport;

// Each test gets its own Xvfb server and a watch built here but not yet connected, so a test can
// make windows before calling Connect. The callbacks keep the latest report per window in shown,
// every shown, hidden and destroyed event in order in heard, and the last active report in active
// and activeWindow.
class XWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without an Xvfb binary the test is skipped rather than failed.
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(server.start("1280x800x24"));
        c = server.connection();
        XWatch::Callbacks callbacks;
        // A later report for the same xid replaces the earlier one, so shown[x] always holds the
        // newest title and bounds, while heard keeps the full sequence.
        callbacks.shown = [this](const XWindowReport& r) {
            shown[r.xid] = r;
            heard.push_back("shown " + std::to_string(r.xid));
        };
        callbacks.hidden = [this](std::uint32_t xid) { heard.push_back("hidden " + std::to_string(xid)); };
        callbacks.destroyed = [this](std::uint32_t xid) { heard.push_back("destroyed " + std::to_string(xid)); };
        callbacks.active = [this](XActive who, std::uint32_t xid) {
            active = who;
            activeWindow = xid;
        };
        // The Caja window in the dialog test is reported with instance "caja" and class "Caja";
        // the xterm windows are never reported.
        watch =
            std::make_unique<XWatch>(std::vector<std::string>{"org.gnome.Nautilus", "Caja"}, std::move(callbacks));
    }

    // Passing 0 for only_if_exists creates the atom if the server lacks it. A failed reply yields
    // atom 0, and the reply is released with free as xcb requires.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    // A top-level window of `wmClass` ("instance\0class\0"), not yet mapped.
    xcb_window_t window(const std::string& wmClass, int x, int y, int w, int h, xcb_window_t parent = 0)
    {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent ? parent : server.root(),
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        // An empty wmClass leaves WM_CLASS unset, which is how the tests model frames and a window
        // manager's own windows. The value holds two NUL-terminated fields, so callers build it
        // with std::string(ptr, len); a plain C string would stop at the first NUL.
        if (!wmClass.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        return id;
    }
    void text(xcb_window_t w, const char* property, const std::string& value)
    {
        // The value is stored as UTF8_STRING. Each call interns two atoms with a round trip each.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(property), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
    }
    void setActive(xcb_window_t w)
    {
        // The test writes _NET_ACTIVE_WINDOW on the root window as a window manager would. Passing
        // 0 names no active window.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, server.root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                            32, 1, &w);
    }
    void move(xcb_window_t w, int x, int y, int width, int height)
    {
        // Configure values must follow the order of the mask bits: X, Y, WIDTH, HEIGHT.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        xcb_configure_window(
            c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
    }

    // Reads the watch's events until `done`, up to five seconds.
    bool until(const std::function<bool()>& done)
    {
        // The test's requests must reach the server before waiting, because the watch reads its
        // events on its own connection.
        xcb_flush(c);
        // 500 rounds, each waiting at most 10 ms for the watch's fd, give the five seconds. Pump
        // runs even when poll times out, and done() is checked once more for the result.
        for (int i = 0; i < 500 && !done(); ++i) {
            pollfd p{watch->Fd(), POLLIN, 0};
            ::poll(&p, 1, 10);
            watch->Pump();
        }
        return done();
    }
    bool heardLast(const std::string& what)
    {
        // This is true only when the newest entry matches, so an older matching entry followed by
        // something else does not count.
        return until([&] { return !heard.empty() && heard.back() == what; });
    }

    rt::testing::XvfbServer server;
    xcb_connection_t* c = nullptr;
    std::unique_ptr<XWatch> watch;
    std::map<std::uint32_t, XWindowReport> shown;
    std::vector<std::string> heard;
    XActive active = XActive::Nobody;
    std::uint32_t activeWindow = 0;
};

TEST_F(XWatchTest, TheFileManagersWindowsAreReportedAsXShowsThem)
{
    // The 38 bytes are "org.gnome.Nautilus" (18 characters) twice, each followed by a NUL:
    // 18+1+18+1.
    const xcb_window_t before =
        window(std::string("org.gnome.Nautilus\0org.gnome.Nautilus\0", 38), 10, 20, 300, 200);
    text(before, "_GTK_WINDOW_OBJECT_PATH", "/org/gnome/Nautilus/window/1");
    text(before, "_NET_WM_NAME", "a");
    xcb_map_window(c, before);
    xcb_flush(c);
    // The window is already mapped, so this report has to come from the watch's first look at
    // existing windows, not from a map event.
    ASSERT_TRUE(watch->Connect(server.display()));
    ASSERT_TRUE(until([&] { return shown.count(before); })) << "a window shown before the watch started";
    EXPECT_EQ(shown[before].objectPath, "/org/gnome/Nautilus/window/1");
    EXPECT_EQ(shown[before].title, "a");
    EXPECT_EQ(shown[before].bounds.left, 10);
    // bottom = y + height = 20 + 200 = 220.
    EXPECT_EQ(shown[before].bounds.bottom, 220);

    const xcb_window_t other = window(std::string("xterm\0XTerm\0", 12), 0, 0, 50, 50);
    xcb_map_window(c, other);
    const xcb_window_t later = window(std::string("org.gnome.Nautilus\0org.gnome.Nautilus\0", 38), 0, 0, 400, 300);
    // A client-side shadow of 8 on each side is no part of the window.
    const std::uint32_t shadow[] = {8, 8, 8, 8};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, later, atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        shadow);
    xcb_map_window(c, later);
    ASSERT_TRUE(until([&] { return shown.count(later); }));
    // The shadow is removed from every edge: left 0+8 = 8 and right 0+400-8 = 392.
    EXPECT_EQ(shown[later].bounds.left, 8);
    EXPECT_EQ(shown[later].bounds.right, 392);
    EXPECT_FALSE(shown.count(other)) << "another program's window";

    move(later, 100, 50, 500, 400);
    // After the move to x 100 and y 50 with a 500 x 400 size, left is 100+8 = 108 and bottom is
    // 50+400-8 = 442.
    ASSERT_TRUE(until([&] { return shown[later].bounds.left == 108; }));
    EXPECT_EQ(shown[later].bounds.bottom, 442);

    // The watch plays with a window manager: the active window, and a frame.
    setActive(later);
    // The same window id is both reported active and classed as the file manager's.
    EXPECT_TRUE(until([&] { return active == XActive::FileManagerWindow && activeWindow == later; }));
    setActive(other);
    EXPECT_TRUE(until([&] { return active == XActive::OtherProgram; }));
    setActive(0);
    EXPECT_TRUE(until([&] { return active == XActive::Nobody; }));

    // The frame has no WM_CLASS. The window sits at (10,30) inside a frame at (200,200), so it is
    // reported at root position (210,230).
    const xcb_window_t frame = window("", 200, 200, 420, 330);
    xcb_reparent_window(c, before, frame, 10, 30);
    xcb_map_window(c, frame);
    ASSERT_TRUE(until([&] { return shown[before].bounds.left == 210 && shown[before].bounds.top == 230; }));
    // Only the frame moves, by (100,50), and the reported position follows: (310,280).
    move(frame, 300, 250, 420, 330);
    EXPECT_TRUE(until([&] { return shown[before].bounds.left == 310 && shown[before].bounds.top == 280; }))
        << "the frame moved: the window with it";

    // Clearing makes heard hold only the three reports below.
    heard.clear();
    xcb_unmap_window(c, later);
    // Unmapping, remapping and destroying yield hidden, shown and destroyed in turn.
    EXPECT_TRUE(heardLast("hidden " + std::to_string(later)));
    xcb_map_window(c, later);
    EXPECT_TRUE(heardLast("shown " + std::to_string(later)));
    xcb_destroy_window(c, later);
    EXPECT_TRUE(heardLast("destroyed " + std::to_string(later)));
}

TEST_F(XWatchTest, ADialogOfTheFileManagerIsToldAsOne)
{
    ASSERT_TRUE(watch->Connect(server.display()));
    // main is typed NORMAL, dialog names main through WM_TRANSIENT_FOR, and properties carries
    // only the DIALOG window type. Either of the last two marks a report as transient.
    const xcb_window_t main = window(std::string("org.gnome.Nautilus\0org.gnome.Nautilus\0", 38), 0, 0, 300, 200);
    const xcb_window_t dialog = window(std::string("org.gnome.Nautilus\0org.gnome.Nautilus\0", 38), 0, 0, 100, 100);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dialog, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &main);
    // Caja's Properties: no owner named, a window type of its own.
    const xcb_window_t properties = window(std::string("caja\0Caja\0", 10), 0, 0, 100, 100);
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, properties, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
    const xcb_atom_t normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, main, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &normal);
    xcb_map_window(c, main);
    xcb_map_window(c, dialog);
    xcb_map_window(c, properties);
    ASSERT_TRUE(until([&] { return shown.count(main) && shown.count(dialog) && shown.count(properties); }));
    EXPECT_FALSE(shown[main].transient);
    EXPECT_TRUE(shown[dialog].transient);
    EXPECT_TRUE(shown[properties].transient);
}

TEST_F(XWatchTest, WithoutAWindowManagerTheInputFocusTellsTheActiveWindow)
{
    ASSERT_TRUE(watch->Connect(server.display()));
    const xcb_window_t fm = window(std::string("org.gnome.Nautilus\0org.gnome.Nautilus\0", 38), 0, 0, 300, 200);
    const xcb_window_t other = window(std::string("xterm\0XTerm\0", 12), 0, 0, 50, 50);
    // With no WM_CLASS, focus on this window is expected to mean Nobody, not OtherProgram.
    const xcb_window_t managers = window("", 0, 0, 10, 10); // no program's: a window manager's own
    for (const xcb_window_t w : {fm, other, managers})
        xcb_map_window(c, w);
    ASSERT_TRUE(until([&] { return shown.count(fm); }));
    struct Step {
        const char* name;
        xcb_window_t focus;
        XActive expected;
    };
    // Each expected value differs from the one before it, starting from Nobody, so a value left
    // over from the previous step can never satisfy a wait.
    const Step steps[] = {
        {"the file manager's window", fm, XActive::FileManagerWindow},
        {"a window manager's own window", managers, XActive::Nobody},
        {"back to the file manager", fm, XActive::FileManagerWindow},
        {"another program", other, XActive::OtherProgram},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // No window manager writes _NET_ACTIVE_WINDOW here, so the input focus alone decides the
        // active report.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, step.focus, XCB_CURRENT_TIME);
        EXPECT_TRUE(until([&] { return active == step.expected; }));
    }
}

} // namespace

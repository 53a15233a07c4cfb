// The X input focus as XFocusReader reads it, on a bare X server of the
// test's own (Xvfb), with windows made and focused through xcb directly.
// Skipped where no Xvfb is installed.

#include "standin/xfocus.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "rt/testing/fixtures.h"

namespace {

using standin::XFocusOwner;

struct FocusRow {
    const char* name;
    xcb_window_t focused;
    XFocusOwner owner;
};

class XFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        // The server takes real time to come up.
        ASSERT_TRUE(m_server.start("640x480x24")) << "Xvfb did not start, or takes no connection";
        m_display.emplace("DISPLAY", m_server.display());
    }

    void TearDown() override
    {
        m_server.stop();
        m_display.reset();
    }

    xcb_window_t makeWindow(xcb_window_t parent)
    {
        const xcb_window_t w = xcb_generate_id(m_server.connection());
        xcb_create_window(m_server.connection(), XCB_COPY_FROM_PARENT, w, parent, 10, 10, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_server.connection(), w);
        xcb_flush(m_server.connection());
        return w;
    }

    // Marks the window as one that takes no keyboard input (WM_HINTS with
    // the input hint set to false), as a floating tool window is.
    void refuseInput(xcb_window_t w)
    {
        const std::uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(m_server.connection(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                            32, 9, hints);
        xcb_flush(m_server.connection());
    }

    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(m_server.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        // A round trip makes sure the server has done it before the reader asks.
        std::free(
            xcb_get_input_focus_reply(m_server.connection(), xcb_get_input_focus(m_server.connection()), nullptr));
    }

    // Focuses each row's window in turn and checks what the reader, told
    // that `ours` are the stand-in's windows, answers.
    void expectOwners(standin::XFocusReader& reader, const std::vector<xcb_window_t>& ours,
                      const std::vector<FocusRow>& rows)
    {
        for (const FocusRow& r : rows) {
            SCOPED_TRACE(r.name);
            focus(r.focused);
            EXPECT_EQ(reader.Read(ours), r.owner);
        }
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_server.connection(),
            xcb_intern_atom(m_server.connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    void setWindowProperty(xcb_window_t on, const char* name, xcb_window_t value)
    {
        xcb_change_property(m_server.connection(), XCB_PROP_MODE_REPLACE, on, atom(name), XCB_ATOM_WINDOW, 32, 1,
                            &value);
        xcb_flush(m_server.connection());
    }

    // Plays a window manager's part on the root: its check window names
    // itself, and WM_STATE marks the windows it manages.
    void announceWindowManager()
    {
        const xcb_window_t check = makeWindow(m_server.root());
        setWindowProperty(m_server.root(), "_NET_SUPPORTING_WM_CHECK", check);
        setWindowProperty(check, "_NET_SUPPORTING_WM_CHECK", check);
    }

    void manage(xcb_window_t w)
    {
        const std::uint32_t state[2] = {1, 0}; // NormalState, no icon
        const xcb_atom_t wmState = atom("WM_STATE");
        xcb_change_property(m_server.connection(), XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, state);
        xcb_flush(m_server.connection());
    }

    rt::testing::XvfbServer m_server;
    std::optional<rt::testing::ScopedEnv> m_display;
};

TEST_F(XFocusTest, TellsOursFromAnotherProgramsAndFromNobodys)
{
    const xcb_window_t ours = makeWindow(m_server.root());
    const xcb_window_t inside = makeWindow(ours);
    const xcb_window_t frame = makeWindow(m_server.root());
    const xcb_window_t framed = makeWindow(frame); // as a window manager frames a window
    const xcb_window_t other = makeWindow(m_server.root());
    standin::XFocusReader reader;

    const std::vector<FocusRow> rows = {
        {"pointer root (bare server)", XCB_INPUT_FOCUS_POINTER_ROOT, XFocusOwner::Nobody},
        {"the root window", m_server.root(), XFocusOwner::Nobody},
        {"no focus", XCB_NONE, XFocusOwner::Nobody},
        {"our window", ours, XFocusOwner::Ours},
        {"a child inside ours", inside, XFocusOwner::Ours},
        {"the frame around ours", frame, XFocusOwner::Ours},
        {"another program's window", other, XFocusOwner::Other},
    };
    expectOwners(reader, {ours, framed}, rows);
}

TEST_F(XFocusTest, AFocusedWindowThatRefusesInputLeavesTheFrontProgramAsItWas)
{
    const xcb_window_t ours = makeWindow(m_server.root());
    const xcb_window_t other = makeWindow(m_server.root());
    const xcb_window_t tool = makeWindow(m_server.root());
    refuseInput(tool);
    const xcb_window_t takesInput = makeWindow(m_server.root()); // its hints say it takes input
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(m_server.connection(), XCB_PROP_MODE_REPLACE, takesInput, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
    standin::XFocusReader reader;

    // In order: each row's answer depends on the rows before it.
    const std::vector<FocusRow> rows = {
        {"a tool window before any other focus", tool, XFocusOwner::Nobody},
        {"our window", ours, XFocusOwner::Ours},
        {"a tool window after ours", tool, XFocusOwner::Ours},
        {"another program's window", other, XFocusOwner::Other},
        {"a tool window after another program's", tool, XFocusOwner::Other},
        {"pointer root", XCB_INPUT_FOCUS_POINTER_ROOT, XFocusOwner::Nobody},
        {"a tool window after nobody's", tool, XFocusOwner::Nobody},
        {"a window whose hints take input", takesInput, XFocusOwner::Other},
    };
    expectOwners(reader, {ours}, rows);
}

// awesome focuses every window it maps; when the window takes no input it
// parks the X focus on a window of its own and names the window active
// (_NET_ACTIVE_WINDOW). metacity and mutter park it there with none active.
TEST_F(XFocusTest, UnderAWindowManagerItsOwnFocusedWindowStandsForTheActiveOne)
{
    announceWindowManager();
    const xcb_window_t ours = makeWindow(m_server.root());
    manage(ours);
    const xcb_window_t other = makeWindow(m_server.root());
    manage(other);
    const xcb_window_t tool = makeWindow(m_server.root()); // the companion window: takes no input
    manage(tool);
    refuseInput(tool);
    const xcb_window_t frame = makeWindow(m_server.root());
    const xcb_window_t toolInFrame = makeWindow(frame);
    manage(toolInFrame);
    refuseInput(toolInFrame);
    const xcb_window_t parking = makeWindow(m_server.root()); // the manager's own window
    standin::XFocusReader reader;

    struct Row {
        const char* name;
        xcb_window_t focused;
        xcb_window_t active;
        XFocusOwner owner;
    };
    // In order: each row's answer may depend on the rows before it.
    const Row rows[] = {
        {"parked, none active", parking, XCB_NONE, XFocusOwner::Nobody},
        {"our managed window", ours, ours, XFocusOwner::Ours},
        {"parked, the tool window active after ours", parking, tool, XFocusOwner::Ours},
        {"the frame around a tool window after ours", frame, toolInFrame, XFocusOwner::Ours},
        {"parked, ours active", parking, ours, XFocusOwner::Ours},
        {"parked, another program's active", parking, other, XFocusOwner::Other},
        {"parked, the tool window active after another's", parking, tool, XFocusOwner::Other},
        {"parked, none active after another's", parking, XCB_NONE, XFocusOwner::Nobody},
        {"another program's managed window", other, other, XFocusOwner::Other},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setWindowProperty(m_server.root(), "_NET_ACTIVE_WINDOW", r.active);
        focus(r.focused);
        EXPECT_EQ(reader.Read({ours}), r.owner);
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

#pragma once

// What the end-to-end tests share: a private socket folder, waiting for the
// stand-in file manager to answer, ending a started program, and a bare X
// server of the test's own with a connection to it.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include "rt/core/result.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace e2etest {

// How long a step may take on a loaded machine (every core busy several
// times over) before the test gives up. A passing step takes only as long
// as its programs need.
constexpr int DEADLINE_MS = 60000;

// A private folder for the sockets (mode 0700, as the runtime folder is),
// removed with its contents when it goes.
class SocketFolder final {
public:
    SocketFolder();
    std::string path() const { return m_dir.path().string(); }

private:
    rt::testing::TempDir m_dir;
};

// Waits (real time, handling events) until the stand-in file manager
// answers the bridge with its front window's bounds; answers whether it did.
bool standinAnswers(int timeoutMs = DEADLINE_MS);

// Ends a started program: SIGTERM, then SIGKILL when it has not ended
// within ten seconds.
void stopProgram(rt::Process& process);

// A rectangle on the screen: a window's content, or a part of it.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r);
// How a test reports where a window stands; "(no window)" for none.
std::string describe(const std::optional<Rect>& r);

// Copies the programs as the build lays them out into `folder` (Tovarin.app
// without an installed helper, and helper/): Tovarin installs its helper
// into its own bundle, so each test gets a bundle of its own.
void copyBuiltPrograms(const std::filesystem::path& folder);

// The folders of a run of the built programs, in a folder of the test's
// own: app/ (copyBuiltPrograms), run/ (the private runtime folder, mode
// 0700, where the sockets are), config/, and home/ and state/, which a test
// makes as it needs them. lay() makes the first three and sends this
// process's inter-application events through run/; the object going sends
// them back to the default and removes every folder.
class ProgramFolders final {
public:
    ProgramFolders() = default;
    ~ProgramFolders();
    ProgramFolders(const ProgramFolders&) = delete;
    ProgramFolders& operator=(const ProgramFolders&) = delete;

    void lay() const;

    std::filesystem::path app() const { return m_dir.path() / "app"; }
    std::filesystem::path runtime() const { return m_dir.path() / "run"; }
    std::filesystem::path config() const { return m_dir.path() / "config"; }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path state() const { return m_dir.path() / "state"; }
    // Tovarin's program inside app/.
    std::string tovarinProgram() const;

private:
    rt::testing::TempDir m_dir;
};

// The window managers the tests run the programs under.
enum class WindowManagerKind { Openbox, Fluxbox, Jwm };

// A bare X server of the test's own (Xvfb, one 1280x800 screen) and a
// connection to it, optionally with a window manager (openbox or fluxbox) in
// it.
// start() and startWindowManager() answer whether they got there,
// so that a test can stop or skip; close() (or the object going) stops the
// window manager, disconnects and stops the server, in that order.
class XDisplay final {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Starts the server on a free display, which the server takes itself,
    // and connects to it (rt::testing::XvfbServer::start).
    bool start();
    // Whether the window manager is installed; tests that need it skip
    // without it.
    static bool windowManagerInstalled(WindowManagerKind kind = WindowManagerKind::Openbox);
    // Starts the window manager on the server (after connect) and waits
    // (real time) until it has announced itself on the root window. It runs
    // with a configuration of the display's own, so that Alt with a click
    // (the Option key's clicks) reaches the programs, as a user of programs
    // that take Alt-clicks sets the window manager up: openbox with the
    // system's default configuration and its Alt mouse bindings moved to
    // Super; fluxbox with no key or mouse bindings, no menu, and a style
    // that sets no desktop background (so no background setter starts).
    bool startWindowManager(int timeoutMs = DEADLINE_MS, WindowManagerKind kind = WindowManagerKind::Openbox);
    void close();
    // Ends the X server alone, as a session's end or a closed virtual
    // display does: every program on it (the window manager too) loses its
    // connection. Our own connection is closed after; close() still stops
    // the rest.
    void endServer();

    // An atom of the server (XCB_ATOM_NONE when it does not answer).
    xcb_atom_t atom(const char* name) const;
    // The child of the root window that holds `window`: the window
    // manager's frame around it, or the window itself without one.
    xcb_window_t topLevelOf(xcb_window_t window) const;
    // The viewable windows of process `pid` (by _NET_WM_PID): top-level
    // ones, and the ones inside a window manager's frames.
    std::vector<xcb_window_t> windowsOf(int pid) const;
    // A property of 32-bit values (cardinals, atoms, Motif hints) of
    // `window`; empty when it has none of that type.
    std::vector<uint32_t> values(xcb_window_t window, const char* property, xcb_atom_t type) const;
    // Where `window`'s content stands on the screen.
    Rect geometryOf(xcb_window_t window) const;
    // Moves `window` as the user (or a window manager) does.
    void moveWindow(xcb_window_t window, int left, int top) const;

    // Starts `process` on this display with the xcb platform and the
    // variables of `environment` set for it.
    rt::Result<void> startProgram(rt::Process& process, const std::vector<std::string>& arguments,
                                  const Environment& environment = {}) const;

    // ":N", as DISPLAY takes it.
    const std::string& name() const { return m_server.display(); }
    xcb_connection_t* connection() const { return m_server.connection(); }
    xcb_window_t root() const { return m_server.root(); }

private:
    rt::testing::XvfbServer m_server;
    // Holds the window manager's configuration file while it runs.
    std::optional<rt::testing::TempDir> m_windowManagerFolder;
    rt::testing::ChildProcess m_windowManager;
};

} // namespace e2etest

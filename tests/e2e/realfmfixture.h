#pragma once

// A real file manager (Nautilus, Caja or Nemo) beside the whole system of
// systemfixture.h: a session bus of the test's own (dbus-daemon, its socket
// in a folder of the test's), the file manager started on the system's X
// server with the system's home as its HOME and Tovarin's extension installed
// in that home's data folder, and the bridge program between it and Tovarin.
// The test sees the file manager only from outside: its windows on X, input
// through xdotool, and what our extension answers (State) and pushes
// (dbus-monitor) on the bus.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "rt/testing/testing.h"
#include "systemfixture.h"

namespace e2etest {

enum class RealFileManager { Nautilus, Caja, Nemo };
std::ostream& operator<<(std::ostream& os, RealFileManager fm);
// "nautilus", "caja", "nemo": the key of the extension protocol, the bridge's
// --file-manager value and the program's name.
std::string keyOf(RealFileManager fm);

// One window as our extension tells it: its X id, the folder its active tab
// shows and its selection, as URIs.
struct ExtensionWindow {
    std::uint64_t xid = 0;
    std::string uri;
    std::vector<std::string> selection;
};
// The windows in gdbus's printing of a State answer ("([(uint64 1, 'file:///a',
// @as [])],)"); nullopt when it is not one.
std::optional<std::vector<ExtensionWindow>> parseState(const std::string& printed);

// The file: URI of a local path as GIO writes it (GFile.get_uri): bytes
// outside the unreserved and sub-delimiter set percent-escaped.
std::string fileUri(const std::filesystem::path& path);

// A program of the system started with an environment of the test's making
// (the test's own, with `environment` set over it), its output written to a
// file; ended with SIGTERM (then SIGKILL) when the object goes.
class LoggedProgram final {
public:
    LoggedProgram() = default;
    ~LoggedProgram();
    LoggedProgram(const LoggedProgram&) = delete;
    LoggedProgram& operator=(const LoggedProgram&) = delete;

    bool start(const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment,
               const std::filesystem::path& log);
    // SIGTERM, then SIGKILL after ten seconds; reaps it.
    void stop();
    // SIGKILL at once, as a crash ends it; reaps it.
    void kill();
    bool running();
    // Waits up to `timeoutMs` for its end and reaps it; its wait status, or
    // nullopt while it still runs.
    std::optional<int> waitEnd(int timeoutMs);
    int pid() const { return m_pid; }
    // The last lines of its output, for a test's message.
    std::string tail() const;

private:
    int m_pid = 0;
    std::filesystem::path m_log;
};

class FileManagerSession final {
public:
    FileManagerSession(System& system, RealFileManager fm);
    ~FileManagerSession();
    FileManagerSession(const FileManagerSession&) = delete;
    FileManagerSession& operator=(const FileManagerSession&) = delete;

    // "" when the file manager, the package that loads its extension,
    // dbus-daemon, dbus-monitor and gdbus are installed; otherwise why a
    // test must skip (tools/setup installs them).
    static std::string missing(RealFileManager fm);
    // The bridge program of this build ("" when it is not built).
    static std::string bridgeProgram();

    // Starts the bus and dbus-monitor on it, and installs the extension from
    // the source tree into the home's data folder; answers whether all went.
    bool startBus();
    // Starts the file manager with one window on `folder` and waits until our
    // extension answers State with a window that shows it and is a window of
    // the file manager's process on X.
    bool startFileManager(const std::filesystem::path& folder);
    // Ends the file manager with SIGKILL, as a crash does, and waits until
    // its name has left the bus.
    bool killFileManager();
    // Starts the bridge (--file-manager KEY) with the system's runtime folder.
    bool startBridge();
    void stopAll();

    std::string busAddress() const;
    RealFileManager fileManager() const { return m_fm; }
    // What the extension answers now (nullopt: no answer within its 2 s).
    std::optional<std::vector<ExtensionWindow>> state() const;
    // The window the extension names first (the front-most).
    std::optional<ExtensionWindow> front() const;
    // Waits until the front window shows `folder`.
    bool waitFront(const std::filesystem::path& folder, int timeoutMs = DEADLINE_MS) const;
    // The file manager's window on X (its client window, which the extension
    // keys by), found through its process; XCB_WINDOW_NONE while none shows.
    xcb_window_t window() const;
    // Where that window's content stands on the screen.
    std::optional<Rect> windowRect() const;
    // The pushes dbus-monitor has seen so far, as it prints them.
    std::string pushes() const;
    // Whether dbus-monitor has seen a push of `method` whose arguments hold
    // each of `texts` (each as the monitor prints a string or number).
    bool pushed(const std::string& method, const std::vector<std::string>& texts) const;
    std::string fileManagerOutput() const { return m_fileManager.tail(); }
    std::string bridgeOutput() const { return m_bridge.tail(); }
    int fileManagerPid() const { return m_fileManager.pid(); }

    // As the person does in the file manager's window: brings it to the
    // front, types `folder` into its location entry and waits until it
    // shows it.
    bool showFolder(const std::filesystem::path& folder);
    // Clicks an empty spot of its item view, then Ctrl+A, until the
    // extension tells `count` selected items.
    bool selectAll(std::size_t count);
    bool activate() const;

private:
    std::vector<std::pair<std::string, std::string>> environment() const;
    bool xdotool(const std::vector<std::string>& arguments) const;

    System& m_system;
    RealFileManager m_fm;
    rt::testing::TempDir m_dir;
    LoggedProgram m_bus;
    LoggedProgram m_monitor;
    LoggedProgram m_fileManager;
    LoggedProgram m_bridge;
};

} // namespace e2etest

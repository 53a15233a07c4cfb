#pragma once

// The file manager's windows as X shows them, pushed as X tells of them:
// which top-level windows are the file manager's (WM_CLASS), where X shows
// each (its ConfigureNotify, and its window manager frame's), its
// _GTK_WINDOW_OBJECT_PATH and title, and which window is active
// (_NET_ACTIVE_WINDOW under a window manager that keeps it; without one, the
// input focus as FocusIn and FocusOut tell it). Nothing is asked of the file
// manager; the X server is asked only when an event says something changed.
//
// This header and its source include no rt and no Qt header: xcb's names
// would clash with the framework's (as standin/xfocus.h). The owner reads
// Fd() on its event loop and calls Pump() when it is readable.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bridge {

struct XBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One of the file manager's windows as X shows it: its whole window (a
// client-side shadow left out), in root coordinates.
struct XWindowReport {
    std::uint32_t xid = 0;
    XBounds bounds;
    std::string objectPath; // _GTK_WINDOW_OBJECT_PATH, "" when it has none
    std::string title;      // _NET_WM_NAME, else WM_NAME
    // A dialog, not a folder window: WM_TRANSIENT_FOR names another window,
    // or _NET_WM_WINDOW_TYPE is another type than normal (Caja's Properties).
    bool transient = false;
};

enum class XActive { Nobody, FileManagerWindow, OtherProgram };

class XWatch final {
public:
    struct Callbacks {
        std::function<void(const XWindowReport&)> shown; // shown, moved, resized, renamed
        std::function<void(std::uint32_t)> hidden;       // unmapped (it may come back)
        std::function<void(std::uint32_t)> destroyed;
        std::function<void(XActive, std::uint32_t)> active; // the window when FileManagerWindow
    };

    // `classes`: the WM_CLASS names (instance or class) of the file manager's windows.
    XWatch(std::vector<std::string> classes, Callbacks callbacks);
    ~XWatch();
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    // Connects to `display` ("" for $DISPLAY) and reports the windows shown
    // now and the active one. False when no X server can be reached.
    bool Connect(const std::string& display = {});
    // The connection's descriptor, -1 when not connected.
    int Fd() const;
    // False once the X server has gone.
    bool Connected() const;
    // Handles every event that has arrived.
    void Pump();

    // Brings `xid` to the front (a window manager is asked; without one the
    // window is raised and focused). False when it is no window of ours.
    bool Activate(std::uint32_t xid);
    // Places `xid` so that its whole window lies on `bounds`.
    bool MoveWindow(std::uint32_t xid, const XBounds& bounds);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace bridge

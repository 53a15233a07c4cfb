#pragma once

// Who holds the X input focus, read straight from the X server through xcb.
// This header and its source include no rt and no Qt header: Xlib's and
// xcb's names would clash with the framework's (docs/platform.md, "The
// stand-in file manager").

#include <cstdint>
#include <memory>
#include <vector>

namespace standin {

enum class XFocusOwner {
    NoDisplay, // no X server could be reached (the offscreen platform)
    Nobody,    // no window holds the focus (bare X server, focus on the root)
    Ours,      // one of the given windows, or a window inside or around one
    Other,     // a window of another program
};

// Reads the X input focus on a connection of its own, opened on first use
// and kept. Owned by the stand-in program; used on the GUI thread only.
class XFocusReader final {
public:
    XFocusReader();
    ~XFocusReader();
    XFocusReader(const XFocusReader&) = delete;
    XFocusReader& operator=(const XFocusReader&) = delete;

    // Whose window holds the focus now. `ourWindows` are the X ids of the
    // program's top-level windows; a window manager's frame around one of
    // them, and any child window inside one, count as ours. Under a window
    // manager, a focus on a window of the manager's own (in no program's
    // window or frame) counts as on the window it names active
    // (_NET_ACTIVE_WINDOW), or as nobody's when it names none. A focus on a
    // window whose WM_HINTS refuse input answers what the last other read
    // answered (Nobody before any): such a window makes no program the front
    // one, whoever focused it.
    XFocusOwner Read(const std::vector<std::uint32_t>& ourWindows);

    // Gives `window` the input focus when no window manager runs (none
    // announces itself on the root window): a bare X server takes a focus
    // request only if it is newer than the last focus change, and Qt asks
    // with the time of its own last event, which another client's request
    // may have passed. With a window manager, Qt's activation request is the
    // way, and this does nothing. True when the focus was set.
    bool FocusWithoutWindowManager(std::uint32_t window);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace standin

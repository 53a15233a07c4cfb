#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/color.h"
#include "rt/core/result.h"
#include "rt/ui/keyboard.h"

namespace rt {
class Control;
class PopupMenu;
class Window;
} // namespace rt

namespace rt::testing {

enum class MouseButton { Left, Right };

// One entry of a menu that was shown: its path ("parent/child" for an entry
// of a submenu), its check mark, whether it could be chosen, and whether it
// is a separator line.
struct MenuEntry {
    std::string path;
    bool checked = false;
    bool enabled = true;
    bool separator = false;
};

// The pixels of a grabbed window, row by row, as 0xAARRGGBB.
struct GrabbedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    rt::Color pixel(int x, int y) const;
    // Saves the image as a PNG file.
    rt::Result<void> savePng(const std::filesystem::path& file) const;
};

// Drives a window as its user would, on whatever platform the test runs
// (offscreen under ctest): presses, drags and releases at window coordinates
// with modifier keys, the wheel, a user's resize, move and close, contextual
// menus chosen by text, a user's choice in a pop-up menu, and a picture of
// the window. Each step handles the events it causes before it returns. While
// a harness lives, every menu rt shows goes to it instead of waiting for a
// real user: it records the entries and picks the entry named beforehand.
class WindowHarness {
public:
    explicit WindowHarness(rt::Window& window);
    ~WindowHarness();
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    void press(int x, int y, rt::KeyState keys = {}, MouseButton button = MouseButton::Left);
    // Moves the pointer with the pressed button held.
    void drag(int x, int y, rt::KeyState keys = {});
    void release(int x, int y, rt::KeyState keys = {});
    void click(int x, int y, rt::KeyState keys = {});
    void doubleClick(int x, int y, rt::KeyState keys = {});
    // Moves the pointer with no button down.
    void moveTo(int x, int y);
    // Turns the wheel over (x, y) by whole steps as the framework counts
    // them: stepsY above 0 scrolls towards the end.
    void wheel(int x, int y, int stepsX, int stepsY, rt::KeyState keys = {});

    // One step of the user's drag of the window's size, or a move of it, as
    // the window manager reports it; and the close box.
    void resizeByUser(int width, int height);
    void moveByUser(int left, int top);
    void closeByUser();
    // Takes the window off the screen as the system would (minimising it),
    // without the program asking.
    void hideBySystem();

    // A right click at (x, y): answers the entries of the menu that showed
    // (empty when none did) after choosing the entry whose path is `choose`
    // (none when empty or not there).
    std::vector<MenuEntry> contextMenu(int x, int y, const std::string& choose = {});
    // For menus the program pops up itself: the path to choose in the next
    // menu shown, the entries of the last one, and how many have shown.
    void chooseInNextMenu(std::string path);
    const std::vector<MenuEntry>& lastMenu() const;
    int menusShown() const;

    // The user's choice of a row in a pop-up menu.
    void choosePopupRow(rt::PopupMenu& popup, int row);

    // Whether the window, or a control of it, is on screen now (Visible is
    // the program's own flag, which says whether it wants it shown).
    bool onScreen() const;
    bool onScreen(const rt::Control& control) const;

    GrabbedImage grab() const;

    // For tests on a real X server (Xvfb): whether one is in use, whether
    // this window is the active one, a window manager's activation of it,
    // and waiting until the server shows it. The waits take real time, up
    // to `timeoutMs`, and answer whether they got there.
    static bool realWindowSystem();
    bool isActive() const;
    bool activateBySystem(int timeoutMs = 5000);
    bool waitUntilExposed(int timeoutMs = 5000);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rt::testing

#pragma once

// The file managers the bridge plays, and what each gives a separate
// program (docs/platform.md, "The bridge"): where the front window's folder
// and selection come from, how a folder is opened in a window, and its
// sidebar's width. One table, so the start line that tells what is missing
// and the answers that refuse it never disagree.

#include <optional>
#include <string>
#include <vector>

namespace bridge {

enum class FileManager { Nautilus, Caja, Nemo, Thunar, Dolphin };

// How a folder is shown in a window that is open already.
enum class OpenInWindow {
    None,         // the file manager offers no way
    WindowAction, // the window's own "open-location" action (org.gtk.Actions)
    Extension,    // our extension's OpenLocation
};

struct FileManagerTraits {
    FileManager which = FileManager::Nautilus;
    std::string key;                    // "nautilus": the command line's and the extension's name
    std::vector<std::string> classes;   // WM_CLASS class names of its windows
    std::string busName;                // its own name on the session bus ("" when it has none we know)
    bool extensionLocation = false;     // our extension pushes the folder
    bool extensionSelection = false;    // ... and the selection
    bool fileManager1Locations = false; // FileManager1's OpenWindowsWithLocations
    OpenInWindow openInWindow = OpenInWindow::None;
    std::string extensionFolder; // under $XDG_DATA_HOME: "nautilus-python/extensions"
    std::string extensionFile;   // "tovarin_nautilus.py"
    std::string loaderPackage;   // the Debian package that loads it
    // Its sidebar width setting (GSettings schema and key), when it keeps one.
    std::string sidebarSchema;
    std::string sidebarKey;
    int defaultSidebarWidth = 0; // the width answered when it keeps none (README)
    // How far below its window's top (where X shows the window) its side
    // pane starts: its header bar, or its menu bar and toolbars, stand
    // above. Measured on Debian 12 with its default theme; where the
    // extension measures the side pane itself, that measure is taken instead.
    int sidePaneTop = 0;
    // Only windows with a _GTK_WINDOW_OBJECT_PATH browse folders (Nautilus:
    // its other windows, such as Properties, have none).
    bool browsersHaveObjectPath = false;
};

const FileManagerTraits& Traits(FileManager which);
// The file manager of a command-line key ("nautilus", ...), if any.
std::optional<FileManager> FileManagerOfKey(const std::string& key);
// Every key, in the order of the enum.
std::vector<std::string> FileManagerKeys();
// Whether a window of the file manager's class is one that shows a folder
// (not a dialog or a properties window).
bool IsFolderWindow(const FileManagerTraits& traits, const std::string& objectPath, bool transient);
// What the file manager cannot give, in one line ("" when it gives all).
std::string MissingText(const FileManagerTraits& traits);

} // namespace bridge

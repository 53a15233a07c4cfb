#include "bridge/filemanager.h"

#include <array>

namespace bridge {
namespace {

// Measured on Debian 12 (docs/platform.md, "The bridge"). The sidebar widths
// where no setting is kept are those the file managers open with. The side
// pane's top, as our extensions measure it with the default theme: below
// Nautilus 43's header bar (and the 5-pixel resize border X counts as the
// window's without a compositor), below Caja's and Nemo's menu bar and
// toolbar (Nemo run as root shows one bar more, which only its extension's
// measure follows). Thunar and Dolphin were not measured (not installed
// here): the stand-in's own strip is taken.
const std::array<FileManagerTraits, 5> TRAITS = {{
    {FileManager::Nautilus,
     "nautilus",
     {"org.gnome.Nautilus"},
     "org.gnome.Nautilus",
     true,
     true,
     true,
     OpenInWindow::WindowAction,
     "nautilus-python/extensions",
     "tovarin_nautilus.py",
     "python3-nautilus",
     "",
     "",
     240,
     52,
     true},
    {FileManager::Caja,
     "caja",
     {"Caja", "caja"},
     "org.mate.Caja",
     true,
     true,
     false,
     OpenInWindow::Extension,
     "caja-python/extensions",
     "tovarin_caja.py",
     "python3-caja",
     "org.mate.caja.window-state",
     "sidebar-width",
     148,
     67},
    {FileManager::Nemo,
     "nemo",
     {"Nemo", "nemo"},
     "",
     true,
     false,
     false,
     OpenInWindow::None,
     "nemo-python/extensions",
     "tovarin_nemo.py",
     "nemo-python",
     "org.nemo.window-state",
     "sidebar-width",
     150,
     70},
    {FileManager::Thunar,
     "thunar",
     {"Thunar", "thunar"},
     "",
     false,
     false,
     false,
     OpenInWindow::None,
     "",
     "",
     "",
     "",
     "",
     170,
     44},
    {FileManager::Dolphin,
     "dolphin",
     {"dolphin", "org.kde.dolphin"},
     "",
     false,
     false,
     false,
     OpenInWindow::None,
     "",
     "",
     "",
     "",
     "",
     200,
     44},
}};

} // namespace

const FileManagerTraits& Traits(FileManager which)
{
    return TRAITS[static_cast<std::size_t>(which)];
}

std::optional<FileManager> FileManagerOfKey(const std::string& key)
{
    for (const FileManagerTraits& traits : TRAITS) {
        if (traits.key == key)
            return traits.which;
    }
    return std::nullopt;
}

std::vector<std::string> FileManagerKeys()
{
    std::vector<std::string> keys;
    for (const FileManagerTraits& traits : TRAITS)
        keys.push_back(traits.key);
    return keys;
}

bool IsFolderWindow(const FileManagerTraits& traits, const std::string& objectPath, bool transient)
{
    if (transient)
        return false;
    return !traits.browsersHaveObjectPath || !objectPath.empty();
}

std::string MissingText(const FileManagerTraits& traits)
{
    std::vector<std::string> missing;
    if (!traits.extensionLocation && !traits.fileManager1Locations)
        missing.push_back("the front window's folder");
    if (!traits.extensionSelection)
        missing.push_back("the selection (pick-up from the file manager)");
    if (traits.openInWindow == OpenInWindow::None)
        missing.push_back("opening a folder in its front window");
    if (traits.sidebarSchema.empty())
        missing.push_back("its sidebar's width (" + std::to_string(traits.defaultSidebarWidth) + " is taken)");
    missing.push_back("sorting its window");
    std::string text;
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return text;
}

} // namespace bridge

// How an item is shown in the companion window: whether the folder tree
// lists it (its item kind) and which folder picture stands for it.
//
// On Linux an alias is a symbolic link; the user's standard folders are the
// XDG folders (docs/tree.md, "Special folder pictures").

#include "tree/window1tree.h"

#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/pictures.h"
#include "rt/core/thread.h"
#include "rt/files/specialfolders.h"

namespace tovarin {

namespace {

// How long a table made for one picture (a paint of the stack list or of the
// picked-file list) serves the next ones: the special folders rarely move,
// and working them out reads the user's folder settings.
constexpr std::chrono::seconds ICON_TABLE_REUSE{2};

// File types the kind test reads: an alias to a folder, an alias to a disk,
// a folder, an application.
constexpr const char* TYPE_FOLDER_ALIAS = "fdrp";
constexpr const char* TYPE_DISK_ALIAS = "hdsk";
constexpr const char* TYPE_FOLDER = "fold";
constexpr const char* TYPE_APPLICATION = "APPL";

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether `folder` holds an existing item named `name`.
bool holds(const rt::FolderItem& folder, const std::string& name)
{
    if (folder.IsNil())
        return false;
    const rt::FolderItem child = folder.Child(name);
    return !child.IsNil() && child.Exists();
}

std::string pathOf(const rt::FolderItem& item)
{
    return item.IsNil() ? std::string() : item.AbsolutePath();
}

} // namespace

// The special folders' colon paths in the order they are tried, each with
// its picture. A folder the system cannot name has an empty path here and
// matches nothing.
class Window1Tree::IconTable {
public:
    IconTable()
    {
        using Picture = std::shared_ptr<rt::Picture> (*)();
        const rt::FolderItem applications = rt::SpecialFolder::Applications();
        const std::string home = pathOf(rt::SpecialFolder::UserHome());
        const rt::FolderItem startup = rt::Volume(0);
        auto under = [&](const char* name) { return home.empty() ? std::string() : home + name + ":"; };
        const std::vector<std::pair<std::string, Picture>> rows = {
            {pathOf(applications), pictures::Applicationfoldericon},
            {applications.IsNil() ? std::string() : pathOf(applications.Child("Utilities")),
             pictures::Utilityfoldericon},
            {pathOf(rt::SpecialFolder::System()), pictures::Systemfoldericon},
            {pathOf(rt::SpecialFolder::Home()), pictures::Usersfoldericon},
            {pathOf(rt::SpecialFolder::Library()), pictures::Libraryfoldericon},
            {startup.IsNil() ? std::string() : startup.Name() + ":Developer:", pictures::Developerfoldericon},
            {home, pictures::UserHomefoldericon},
            {under("Sites"), pictures::Sitesfoldericon},
            {pathOf(rt::SpecialFolder::Downloads()), pictures::Downloadsfoldericon},
            {pathOf(rt::SpecialFolder::Desktop()), pictures::Desktopfoldericon},
            {pathOf(rt::SpecialFolder::Public()), pictures::Publicfoldericon},
            {pathOf(rt::SpecialFolder::Pictures()), pictures::Picturesfoldericon},
            {pathOf(rt::SpecialFolder::Music()), pictures::Musicfoldericon},
            {pathOf(rt::SpecialFolder::Movies()), pictures::Moviesfoldericon},
            {under("Library"), pictures::Libraryfoldericon},
            {pathOf(rt::SpecialFolder::Documents()), pictures::Documentsfoldericon},
        };
        for (const auto& [path, picture] : rows)
            m_rows.push_back({folderForm(path), picture});
    }

    bool fresh() const { return std::chrono::steady_clock::now() - m_made < ICON_TABLE_REUSE; }

    // The picture of the first special folder whose path is `path`, else
    // the plain folder.
    std::shared_ptr<rt::Picture> pictureFor(const std::string& path) const
    {
        for (const auto& [special, picture] : m_rows) {
            if (!special.empty() && special == path)
                return picture();
        }
        return pictures::foldericon2();
    }

private:
    // Special folders that do not exist come back without their final ":";
    // a folder's row always has it.
    static std::string folderForm(const std::string& path)
    {
        return path.empty() || path.back() == ':' ? path : path + ":";
    }

    std::vector<std::pair<std::string, std::shared_ptr<rt::Picture> (*)()>> m_rows;
    std::chrono::steady_clock::time_point m_made = std::chrono::steady_clock::now();
};

// Here, where both the icon table and the workers' class are complete.
Window1Tree::Window1Tree() = default;
Window1Tree::~Window1Tree() = default;

Window1Tree::IconTableHold::IconTableHold(Window1Tree& tree)
    : m_tree(tree)
{
    // A listing works the special folders out anew and keeps them while it runs.
    if (m_tree.m_iconTableUsers++ == 0)
        m_tree.m_icons = std::make_unique<IconTable>();
}

Window1Tree::IconTableHold::~IconTableHold()
{
    --m_tree.m_iconTableUsers;
}

int Window1Tree::CkItemType(const rt::FolderItem& item)
{
    if (item.IsNil())
        return -1;
    const bool directory = item.Directory();
    int kind = -1;
    // Each test runs only when every one before it let the item through; a
    // failed test goes on to the show-all step.
    [&] {
        if (!item.Visible())
            return;
        const std::string name = item.Name();
        if (name.empty() || name[0] == '.')
            return;
        if (!directory) {
            // Of what is no folder, only an alias to a folder or a disk.
            if (!item.Alias())
                return;
            const std::string type = item.MacType();
            if (type != TYPE_FOLDER_ALIAS && type != TYPE_DISK_ALIAS)
                return;
        }
        if (endsWith(name, ".bundle") || endsWith(name, ".wdgt"))
            return;
        const std::string type = item.MacType();
        if (type == TYPE_FOLDER && endsWith(name, ".app"))
            return;
        if (type == TYPE_APPLICATION)
            return;
        // A package: a dotted name with Contents/Info.plist inside.
        if (name.find('.') != std::string::npos && holds(item.Child("Contents"), "Info.plist"))
            return;
        if (endsWith(name, ".xcodeproj") && holds(item, "project.pbxproj"))
            return;
        kind = 0;
    }();
    if (allFolderViewMode && directory && kind == -1)
        kind = 1;
    return kind;
}

std::shared_ptr<rt::Picture> Window1Tree::ShowFolderIcon(const rt::FolderItem& item)
{
    if (item.IsNil())
        return pictures::foldericon2();
    return folderIcon(item, item.AbsolutePath());
}

std::shared_ptr<rt::Picture> Window1Tree::folderIcon(const rt::FolderItem& item, const std::string& path)
{
    // An alias gets the alias picture whatever it points to.
    if (item.Alias())
        return pictures::aliasfoldericon();
    // Outside a listing, a recent table serves: painting asks for every
    // shown tab's or entry's picture at each paint.
    if (!m_icons || (m_iconTableUsers == 0 && !m_icons->fresh()))
        m_icons = std::make_unique<IconTable>();
    return m_icons->pictureFor(path);
}

} // namespace tovarin

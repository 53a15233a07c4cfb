// The folder tree's rows: listing the volumes or a base folder's children,
// expanding and collapsing rows, replaying the remembered expansions,
// revealing a folder and scrolling to the selection.
//
// Every step of every loop yields: on the tree loader's thread that lets the
// event loop and the other workers run (and a newer request kill the
// loader there); on the main thread a yield does nothing. A scan that only
// reads rows yields once every ROWS_PER_YIELD rows instead (RowSteps).

#include "tree/window1tree.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "finder/stringutility.h"
#include "pictures/pictures.h"
#include "rt/core/application.h"
#include "rt/core/thread.h"
#include "rt/text/strings.h"
#include "rt/ui/controls.h"
#include "rt/ui/keyboard.h"
#include "rt/ui/listbox.h"

namespace tovarin {

namespace {

// The volume that never gets a row in the volume tree.
constexpr const char* NETWORK_VOLUME = "Network";
// The row level of a volume row.
constexpr int VOLUME_LEVEL = 2;
// Folders an expansion never lists, by their POSIX path, whatever their kind.
constexpr std::array<const char*, 4> EXCLUDED_SHELL_PATHS = {"/private/etc", "/private/var", "/private/tmp",
                                                             "/Network"};
// Rows a scan reads between two yields. A yield costs a pass of the event
// loop, so one per row read made a walk beside an open folder of 100,000
// rows take over a minute; a slice of this many rows still ends within a
// fraction of a millisecond (docs/decisions.md, "A replay in one pass").
constexpr int ROWS_PER_YIELD = 256;

// The yields of one scan over the rows: one at every ROWS_PER_YIELD-th row.
class RowSteps {
public:
    void step()
    {
        if (++m_rows % ROWS_PER_YIELD == 0)
            rt::Yield();
    }

private:
    int m_rows = 0;
};

bool endsWithColon(const std::string& path)
{
    return !path.empty() && path.back() == ':';
}

bool excludedShellPath(const std::string& shellPath)
{
    return std::find(EXCLUDED_SHELL_PATHS.begin(), EXCLUDED_SHELL_PATHS.end(), shellPath)
           != EXCLUDED_SHELL_PATHS.end();
}

} // namespace

void Window1Tree::selectRowQuietly(int row)
{
    // The list raises its change event only for a real change, and only that
    // event clears the flag: set it only when the row really changes, and
    // never let it outlive this call.
    if (row == ListBox1->ListIndex())
        return;
    ckListRowIdxFlg = true;
    ListBox1->SetListIndex(row);
    ckListRowIdxFlg = false;
}

void Window1Tree::clearRowsQuietly()
{
    // A rebuild drops the selection as the tree's own change: it is no user's
    // choice, so it must neither stop the tree loader's next rebuild nor skip
    // the next scroll (docs/decisions.md, "The tree's own selections").
    if (ListBox1->ListIndex() >= 0)
        ckListRowIdxFlg = true;
    ListBox1->DeleteAllRows();
    ckListRowIdxFlg = false;
}

int Window1Tree::findRow(const std::string& path, int from)
{
    const int count = ListBox1->ListCount();
    for (int row = std::max(0, from); row < count; ++row) {
        if (ListBox1->Cell(row, TREE_COLUMN_PATH) == path)
            return row;
    }
    return -1;
}

bool Window1Tree::hasChildRow(int row, const std::string& path)
{
    // The rows below `row` down to the next one at its level or above.
    const double level = rt::Val(ListBox1->Cell(row, TREE_COLUMN_LEVEL));
    for (int child = row + 1; child < ListBox1->ListCount(); ++child) {
        if (rt::Val(ListBox1->Cell(child, TREE_COLUMN_LEVEL)) <= level)
            return false;
        if (finder::utility::StrCompare(ListBox1->Cell(child, TREE_COLUMN_PATH), path))
            return true;
    }
    return false;
}

bool Window1Tree::wouldBeListed(const rt::FolderItem& item)
{
    return !item.IsNil() && item.Exists() && CkItemType(item) >= 0 && !excludedShellPath(item.ShellPath());
}

void Window1Tree::relistRow(int row)
{
    // Collapsing drops a selection below the row: the tree's own change,
    // which must neither skip the next scroll nor the tree loader's next
    // rebuild. A selection further down stays and raises no change, and
    // the flag is lowered again here either way. The remembered folders
    // below the row stay remembered, so they open again.
    if (ListBox1->ListIndex() > row)
        ckListRowIdxFlg = true;
    ListBox1->SetExpanded(row, false);
    ckListRowIdxFlg = false;
    ListBox1->SetExpanded(row, true);
}

void Window1Tree::addTreeRow(const std::string& path, const std::string& name, int level,
                             std::shared_ptr<rt::Picture> picture)
{
    ListBox1->AddFolder("");
    const int row = ListBox1->LastIndex();
    // The row being expanded went away while the listing yielded.
    if (row < 0)
        return;
    ListBox1->SetCell(row, TREE_COLUMN_PATH, path);
    ListBox1->SetCell(row, TREE_COLUMN_NAME, name);
    ListBox1->SetCell(row, TREE_COLUMN_LEVEL, rt::Str(level));
    ListBox1->SetRowPicture(row, std::move(picture));
}

void Window1Tree::addItemRow(const rt::FolderItem& item, int kind, int level)
{
    // The path once: each reading asks the file system.
    const std::string path = item.AbsolutePath();
    addTreeRow(path, item.DisplayName(), level, kind == 0 ? folderIcon(item, path) : pictures::foldericon4());
}

void Window1Tree::addVolumeRow(const rt::FolderItem& volume)
{
    addTreeRow(volume.AbsolutePath(), volume.DisplayName(), VOLUME_LEVEL, pictures::diskicon2());
}

void Window1Tree::ShowVolumeList()
{
    // The volume list is the volume tree: a base folder left over from a
    // re-rooted tree would shift the indent and the tint (docs/decisions.md,
    // "The volume list is the volume tree").
    ListBoxBaseDirectory.clear();
    clearRowsQuietly();
    const int count = rt::VolumeCount();
    for (int i = 0; i < count; ++i) {
        const rt::FolderItem volume = rt::Volume(i);
        if (!volume.IsNil() && volume.DisplayName() != NETWORK_VOLUME)
            addVolumeRow(volume);
        rt::Yield();
    }
    ReviveDirectory(true);
}

void Window1Tree::ShowListBoxBaseDir(const rt::FolderItem& dir, int level)
{
    // One reading of the folder, before the tree is cleared.
    const std::vector<rt::FolderItem> items = dir.TrueItems();
    const IconTableHold icons(*this);
    clearRowsQuietly();
    // Its rows are listed without a replay: the next one looks at every row.
    m_replayOwed = true;
    for (const rt::FolderItem& item : items) {
        const int kind = CkItemType(item);
        if (kind >= 0)
            addItemRow(item, kind, level);
        rt::Yield();
    }
}

void Window1Tree::ListBox1_ExpandRow(int row)
{
    // A listing or replay cut short (the loader killed at a yield) leaves
    // remembered rows collapsed: the next replay looks at every row.
    ReplayOwedUnlessDone owed(*this);
    const int level = static_cast<int>(rt::Val(ListBox1->Cell(row, TREE_COLUMN_LEVEL))) + 1;
    const std::string path = ListBox1->Cell(row, TREE_COLUMN_PATH);
    const rt::FolderItem folder = rt::GetFolderItem(path);
    if (folder.IsNil()) {
        // Forgotten first: the rebuild replays the remembered paths, and a
        // path that cannot be listed would bring the tree back here for ever.
        std::erase(openDirectoryList, path);
        ShowVolumeList();
        ReviveDirectory(true);
        owed.done();
        return;
    }
    if (std::find(openDirectoryList.begin(), openDirectoryList.end(), path) == openDirectoryList.end())
        openDirectoryList.push_back(path);

    {
        // One reading of the folder: its items as they stood when the row
        // opened, in the folder's order (the tree never sorts).
        const std::vector<rt::FolderItem> items = folder.TrueItems();
        const IconTableHold icons(*this);
        for (const rt::FolderItem& item : items) {
            const int kind = CkItemType(item);
            if (kind >= 0 && !excludedShellPath(item.ShellPath()))
                addItemRow(item, kind, level);
            rt::Yield();
        }
    }

    // Alt (the Option key) opens the row alone: the remembered subfolders
    // stay closed, and stay remembered, and the next replay anywhere opens
    // them.
    if (!rt::Keyboard::OptionKey()) {
        if (rt::Application* app = rt::Application::Instance())
            app->DoEvents(-1);
        // Only the new rows can hold a remembered folder left closed, unless
        // a replay is owed: a replay over every row.
        if (m_replayOwed)
            ReviveDirectory(false);
        else
            replayBelow(row, path);
        owed.done();
    }
    ListBox1->SetScrollBarVertical(true);
}

void Window1Tree::replayBelow(int row, const std::string& path)
{
    // The row moved while its listing yielded: the replay over every row.
    if (row >= ListBox1->ListCount() || ListBox1->Cell(row, TREE_COLUMN_PATH) != path) {
        ReviveDirectory(false);
        return;
    }
    ReplayOwedUnlessDone owed(*this);
    std::unordered_set<std::string> pending(openDirectoryList.begin(), openDirectoryList.end());
    const double level = rt::Val(ListBox1->Cell(row, TREE_COLUMN_LEVEL));
    RowSteps steps;
    for (int child = row + 1; child < ListBox1->ListCount() && !pending.empty(); ++child) {
        if (rt::Val(ListBox1->Cell(child, TREE_COLUMN_LEVEL)) <= level)
            break;
        // Expanding lists the children and replays below them.
        if (const auto it = pending.find(ListBox1->Cell(child, TREE_COLUMN_PATH)); it != pending.end()) {
            pending.erase(it);
            ListBox1->SetExpanded(child, true);
        }
        steps.step();
    }
    owed.done();
}

void Window1Tree::ListBox1_CollapseRow(int row)
{
    // The remembered paths below stay, so the subfolders open again with it.
    std::erase(openDirectoryList, ListBox1->Cell(row, TREE_COLUMN_PATH));
}

void Window1Tree::ReviveDirectory(bool reselect)
{
    // A path sorts before every path that begins with it, so parents are
    // expanded before the folders below them.
    std::sort(openDirectoryList.begin(), openDirectoryList.end());
    {
        // One pass over the rows, top down. A row stands above the rows
        // below it, so a folder opens before its subfolders, and the rows an
        // expansion lists come right after its row, where the pass goes on.
        // Each remembered path opens its first row only, as a search from
        // the top finds it; a path without a row stays remembered. One pass,
        // not one search per path: a search per path and per expansion made
        // a walk beside a folder of 100,000 rows quadratic.
        ReplayOwedUnlessDone owed(*this);
        m_replayOwed = false;
        std::unordered_set<std::string> pending(openDirectoryList.begin(), openDirectoryList.end());
        RowSteps steps;
        for (int row = 0; row < ListBox1->ListCount() && !pending.empty(); ++row) {
            if (const auto it = pending.find(ListBox1->Cell(row, TREE_COLUMN_PATH)); it != pending.end()) {
                pending.erase(it);
                ListBox1->SetExpanded(row, true);
            }
            steps.step();
        }
        owed.done();
    }
    if (!reselect)
        return;
    const int count = ListBox1->ListCount();
    RowSteps steps;
    for (int row = 0; row < count && row < ListBox1->ListCount(); ++row) {
        // One exact text equality for paths (docs/decisions.md, "Exact path
        // comparisons").
        if (finder::utility::StrCompare(ListBox1->Cell(row, TREE_COLUMN_PATH), currentSelectedPath)) {
            selectRowQuietly(row);
            return;
        }
        steps.step();
    }
}

void Window1Tree::OpenDirectory(const std::string& requested, bool)
{
    if (!directorySectionOpen())
        return;
    // A real folder named without its final ":" is taken in its folder form,
    // so both spellings reveal the same row and the path popup and the base
    // folder always hold the folder form.
    std::string path = requested;
    if (!path.empty() && !endsWithColon(path)) {
        const rt::FolderItem named = rt::GetTrueFolderItem(path);
        if (!named.IsNil() && named.Directory())
            path += ":";
    }

    if (const int selected = ListBox1->ListIndex(); selected >= 0) {
        const rt::FolderItem shown = rt::GetFolderItem(ListBox1->Cell(selected, TREE_COLUMN_PATH));
        if (!shown.IsNil() && shown.AbsolutePath() == path)
            return;
    }

    const std::int64_t fields = rt::CountFields(path, ":");
    const std::int64_t depth = endsWithColon(path) ? fields : fields + 1;

    std::int64_t level = 1;
    std::string cur = rt::NthField(path, ":", 1) + ":";
    if (!ListBoxBaseDirectory.empty()) {
        if (finder::utility::StrCompareStartWith(path, ListBoxBaseDirectory)) {
            // In or below the base folder: the walk starts at the base
            // folder's child on the way (none when path is the base itself).
            level = rt::CountFields(ListBoxBaseDirectory, ":");
            const std::string child = rt::NthField(path, ":", level);
            cur = child.empty() ? ListBoxBaseDirectory : ListBoxBaseDirectory + child + ":";
        } else if (finder::utility::StrCompareStartWith(ListBoxBaseDirectory, path)) {
            // Above the base folder: the tree is re-rooted there.
            const rt::FolderItem above = rt::GetFolderItem(path);
            if (above.IsNil())
                return;
            ShowListBoxBaseDir(above, static_cast<int>(depth) + 1);
            ListBoxBaseDirectory = path;
            PopupMenuDirectory = path;
            SetPopupMenu();
            return;
        }
        // Beside the base folder no row carries the volume's path: the walk
        // finds nothing and only the popup follows.
    }

    PopupMenuDirectory = path;
    SetPopupMenu();

    rt::FolderItem folder = rt::GetFolderItem(cur);
    if (!folder.IsNil()) {
        // The bound grows by the items of each folder entered, which covers
        // the rows its expansion lists.
        std::int64_t last = static_cast<std::int64_t>(folder.Count()) + ListBox1->ListCount() - 1;
        RowSteps steps;
        for (int i = 0; i <= last; ++i) {
            if (i < ListBox1->ListCount()
                && finder::utility::StrCompare(ListBox1->Cell(i, TREE_COLUMN_PATH), cur)) {
                // The target's own row is not expanded.
                if (level + 1 < depth) {
                    // An expanded row shows its folder as it was listed: a
                    // folder on the way made since has no row below it, so
                    // the row is listed again (only for a folder a listing
                    // would give a row).
                    const std::string name = rt::NthField(path, ":", level + 1);
                    if (ListBox1->Expanded(i) && !hasChildRow(i, cur + name + ":")
                        && wouldBeListed(folder.TrueChild(name))) {
                        const int before = ListBox1->ListCount();
                        relistRow(i);
                        last += ListBox1->ListCount() - before;
                    } else {
                        ListBox1->SetExpanded(i, true);
                    }
                }
                ++level;
                if (level >= depth) {
                    selectRowQuietly(i);
                    break;
                }
                const std::string name = rt::NthField(path, ":", level);
                cur += name + ":";
                folder = folder.TrueChild(name);
                if (folder.IsNil())
                    break;
                last += folder.Count();
            }
            steps.step();
        }
    }
    SetListBoxScrollPos();
}

void Window1Tree::SetListBoxScrollPos()
{
    // With no selection there is nothing to scroll to.
    if (lbScrollPosMode == 0 && ListBox1->ListIndex() >= 0)
        ListBox1->SetScrollPosition(ListBox1->ListIndex());
    lbScrollPosMode = 0;
}

std::string Window1Tree::GetLastItem(const std::string& sep, const std::string& s)
{
    const std::int64_t count = rt::CountFields(s, sep);
    if (!s.empty() && s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0)
        return rt::NthField(s, sep, count - 1);
    return rt::NthField(s, sep, count);
}

} // namespace tovarin

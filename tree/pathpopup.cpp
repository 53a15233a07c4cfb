// The path popup above the tree and the up button beside it.
//
// Entries, for a popup folder of n components: the folder, its ancestors
// (the last of them its volume), "-", the volumes (never "Network"), "-", and
// "デバイス" (the volume list). The separators are no rows of the popup
// (docs/platform.md), so its rows are: 0 the folder, 1 .. n-1 the ancestors,
// n .. last-1 the volumes, last "デバイス". In the volume tree a choice moves
// the target window and reveals in the tree; in a re-rooted tree it rebuilds
// or re-roots the tree at once.

#include "tree/window1tree.h"

#include <optional>

#include "app/core/workers.h"
#include "finder/stringutility.h"
#include "rt/text/strings.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"

namespace tovarin {

namespace {

constexpr const char* NETWORK_VOLUME = "Network";
constexpr const char* DEVICES_ENTRY = "デバイス";
constexpr const char* SEPARATOR_ENTRY = "-";

bool endsWithColon(const std::string& path)
{
    return !path.empty() && path.back() == ':';
}

// The number of folder rows of the popup for its folder: the path's
// components. The volumes' rows follow from row n on.
int componentCount(const std::string& path)
{
    const auto fields = static_cast<int>(rt::CountFields(path, ":"));
    return endsWithColon(path) ? fields - 1 : fields;
}

} // namespace

std::string Window1Tree::GetPrevRootPath(const std::string& path, const std::string& root)
{
    if (generalExecMode == 0 || rt::Len(root) >= rt::Len(path))
        return "";
    // A root that is not above path names no child on the way down to it.
    if (!finder::utility::StrCompareStartWith(path, root))
        return "";
    const std::string rest = path.substr(root.size());
    return root + rt::NthField(rest, ":", 1) + ":";
}

void Window1Tree::SetPopupMenu()
{
    const FlagRaised rebuilding(lbDoubleClickMode);
    if (PopupMenuDirectory.empty())
        return;
    // The entries are the components of the popup's path, an alias among
    // them named as itself (not followed to its target), so that each entry
    // leads to the folder PopupMenu1_Change makes of the path for it.
    rt::FolderItem item = rt::GetTrueFolderItem(PopupMenuDirectory);
    if (item.IsNil())
        return;
    PopupMenu1->DeleteAllRows();
    const std::int64_t fields = rt::CountFields(PopupMenuDirectory, ":");
    for (std::int64_t j = 1; j <= fields && !item.IsNil(); ++j) {
        PopupMenu1->AddRow(item.DisplayName());
        item = item.Parent();
    }
    PopupMenu1->AddRow(SEPARATOR_ENTRY);
    const int volumes = rt::VolumeCount();
    for (int v = 0; v < volumes; ++v) {
        const rt::FolderItem volume = rt::Volume(v);
        if (!volume.IsNil() && volume.DisplayName() != NETWORK_VOLUME)
            PopupMenu1->AddRow(volume.DisplayName());
    }
    PopupMenu1->AddRow(SEPARATOR_ENTRY);
    PopupMenu1->AddRow(DEVICES_ENTRY);
    PopupMenu1->SetListIndex(0);
    PopupMenu1->Refresh();
}

void Window1Tree::PopupMenu1_Change()
{
    if (lbDoubleClickMode)
        return;
    const int i = PopupMenu1->ListIndex();
    const int last = PopupMenu1->ListCount() - 1;
    const int n = componentCount(PopupMenuDirectory);
    auto ancestor = [&](int entry) {
        return finder::utility::ThruFields(PopupMenuDirectory, ":", 1, n - entry) + ":";
    };

    if (ListBoxBaseDirectory.empty()) {
        // The volume tree: the target window moves; the tree only reveals.
        std::optional<std::string> target;
        if (i > 0) {
            if (i < n) {
                target = ancestor(i);
            } else if (i == last) {
                ShowVolumeList();
                target = "";
            } else {
                // A volume's display name is taken as its path.
                target = PopupMenu1->List(i) + ":";
            }
            // The empty target of the volume list resolves too.
            if (rt::GetFolderItem(*target).IsNil()) {
                target.reset();
            } else {
                generalExecMode = 2;
                stopTreeLoader();
                currentSelectedPath = *target;
            }
        }
        ReviveDirectory(true);
        SetListBoxScrollPos();
        // The item to select in the target window is set only after the tree
        // has selected the target's row, since every selection change clears
        // it; the open-path worker reads it when it has shown the target.
        if (target) {
            revealFilePath = GetPrevRootPath(PopupMenuDirectory, *target);
            restartOpenPathWorker(*target);
        }
        return;
    }

    // A re-rooted tree: rebuilt or re-rooted at once.
    if (i <= 0)
        return;
    // An older request of the tree loader would undo the choice: it runs
    // whenever a row's expansion below handles events.
    stopTreeLoader();
    std::string target;
    if (i >= n) {
        // A volume or "デバイス": the tree lists every volume again, as the
        // volume tree from the start.
        const std::string chosen = PopupMenu1->List(i);
        clearRowsQuietly();
        ListBoxBaseDirectory.clear();
        int found = 0;
        const int volumes = rt::VolumeCount();
        for (int v = 0; v < volumes; ++v) {
            const rt::FolderItem volume = rt::Volume(v);
            if (volume.IsNil())
                continue;
            if (volume.Name() == chosen)
                found = ListBox1->ListCount();
            addVolumeRow(volume);
        }
        if (i < last && found < ListBox1->ListCount()) {
            const std::string volumePath = ListBox1->Cell(found, TREE_COLUMN_PATH);
            ListBox1->SetExpanded(found, true);
            // The expansion opens the remembered folders again, of other
            // volumes too, so the row may have moved down. Not marked as the
            // tree's own: the target window follows, and the popup is rebuilt
            // for the volume, as for the user's choice.
            ListBox1->SetListIndex(findRow(volumePath));
        }
    } else {
        target = ancestor(i);
        GoPathFinder(target);
        PopupMenuDirectory = target;
        SetPopupMenu();
        // The tree's root has no row of its own.
        if (finder::utility::StrCompare(ListBoxBaseDirectory, target))
            ListBox1->SetListIndex(-1);
    }
    OpenDirectory(target, false);
    ReviveDirectory(true);
    SetListBoxScrollPos();
}

void Window1Tree::BevelButton1_Action()
{
    const int count = PopupMenu1->ListCount();
    if (count == 0)
        return;
    const int last = count - 1;
    // From a volume (or no folder) the next stop is the volume list.
    if (rt::CountFields(PopupMenuDirectory, ":") < 3) {
        PopupMenu1->SetListIndex(last);
        return;
    }
    const int current = PopupMenu1->ListIndex();
    if (current >= last)
        return;
    // Past the folder's own volume lies the separator, which is no row: the
    // way up goes on to the volume list, not to the first volume.
    const int next = current + 1 == componentCount(PopupMenuDirectory) ? last : current + 1;
    PopupMenu1->SetListIndex(next);
}

} // namespace tovarin

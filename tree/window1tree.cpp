// The companion window's folder-tree methods, in their first form: the
// volume rows, expanding a row into its subfolders, and selecting a shown
// folder's row. The rest of the folder tree and the navigation of the target
// window come with the folder tree itself; until then those handlers do
// nothing (docs/companion.md, "Neighbouring subsystems").

#include "companion/window1.h"

#include "app/workers.h"
#include "pictures/pictures.h"
#include "rt/core/thread.h"
#include "rt/files/folderitem.h"
#include "rt/text/strings.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"

namespace tovarin {

namespace {

// The tree's hidden columns.
constexpr int COLUMN_PATH = 1;
constexpr int COLUMN_NAME = 2;
constexpr int COLUMN_DEPTH = 3;

// The volume that lists nothing in the tree.
constexpr const char* NETWORK_VOLUME = "Network";

void addFolderRow(rt::Listbox& list, const rt::FolderItem& folder, const std::string& name, int depth,
                  const std::shared_ptr<rt::Picture>& picture)
{
    list.AddFolder(name);
    const int row = list.LastIndex();
    list.SetCell(row, COLUMN_PATH, folder.AbsolutePath());
    list.SetCell(row, COLUMN_NAME, name);
    list.SetCell(row, COLUMN_DEPTH, rt::Str(depth));
    list.SetRowPicture(row, picture);
}

} // namespace

void Window1::ShowVolumeList()
{
    ListBox1->DeleteAllRows();
    for (int i = 0; i < rt::VolumeCount(); ++i) {
        const rt::FolderItem volume = rt::Volume(i);
        if (volume.IsNil() || volume.DisplayName() == NETWORK_VOLUME)
            continue;
        addFolderRow(*ListBox1, volume, volume.DisplayName(), 2, pictures::diskicon2());
    }
}

void Window1::ListBox1_ExpandRow(int row)
{
    const std::string path = ListBox1->Cell(row, COLUMN_PATH);
    const rt::FolderItem folder = rt::GetFolderItem(path);
    if (folder.IsNil() || !folder.Exists())
        return;
    const int depth = static_cast<int>(rt::Val(ListBox1->Cell(row, COLUMN_DEPTH))) + 1;
    const int count = folder.Count();
    for (int i = 1; i <= count; ++i) {
        const rt::FolderItem item = folder.TrueItem(i);
        if (CkItemType(item) < 0)
            continue;
        addFolderRow(*ListBox1, item, item.DisplayName(), depth, ShowFolderIcon(item));
    }
    openDirectoryList.push_back(path);
}

void Window1::ListBox1_CollapseRow(int row)
{
    const std::string path = ListBox1->Cell(row, COLUMN_PATH);
    std::erase(openDirectoryList, path);
}

void Window1::OpenDirectory(const std::string& path, bool)
{
    if (!DisclosureTriangle1->Value())
        return;
    const int selected = ListBox1->ListIndex();
    if (selected >= 0 && ListBox1->Cell(selected, COLUMN_PATH) == path)
        return;
    for (int row = 0; row < ListBox1->ListCount(); ++row) {
        if (ListBox1->Cell(row, COLUMN_PATH) == path) {
            // A selection made by the program, not the user's.
            ckListRowIdxFlg = true;
            ListBox1->SetListIndex(row);
            ckListRowIdxFlg = false;
            return;
        }
    }
}

int Window1::CkItemType(const rt::FolderItem& item)
{
    if (item.IsNil() || !item.Visible())
        return -1;
    return item.Directory() ? 0 : -1;
}

std::shared_ptr<rt::Picture> Window1::ShowFolderIcon(const rt::FolderItem& item)
{
    if (!item.IsNil() && item.Alias())
        return pictures::aliasfoldericon();
    return pictures::foldericon2();
}

std::string Window1::GetPrevRootPath(const std::string& path, const std::string& root)
{
    if (generalExecMode == 0 || rt::Len(root) >= rt::Len(path))
        return "";
    return root + rt::NthField(path, ":", rt::CountFields(root, ":")) + ":";
}

void Window1::Thread1_Run()
{
    // A row the user has just selected is not rebuilt under them.
    if (!ckListBoxChangeFlg) {
        if (Thread2->State() == rt::Thread::Running)
            Thread2->Kill();
        OpenDirectory(Thread1->path, false);
    }
    ckListBoxChangeFlg = false;
}

// Not built yet: the tree's selection, context menu, re-rooting, path popup,
// workers and row refresher.
void Window1::ListBox1_Change() {}
bool Window1::ListBox1_CellBackgroundPaint(rt::Graphics&, int, int) { return false; }
bool Window1::ListBox1_ConstructContextualMenu(rt::MenuItem&, int, int) { return false; }
bool Window1::ListBox1_ContextualMenuAction(rt::MenuItem&) { return true; }
void Window1::ListBox1_DoubleClick() {}
void Window1::PopupMenu1_Change() {}
void Window1::BevelButton1_Action() {}
void Window1::myOpenPathThread1_Run() {}
void Window1::Thread2_Run() {}
void Window1::ReviveDirectory(bool) {}
void Window1::CollaspseRoot(const std::string&, int) {}
void Window1::RegularListModify() {}
void Window1::SetPopupMenu() {}
void Window1::GoPathFinder(const std::string&) {}
void Window1::GetFinderState() {}
void Window1::SetListBoxScrollPos() {}
void Window1::ShowListBoxBaseDir(const rt::FolderItem&, int) {}

} // namespace tovarin

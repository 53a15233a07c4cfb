// The folder tree's context menu: built anew for the selected row at each
// request, and carried out on that row, never on the row under the pointer.
// The command is found by the chosen item's text.

#include "tree/window1tree.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "app/core/workers.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/core/thread.h"
#include "rt/io/clipboard.h"
#include "rt/text/strings.h"
#include "rt/ui/listbox.h"
#include "rt/ui/menu.h"
#include "settings/finderviewsetrecord.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

constexpr const char* VIEW_OPTIONS = "表示オプション";
constexpr const char* SORT = "ソート";
constexpr const char* OPEN_ENCLOSING = "内包しているフォルダを開く";
constexpr const char* CLOSE_ENCLOSING = "内包しているフォルダを閉じる";
constexpr const char* CLOSE_THIS_ROOT = "このルートを閉じる";
constexpr const char* CLOSE_OTHER_ROOTS = "他のルートを閉じる";
constexpr const char* OPEN_NEW_WINDOW = "別のウインドウで開く";
constexpr const char* REFRESH = "更新する";
constexpr const char* COPY_PATH = "パスをコピー";
constexpr const char* GET_INFO = "情報を見る";
constexpr const char* MOVE_TO_TRASH = "ゴミ箱に入れる";
constexpr const char* EJECT_SUFFIX = "を取り出す";
constexpr const char* EJECT_TAIL = "取り出す";
constexpr const char* SET_WORD = "セット";
constexpr const char* MAC_PATH = "Macタイプ";
constexpr const char* UNIX_PATH = "Unixタイプ";

// The items' positions, by which the submenus are filled.
constexpr int VIEW_OPTIONS_ITEM = 0;
constexpr int SORT_ITEM = 1;
constexpr int COPY_PATH_ITEM = 11;

// The sort names; the index is what the file manager is sent.
constexpr std::array<const char*, 6> SORT_NAMES = {"名前", "変更日", "作成日", "サイズ", "種類", "ラベル"};

// A volume row's path is a volume name and ":" (its second field is empty).
bool isVolumePath(const std::string& path)
{
    return rt::NthField(path, ":", 2).empty();
}

std::string volumeName(const std::string& path)
{
    return rt::NthField(path, ":", 1);
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What a failure of a command on the row's own item says ("cannot open PATH
// in another window"); nothing for a command that does not act on the item
// (the sets and sorts act on the file-manager window, refresh lists the
// rows again and drops those that went, the closing commands fold rows).
std::optional<std::string> itemCommandFailure(const std::string& text, const std::string& path)
{
    if (endsWith(text, EJECT_TAIL))
        return "cannot eject the volume \"" + volumeName(path) + "\"";
    if (text == OPEN_NEW_WINDOW)
        return "cannot open " + path + " in another window";
    if (text == OPEN_ENCLOSING)
        return "cannot open the folder enclosing " + path;
    if (text == MAC_PATH || text == UNIX_PATH)
        return "cannot copy the path of " + path;
    if (text == GET_INFO)
        return "cannot show the information of " + path;
    if (text == MOVE_TO_TRASH)
        return "cannot move " + path + " to the Trash";
    return std::nullopt;
}

} // namespace

bool Window1Tree::ListBox1_ConstructContextualMenu(rt::MenuItem& base, int, int)
{
    // No selected row, no menu.
    const int selected = ListBox1->ListIndex();
    if (selected < 0)
        return false;
    const std::string path = ListBox1->Cell(selected, TREE_COLUMN_PATH);
    const bool volume = isVolumePath(path);
    std::string lastText = MOVE_TO_TRASH;
    if (volume) {
        // A volume that is gone has no name to show: no menu.
        const rt::FolderItem item = rt::GetFolderItem(path);
        if (item.IsNil())
            return false;
        // Appended as one item, so a name holding "," stays whole.
        lastText = "\"" + item.DisplayName() + "\"" + EJECT_SUFFIX;
    }
    for (const char* text : {VIEW_OPTIONS, SORT, "-", OPEN_ENCLOSING, CLOSE_ENCLOSING, CLOSE_THIS_ROOT,
                             CLOSE_OTHER_ROOTS, "-", OPEN_NEW_WINDOW, "-", REFRESH, COPY_PATH, GET_INFO, "-"})
        base.Append(text);
    base.Append(lastText);

    if (!volume) {
        const std::vector<std::string>& kinds = FinderViewSetRecord::type;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            base.Item(VIEW_OPTIONS_ITEM)
                .Append(std::string(SET_WORD) + " " + rt::Str(static_cast<std::int64_t>(i) + 1) + " : " + kinds[i]);
        for (const char* name : SORT_NAMES)
            base.Item(SORT_ITEM).Append(name);
    }
    base.Item(COPY_PATH_ITEM).Append(MAC_PATH);
    base.Item(COPY_PATH_ITEM).Append(UNIX_PATH);

    m_menuRow = selected;
    m_menuPath = path;
    return true;
}

bool Window1Tree::ListBox1_ContextualMenuAction(rt::MenuItem& hitItem)
{
    // Timers and workers run while the menu is open: a command acts only on
    // the row the menu was made for, and only while it is still selected
    // (docs/decisions.md, "Context commands act on the menu's row").
    const int selected = ListBox1->ListIndex();
    if (selected < 0 || selected != m_menuRow || ListBox1->Cell(selected, TREE_COLUMN_PATH) != m_menuPath)
        return true;
    const std::string path = m_menuPath;
    const std::string text = hitItem.Text();
    using finder::TextEncodModule::UTF8toUTF16;

    // A command that failed is told (docs/tree.md, "Selection, painting, popup,
    // context menu"); one that did not fail ends with the status text as it
    // usually stands, so an earlier failure no longer shows.
    bool failed = false;
    const auto told = [&](const std::string& what, const std::string& reason) {
        failed = true;
        tellCommandFailed(what + ": " + reason);
    };
    // The bridge's scripts answer "OK" when the file manager did it.
    const auto toldUnlessOK = [&](const std::string& answer, const std::string& what) {
        if (answer != "OK")
            told(what, "the file manager did not do it");
    };
    const auto carryOut = [&] {
        // A command on the row's own item looks first: one gone since the
        // menu opened is told, and the file manager is not asked about it.
        if (const std::optional<std::string> what = itemCommandFailure(text, path)) {
            const rt::FolderItem item = rt::GetTrueFolderItem(path);
            if (item.IsNil() || !item.Exists()) {
                told(*what, "it is no longer there");
                return;
            }
        }
        if (endsWith(text, EJECT_TAIL)) {
            ckListRowIdxFlg = true;
            // The bridge ejects only a listed volume, never the start-up volume.
            toldUnlessOK(finder::ejectDiskAS({UTF8toUTF16(volumeName(path))}), *itemCommandFailure(text, path));
        } else if (text == CLOSE_THIS_ROOT || text == CLOSE_OTHER_ROOTS) {
            if (!path.empty() && !rt::GetFolderItem(path).IsNil())
                CollaspseRoot(path, text == CLOSE_THIS_ROOT ? 0 : 1);
        } else if (rt::NthField(text, " ", 1) == SET_WORD) {
            if (myOpenPathThread1->State() == rt::Thread::Running)
                myOpenPathThread1->Kill();
            const std::int64_t number = rt::Val(rt::NthField(text, " ", 2));
            FinderViewSetRecord::ExecFienderView(static_cast<int>(number - 1));
        } else if (const auto sort = std::find(SORT_NAMES.begin(), SORT_NAMES.end(), text);
                   sort != SORT_NAMES.end()) {
            finder::FinderSortAS({rt::Str(sort - SORT_NAMES.begin())});
        } else if (text == OPEN_NEW_WINDOW) {
            ckListRowIdxFlg = true;
            toldUnlessOK(finder::openNewWindow({UTF8toUTF16(path), rt::Str(preference::ViewTakeOverFlg)}),
                         *itemCommandFailure(text, path));
        } else if (text == OPEN_ENCLOSING) {
            const rt::FolderItem item = rt::GetFolderItem(path);
            const rt::FolderItem parent = item.IsNil() ? rt::FolderItem() : item.Parent();
            if (parent.IsNil())
                return; // a volume has no enclosing folder
            stopTreeLoader();
            // The file manager selects this folder in the enclosing one.
            revealFilePath = path;
            currentSelectedPath = path;
            restartOpenPathWorker(parent.AbsolutePath());
        } else if (text == CLOSE_ENCLOSING) {
            // The folder that holds the selected row's own item (not an alias's
            // target), looked for above the selection (docs/decisions.md, "Close the enclosing folder").
            const rt::FolderItem item = rt::GetTrueFolderItem(path);
            const rt::FolderItem parent = item.IsNil() ? rt::FolderItem() : item.Parent();
            if (parent.IsNil())
                return;
            const std::string enclosing = parent.AbsolutePath();
            for (int row = selected - 1; row >= 0; --row) {
                if (ListBox1->Cell(row, TREE_COLUMN_PATH) == enclosing) {
                    ListBox1->SetExpanded(row, false);
                    break;
                }
            }
        } else if (text == REFRESH) {
            RegularListModify();
        } else if (text == MAC_PATH) {
            rt::CurrentClipboard().SetText(path);
        } else if (text == UNIX_PATH) {
            // The bare POSIX path of the row's own item, a folder's with its
            // final "/" (docs/decisions.md, "Eject and copy path").
            const rt::FolderItem item = rt::GetTrueFolderItem(path);
            if (item.IsNil())
                return;
            std::string posix = item.ShellPath();
            if (item.Directory() && posix != "/")
                posix += "/";
            rt::CurrentClipboard().SetText(posix);
        } else if (text == GET_INFO) {
            toldUnlessOK(finder::showinfoAS({UTF8toUTF16(path)}), *itemCommandFailure(text, path));
        } else if (text == MOVE_TO_TRASH) {
            // The item itself goes, never an alias's target, into the trash of
            // its own place; the row goes only when the move succeeded, and a
            // failure is told (docs/decisions.md, "The tree's trash and its menu's failures told").
            const std::string what = *itemCommandFailure(text, path);
            const rt::FolderItem item = rt::GetTrueFolderItem(path);
            const rt::Result<rt::FolderItem> trash = item.trashFolder();
            if (!trash) {
                told(what, trash.error().message);
                return;
            }
            if (const rt::Result<void> moved = item.moveTo(trash.value()); !moved) {
                told(what, moved.error().message);
                return;
            }
            const int row = ListBox1->ListIndex();
            if (row >= 0) {
                ListBox1->RemoveRow(row);
                // Selected as the user would, so the target window follows.
                ListBox1->SetListIndex(row - 1);
            }
        }
    };
    carryOut();
    if (!failed)
        tellCommandDone();
    return true;
}

void Window1Tree::CollaspseRoot(const std::string& path, int mode)
{
    const std::string root = volumeName(path);
    const int last = ListBox1->ListCount() - 1;
    for (int i = 0; i <= last && i < ListBox1->ListCount(); ++i) {
        const std::string rowRoot = volumeName(ListBox1->Cell(i, TREE_COLUMN_PATH));
        if (mode == 0 && rowRoot == root) {
            ListBox1->SetScrollPosition(0);
            ListBox1->SetExpanded(i, false);
            // Selected as the user would, so the target window shows the volume.
            ListBox1->SetListIndex(i);
            break;
        }
        // Collapsing takes the row's descendants away, so the next row is
        // the next root.
        if (mode == 1 && rowRoot != root)
            ListBox1->SetExpanded(i, false);
        if (i >= ListBox1->ListCount() - 1)
            break;
    }
    if (mode != 1)
        return;
    ListBox1->SetScrollPosition(0);
    for (int j = 0; j <= last && j < ListBox1->ListCount(); ++j) {
        if (ListBox1->Cell(j, TREE_COLUMN_PATH) == path) {
            ListBox1->SetListIndex(j);
            break;
        }
    }
}

} // namespace tovarin

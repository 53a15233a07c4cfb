// The tree's selection, its double click, and the painting of every row.
//
// A selection the tree's own code makes is marked with ckListRowIdxFlg just
// before; any other (the user's, or code that means to act like the user)
// shows the row's folder in the target window.

#include "tree/window1tree.h"

#include <algorithm>

#include "app/core/workers.h"
#include "finder/stringutility.h"
#include "rt/core/color.h"
#include "rt/text/strings.h"
#include "rt/ui/graphics.h"
#include "rt/ui/listbox.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// The tint of the selected folder's rows is this much darker than the
// window colour, except for components it would take below the floor.
constexpr int TINT_STEP = 10;
constexpr int TINT_FLOOR = 5;
// The line at the tint's left edge is darker again by this much.
constexpr int LINE_STEP = 5;
// Names are white on a background whose (R + G + B) / 2 is below this.
constexpr int DARK_BACKGROUND_LIMIT = 280;
// Horizontal layout of a row: 12 pixels per level; the name is never
// left of NAME_MIN_X.
constexpr int LEVEL_INDENT = 12;
constexpr int NAME_OFFSET = 16;
constexpr int NAME_MIN_X = 40;
constexpr int NAME_RIGHT_MARGIN = 18;
constexpr int NAME_BASELINE = 13;
constexpr int TINT_LINE_OFFSET = 21;
constexpr int TINT_BAND_OFFSET = 15;

int tintComponent(int c)
{
    return c - TINT_STEP < TINT_FLOOR ? c : c - TINT_STEP;
}

// The components below LINE_STEP have no darker value; they stay at 0.
int lineComponent(int c)
{
    return std::max(0, c - LINE_STEP);
}

std::string withFinalColon(std::string path)
{
    if (path.empty() || path.back() != ':')
        path += ':';
    return path;
}

// The folder form of a row's path for the path popup and the base folder.
// An alias row's path names the link itself and has no final ":"; taken as
// it stands, the popup would list the alias's target and its ancestors while
// its way up counted the components of the link's path, and a base folder
// without its final ":" would shift the indent and match any name that
// begins with it. A path that does not name a folder stays as it is.
std::string folderForm(const std::string& path, const rt::FolderItem& followed)
{
    if (path.empty() || path.back() == ':' || followed.IsNil() || !followed.Exists() || !followed.Directory())
        return path;
    return path + ':';
}

} // namespace

int Window1Tree::baseDepth() const
{
    return ListBoxBaseDirectory.empty() ? 0 : static_cast<int>(rt::CountFields(ListBoxBaseDirectory, ":")) - 1;
}

void Window1Tree::ListBox1_Change()
{
    revealFilePath.clear();
    if (!ckListRowIdxFlg) {
        // A user's selection: the next scroll is skipped, and the tree
        // loader skips the rebuild the file manager's answer would cause.
        lbScrollPosMode = 1;
        generalExecMode = 1;
        ckListBoxChangeFlg = true;
        if (const int selected = ListBox1->ListIndex(); selected >= 0) {
            stopTreeLoader();
            const std::string path = ListBox1->Cell(selected, TREE_COLUMN_PATH);
            const rt::FolderItem item = rt::GetFolderItem(path);
            if (!item.IsNil() && item.Exists())
                GoPathFinder(path);
            else
                ListBox1->RemoveRow(selected); // the folder has vanished
            PopupMenuDirectory = folderForm(path, item);
            SetPopupMenu();
        }
    }
    ckListRowIdxFlg = false;
    // Every row is painted again, so the row selected before loses its text.
    ListBox1->Refresh();
}

void Window1Tree::ListBox1_DoubleClick()
{
    // A double click with no row selected has nothing to re-root at.
    const int selected = ListBox1->ListIndex();
    if (selected < 0)
        return;
    // Lowered on every way out, so the path popup never stays deaf.
    const FlagRaised reRooting(lbDoubleClickMode);
    const int level = static_cast<int>(rt::Val(ListBox1->Cell(selected, TREE_COLUMN_LEVEL))) + 1;
    const std::string path = ListBox1->Cell(selected, TREE_COLUMN_PATH);
    const rt::FolderItem folder = rt::GetFolderItem(path);
    if (!folder.IsNil()) {
        ListBoxBaseDirectory = folderForm(path, folder);
        GoPathFinder(path);
        ShowListBoxBaseDir(folder, level);
        ReviveDirectory(true);
        ListBox1->SetScrollPosition(0);
        PopupMenuDirectory = folderForm(path, folder);
        SetPopupMenu();
    } else {
        ShowVolumeList();
    }
}

bool Window1Tree::ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int)
{
    const rt::Color base = preference::WindowBaseColor;
    const int width = g.Width();
    const int height = g.Height();
    g.SetForeColor(base);
    g.FillRect(0, 0, width, height);
    // Below the last row only the background.
    if (row >= ListBox1->ListCount())
        return false;

    const int b = baseDepth();
    const int selected = ListBox1->ListIndex();
    if (selected >= 0) {
        const std::string selectedPath = ListBox1->Cell(selected, TREE_COLUMN_PATH);
        const int selectedDepth = static_cast<int>(rt::CountFields(selectedPath, ":")) - 1;
        const std::string rowPath = withFinalColon(ListBox1->Cell(row, TREE_COLUMN_PATH));
        const int rowDepth = static_cast<int>(rt::CountFields(rowPath, ":")) - 1;
        // The selected folder's own row and every row inside it.
        if (finder::utility::StrCompare(rt::Left(rowPath, rt::Len(selectedPath)), selectedPath)) {
            const rt::Color tint =
                rt::RGB(tintComponent(base.Red), tintComponent(base.Green), tintComponent(base.Blue));
            g.SetForeColor(tint);
            g.FillRect(0, 0, width, height);
            const int selectedLevel = static_cast<int>(rt::Val(ListBox1->Cell(selected, TREE_COLUMN_LEVEL)));
            const int x1 = (selectedLevel - b) * LEVEL_INDENT - TINT_LINE_OFFSET;
            g.SetForeColor(base);
            g.FillRect(0, 0, x1, height);
            g.SetForeColor(rt::RGB(lineComponent(tint.Red), lineComponent(tint.Green), lineComponent(tint.Blue)));
            g.FillRect(x1, 0, 1, height);
            // Two or more levels down only a band runs on along the subtree.
            if (selectedDepth + 1 < rowDepth) {
                const int x2 = (selectedDepth - b) * LEVEL_INDENT + TINT_BAND_OFFSET;
                g.SetForeColor(base);
                g.FillRect(x2, 0, width, height);
            }
        }
    }

    // The list draws the selected row's name itself, with its highlight;
    // every other name is drawn here in the colour the background asks for.
    if (row == selected) {
        ListBox1->SetCell(row, TREE_COLUMN_TEXT, ListBox1->Cell(row, TREE_COLUMN_NAME));
    } else {
        ListBox1->SetCell(row, TREE_COLUMN_TEXT, "");
        const int k = (base.Red + base.Green + base.Blue) / 2;
        g.SetForeColor(k < DARK_BACKGROUND_LIMIT ? rt::RGB(255, 255, 255) : rt::RGB(0, 0, 0));
        const int level = static_cast<int>(rt::Val(ListBox1->Cell(row, TREE_COLUMN_LEVEL)));
        const int x = std::max(NAME_MIN_X, (level - b) * LEVEL_INDENT + NAME_OFFSET);
        const int w = ListBox1->Width() - x - NAME_RIGHT_MARGIN;
        g.DrawString(ListBox1->Cell(row, TREE_COLUMN_NAME), x, NAME_BASELINE, w, true);
    }
    return false;
}

} // namespace tovarin

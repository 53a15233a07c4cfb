// The tree's three workers and the methods that start them: the tree loader
// opens the target window's folder in the tree, the open-path worker shows a
// folder in the target window, the row refresher brings the selected
// expanded row back in line with the disk.
//
// Each worker is started by one protocol: a running one is killed (a killed
// run is never resumed), the request is stored in its fields, and it runs
// again, so a newer request always replaces an older one.

#include "tree/window1tree.h"

#include <unordered_set>

#include "app/core/appfields.h"
#include "app/core/timers.h"
#include "app/core/workers.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/core/thread.h"
#include "rt/text/strings.h"
#include "rt/ui/listbox.h"
#include "settings/finderviewparams.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// The fast timer's period after a folder was shown.
constexpr int FAST_PERIOD_AFTER_SHOW = 500;
// The view mode that applies the preferences' own view settings.
constexpr int VIEW_MODE_OWN_SETTINGS = 2;

} // namespace

void Window1Tree::stopTreeLoader()
{
    if (Thread1->State() == rt::Thread::Running)
        Thread1->meKill();
}

void Window1Tree::restartOpenPathWorker(const std::string& path)
{
    if (myOpenPathThread1->State() == rt::Thread::Running)
        myOpenPathThread1->Kill();
    myOpenPathThread1->path = path;
    myOpenPathThread1->mode = 0;
    myOpenPathThread1->Run();
}

void Window1Tree::Thread1_Run()
{
    // After the user has picked a row the loader skips one rebuild, so the
    // tree is not rebuilt under them when the file manager follows.
    if (!ckListBoxChangeFlg) {
        if (Thread2->State() == rt::Thread::Running)
            Thread2->Kill();
        OpenDirectory(Thread1->path, false);
    }
    ckListBoxChangeFlg = false;
}

void Window1Tree::myOpenPathThread1_Run()
{
    const std::string path = myOpenPathThread1->path;
    std::string windowId;
    if (preference::SyncFinderState != "NO")
        windowId = AppData().targetWindowID;

    if (preference::ViewTakeOverFlg == VIEW_MODE_OWN_SETTINGS) {
        (void)finder::fileOpen2AS(
            fileOpen2Params(windowId, finder::TextEncodModule::UTF8toUTF16(path), viewParamsFromPreferences()));
    } else {
        (void)finder::fileOpenAS(
            {windowId, finder::TextEncodModule::UTF8toUTF16(path), rt::Str(preference::ViewTakeOverFlg)});
        // The current unmarked tab follows the folder.
        stackFollowsFolder(path);
    }

    if (!revealFilePath.empty()) {
        (void)finder::revealFileAS({revealFilePath});
        revealFilePath.clear();
    }
    if (myTimer* timer = AppData().myTimer1)
        timer->SetPeriod(FAST_PERIOD_AFTER_SHOW);
    ckListBoxChangeFlg = false;
}

void Window1Tree::Thread2_Run()
{
    if (Thread1->State() == rt::Thread::Running)
        return;
    const int selected = ListBox1->ListIndex();
    if (selected < 0 || !ListBox1->Expanded(selected))
        return;
    const std::string selectedPath = ListBox1->Cell(selected, TREE_COLUMN_PATH);
    const rt::FolderItem folder = rt::GetFolderItem(selectedPath);
    const std::int64_t selectedLevel = rt::Val(ListBox1->Cell(selected, TREE_COLUMN_LEVEL));
    const std::string childLevel = rt::Str(selectedLevel + 1);
    if (folder.IsNil())
        return;

    // The rows below the selected one: child rows whose folders have gone
    // are removed, the others' paths kept. The walk ends after the first row
    // that is no longer below the selected folder (which is kept, never
    // removed: it is never at the child level). Below an alias the rows'
    // paths are those of its original, which may lie at any depth, so the
    // rows' levels decide, not the number of path fields (docs/decisions.md,
    // "The refresher's walk below an alias row ends on the rows' levels").
    std::unordered_set<std::string> seen;
    for (int row = selected + 1; row < ListBox1->ListCount();) {
        const std::string path = ListBox1->Cell(row, TREE_COLUMN_PATH);
        const std::string level = ListBox1->Cell(row, TREE_COLUMN_LEVEL);
        // A row whose path no longer gives an item counts as gone.
        const rt::FolderItem item = rt::GetTrueFolderItem(path);
        if ((item.IsNil() || !item.Exists()) && level == childLevel) {
            ListBox1->RemoveRow(row);
        } else {
            seen.insert(path);
            ++row;
        }
        if (rt::Val(level) <= selectedLevel)
            break;
        rt::Yield();
    }

    // A listed child folder that has no row yet.
    bool found = false;
    for (const rt::FolderItem& child : folder.TrueItems()) {
        if (CkItemType(child) == 0 && !seen.contains(child.AbsolutePath())) {
            found = true;
            break;
        }
        rt::Yield();
    }
    // The user may have moved the selection or closed the row meanwhile.
    if (found && ListBox1->ListIndex() == selected && selected < ListBox1->ListCount()
        && ListBox1->Expanded(selected)) {
        ListBox1->SetExpanded(selected, false);
        ListBox1->SetExpanded(selected, true);
    }
}

void Window1Tree::RegularListModify()
{
    if (Thread2->State() == rt::Thread::Running)
        Thread2->Kill();
    Thread2->Run();
}

void Window1Tree::GoPathFinder(const std::string& path)
{
    if (path.empty() || rt::GetFolderItem(path).IsNil())
        return;
    currentSelectedPath = path;
    restartOpenPathWorker(path);
}

void Window1Tree::GetFinderState()
{
    if (!finder::FinderAE::IsFolderWindowClass(finder::FinderAE::GetFinderWindowClassAE()))
        return;
    if (finder::FinderAE::IsTrashWindowName(finder::FinderAE::GetFinderWindowNameAE()))
        return;
    // A failed query is no answer: the tree and the current tab keep their
    // folder (docs/decisions.md, "A failed front-folder query is no answer").
    const std::string path = finder::FinderAE::GetFinderWindowPathAE();
    if (path.empty())
        return;
    OpenDirectory(path, false);
    stackFollowsFolder(path);
}

} // namespace tovarin

#pragma once

// The folder tree's part of the companion window `Window1`: the tree's
// whole state (its fields and its controls) and every tree method. Window1
// derives from it, so the tree's names are the window's names
// (`Window1::Instance().OpenDirectory(...)`), and its methods reach the rest
// of the window (the directory section's triangle, the stack list) only
// through the hooks below, which Window1 answers. The tree creates its own
// controls and workers and binds their events to its handlers (controls.cpp),
// when the window asks it to; everything here runs on the main thread or on
// the tree's three cooperative workers, which need no locks.
//
// The tree's controls and workers, by name and role:
//
//   | name                | kind              | role                                     |
//   |---------------------|-------------------|------------------------------------------|
//   | `ListBox1`          | Listbox           | the folder tree                          |
//   | `PopupMenu1`        | PopupMenu         | the path popup (the base folder's path)  |
//   | `BevelButton1`      | BevelButton       | the up button ("▲", the base's parent)   |
//   | `Thread1`           | myThread          | the tree loader (rebuilds the tree)      |
//   | `myOpenPathThread1` | myOpenPathThread  | the open-path worker (shows a folder)    |
//   | `Thread2`           | Thread            | the row refresher (lists rows again)     |
//
// Tree rows: every row is a folder row; column 1 holds the row's colon path
// (its identity), column 2 its display name, column 3 its row level as
// decimal text (2 for a volume, one more per folder below), and column 0 the
// text the list draws itself, which only the selected row has.
//
// Sources: rows.cpp (listing, expansion, replay, revealing a path, the
// scroll), itemkinds.cpp (item kinds and folder icons), controls.cpp (the
// controls and workers made and bound), workers.cpp (the
// tree loader, the open-path worker, the row refresher), selection.cpp (the
// selection, the double click, the row painting), pathpopup.cpp (the path
// popup and the up button) and contextmenu.cpp (the tree's context menu).

#include <memory>
#include <string>
#include <vector>

#include "rt/files/folderitem.h"

namespace rt {
class BevelButton;
class Graphics;
class Listbox;
class MenuItem;
class Picture;
class PopupMenu;
class Thread;
class Window;
} // namespace rt

namespace tovarin {

class myOpenPathThread;
class myThread;

// The tree's hidden columns.
inline constexpr int TREE_COLUMN_TEXT = 0;
inline constexpr int TREE_COLUMN_PATH = 1;
inline constexpr int TREE_COLUMN_NAME = 2;
inline constexpr int TREE_COLUMN_LEVEL = 3;

class Window1Tree {
public:
    Window1Tree(const Window1Tree&) = delete;
    Window1Tree& operator=(const Window1Tree&) = delete;

    // ---- State ----

    // Colon paths of the rows expanded and not collapsed since, each once;
    // replayed (parents first) whenever the tree is rebuilt. Never stored.
    std::vector<std::string> openDirectoryList;
    // The folder whose row is kept selected across rebuilds.
    std::string currentSelectedPath;
    // Set just before the tree's own code selects a row, so that the change
    // handler takes the change for the program's; the handler clears it.
    bool ckListRowIdxFlg = false;
    // The folder whose children are the top rows; "" while they are the
    // volumes (the volume tree).
    std::string ListBoxBaseDirectory;
    // The folder the path popup lists (a folder's path, ending in ":").
    std::string PopupMenuDirectory;
    // The user has just picked a row: the tree loader skips one rebuild.
    bool ckListBoxChangeFlg = false;
    // An item the file manager is to select once the open-path worker has
    // shown its folder; "" for none.
    std::string revealFilePath;
    // While true the path popup ignores its change events (a rebuild of the
    // popup or a re-root by double click is under way).
    bool lbDoubleClickMode = false;
    // 1: the next scroll to the selection is skipped (a user's selection).
    int lbScrollPosMode = 0;
    // Who started the last navigation: 1 a tree selection, 2 the path popup
    // or a stack tab, 0 none yet.
    int generalExecMode = 0;
    // Show-all-folders mode: hidden folders and packages get rows too, from
    // the next listing on. Not saved.
    bool allFolderViewMode = false;

    // The tree's controls (in the window's holder) and workers (kept by the
    // tree), made by createTreeControls and createTreeWorkers; roles above.
    rt::Listbox* ListBox1 = nullptr;
    rt::PopupMenu* PopupMenu1 = nullptr;
    rt::BevelButton* BevelButton1 = nullptr;
    myThread* Thread1 = nullptr;
    myOpenPathThread* myOpenPathThread1 = nullptr;
    rt::Thread* Thread2 = nullptr;

    // ---- Controls and workers (controls.cpp) ----

    // Makes the tree's three controls in `window`, in this order, with their
    // start properties, their events bound to the tree's handlers, and the
    // three workers, bound to their run handlers (none runs yet).
    void createTreeControls(rt::Window& window);
    // Kills the three workers (their bodies use the window's controls); the
    // window calls it before its controls go.
    void killTreeWorkers();

    // ---- Rows and loading (rows.cpp) ----

    // The volumes as top rows (the volume tree), then the replay with the
    // current folder selected again.
    void ShowVolumeList();
    // The children of `dir` as top rows at row level `level`; no replay, no
    // selection; ListBoxBaseDirectory is the caller's.
    void ShowListBoxBaseDir(const rt::FolderItem& dir, int level);
    void ListBox1_ExpandRow(int row);
    void ListBox1_CollapseRow(int row);
    // Expands the row of every remembered path, parents first; with
    // `reselect`, selects the row of currentSelectedPath again.
    void ReviveDirectory(bool reselect);
    // Reveals a folder: expands the rows down to it and selects its row, or
    // re-roots the tree when the path lies above the base folder. `flag` is
    // not used.
    void OpenDirectory(const std::string& path, bool flag);
    // The selected row becomes the top visible row, unless a user's
    // selection asked for this one scroll to be skipped.
    void SetListBoxScrollPos();
    // The last field of `s` split at `sep` (the field before a final `sep`).
    std::string GetLastItem(const std::string& sep, const std::string& s);

    // ---- Item kinds and folder icons (itemkinds.cpp) ----

    // -1 not listed, 0 a folder row, 1 a row only in show-all-folders mode.
    int CkItemType(const rt::FolderItem& item);
    // The picture of a folder: the alias picture, a special folder's own, or
    // the plain folder. Never null; shared, not owned by the caller.
    std::shared_ptr<rt::Picture> ShowFolderIcon(const rt::FolderItem& item);

    // ---- Workers and navigation (workers.cpp) ----

    void Thread1_Run();
    void myOpenPathThread1_Run();
    void Thread2_Run();
    // Restarts the row refresher.
    void RegularListModify();
    // Shows `path` in the target window through the open-path worker and
    // keeps it as the current folder; nothing for "" or an unresolved path.
    void GoPathFinder(const std::string& path);
    // Takes the front window's folder once into the tree and the stack list.
    void GetFinderState();

    // ---- Selection and painting (selection.cpp) ----

    void ListBox1_Change();
    void ListBox1_DoubleClick();
    bool ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int column);

    // ---- Path popup and up button (pathpopup.cpp) ----

    void PopupMenu1_Change();
    void BevelButton1_Action();
    // The child of `root` on the way down to `path`; "" before the first
    // navigation, or when root is not shorter than path or not above it.
    std::string GetPrevRootPath(const std::string& path, const std::string& root);
    // Rebuilds the popup's entries from PopupMenuDirectory.
    void SetPopupMenu();

    // ---- Context menu (contextmenu.cpp) ----

    bool ListBox1_ConstructContextualMenu(rt::MenuItem& base, int x, int y);
    bool ListBox1_ContextualMenuAction(rt::MenuItem& hitItem);
    // Mode 0 collapses and selects the top row of path's volume; mode 1
    // collapses every other top row and selects path's row again.
    void CollaspseRoot(const std::string& path, int mode);

    // The worker protocol, for the window's other sections too (a picked
    // stack tab): starts the open-path worker on `path`, stopping a running
    // one first; stops the tree loader when it runs.
    void restartOpenPathWorker(const std::string& path);
    void stopTreeLoader();

protected:
    Window1Tree();
    ~Window1Tree();

    // What the tree asks of the window that holds it (Window1 answers).
    // Whether the directory section is open (its disclosure triangle).
    virtual bool directorySectionOpen() const = 0;
    // The stack list's current tab follows the folder `path`.
    virtual void stackFollowsFolder(const std::string& path) = 0;
    // A command of the tree's context menu failed: the person is told, in
    // the status text and with `reason` on stderr.
    virtual void tellCommandFailed(const std::string& reason) = 0;
    // A command of the tree's context menu was carried out: the status text
    // shows what it usually does, so an earlier failure no longer shows.
    virtual void tellCommandDone() = 0;

private:
    class IconTable;
    // Raises a flag for as long as it lives; lowered on every way out.
    class FlagRaised {
    public:
        explicit FlagRaised(bool& flag)
            : m_flag(flag)
        {
            m_flag = true;
        }
        ~FlagRaised() { m_flag = false; }
        FlagRaised(const FlagRaised&) = delete;
        FlagRaised& operator=(const FlagRaised&) = delete;

    private:
        bool& m_flag;
    };
    // Marks a replay owed (m_replayOwed) unless done() is called: a listing
    // or replay cut short, when the tree loader is killed at a yield, leaves
    // remembered rows collapsed anywhere.
    class ReplayOwedUnlessDone {
    public:
        explicit ReplayOwedUnlessDone(Window1Tree& tree)
            : m_tree(tree)
        {
        }
        ~ReplayOwedUnlessDone()
        {
            if (!m_done)
                m_tree.m_replayOwed = true;
        }
        ReplayOwedUnlessDone(const ReplayOwedUnlessDone&) = delete;
        ReplayOwedUnlessDone& operator=(const ReplayOwedUnlessDone&) = delete;
        void done() { m_done = true; }

    private:
        Window1Tree& m_tree;
        bool m_done = false;
    };
    // Makes one IconTable for the listings made while it lives (nested ones
    // share it), so that a folder of many items works out the special
    // folders' paths once.
    class IconTableHold {
    public:
        explicit IconTableHold(Window1Tree& tree);
        ~IconTableHold();
        IconTableHold(const IconTableHold&) = delete;
        IconTableHold& operator=(const IconTableHold&) = delete;

    private:
        Window1Tree& m_tree;
    };

    // Makes the three workers (controls.cpp).
    void createTreeWorkers();
    // Selects `row` as the tree's own code does: the change handler is told
    // (ckListRowIdxFlg) and the flag never outlives the call.
    void selectRowQuietly(int row);
    // ShowFolderIcon for an item whose colon path is known already.
    std::shared_ptr<rt::Picture> folderIcon(const rt::FolderItem& item, const std::string& path);
    // Adds one folder row with its hidden columns and picture.
    void addTreeRow(const std::string& path, const std::string& name, int level,
                    std::shared_ptr<rt::Picture> picture);
    // Adds one folder row for `item` at `level` (picture by its kind).
    void addItemRow(const rt::FolderItem& item, int kind, int level);
    // Adds one volume row (row level 2).
    void addVolumeRow(const rt::FolderItem& volume);
    // Removes every row; a selection it drops is the tree's own change.
    void clearRowsQuietly();
    // The first row whose path equals `path`, from `from`, or -1.
    int findRow(const std::string& path, int from = 0);
    // Whether a row below `row` (one of its descendants) carries `path`.
    bool hasChildRow(int row, const std::string& path);
    // Whether an expansion would give `item` a row.
    bool wouldBeListed(const rt::FolderItem& item);
    // Lists an expanded row's folder again (collapsed, then expanded).
    void relistRow(int row);
    // The replay after `row` (carrying `path`) was expanded: the remembered
    // folders among the rows below it open, or every remembered folder when
    // the row has moved.
    void replayBelow(int row, const std::string& path);
    // The base depth of the row painting: 0 for the volume tree.
    int baseDepth() const;

    // The special folders' paths, worked out anew for each listing and kept
    // briefly for single pictures (itemkinds.cpp).
    std::unique_ptr<IconTable> m_icons;
    int m_iconTableUsers = 0;
    // Remembered rows may stand collapsed outside the rows an expansion has
    // just listed (a row opened with the Option key, rows listed without a
    // replay, a replay cut short): the next expansion replays over every row,
    // not only below its own.
    bool m_replayOwed = false;
    // The row and path the open context menu was built for.
    int m_menuRow = -1;
    std::string m_menuPath;
    // The workers Thread1, myOpenPathThread1 and Thread2 name (controls.cpp).
    std::unique_ptr<rt::Thread> m_treeLoader;
    std::unique_ptr<rt::Thread> m_openPathWorker;
    std::unique_ptr<rt::Thread> m_rowRefresher;
};

} // namespace tovarin

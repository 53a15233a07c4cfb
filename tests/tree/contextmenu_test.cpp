// The tree's context menu: its entries for folder and volume rows, and each
// command against the stand-in's model, the clipboard and the file system.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "finder/finderscripts.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/ae/scriptrunner.h"
#include "rt/io/clipboard.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/menu.h"
#include "settings/finderviewsetrecord.h"
#include "settings/preference.h"
#include "tests/tree/treefixture.h"

namespace treetest {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Label of the move-to-Trash entry, shared by the expected menu and by every command() that
// chooses it, so both always name the same entry.
constexpr const char* TRASH = "ゴミ箱に入れる";

// Makes moving an item out of `folder` fail, for any user: the folder loses
// its write permission and, where the process may override permissions, gets
// the immutable attribute. locked() says whether a rename out of it now fails.
class LockedFolder {
public:
    // The order matters. The probe is created while the folder is still writable, the write bits
    // are then removed, and a real rename is tried. If it still succeeds, the immutable attribute
    // is tried next and the rename is tried again. If both steps leave renames working, locked()
    // stays false.
    explicit LockedFolder(fs::path folder)
        : m_folder(std::move(folder))
    {
        // Created first because making a file needs write permission on the folder, which is
        // removed just below. The probe stays inside and is what canRename moves out.
        const fs::path probe = m_folder / ".probe";
        ::close(::open(probe.c_str(), O_WRONLY | O_CREAT, 0600));
        // Clears the write bit for owner, group and others in one call and leaves the read and
        // search bits.
        fs::permissions(m_folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // Moving an entry out of a folder needs write permission on that folder. A process that
        // may override permissions still succeeds here, which is why the immutable attribute is
        // the second step.
        m_locked = !canRename(probe);
        if (!m_locked) {
            setImmutable(true);
            m_locked = !canRename(probe);
        }
    }
    // The immutable flag is cleared first, because while it is set the permission change below
    // fails as well. Only the owner's write bit is given back.
    ~LockedFolder()
    {
        setImmutable(false);
        fs::permissions(m_folder, fs::perms::owner_write, fs::perm_options::add);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    // The tests skip themselves when this is false, since nothing then makes the move fail.
    bool locked() const { return m_locked; }

private:
    // Renames the probe away and back; false when the first rename fails.
    static bool canRename(const fs::path& probe)
    {
        // The target is the folder's parent, so the rename leaves the locked folder just as a move
        // to the Trash would. Example: folder Disk/Work gives probe Disk/Work/.probe and target
        // Disk/.probe-moved.
        const fs::path moved = probe.parent_path().parent_path() / ".probe-moved";
        // A failed first rename leaves the probe where it was, so there is nothing to undo.
        if (::rename(probe.c_str(), moved.c_str()) != 0)
            return false;
        (void)::rename(moved.c_str(), probe.c_str());
        // The probe is renamed back first so the second check after setImmutable finds it again.
        // The answer is true even when that rename back fails.
        return true;
    }

    // Reads the inode flags, sets or clears only the immutable bit, and writes them back. If the
    // folder cannot be opened or either ioctl fails, it changes nothing and says nothing, and
    // locked() then rests on the probe alone.
    void setImmutable(bool on)
    {
        // O_DIRECTORY makes the open fail unless the path is a directory.
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        int flags = 0;
        // Each other flag bit is kept. Only FS_IMMUTABLE_FL is ORed in or masked out.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    // The folder whose write bits and immutable flag are changed and later restored.
    fs::path m_folder;
    // Set only by the constructor, from the result of the last rename probe.
    bool m_locked = false;
};

// A small file system of its own mounted over the Data folder, so that what
// lies in it is on another file system than the home's.
using rt::testing::ScratchFileSystem;

// The fixture points XDG_DATA_HOME at a temporary folder so each trash lands there, installs a
// fake clipboard, and replaces the eject script with a recorder. TearDown undoes each of these.
class ContextMenuTest : public TreeTest {
protected:
    // The base SetUp runs first. The rest only changes process-wide hooks that TearDown restores.
    void SetUp() override
    {
        TreeTest::SetUp();
        // The earlier value is kept so TearDown can put it back, or unset the variable if there
        // was none.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_oldDataHome = old;
        ::setenv("XDG_DATA_HOME", m_dataHome.path().c_str(), 1);
        // The clipboard commands then write to m_clipboard. TearDown sets the clipboard back to
        // null.
        rt::SetClipboard(&m_clipboard);
        // The eject script is only asked; nothing is unmounted.
        rt::ScriptRunner::SetScript(finder::EJECT_DISK, [this](const std::vector<rt::Variant>& params) {
            // Records the first script parameter, converted from UTF-16 to UTF-8. Ejecting the
            // Data volume records "Data".
            m_ejected.push_back(finder::TextEncodModule::UTF16toUTF8(finder::scripts::TextParam(params, 0)));
            // "OK" makes the command count as done. AFileManagerCommandThatFailsIsTold installs a
            // script that answers "NG" instead.
            return std::optional<std::string>("OK");
        });
    }

    // The harness is dropped first because it holds the window given by window(). The real scripts
    // are then registered again over every script that SetUp and the tests replaced.
    void TearDown() override
    {
        m_harness.reset();
        // Puts back the real scripts, including the eject script replaced in SetUp and any
        // replaced inside a test.
        finder::RegisterTovarinScripts();
        rt::SetClipboard(nullptr);
        // Undoes the changes tests make to the view-set record, such as `type` and the sets built
        // by MenuSetting.
        tovarin::FinderViewSetRecord::resetToStartValues();
        // Restores the environment captured in SetUp, so later tests see the original data home.
        if (m_oldDataHome)
            ::setenv("XDG_DATA_HOME", m_oldDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        TreeTest::TearDown();
    }

    // Created lazily for the current window. newWindow and TearDown reset it, so the next call
    // wraps whatever window() then gives.
    rt::testing::WindowHarness& harness()
    {
        if (!m_harness)
            m_harness = std::make_unique<rt::testing::WindowHarness>(window());
        return *m_harness;
    }

    // The user's right click on the tree's first row, choosing `entry`;
    // answers the entries of the menu shown.
    std::vector<std::string> contextMenu(const std::string& entry = {})
    {
        // Collects the path of each menu entry; a submenu entry's path is its parent and its own
        // label joined by "/", as in "ソート/名前".
        Paths entries;
        // The click point is 150 pixels right of the list's left edge and 9 below its top, so it
        // lands inside the first row. An empty `entry` only opens the menu and chooses nothing.
        for (const rt::testing::MenuEntry& e : harness().contextMenu(list().Left() + 150, list().Top() + 9, entry))
            entries.push_back(e.path);
        return entries;
    }

    // Selects the row of `path` as the tree's own code does and chooses
    // `entry` from the menu; the workers then run to their end.
    void command(const std::string& path, const std::string& entry)
    {
        // rowOf gives -1 for a path with no row, and the assertion then stops the helper.
        const int row = rowOf(path);
        ASSERT_GE(row, 0) << path;
        // Selects only when the row differs, so a row already selected is not selected a second
        // time.
        if (list().ListIndex() != row)
            selectQuietly(row);
        // Workers started by the selection or by an earlier command end here, before the log is
        // cleared, so their events are not counted as this command's.
        finishWorkers();
        // After this, sent() and service.Log() hold only what the chosen entry causes.
        service.ClearLog();
        // An empty answer means no menu was shown, so the chosen entry could not have run.
        ASSERT_FALSE(contextMenu(entry).empty());
        // Lets the command's own background work end before the caller checks its results.
        finishWorkers();
    }

    // A fresh window for the next case of a table.
    void newWindow()
    {
        // The harness goes first because it holds a reference to the window that is about to be
        // destroyed.
        m_harness.reset();
        // The next tree() then builds a new window instead of reusing this one.
        tovarin::Window1::DestroyInstance();
    }

    // Where an item lands in the home's trash. Example: trashed("Sub") gives <data
    // home>/Trash/files/Sub, matching the XDG_DATA_HOME set in SetUp.
    std::string trashed(const std::string& name) const
    {
        return (m_dataHome.path() / "Trash/files" / name).string();
    }

    // Temporary folder that SetUp sets as XDG_DATA_HOME, so the home's trash lies in it.
    rt::testing::TempDir m_dataHome;
    // Empty when XDG_DATA_HOME was unset before SetUp.
    std::optional<std::string> m_oldDataHome;
    // Installed in SetUp as the clipboard the copy-path commands write to.
    rt::FakeClipboard m_clipboard;
    // Volume names passed to the eject script, in the order the commands ran.
    std::vector<std::string> m_ejected;
    // Null until harness() is first called after a reset.
    std::unique_ptr<rt::testing::WindowHarness> m_harness;
};

// ---- The menu ----

TEST_F(ContextMenuTest, MenuOfAFolderRowHasTheSetsSortsAndTrash)
{
    namespace pref = tovarin::preference;
    // Two set rows, with windowView 0 and 1, each closed by "\r". MenuSetting turns them into the
    // two set entries expected below, "セット 1 : アイコン" and "セット 2 : リスト".
    pref::ViewModeList = "<ROW>" + pref::makeTag("windowView", "0") + "</ROW>\r" + "<ROW>"
                         + pref::makeTag("windowView", "1") + "</ROW>\r";
    tovarin::FinderViewSetRecord::MenuSetting();
    // Builds the window. reveal then opens the tree down to Work, so the first row is a folder's
    // volume.
    tree();
    reveal("Disk:Work:");

    // A folder row gets the sets and the six sort names as submenus. Separators come as "-", and
    // the menu ends with the Trash entry.
    EXPECT_EQ(contextMenu(), (Paths{"表示オプション",
                                    "表示オプション/セット 1 : アイコン",
                                    "表示オプション/セット 2 : リスト",
                                    "ソート",
                                    "ソート/名前",
                                    "ソート/変更日",
                                    "ソート/作成日",
                                    "ソート/サイズ",
                                    "ソート/種類",
                                    "ソート/ラベル",
                                    "-",
                                    "内包しているフォルダを開く",
                                    "内包しているフォルダを閉じる",
                                    "このルートを閉じる",
                                    "他のルートを閉じる",
                                    "-",
                                    "別のウインドウで開く",
                                    "-",
                                    "更新する",
                                    "パスをコピー",
                                    "パスをコピー/Macタイプ",
                                    "パスをコピー/Unixタイプ",
                                    "情報を見る",
                                    "-",
                                    TRASH}));
}

TEST_F(ContextMenuTest, MenuOfAVolumeRowEndsWithEjectAndHasNoSetsOrSorts)
{
    // With a single view type and no ViewModeList rows, no sets are built. The volume row's menu
    // then has "表示オプション" and "ソート" with no children, and ends with an eject entry that names the
    // volume in quotes.
    tovarin::FinderViewSetRecord::type = {"アイコン"};
    tree();
    selectQuietly(rowOf("Data:"));

    EXPECT_EQ(contextMenu(),
              (Paths{"表示オプション", "ソート", "-", "内包しているフォルダを開く", "内包しているフォルダを閉じる",
                     "このルートを閉じる", "他のルートを閉じる", "-", "別のウインドウで開く", "-", "更新する",
                     "パスをコピー", "パスをコピー/Macタイプ", "パスをコピー/Unixタイプ", "情報を見る", "-",
                     "\"Data\"を取り出す"}));
}

TEST_F(ContextMenuTest, NoMenuWithoutASelectedRowOrForAVolumeThatIsGone)
{
    rt::testing::TempDir extra;
    // A third volume is listed only so that its row can be selected and then its entry dropped.
    rt::SetVolumeTable(
        {{"Disk", m_disk.path().string()}, {"Data", m_data.path().string()}, {"Extra", extra.path().string()}});
    tovarin::Window1& w = tree();
    // Both cases share one window. The first runs before any row is selected.
    for (const char* name : {"no row selected", "volume gone"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "volume gone") {
            selectQuietly(rowOf("Extra:"));
            // The table is replaced after the selection, so the row stays but its volume is no
            // longer listed.
            rt::SetVolumeTable({{"Disk", m_disk.path().string()}, {"Data", m_data.path().string()}});
        }
        rt::MenuItem base;

        // Building the menu must answer false and add nothing to `base`. The menu opened through
        // the harness must not offer an eject entry either.
        EXPECT_FALSE(w.ListBox1_ConstructContextualMenu(base, 0, 0));

        EXPECT_EQ(base.Count(), 0);
        for (const std::string& entry : contextMenu())
            EXPECT_EQ(entry.find("取り出す"), std::string::npos) << entry;
    }
}

TEST_F(ContextMenuTest, CommandDoesNothingWhenTheSelectionChangedWhileTheMenuWasOpen)
{
    m_disk.mkdir("Work/Other");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The third case keeps the row index but rewrites the row's path cell, so a check on the index
    // alone would not catch it.
    const Case cases[] = {
        {"another row selected", [&] { selectQuietly(rowOf("Disk:Work:Other:")); }},
        {"no row selected", [&] { selectQuietly(-1); }},
        {"another folder in the same row",
         [&] { list().SetCell(rowOf("Disk:Work:Sub:"), tovarin::TREE_COLUMN_PATH, "Disk:Work:Other:"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selects Sub again at the start of each case, undoing the previous case's change.
        reveal("Disk:Work:Sub:");
        // Kept so the path cell rewritten by the third case can be restored at the end of the
        // loop.
        const int row = list().ListIndex();
        rt::MenuItem base;
        // The menu is built for Sub before the selection changes, as if the user changed it while
        // the menu was open.
        ASSERT_TRUE(w.ListBox1_ConstructContextualMenu(base, 0, 0));
        c.change();

        // Indices follow the folder row's top-level entries: 0 sets, 1 sorts, 2 "-", 3 and 4
        // enclosing folder, 5 and 6 roots, 7 "-", 8 another window, 9 "-", 10 refresh, 11 copy
        // path, 12 info, 13 "-", 14 Trash. Item(11).Item(0) is the Mac-type copy.
        EXPECT_TRUE(w.ListBox1_ContextualMenuAction(base.Item(11).Item(0))); // Macタイプ
        EXPECT_TRUE(w.ListBox1_ContextualMenuAction(base.Item(14)));         // ゴミ箱に入れる

        // Both actions answer true, yet neither acts: the clipboard stays empty and Sub is still
        // on disk.
        EXPECT_EQ(m_clipboard.Text(), "");
        EXPECT_TRUE(fs::exists(m_disk.path() / "Work/Sub"));
        list().SetCell(row, tovarin::TREE_COLUMN_PATH, "Disk:Work:Sub:");
    }
}

// ---- Commands for the file manager ----

TEST_F(ContextMenuTest, SortSendsTheSortNamesIndex)
{
    // addTarget's answer is the target window's id as text, which is turned back into a number to
    // find that window in the model.
    const std::string target = addTarget({0, 0, 800, 600}, 0);
    tree();
    reveal("Disk:Work:");
    // Four of the six sort entries, each paired with the arrangement the model's window should
    // then have.
    const std::pair<const char*, const char*> cases[] = {
        {"名前", "name"}, {"変更日", "modification"}, {"サイズ", "size"}, {"ラベル", "label"}};
    for (const auto& [sortName, arrangement] : cases) {
        SCOPED_TRACE(sortName);

        command("Disk:Work:", std::string("ソート/") + sortName);

        EXPECT_EQ(model.FindWindow(std::stoi(target))->view.arrangement, arrangement);
    }
    // Each command() clears the log, so only the last case, ラベル, is left. Its index among 名前, 変更日,
    // 作成日, サイズ, 種類, ラベル is 5.
    EXPECT_EQ(sent("sort"), Paths{"5"});
}

TEST_F(ContextMenuTest, ViewSetIsAppliedToTheTargetWindowWhichKeepsItsFolder)
{
    namespace pref = tovarin::preference;
    // Appends three sets, with windowView 0, 1 and 2, to whatever rows ViewModeList already holds.
    // The third set is the one chosen below.
    for (const char* view : {"0", "1", "2"})
        pref::ViewModeList += "<ROW>" + pref::makeTag("windowView", view) + "</ROW>\r";
    tovarin::FinderViewSetRecord::MenuSetting();
    const std::string target = addTarget({0, 0, 800, 600}, 0);
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");
    // Runs the open-path worker for Work by hand, then clears the log, so only what the set
    // command sends is checked.
    w.myOpenPathThread1->path = "Disk:Work:";
    w.myOpenPathThread1->Run();
    service.ClearLog();
    // Chosen through the harness instead of command(), so the workers are not finished before the
    // worker's state is read.
    ASSERT_FALSE(contextMenu("表示オプション/セット 3 : カラム").empty());

    // The open-path worker is stopped, not started again.
    EXPECT_NE(w.myOpenPathThread1->State(), rt::Thread::Running);
    const standin::Window* shown = model.FindWindow(std::stoi(target));
    // The third set carries windowView "2". Its view is applied while the target stays on Work.
    EXPECT_EQ(shown->view.viewKind, "2");
    EXPECT_EQ(shown->target, "Disk:Work:");
    finishWorkers();
    // Once the workers end, exactly one shwf with an empty parameter has been sent.
    EXPECT_EQ(sent("shwf"), Paths{""});
}

TEST_F(ContextMenuTest, OpenInAnotherWindowAndGetInfoAskTheFileManagerForTheSelectedFolder)
{
    // With this flag at 1, the open-window event is expected to carry vmod "1".
    tovarin::preference::ViewTakeOverFlg = 1;
    tovarin::Window1& w = tree();
    reveal("Disk:Work:");

    command("Disk:Work:", "別のウインドウで開く");
    ASSERT_FALSE(model.Windows().empty());
    EXPECT_EQ(model.Windows().front().target, "Disk:Work:");
    EXPECT_EQ(sent("opnw"), Paths{"Disk:Work:"});
    // opnw is the only event sent for opening in another window.
    ASSERT_EQ(service.Log().size(), 1u);
    EXPECT_EQ(service.Log().front().event.StringParam("vmod"), "1");
    EXPECT_TRUE(w.ckListRowIdxFlg);

    // The same row then gets an info window in the model and exactly one info event.
    command("Disk:Work:", "情報を見る");
    EXPECT_EQ(model.InfoWindows(), Paths{"Disk:Work:"});
    EXPECT_EQ(sent("info"), Paths{"Disk:Work:"});
}

TEST_F(ContextMenuTest, NextSelectionAfterOpenInAnotherWindowOrEjectIsNotFollowed)
{
    for (const char* entry : {"別のウインドウで開く", "\"Data\"を取り出す"}) {
        SCOPED_TRACE(entry);
        tovarin::Window1& w = tree();
        // Opening in another window is tried on Disk:, and ejecting on Data:.
        const std::string row = std::string(entry) == "別のウインドウで開く" ? "Disk:" : "Data:";
        command(row, entry);
        service.ClearLog();

        // SetListIndex selects the other volume's row the way a user's click would, unlike
        // selectQuietly.
        list().SetListIndex(rowOf(row == "Disk:" ? "Data:" : "Disk:"));

        // After either command, that next selection is not followed: the flag is cleared, the exec
        // mode is 0 and no shwf is sent.
        EXPECT_FALSE(w.ckListRowIdxFlg);
        EXPECT_EQ(w.generalExecMode, 0);
        finishWorkers();
        EXPECT_TRUE(sent("shwf").empty());
        // Each entry runs in its own window, so the first case's state does not carry into the
        // second.
        newWindow();
    }
}

TEST_F(ContextMenuTest, EjectAsksTheScriptOnlyToUnmountAListedVolumeOtherThanTheStartUpVolume)
{
    tovarin::Window1& w = tree();

    // Both commands reach the recording script, Disk included. The refusal for the start-up volume
    // lies in the real script and in UnmountCommand.
    command("Data:", "\"Data\"を取り出す");
    command("Disk:", "\"Disk\"を取り出す");

    EXPECT_EQ(m_ejected, (Paths{"Data", "Disk"}));
    // "--" ends umount's option parsing, so a path starting with "-" is not read as an option. The
    // path is canonical, so a symlinked temporary folder is unmounted by its real place.
    EXPECT_EQ(finder::scripts::UnmountCommand("Data"),
              (std::vector<std::string>{"umount", "--", fs::canonical(m_data.path()).string()}));
    EXPECT_EQ(finder::scripts::UnmountCommand("Disk"), std::nullopt);
    // The real script answers no for the start-up volume without running anything.
    finder::RegisterTovarinScripts();
    // The real script takes the volume name as UTF-16 and answers "NG" for Disk.
    EXPECT_EQ(finder::ejectDiskAS({finder::TextEncodModule::UTF8toUTF16("Disk")}), "NG");
    EXPECT_TRUE(w.ckListRowIdxFlg);
    // The recorder unmounted nothing, so both volume rows remain.
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Data:"}));
}

// ---- Navigation in the tree and the file manager ----

TEST_F(ContextMenuTest, OpenEnclosingFolderShowsTheParentAndSelectsTheFolderThere)
{
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");

    command("Disk:Work:Sub:", "内包しているフォルダを開く");

    // The tree's own selection stays on Sub. The target window is sent to Work and Sub is revealed
    // and selected there.
    EXPECT_EQ(w.currentSelectedPath, "Disk:Work:Sub:");
    EXPECT_EQ(sent("shwf"), Paths{"Disk:Work:"});
    EXPECT_EQ(sent("revl"), Paths{"Disk:Work:Sub:"});
    EXPECT_EQ(model.Selection(), Paths{"Disk:Work:Sub:"});

    // A volume row has no enclosing folder, so nothing is sent and the tree's selection is
    // unchanged.
    command("Data:", "内包しているフォルダを開く"); // a volume has none
    EXPECT_EQ(w.currentSelectedPath, "Disk:Work:Sub:");
    EXPECT_TRUE(service.Log().empty());
}

TEST_F(ContextMenuTest, CloseEnclosingFolderCollapsesTheSelectedFoldersParentRow)
{
    // Other and Deep give Work rows above and below Sub, so the parent's row is not the one right
    // above Sub.
    m_disk.mkdir("Work/Other");
    m_disk.mkdir("Work/Deep/Deeper");
    tree();
    reveal("Disk:Work:Deep:Deeper:");
    // Subfolders are listed by name, so Deep and its child come before Other and Sub.
    ASSERT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Disk:Work:Deep:", "Disk:Work:Deep:Deeper:",
                                 "Disk:Work:Other:", "Disk:Work:Sub:", "Data:"}));

    // Sub's parent row stands above rows of other folders.
    command("Disk:Work:Sub:", "内包しているフォルダを閉じる");
    // Collapsing Work removes every row under it: Deep, Deeper, Other and Sub.
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Data:"}));

    // Volume rows have no parent, so the rows stay the same.
    for (const char* first : {"Disk:", "Data:"}) { // no parent, nothing above
        command(first, "内包しているフォルダを閉じる");
        EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Data:"}));
    }
}

TEST_F(ContextMenuTest, CloseEnclosingFolderOfAFolderInTheFirstVolumeCollapsesTheTopRow)
{
    tree();
    reveal("Disk:Work:");
    ASSERT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Data:"}));

    // The enclosing folder's row is row 0, the last the search looks at.
    command("Disk:Work:", "内包しているフォルダを閉じる");
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Data:"}));
    // Disk: at row 0 is also left collapsed, not only with its rows removed.
    EXPECT_FALSE(list().Expanded(0));
}

// Two volumes open with enough rows to scroll: Disk:Work: and Data: each
// hold 30 folders, the list scrolled down by 10 rows.
class RootCommandsTest : public ContextMenuTest {
protected:
    // Folders are numbered from 10 to 39 so every name has two digits and name order matches
    // number order. Data is opened at D10 and Disk down to Sub, and the list is then scrolled 10
    // rows.
    void SetUp() override
    {
        ContextMenuTest::SetUp();
        for (int i = 10; i < 40; ++i) {
            m_disk.mkdir("Work/W" + std::to_string(i));
            m_data.mkdir("D" + std::to_string(i));
        }
        tree();
        reveal("Data:D10:");
        reveal("Disk:Work:Sub:");
        // Scrolled so the tests can check that the root commands bring the scroll position back to
        // 0.
        list().SetScrollPosition(10);
    }

    // The rows of Data: open.
    static Paths dataRows()
    {
        // Data: followed by its 30 folders, 31 rows in all.
        Paths rows{"Data:"};
        for (int i = 10; i < 40; ++i)
            rows.push_back("Data:D" + std::to_string(i) + ":");
        return rows;
    }
};

TEST_F(RootCommandsTest, CloseThisRootCollapsesAndSelectsTheVolumeRow)
{
    command("Disk:Work:Sub:", "このルートを閉じる");

    Paths rows{"Disk:"};
    for (const std::string& row : dataRows())
        rows.push_back(row);
    // Disk: is closed down to its own row and Data stays open, so 32 rows remain.
    EXPECT_EQ(rowPaths(), rows);
    EXPECT_EQ(selectedPath(), "Disk:");
    EXPECT_EQ(list().ScrollPosition(), 0);
    // Selected as the user's choice: the target window shows the volume.
    EXPECT_EQ(sent("shwf"), Paths{"Disk:"});
    EXPECT_EQ(window().currentSelectedPath, "Disk:");
}

TEST_F(RootCommandsTest, CloseOtherRootsCollapsesEveryOtherVolumeAndSelectsTheRowAgain)
{
    command("Disk:Work:", "他のルートを閉じる");

    // Data is closed down to its volume row, while Disk stays open with Work's folders: W10 to W39
    // and Sub.
    EXPECT_EQ(rowPaths().back(), "Data:");
    EXPECT_EQ(rowPaths().size(), 34u); // Disk:, Work, its 31 folders, Data:
    // Selection stays on Work, and the list scrolls back to the top.
    EXPECT_EQ(selectedPath(), "Disk:Work:");
    EXPECT_EQ(list().ScrollPosition(), 0);
}

TEST_F(ContextMenuTest, RootCommandsInAReRootedTreeActOnItsFirstRow)
{
    m_disk.mkdir("Work/Other/Inner");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Other:Inner:");
    selectQuietly(rowOf("Disk:Work:"));
    // Double-clicking Work makes Work's contents the top rows, as the assertion below shows.
    w.ListBox1_DoubleClick();
    finishWorkers();
    ASSERT_EQ(rowPaths(), (Paths{"Disk:Work:Other:", "Disk:Work:Other:Inner:", "Disk:Work:Sub:"}));

    // Both root commands act on the first row, Other, and not on Sub. Closing the other roots
    // leaves every row.
    command("Disk:Work:Sub:", "他のルートを閉じる");
    EXPECT_EQ(rowPaths(), (Paths{"Disk:Work:Other:", "Disk:Work:Other:Inner:", "Disk:Work:Sub:"}));
    EXPECT_EQ(selectedPath(), "Disk:Work:Sub:");

    // Closing this root collapses Other, removing Inner, and selects Other.
    command("Disk:Work:Sub:", "このルートを閉じる");
    EXPECT_EQ(rowPaths(), (Paths{"Disk:Work:Other:", "Disk:Work:Sub:"}));
    EXPECT_EQ(selectedPath(), "Disk:Work:Other:");
}

TEST_F(ContextMenuTest, RootCommandsOnAFolderThatIsGoneDoNothing)
{
    tree();
    reveal("Disk:Work:Sub:");
    // The folder is removed after its rows are listed, so the rows remain while Work and Sub are
    // gone from disk.
    fs::remove_all(m_disk.path() / "Work");
    for (const char* entry : {"このルートを閉じる", "他のルートを閉じる"}) {
        SCOPED_TRACE(entry);

        command("Disk:Work:Sub:", entry);

        // Neither command collapses or reselects anything for a folder that is no longer there.
        EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Disk:Work:Sub:", "Data:"}));
        EXPECT_EQ(selectedPath(), "Disk:Work:Sub:");
    }
}

TEST_F(ContextMenuTest, RefreshRestartsTheRowRefresherWhichListsNewSubfolders)
{
    tree();
    reveal("Disk:Work:");
    // Marks Work's row as expanded before New is made, so only a refresh can list it.
    list().SetExpanded(rowOf("Disk:Work:"), true);
    m_disk.mkdir("Work/New");
    // Before the refresh, New has no row.
    ASSERT_EQ(rowOf("Disk:Work:New:"), -1);

    // The refresh command restarts the row refresher, which lists New among Work's subfolders.
    command("Disk:Work:", "更新する");

    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Disk:Work:New:", "Disk:Work:Sub:", "Data:"}));
    EXPECT_EQ(selectedPath(), "Disk:Work:");
}

// ---- Copy path ----

TEST_F(ContextMenuTest, CopyPathPutsTheColonPathOrTheBarePosixPathOnTheClipboard)
{
    // A name with an apostrophe and double quotes appears unchanged in both path forms, with no
    // quoting or escaping.
    m_disk.mkdir("it's a \"dir\"");
    m_data.mkdir("Stuff");
    // A directory link from Disk to a folder on Data. Its row, Disk:link, has no trailing colon.
    fs::create_directory_symlink(m_data.path() / "Stuff", m_disk.path() / "link");
    tree();
    reveal("Disk:Work:");
    // canonical resolves any links in the temporary path, so the expected POSIX paths are the
    // resolved ones. Folder rows end with "/", and the link row does not.
    const std::string disk = fs::canonical(m_disk.path()).string();
    struct Case {
        const char* row;
        const char* mac;
        std::string unix;
    };
    const Case cases[] = {
        {"Disk:", "Disk:", disk + "/"},
        {"Disk:Work:", "Disk:Work:", disk + "/Work/"},
        {"Disk:it's a \"dir\":", "Disk:it's a \"dir\":", disk + "/it's a \"dir\"/"},
        // An alias row: the link itself.
        {"Disk:link", "Disk:link", disk + "/link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);

        // The Mac form is the row's own colon path. The POSIX form is the item's full path.
        command(c.row, "パスをコピー/Macタイプ");
        EXPECT_EQ(m_clipboard.Text(), c.mac);

        command(c.row, "パスをコピー/Unixタイプ");
        EXPECT_EQ(m_clipboard.Text(), c.unix);
    }
}

// ---- Move to the Trash ----

TEST_F(ContextMenuTest, MoveToTrashMovesTheFolderAndSelectsTheRowAbove)
{
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");

    command("Disk:Work:Sub:", TRASH);

    // The folder leaves its place and appears in the home trash's files folder, with a matching
    // record in its info folder.
    EXPECT_FALSE(fs::exists(m_disk.path() / "Work/Sub"));
    EXPECT_TRUE(fs::is_directory(trashed("Sub")));
    EXPECT_TRUE(fs::exists(m_dataHome.path() / "Trash/info/Sub.trashinfo"));
    // The row is removed and the row above it, Work, is selected.
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Data:"}));
    EXPECT_EQ(selectedPath(), "Disk:Work:");
    // The row above is selected as the user's choice: the target window follows.
    EXPECT_EQ(sent("shwf"), Paths{"Disk:Work:"});
    EXPECT_EQ(w.currentSelectedPath, "Disk:Work:");
}

TEST_F(ContextMenuTest, MoveToTrashOfTheFirstRowLeavesNoRowSelected)
{
    m_disk.mkdir("Work/Other");
    tovarin::Window1& w = tree();
    reveal("Disk:Work:Sub:");
    selectQuietly(rowOf("Disk:Work:"));
    // Re-roots the tree at Work's contents, so Other becomes row 0 with no row above it.
    w.ListBox1_DoubleClick();
    finishWorkers();
    ASSERT_EQ(rowPaths(), (Paths{"Disk:Work:Other:", "Disk:Work:Sub:"}));

    command("Disk:Work:Other:", TRASH);

    EXPECT_TRUE(fs::is_directory(trashed("Other")));
    EXPECT_EQ(rowPaths(), Paths{"Disk:Work:Sub:"});
    // With no row above, the selection is left empty and no shwf is sent.
    EXPECT_EQ(list().ListIndex(), -1);
    EXPECT_TRUE(sent("shwf").empty());
}

TEST_F(ContextMenuTest, MoveToTrashOfAnAliasRowMovesTheLinkAndLeavesItsTarget)
{
    m_data.mkdir("Stuff");
    fs::create_directory_symlink(m_data.path() / "Stuff", m_disk.path() / "link");
    tree();
    reveal("Disk:Work:");
    ASSERT_EQ(rowPaths(), (Paths{"Disk:", "Disk:link", "Disk:Work:", "Data:"}));

    command("Disk:link", TRASH);

    // symlink_status does not follow the link, so not_found means the link itself is gone. The
    // folder it pointed to is left in place.
    EXPECT_EQ(fs::symlink_status(m_disk.path() / "link").type(), fs::file_type::not_found);
    EXPECT_TRUE(fs::is_symlink(trashed("link")));
    EXPECT_TRUE(fs::is_directory(m_data.path() / "Stuff"));
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Data:"}));
    // The row above the link's row is Disk:, so it becomes the selection.
    EXPECT_EQ(selectedPath(), "Disk:");
}

// An alias row whose folder lies on another file system is trashed by its
// own place: the link goes into the home's trash, and nothing is made or
// moved on its end's file system.
TEST_F(ContextMenuTest, AnAliasRowToAnotherFileSystemGoesToTheHomeTrash)
{
    // A scratch file system of 256k with mode 0755 is mounted over the Data folder. When mounting
    // is not possible, the test skips.
    const ScratchFileSystem other(m_data.path(), "256k", 0755);
    if (!other.mounted())
        GTEST_SKIP() << "no file system can be mounted here (mount needs root)";
    m_data.mkdir("Stuff");
    fs::create_directory_symlink(m_data.path() / "Stuff", m_disk.path() / "link");
    tree();
    reveal("Disk:Work:");

    command("Disk:link", TRASH);

    EXPECT_TRUE(fs::is_symlink(trashed("link")));
    EXPECT_TRUE(fs::exists(m_dataHome.path() / "Trash/info/link.trashinfo"));
    EXPECT_EQ(fs::symlink_status(m_disk.path() / "link").type(), fs::file_type::not_found);
    // Only Stuff is left on the Data file system, so no trash folder was made there.
    EXPECT_EQ(rt::testing::namesIn(m_data.path()), Paths{"Stuff"});
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Data:"}));
}

// On another file system an administrator's shared trash (a sticky real
// folder ".Trash" at its top) comes first: the folder goes into ".Trash/UID",
// its record relative to the top. A ".Trash" that is not sticky, or is an
// alias, is passed over for ".Trash-UID".
TEST_F(ContextMenuTest, AnAdministratorsSharedTrashComesFirstOnAnotherFileSystem)
{
    // The user id names the shared trash's subfolder, .Trash/<uid>, and the fallback,
    // .Trash-<uid>.
    const std::string uid = std::to_string(::getuid());
    struct Row {
        const char* name;
        std::function<void(const fs::path& top)> make;
        std::string trash; // where the folder goes, from the top
    };
    const Row rows[] = {
        {"a sticky shared trash",
         [](const fs::path& top) {
             // 01777 is world-writable with the sticky bit, which makes the shared trash qualify.
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {"a shared trash that is not sticky",
         [](const fs::path& top) {
             // World-writable without the sticky bit, so the shared trash is passed over.
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 0777);
         },
         ".Trash-" + uid},
        {"a shared trash that is an alias",
         [](const fs::path& top) {
             // The real folder is sticky, but .Trash is a link to it, so it is still passed over.
             fs::create_directory(top / "elsewhere");
             ::chmod((top / "elsewhere").c_str(), 01777);
             fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
         },
         ".Trash-" + uid},
        {"no shared trash", [](const fs::path&) {}, ".Trash-" + uid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row mounts a file system of its own, so no trash is left from an earlier row.
        const ScratchFileSystem other(m_data.path(), "256k", 0755);
        if (!other.mounted())
            GTEST_SKIP() << "no file system can be mounted here (mount needs root)";
        m_data.mkdir("Stuff");
        row.make(m_data.path());
        tree();
        reveal("Data:Stuff:");

        command("Data:Stuff:", TRASH);

        // The place each row expects. Example: the sticky row gives <Data>/.Trash/<uid>, and its
        // files/Stuff and info/Stuff.trashinfo are checked.
        const fs::path trash = m_data.path() / row.trash;
        EXPECT_TRUE(fs::is_directory(trash / "files/Stuff"));
        // rfind from position 0 tests for a prefix. The record must start with this header, and
        // its Path must be relative to the top.
        EXPECT_EQ(rt::testing::readFile(trash / "info/Stuff.trashinfo").rfind("[Trash Info]\nPath=Stuff\n", 0), 0u);
        EXPECT_FALSE(fs::exists(m_data.path() / "Stuff"));
        newWindow();
    }
}

// A move to the Trash that fails leaves the row and its selection, and is
// told: できません in the status text, the reason on stderr.
TEST_F(ContextMenuTest, FailedMoveToTrashLeavesTheRowAndIsTold)
{
    // Mounted only for the Data case and reset at the end of each case.
    std::optional<ScratchFileSystem> other;
    struct Case {
        const char* name;
        const char* row;
        std::function<bool()> prepare; // false: cannot be played here
        const char* reason;            // on stderr
    };
    const Case cases[] = {
        {"the trash replaced by a file", "Disk:Work:Sub:",
         [&] { return !m_dataHome.write("Trash", "a file where the trash would be").empty(); }, "is no folder"},
        // The trash would be inside the folder: a move into itself.
        {"the trash lies inside the folder", "Disk:Work:Sub:",
         [&] { return ::setenv("XDG_DATA_HOME", (m_disk.path() / "Work/Sub/.data").c_str(), 1) == 0; }, "Work/Sub"},
        {"the folder is gone", "Disk:Work:Sub:", [&] { return fs::remove_all(m_disk.path() / "Work/Sub") > 0; },
         "no longer there"},
        {"a folder on a file system whose top cannot be written",
         "Data:Stuff:", [&] { return other && other->mounted() && other->makeReadOnly(); }, ".Trash-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mounted and filled before tree(), so the tree lists Stuff on the new file system.
        if (std::string(c.row) == "Data:Stuff:") {
            other.emplace(m_data.path(), "256k", 0755);
            if (other->mounted())
                m_data.mkdir("Stuff");
        }
        tree();
        reveal(c.row);
        // The rows before the command, to check that a failure changes none of them.
        const Paths rows = rowPaths();
        // Cases that cannot be set up here are skipped, and a new window is made first so the next
        // case starts fresh.
        if (!c.prepare()) {
            newWindow();
            continue; // mounting needs root
        }
        testing::internal::CaptureStderr();

        command(c.row, TRASH);

        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rowPaths(), rows);
        EXPECT_EQ(selectedPath(), c.row);
        EXPECT_TRUE(sent("shwf").empty());
        EXPECT_EQ(window().StaticText3->Text(), "できません");
        EXPECT_TRUE(window().StaticText3->Visible());
        // Stderr names the row and the Trash, and then gives the reason.
        EXPECT_NE(told.find(std::string("cannot move ") + c.row + " to the Trash"), std::string::npos) << told;
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        // Restores the data home, removes any trash or file left at Trash, and makes Sub again for
        // the next case.
        newWindow();
        other.reset();
        ::setenv("XDG_DATA_HOME", m_dataHome.path().c_str(), 1);
        fs::remove_all(m_dataHome.path() / "Trash");
        m_disk.mkdir("Work/Sub");
    }
}

TEST_F(ContextMenuTest, FailedMoveOutOfALockedFolderLeavesTheRowAndTheFolder)
{
    tree();
    reveal("Disk:Work:Sub:");
    // Locked after reveal and kept until the end of the test. Its destructor restores the folder
    // before the fixture's TearDown.
    const LockedFolder lock(m_disk.path() / "Work");
    // Skips when neither the write bits nor the immutable flag stop a rename out of Work.
    if (!lock.locked())
        GTEST_SKIP() << "this process can rename out of any folder";
    testing::internal::CaptureStderr();

    command("Disk:Work:Sub:", TRASH);

    const std::string told = testing::internal::GetCapturedStderr();
    // Sub stays in Work and nothing reaches the trash. The rows, the selection and the status are
    // as for any failed move.
    EXPECT_TRUE(fs::is_directory(m_disk.path() / "Work/Sub"));
    EXPECT_FALSE(fs::exists(trashed("Sub")));
    EXPECT_EQ(rowPaths(), (Paths{"Disk:", "Disk:Work:", "Disk:Work:Sub:", "Data:"}));
    EXPECT_EQ(selectedPath(), "Disk:Work:Sub:");
    EXPECT_TRUE(sent("shwf").empty());
    EXPECT_EQ(window().StaticText3->Text(), "できません");
    EXPECT_NE(told.find("cannot move Disk:Work:Sub: to the Trash"), std::string::npos) << told;
}

// The file manager's commands that answer are told when it did not do them:
// eject, open in another window, get info.
TEST_F(ContextMenuTest, AFileManagerCommandThatFailsIsTold)
{
    // All three commands that wait for an answer get "NG" from their scripts.
    rt::ScriptRunner::SetScript(finder::EJECT_DISK,
                                [](const std::vector<rt::Variant>&) { return std::optional<std::string>("NG"); });
    rt::ScriptRunner::SetScript(finder::OPEN_NEW_WINDOW,
                                [](const std::vector<rt::Variant>&) { return std::optional<std::string>("NG"); });
    rt::ScriptRunner::SetScript(finder::SHOW_INFO,
                                [](const std::vector<rt::Variant>&) { return std::optional<std::string>("NG"); });
    struct Case {
        const char* row;
        std::string entry;
        const char* told;
    };
    // Each case pairs the row and the entry with the text expected on stderr.
    const Case cases[] = {
        {"Data:", "\"Data\"を取り出す", "cannot eject the volume \"Data\""},
        {"Disk:Work:", "別のウインドウで開く", "cannot open Disk:Work: in another window"},
        {"Disk:Work:", "情報を見る", "cannot show the information of Disk:Work:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new tree is built for each case, and newWindow below destroys it.
        tree();
        reveal("Disk:Work:");
        testing::internal::CaptureStderr();

        // For each entry, the status text and stderr are checked once the script has answered
        // "NG".
        command(c.row, c.entry);

        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(window().StaticText3->Text(), "できません");
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        newWindow();
    }
}

// A command on the row's own item looks first: one whose folder is gone
// since the menu opened is told (できません, the reason on stderr), and the
// file manager is not asked about it; nothing reaches the clipboard.
TEST_F(ContextMenuTest, ACommandOnAFolderGoneSinceTheMenuOpenedIsToldAndAsksNothing)
{
    struct Case {
        std::string entry;
        const char* told;
    };
    const Case cases[] = {
        {"別のウインドウで開く", "cannot open Disk:Work:Sub: in another window"},
        {"情報を見る", "cannot show the information of Disk:Work:Sub:"},
        {"内包しているフォルダを開く", "cannot open the folder enclosing Disk:Work:Sub:"},
        {"パスをコピー/Macタイプ", "cannot copy the path of Disk:Work:Sub:"},
        {"パスをコピー/Unixタイプ", "cannot copy the path of Disk:Work:Sub:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        tree();
        reveal("Disk:Work:Sub:");
        // A known clipboard text shows whether a copy-path command wrote anything.
        m_clipboard.SetText("before");
        // Sub's row stays after its folder is removed, as if it vanished while the menu was open.
        fs::remove_all(m_disk.path() / "Work/Sub");
        testing::internal::CaptureStderr();

        command("Disk:Work:Sub:", c.entry);

        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(window().StaticText3->Text(), "できません");
        // Each message ends with the same reason, ": it is no longer there".
        EXPECT_NE(told.find(std::string(c.told) + ": it is no longer there"), std::string::npos) << told;
        // On failure, the first logged event's text is shown.
        EXPECT_TRUE(service.Log().empty()) << service.LogTexts().front();
        EXPECT_TRUE(model.InfoWindows().empty());
        EXPECT_EQ(m_clipboard.Text(), "before");
        newWindow();
        m_disk.mkdir("Work/Sub");
    }
}

// The status text tells the latest: a command carried out after one that
// failed takes できません away (the toolbar's usual text, empty with the
// pointer on the tree).
TEST_F(ContextMenuTest, ACommandCarriedOutAfterOneThatFailedClearsTheStatusText)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::function<void()> succeed;
    };
    const Case cases[] = {
        {"a trash that fails, then one that works",
         [&] {
             fs::remove_all(m_disk.path() / "Work/Sub");
             command("Disk:Work:Sub:", TRASH);
         },
         [&] { command("Disk:Work:", TRASH); }},
        {"get info of a gone folder, then of one that stands",
         [&] {
             fs::remove_all(m_disk.path() / "Work/Sub");
             command("Disk:Work:Sub:", "情報を見る");
         },
         [&] { command("Disk:Work:", "情報を見る"); }},
        {"a refused get info, then a sort",
         [&] {
             // The file manager answers "info" with an error once, and then normally.
             service.InjectFault(standin::Fault::ErrorAnswer().Event(standin::SUITE, "info").Times(1));
             command("Disk:Work:", "情報を見る");
         },
         [&] { command("Disk:Work:", "ソート/名前"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A target window in each case gives the sort in the third case a window to act on.
        addTarget({0, 0, 800, 600}, 0);
        tree();
        reveal("Disk:Work:Sub:");
        testing::internal::CaptureStderr();

        c.fail();
        EXPECT_EQ(window().StaticText3->Text(), "できません");
        EXPECT_TRUE(window().StaticText3->Visible());
        c.succeed();

        (void)testing::internal::GetCapturedStderr();
        // The command that succeeded replaced できません with the empty status text.
        EXPECT_EQ(window().StaticText3->Text(), "");
        newWindow();
        // Sub and the trash are put back for the next case, since the first cases remove Sub and
        // trash Work.
        m_disk.mkdir("Work/Sub");
        fs::remove_all(m_dataHome.path() / "Trash");
    }
}

} // namespace
} // namespace treetest

// Which items the tree lists, in which kind, and the folder pictures.

#include <filesystem>
#include <optional>

#include "pictures/pictures.h"
#include "rt/files/folderitem.h"
#include "rt/testing/fixtures.h"
#include "treefixture.h"

namespace {

namespace fs = std::filesystem;
using treetest::TreeTest;

// The fixture lays out one volume whose entries each test a single rule of CkItemType: dot names,
// the `.hidden` list, package extensions, dotted folders with or without Contents/Info.plist,
// project folders with or without project.pbxproj, and symbolic links to a folder, a volume, a
// file and nothing.
class ItemKindTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        // The volume's real path is kept so each symbolic link below gets an absolute target.
        const fs::path disk = m_disk.path();
        m_disk.mkdir("Plain");
        m_disk.mkdir(".dot");
        m_disk.mkdir("Hidden");
        // The folder's `.hidden` file names "Hidden", so that plain directory counts as hidden
        // even though its name has no dot.
        m_disk.write(".hidden", "Hidden\n");
        m_disk.write("file.txt", "x");
        m_disk.mkdir("Mail.app");
        m_disk.mkdir("Kit.bundle");
        m_disk.mkdir("Clock.wdgt");
        // Contents/Info.plist inside a dotted folder makes it a package; Photo.Other below gets
        // Contents but no Info.plist and stays an ordinary folder.
        m_disk.write("Photo.Library/Contents/Info.plist");
        m_disk.mkdir("Photo.Other/Contents");
        // A folder named Contents holds Contents/Info.plist to show that the inner layout alone is
        // not enough without a dot in the name.
        m_disk.write("Contents/Contents/Info.plist");
        m_disk.write("App.xcodeproj/project.pbxproj");
        m_disk.mkdir("Empty.xcodeproj");
        fs::create_directory_symlink(disk / "Plain", disk / "LinkToFolder");
        // This link points at the Data volume's root, not at a folder on Disk.
        fs::create_directory_symlink(m_data.path(), disk / "LinkToVolume");
        fs::create_directory_symlink(disk / "Plain", disk / "Linked.app");
        fs::create_symlink(disk / "file.txt", disk / "LinkToFile");
        // The target "nowhere" is never created, so this link stays broken.
        fs::create_symlink(disk / "nowhere", disk / "Broken");
    }

    // Sets the window's mode before every query because CkItemType reads allFolderViewMode. Going
    // by the cases, 0 means a folder row in normal mode, 1 a row only in show-all mode, and -1 no
    // row. For example, ".dot" gives -1 with showAll false and 1 with showAll true.
    int kind(const std::string& name, bool showAll)
    {
        window().allFolderViewMode = showAll;
        return window().CkItemType(rt::GetTrueFolderItem("Disk:" + name));
    }
};

TEST_F(ItemKindTest, KindsInBothModes)
{
    struct Case {
        const char* name;
        int normal;
        int showAll;
    };
    // Each case gives the expected kind in normal and show-all mode; any name that is -1 in both
    // modes never becomes a tree row.
    const Case cases[] = {
        {"Plain", 0, 0},          {".dot", -1, 1},
        {"Hidden", -1, 1},    // listed in the folder's .hidden
        {"file.txt", -1, -1}, // no folder in either mode
        {"Mail.app", -1, 1},  // a folder (type "fold") named .app
        {"Kit.bundle", -1, 1},    {"Clock.wdgt", -1, 1},
        {"Photo.Library", -1, 1},                            // dotted, with Contents/Info.plist
        {"Photo.Other", 0, 0},                               // Contents without Info.plist
        {"Contents", 0, 0},                                  // no dot: never a package
        {"App.xcodeproj", -1, 1}, {"Empty.xcodeproj", 0, 0}, // no project.pbxproj
        {"LinkToFolder", 0, 0},                              // an alias to a folder
        {"LinkToVolume", 0, 0},                              // an alias to a disk
        {"Linked.app", 0, 0},                                // ".app" counts only for real folders
        {"LinkToFile", -1, -1},   {"Broken", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kind(c.name, false), c.normal) << c.name;
        EXPECT_EQ(kind(c.name, true), c.showAll) << c.name << " in show-all mode";
    }
    // A default-constructed FolderItem, which names no item, yields -1.
    EXPECT_EQ(window().CkItemType(rt::FolderItem()), -1);
}

// A folder whose Mac type is set to APPL behaves like a package: hidden normally and shown in
// show-all mode.
TEST_F(ItemKindTest, AnApplicationTypeIsNoFolderRow)
{
    m_disk.mkdir("Tool");
    rt::FolderItem tool = rt::GetTrueFolderItem("Disk:Tool");
    tool.SetMacType("APPL");
    // The type lives in user attributes; where the file system drops it, the read-back differs and
    // the test cannot run.
    if (tool.MacType() != "APPL")
        GTEST_SKIP() << "the temp folder's file system keeps no user attributes";
    EXPECT_EQ(kind("Tool", false), -1);
    EXPECT_EQ(kind("Tool", true), 1);
}

TEST_F(ItemKindTest, ExpandingListsFoldersOnlyWithTheirKindsPictures)
{
    // Building the window and letting its workers finish first keeps the expansion from racing the
    // initial load.
    window();
    finishWorkers();
    list().SetExpanded(rowOf("Disk:"), true);
    // Only kind-0 entries appear, in case-insensitive name order, with Work coming from the base
    // fixture. Folders end in a colon and links do not, and Data follows as the next volume.
    const std::vector<std::string> expected = {"Disk:",
                                               "Disk:Contents:",
                                               "Disk:Empty.xcodeproj:",
                                               "Disk:Linked.app",
                                               "Disk:LinkToFolder",
                                               "Disk:LinkToVolume",
                                               "Disk:Photo.Other:",
                                               "Disk:Plain:",
                                               "Disk:Work:",
                                               "Data:"};
    EXPECT_EQ(rowPaths(), expected);
    EXPECT_EQ(list().RowPicture(rowOf("Disk:Plain:")), pictures::foldericon2());
    EXPECT_EQ(list().RowPicture(rowOf("Disk:LinkToFolder")), pictures::aliasfoldericon());
    EXPECT_EQ(list().RowPicture(rowOf("Disk:LinkToVolume")), pictures::aliasfoldericon());
    EXPECT_EQ(list().RowPicture(rowOf("Disk:")), pictures::diskicon2());
    EXPECT_EQ(list().Cell(rowOf("Disk:Plain:"), tovarin::TREE_COLUMN_NAME), "Plain");
    // The volume row sits at level 2, so its children are at level 3.
    EXPECT_EQ(list().Cell(rowOf("Disk:Plain:"), tovarin::TREE_COLUMN_LEVEL), "3");
    EXPECT_EQ(list().Cell(rowOf("Disk:"), tovarin::TREE_COLUMN_LEVEL), "2");

    // Show-all mode applies from the next listing on, with the plain picture
    // of its own for the rows it adds.
    window().allFolderViewMode = true;
    // Changing the mode alone leaves the open listing as it was, so the row for .dot appears only
    // after collapsing and expanding.
    EXPECT_EQ(rowOf("Disk:.dot:"), -1);
    list().SetExpanded(rowOf("Disk:"), false);
    list().SetExpanded(rowOf("Disk:"), true);
    ASSERT_GE(rowOf("Disk:.dot:"), 0);
    EXPECT_EQ(list().RowPicture(rowOf("Disk:.dot:")), pictures::foldericon4());
    EXPECT_EQ(list().RowPicture(rowOf("Disk:Mail.app:")), pictures::foldericon4());
    // Files and broken links remain unlisted even in show-all mode, matching their -1 in both
    // columns above.
    EXPECT_EQ(rowOf("Disk:file.txt"), -1);
    EXPECT_EQ(rowOf("Disk:Broken"), -1);
}

// The user's folders under a home on volume Disk, named by user-dirs.dirs.
class FolderIconTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        // The home lives on the Disk volume, and HOME points there so that the `$HOME` paths in
        // user-dirs.dirs resolve into it.
        m_home = m_disk.mkdir("home/bob");
        m_homeVariable.emplace("HOME", m_home.string());
        // Only the videos and desktop folders are renamed. Every other special folder falls back
        // to its default name, as the Downloads and Music cases show.
        m_config.write("user-dirs.dirs",
                       "XDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
    void TearDown() override
    {
        // The HOME override ends before the base fixture tears down.
        m_homeVariable.reset();
        TreeTest::TearDown();
    }

    std::shared_ptr<rt::Picture> icon(const std::string& path)
    {
        // ShowFolderIcon resolves the path and returns the picture for that item.
        return window().ShowFolderIcon(rt::GetTrueFolderItem(path));
    }

    fs::path m_home;
    std::optional<rt::testing::ScopedEnv> m_homeVariable;
};

TEST_F(FolderIconTest, SpecialFoldersOfTheHomeAndTheStartupVolume)
{
    // Videos is created as well, so that a default name the file overrides can be checked against
    // its replacement, Filme.
    for (const char* name : {"Filme", "Schreibtisch", "Downloads", "Documents", "Music", "Pictures", "Public",
                             "Sites", "Library", "Music/Sub", "Videos"})
        m_disk.mkdir(std::string("home/bob/") + name);
    // Developer exists on both volumes; only the one on the start-up volume Disk gets its own
    // picture.
    m_disk.mkdir("Developer");
    m_data.mkdir("Developer");

    struct Case {
        const char* path;
        std::shared_ptr<rt::Picture> (*picture)();
    };
    // The pictures are compared by the shared pointer each factory returns, so every factory must
    // hand back the same instance on each call.
    const Case cases[] = {
        {"Disk:home:bob:", pictures::UserHomefoldericon},
        {"Disk:home:bob:Filme:", pictures::Moviesfoldericon}, // the XDG videos folder
        {"Disk:home:bob:Videos:", pictures::foldericon2},     // not the videos folder here
        {"Disk:home:bob:Schreibtisch:", pictures::Desktopfoldericon},
        {"Disk:home:bob:Downloads:", pictures::Downloadsfoldericon}, // defaults where the file is silent
        {"Disk:home:bob:Documents:", pictures::Documentsfoldericon},
        {"Disk:home:bob:Music:", pictures::Musicfoldericon},
        {"Disk:home:bob:Pictures:", pictures::Picturesfoldericon},
        {"Disk:home:bob:Public:", pictures::Publicfoldericon},
        {"Disk:home:bob:Sites:", pictures::Sitesfoldericon},
        {"Disk:home:bob:Library:", pictures::Libraryfoldericon},
        {"Disk:home:bob:Music:Sub:", pictures::foldericon2}, // only whole paths match
        {"Disk:Developer:", pictures::Developerfoldericon},  // on the start-up volume
        {"Data:Developer:", pictures::foldericon2},
        {"Disk:Work:", pictures::foldericon2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(icon(c.path), c.picture()) << c.path;

    // An alias gets the alias picture even when it points at a special folder.
    fs::create_directory_symlink(m_home / "Music", m_disk.path() / "MusicLink");
    EXPECT_EQ(icon("Disk:MusicLink"), pictures::aliasfoldericon());
    // A FolderItem that names nothing gets the plain folder picture.
    EXPECT_EQ(window().ShowFolderIcon(rt::FolderItem()), pictures::foldericon2());

    // The rows of a listing get the same pictures.
    window().ShowListBoxBaseDir(rt::GetFolderItem("Disk:home:bob:"), 5);
    EXPECT_EQ(list().RowPicture(rowOf("Disk:home:bob:Filme:")), pictures::Moviesfoldericon());
    EXPECT_EQ(list().RowPicture(rowOf("Disk:home:bob:Videos:")), pictures::foldericon2());
}

} // namespace

#include "rt/files/folderitem.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "filesfixture.h"

namespace {

namespace fs = std::filesystem;

using rt::testing::readFile;

std::vector<std::string> names(const rt::FolderItem& folder)
{
    std::vector<std::string> out;
    for (int i = 1; i <= folder.Count(); ++i)
        out.push_back(folder.TrueItem(i).Name());
    return out;
}

// Names in a folder that start with ".tovarin-": temporaries left behind.
std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tovarin-", 0) == 0)
            out.push_back(entry.path().string());
    return out;
}

bool userAttributesWork(const std::string& path)
{
    return ::setxattr(path.c_str(), "user.tovarin.probe", "1", 1, 0) == 0;
}

using FolderListingTest = VolumesFixture;

TEST_F(FolderListingTest, ItemsStandInNameOrderAndHiddenOnesAreInvisible)
{
    for (const char* name : {"b", "A", "a", ".dot", "C", "hidden.txt"})
        write(std::string("Disk/") + name);
    write("Disk/.hidden", "hidden.txt\r\nnot-here\n");
    const rt::FolderItem disk = rt::GetFolderItem("Disk:");
    ASSERT_EQ(disk.Count(), 7);
    EXPECT_EQ(names(disk), (std::vector<std::string>{".dot", ".hidden", "A", "a", "b", "C", "hidden.txt"}));
    std::vector<bool> visible;
    for (int i = 1; i <= disk.Count(); ++i)
        visible.push_back(disk.TrueItem(i).Visible());
    EXPECT_EQ(visible, (std::vector<bool>{false, false, true, true, true, true, false}));
    EXPECT_TRUE(disk.Item(0).IsNil());
    EXPECT_TRUE(disk.Item(8).IsNil());
    EXPECT_TRUE(disk.Visible());
    EXPECT_EQ(disk.Child("b").Count(), 0);
}

TEST_F(FolderListingTest, TheSystemsFoldersAreInvisibleOnlyAtTheStartupVolumesRoot)
{
    for (const char* folder :
         {"Disk/usr", "Disk/lib64", "Disk/lost+found", "Disk/Documents", "Disk/sub/usr", "Data/usr"})
        fs::create_directories(path(folder));
    EXPECT_FALSE(rt::GetFolderItem("Disk:usr:").Visible());
    EXPECT_FALSE(rt::GetFolderItem("Disk:lib64:").Visible());
    EXPECT_FALSE(rt::GetFolderItem("Disk:lost+found:").Visible());
    EXPECT_TRUE(rt::GetFolderItem("Disk:Documents:").Visible());
    EXPECT_TRUE(rt::GetFolderItem("Disk:sub:usr:").Visible());
    EXPECT_TRUE(rt::GetFolderItem("Data:usr:").Visible());
}

TEST_F(FolderListingTest, DeletingItemOneMovesTheNextUp)
{
    // As the helper's order loop does: take item i, delete it, take item i
    // again. The stepped clock lets rt keep listings, as it does for a
    // folder that has been quiet for a while.
    rt::testing::ScopedManualClock clock;
    for (const char* name : {"_order_1", "_order_2", "_order_3", "keep"})
        write(std::string("Disk/hand/") + name);
    rt::FolderItem hand = rt::GetFolderItem("Disk:hand:");
    const int count = hand.Count();
    std::vector<std::string> taken;
    int index = 1;
    for (int round = 0; round < count; ++round) {
        rt::FolderItem item = hand.Item(index);
        if (item.Name().rfind("_order_", 0) == 0) {
            taken.push_back(item.Name());
            ASSERT_EQ(rt::testing::errorCode(item.remove()), 0);
        } else {
            ++index;
        }
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"_order_1", "_order_2", "_order_3"}));
    EXPECT_EQ(names(hand), std::vector<std::string>{"keep"});
}

TEST_F(FolderListingTest, ChangesToAnOldFolderAreSeenEvenWithItsTimePutBack)
{
    // By the stepped clock the folder's last change lies long ago, so its
    // listing is kept after the first reading.
    rt::testing::ScopedManualClock clock;
    write("Disk/old/a");
    write("Disk/old/b");
    const std::string folder = path("Disk/old");
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), longAgo, 0), 0);
    const rt::FolderItem old = rt::GetFolderItem("Disk:old:");
    ASSERT_EQ(names(old), (std::vector<std::string>{"a", "b"}));
    // Changed behind rt's back, its modification time restored.
    ASSERT_EQ(::unlink((folder + "/a").c_str()), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), longAgo, 0), 0);
    EXPECT_EQ(names(old), std::vector<std::string>{"b"});
}

TEST_F(FolderListingTest, TrueItemsGivesTheItemsOfTrueItemFromOneReading)
{
    for (const char* name : {"b", "A", ".dot", "sub/x"})
        write(std::string("Disk/f/") + name);
    symlink("sub", "Disk/f/link");
    symlink("missing", "Disk/f/dangling");
    const rt::FolderItem folder = rt::GetFolderItem("Disk:f:");
    std::vector<std::string> all, oneByOne;
    for (const rt::FolderItem& item : folder.TrueItems())
        all.push_back(item.AbsolutePath());
    for (int i = 1; i <= folder.Count(); ++i)
        oneByOne.push_back(folder.TrueItem(i).AbsolutePath());
    EXPECT_EQ(all, oneByOne);
    EXPECT_EQ(all, (std::vector<std::string>{"Disk:f:.dot", "Disk:f:A", "Disk:f:b", "Disk:f:dangling",
                                             "Disk:f:link", "Disk:f:sub:"}));

    // Through an alias to a folder, as Count; nothing of anything else.
    EXPECT_EQ(rt::GetTrueFolderItem("Disk:f:link").TrueItems(),
              std::vector<rt::FolderItem>{rt::GetTrueFolderItem("Disk:f:link:x")});
    for (const char* path : {"Disk:f:b", "Disk:f:gone", "Disk:f:dangling", "Disk:f:sub:x"})
        EXPECT_TRUE(rt::GetTrueFolderItem(path).TrueItems().empty()) << path;
}

// Visible answers from the ".hidden" list as it is at the call, whether the
// list was read anew or kept from an earlier call. With the real clock every
// change here is too recent for the list to be kept; with the stepped clock
// the list lies long ago and is kept, and must still never answer from an
// older version.
class HiddenListTest : public VolumesFixture, public testing::WithParamInterface<bool> {};

TEST_P(HiddenListTest, VisibleFollowsEveryChangeOfTheList)
{
    const bool kept = GetParam();
    std::optional<rt::testing::ScopedManualClock> clock;
    if (kept)
        clock.emplace();
    for (const char* name : {"a", "b", "c"})
        mkdir(std::string("Disk/") + name);
    const std::string list = path("Disk/.hidden");
    const auto hiddenNow = [] {
        std::string out;
        for (const char* name : {"a", "b", "c"})
            if (!rt::GetFolderItem(std::string("Disk:") + name).Visible())
                out += name;
        return out;
    };
    const auto inPlace = [&](const std::string& text) {
        // Truncated and written again: the same inode.
        write("Disk/.hidden", text);
    };

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* hidden;
        bool keptToo; // false: the change can look unchanged to a kept list (see below)
    };
    const Step steps[] = {
        {"no list", [] {}, "", true},
        {"new list", [&] { inPlace("a\n"); }, "a", true},
        {"longer in place", [&] { inPlace("a\nb\n"); }, "ab", true},
        {"CR LF in place", [&] { inPlace("c\r\n"); }, "c", true},
        {"replaced by a rename",
         [&] {
             write("Disk/.hidden.new", "b");
             fs::rename(list + ".new", list);
         },
         "b", true},
        // Same inode, same size, modification time put back: only the
        // change time differs, and within one tick of the file system's
        // clock not even that. The rule that recent lists are never kept
        // covers it; the stepped clock overrides that rule.
        {"same size in place, time put back",
         [&] {
             struct stat st {};
             ::stat(list.c_str(), &st);
             inPlace("c");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, list.c_str(), times, 0);
         },
         "c", false},
        {"a folder",
         [&] {
             fs::remove(list);
             mkdir("Disk/.hidden");
         },
         "", true},
        {"a pipe, never waited on",
         [&] {
             fs::remove(list);
             ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
         },
         "", true},
        {"an alias to a list",
         [&] {
             fs::remove(list);
             write("lists/one", "a\n");
             write("lists/two", "b\n");
             symlink(path("lists/one"), "Disk/.hidden");
         },
         "a", true},
        {"the alias turned to another list",
         [&] {
             fs::remove(list);
             symlink(path("lists/two"), "Disk/.hidden");
         },
         "b", true},
    };
    for (const Step& step : steps) {
        if (kept && !step.keptToo)
            continue;
        step.change();
        EXPECT_EQ(hiddenNow(), step.hidden) << step.what;
        EXPECT_EQ(hiddenNow(), step.hidden) << step.what << ", asked again";
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, HiddenListTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ListKept" : "ListReadAnew"; });

using AliasTest = VolumesFixture;

TEST_F(AliasTest, GetFolderItemFollowsAndTrueItemDoesNot)
{
    mkdir("Disk/Docs/Sub");
    symlink("Docs", "Disk/link");
    symlink(path("Data"), "Disk/toData");
    symlink("missing.txt", "Disk/dangling");
    symlink("loop", "Disk/loop");

    const rt::FolderItem followed = rt::GetFolderItem("Disk:link");
    EXPECT_EQ(followed.AbsolutePath(), "Disk:Docs:");
    EXPECT_TRUE(followed.Directory());
    EXPECT_FALSE(followed.Alias());
    EXPECT_EQ(followed.MacType(), "fold");

    const rt::FolderItem alias = rt::GetTrueFolderItem("Disk:link");
    EXPECT_EQ(alias.AbsolutePath(), "Disk:link"); // an alias row carries no final ":"
    EXPECT_TRUE(alias.Alias());
    EXPECT_FALSE(alias.Directory());
    EXPECT_EQ(alias.MacType(), "fdrp");
    EXPECT_EQ(alias.Child("Sub").AbsolutePath(), "Disk:link:Sub:");
    EXPECT_EQ(alias.Count(), 1);
    EXPECT_EQ(rt::GetTrueFolderItem("Disk:toData").MacType(), "hdsk");

    // A link to nothing: followed, its target's place, which can be made;
    // not followed, the link itself, which exists.
    EXPECT_EQ(rt::GetFolderItem("Disk:dangling").AbsolutePath(), "Disk:missing.txt");
    EXPECT_FALSE(rt::GetFolderItem("Disk:dangling").Exists());
    EXPECT_TRUE(rt::GetTrueFolderItem("Disk:dangling").Exists());
    EXPECT_TRUE(rt::GetFolderItem("Disk:loop").IsNil());
    EXPECT_FALSE(rt::GetTrueFolderItem("Disk:loop").IsNil());

    // The same through a folder's items and children.
    const rt::FolderItem disk = rt::GetFolderItem("Disk:");
    std::vector<std::string> itemPaths, truePaths;
    for (int i = 1; i <= disk.Count(); ++i) {
        const rt::FolderItem item = disk.Item(i);
        itemPaths.push_back(item.IsNil() ? "nil" : item.AbsolutePath());
        truePaths.push_back(disk.TrueItem(i).AbsolutePath());
    }
    EXPECT_EQ(itemPaths,
              (std::vector<std::string>{"Disk:missing.txt", "Disk:Docs:", "Disk:Docs:", "nil", "Data:"}));
    EXPECT_EQ(truePaths,
              (std::vector<std::string>{"Disk:dangling", "Disk:Docs:", "Disk:link", "Disk:loop", "Disk:toData"}));
    EXPECT_EQ(disk.Child("link"), followed);
    EXPECT_EQ(disk.TrueChild("link"), alias);
}

TEST_F(AliasTest, TypeAndCreatorLiveInUserAttributes)
{
    write("Disk/prefs");
    if (!userAttributesWork(path("Disk/prefs")))
        GTEST_SKIP() << "no user extended attributes here";
    rt::FolderItem file = rt::GetFolderItem("Disk:prefs");
    EXPECT_EQ(file.MacType(), "");
    file.SetMacType("pref");
    file.SetMacCreator("MACS");
    EXPECT_EQ(file.MacType(), "pref");
    EXPECT_EQ(file.MacCreator(), "MACS");
    // An alias to a file shows its target's codes.
    symlink("prefs", "Disk/prefs alias");
    EXPECT_EQ(rt::GetTrueFolderItem("Disk:prefs alias").MacType(), "pref");
    // A folder's own code wins over "fold".
    rt::FolderItem app = rt::GetFolderItem("Disk:Mail.app:");
    ASSERT_TRUE(app.createFolder().ok());
    EXPECT_EQ(app.MacType(), "fold");
    app.SetMacType("APPL");
    EXPECT_EQ(app.MacType(), "APPL");
}

using FileOperationTest = VolumesFixture;

TEST_F(FileOperationTest, CopyIntoAFolderKeepsTheNameAndEverythingInside)
{
    write("Disk/Proj/readme.txt", "hello");
    write("Disk/Proj/src/main.c", "int main;");
    symlink("readme.txt", "Disk/Proj/link");
    ::chmod(path("Disk/Proj/src/main.c").c_str(), 0751);
    const bool attributes = userAttributesWork(path("Disk/Proj/readme.txt"));
    rt::GetFolderItem("Disk:Proj:readme.txt").SetMacType("TEXT");

    rt::FolderItem proj = rt::GetFolderItem("Disk:Proj:");
    EXPECT_EQ(rt::testing::errorCode(proj.copyTo(rt::GetFolderItem("Data:"))), 0);
    EXPECT_EQ(readFile(path("Data/Proj/readme.txt")), "hello");
    EXPECT_EQ(readFile(path("Data/Proj/src/main.c")), "int main;");
    EXPECT_TRUE(fs::is_symlink(path("Data/Proj/link")));
    EXPECT_EQ(fs::read_symlink(path("Data/Proj/link")), "readme.txt");
    struct stat st {};
    ASSERT_EQ(::stat(path("Data/Proj/src/main.c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    if (attributes) {
        EXPECT_EQ(rt::GetFolderItem("Data:Proj:readme.txt").MacType(), "TEXT");
    }
    EXPECT_TRUE(leftovers(path()).empty());
    EXPECT_TRUE(proj.Exists());

    // To a child that does not exist: under that name.
    EXPECT_EQ(rt::testing::errorCode(proj.copyTo(rt::GetFolderItem("Data:").Child("Proj 1"))), 0);
    EXPECT_EQ(readFile(path("Data/Proj 1/readme.txt")), "hello");
}

TEST_F(FileOperationTest, CopyAndMoveNeverReplaceAnItem)
{
    write("Disk/a.txt", "new");
    write("Data/a.txt", "old");
    rt::FolderItem a = rt::GetFolderItem("Disk:a.txt");
    EXPECT_EQ(rt::testing::errorCode(a.copyTo(rt::GetFolderItem("Data:"))), EEXIST);
    EXPECT_EQ(rt::testing::errorCode(a.moveTo(rt::GetFolderItem("Data:a.txt"))), EEXIST);
    EXPECT_EQ(readFile(path("Data/a.txt")), "old");
    EXPECT_EQ(readFile(path("Disk/a.txt")), "new");
    // A nil destination is a failure, not a crash.
    EXPECT_EQ(rt::testing::errorCode(a.copyTo(rt::FolderItem())), EINVAL);
}

TEST_F(FileOperationTest, AFolderIsNeverCopiedOrMovedIntoItself)
{
    write("Disk/Proj/sub/x", "x");
    rt::FolderItem proj = rt::GetFolderItem("Disk:Proj:");
    EXPECT_EQ(rt::testing::errorCode(proj.copyTo(rt::GetFolderItem("Disk:Proj:sub:"))), EINVAL);
    EXPECT_EQ(rt::testing::errorCode(proj.moveTo(rt::GetFolderItem("Disk:Proj:sub:"))), EINVAL);
    EXPECT_EQ(names(rt::GetFolderItem("Disk:Proj:sub:")), std::vector<std::string>{"x"});
}

TEST_F(FileOperationTest, MoveRenamesWithinOneFileSystem)
{
    write("Disk/f/x.txt", "x");
    struct stat before {};
    ::stat(path("Disk/f/x.txt").c_str(), &before);
    rt::FolderItem f = rt::GetFolderItem("Disk:f:");
    EXPECT_EQ(rt::testing::errorCode(f.moveTo(rt::GetFolderItem("Data:"))), 0);
    EXPECT_FALSE(f.Exists());
    struct stat after {};
    ASSERT_EQ(::stat(path("Data/f/x.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FileOperationTest, MoveToAnotherFileSystemCopiesThenRemoves)
{
    // /dev/shm is a memory file system, apart from the temp folder's.
    struct stat shm {
    }, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system";
    char pattern[] = "/dev/shm/tovarin-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    rt::SetVolumeTable({{"Disk", path("Disk")}, {"Other", other}});
    write("Disk/f/x.txt", "x");
    symlink("x.txt", "Disk/f/l");
    rt::FolderItem f = rt::GetFolderItem("Disk:f:");
    EXPECT_EQ(rt::testing::errorCode(f.moveTo(rt::GetFolderItem("Other:"))), 0);
    EXPECT_FALSE(f.Exists());
    EXPECT_EQ(readFile(other + "/f/x.txt"), "x");
    EXPECT_TRUE(fs::is_symlink(other + "/f/l"));
    EXPECT_TRUE(leftovers(other).empty());
    fs::remove_all(other);
}

TEST_F(FileOperationTest, DeleteTakesOnlyEmptyFoldersAndNeverFollowsAliases)
{
    write("Disk/full/x", "x");
    write("Data/precious", "keep");
    symlink(path("Data"), "Disk/full/toData");
    rt::FolderItem full = rt::GetFolderItem("Disk:full:");
    EXPECT_EQ(rt::testing::errorCode(full.remove()), ENOTEMPTY);
    EXPECT_TRUE(full.Exists());
    rt::FolderItem alias = rt::GetTrueFolderItem("Disk:full:toData");
    EXPECT_TRUE(full.removeTree().ok());
    EXPECT_FALSE(full.Exists());
    EXPECT_EQ(readFile(path("Data/precious")), "keep");
    EXPECT_FALSE(alias.Exists());
}

TEST_F(FileOperationTest, CreateFolderReportsAnExistingItem)
{
    rt::FolderItem folder = rt::GetFolderItem("Disk:new:");
    EXPECT_EQ(rt::testing::errorCode(folder.createFolder()), 0);
    EXPECT_TRUE(folder.Directory());
    EXPECT_EQ(rt::testing::errorCode(folder.createFolder()), EEXIST);
    const auto again = folder.createFolder();
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().message.find(path("Disk/new")), std::string::npos);
}

TEST_F(FileOperationTest, MovingToTheTrashRecordsWhereItCameFrom)
{
    ScopedEnv data("XDG_DATA_HOME", path("data"));
    write("Disk/my file.txt", "1");
    const rt::FolderItem trash = rt::GetFolderItem("Disk:my file.txt").trashFolder().valueOr(rt::FolderItem());
    ASSERT_FALSE(trash.IsNil());
    EXPECT_EQ(trash.ShellPath(), path("data/Trash/files"));
    for (int round = 0; round < 2; ++round) {
        write("Disk/my file.txt", std::to_string(round));
        rt::FolderItem item = rt::GetFolderItem("Disk:my file.txt");
        EXPECT_EQ(rt::testing::errorCode(item.moveTo(trash)), 0);
    }
    EXPECT_EQ(readFile(path("data/Trash/files/my file.txt")), "0");
    EXPECT_EQ(readFile(path("data/Trash/files/my file.txt 2")), "1");
    const std::string info = readFile(path("data/Trash/info/my file.txt.trashinfo"));
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + path("Disk") + "/my%20file.txt\nDeletionDate=", 0), 0u) << info;
}

// The trash's "files" or "info" folder swapped for a link to another folder
// once the trash was found: the move writes nothing there, through the link
// or otherwise, and the item stays where it was.
TEST_F(FileOperationTest, MovingToTheTrashNeverActsThroughALinkInPlaceOfItsFolders)
{
    struct Row {
        const char* name;
        const char* swapped;
    };
    for (const Row& row : {Row{"files a link", "files"}, Row{"info a link", "info"}}) {
        fs::remove_all(path("data"));
        fs::remove_all(path("elsewhere"));
        ScopedEnv data("XDG_DATA_HOME", path("data"));
        write("Disk/x.txt", "x");
        const rt::FolderItem trash = rt::GetFolderItem("Disk:x.txt").trashFolder().valueOr(rt::FolderItem());
        ASSERT_FALSE(trash.IsNil()) << row.name;
        fs::create_directories(path("elsewhere"));
        const std::string swapped = path("data/Trash/") + row.swapped;
        fs::rename(swapped, path("data/Trash/") + row.swapped + ".kept");
        fs::create_directory_symlink(path("elsewhere"), swapped);

        rt::FolderItem item = rt::GetFolderItem("Disk:x.txt");
        EXPECT_FALSE(item.moveTo(trash).ok()) << row.name;

        EXPECT_TRUE(fs::is_empty(path("elsewhere"))) << row.name;
        EXPECT_EQ(readFile(path("Disk/x.txt")), "x") << row.name;
        // No record is left behind in the trash's own folders either.
        for (const std::string folder : {"files", "info"}) {
            const std::string real = path("data/Trash/") + folder + (folder == row.swapped ? ".kept" : "");
            EXPECT_TRUE(fs::is_empty(real)) << row.name << ": " << folder;
        }
    }
}

// A long name and its record's name (NAME.trashinfo) both fit the folders'
// 255 bytes: the name gives way from its end, never inside a character,
// and the record keeps the whole path.
TEST_F(FileOperationTest, MovingALongNameToTheTrashGivesItANameThatFits)
{
    ScopedEnv data("XDG_DATA_HOME", path("data"));
    const std::string e = "\xc3\xa9"; // two bytes
    const auto times = [&e](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += e;
        return text;
    };
    const std::string name = times(125); // 250 bytes
    const rt::FolderItem trash = rt::GetFolderItem("Disk:a").trashFolder().valueOr(rt::FolderItem());
    ASSERT_FALSE(trash.IsNil());
    for (int round = 0; round < 2; ++round) {
        write("Disk/" + name, std::to_string(round));
        rt::FolderItem item = rt::GetFolderItem("Disk:" + name);
        EXPECT_EQ(rt::testing::errorCode(item.moveTo(trash)), 0);
    }
    // 245 bytes leave room for ".trashinfo": 122 characters (244 bytes).
    EXPECT_EQ(readFile(path("data/Trash/files/") + times(122)), "0");
    EXPECT_EQ(readFile(path("data/Trash/files/") + times(121) + " 2"), "1");
    const std::string info = readFile(path("data/Trash/info/") + times(121) + " 2.trashinfo");
    std::string whole;
    for (int i = 0; i < 125; ++i)
        whole += "%C3%A9";
    EXPECT_NE(info.find("/" + whole + "\n"), std::string::npos) << info;
}

} // namespace

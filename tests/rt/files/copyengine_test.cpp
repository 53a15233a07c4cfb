// The copy engine of rt's file operations and TovarinHelper: what a copy
// keeps, where a stop leaves things, that placing never replaces an item
// unasked, and what the temporary log hears.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "rt/files/copyengine.h"
#include "rt/files/internal.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::vector<std::string>;
using rt::engine::Clash;
using rt::engine::Target;

// A temp folder "Disk" and a folder "Shm" on /dev/shm, another file system.
class CopyEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_tmp.path() / "Disk");
        fs::create_directories(m_shm.path() / "Shm");
    }

    std::string disk(const std::string& relative = {}) const { return join(m_tmp.path() / "Disk", relative); }
    std::string shm(const std::string& relative = {}) const { return join(m_shm.path() / "Shm", relative); }
    static void write(const std::string& path, const std::string& content = {})
    {
        rt::testing::writeFile(path, content);
    }

    // The items below a folder, sorted: "name=content" for a file (large
    // ones by size), "name/" for a folder, "name->target" for a link.
    // Hidden items are listed too, so a temporary item left behind shows.
    static Tree tree(const std::string& folder)
    {
        Tree items;
        if (!fs::exists(folder))
            return items;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string relative = it->path().lexically_relative(folder).string();
            if (it->is_symlink()) {
                items.push_back(relative + "->" + fs::read_symlink(it->path()).string());
            } else if (it->is_directory()) {
                items.push_back(relative + "/");
            } else {
                const std::string content = rt::testing::readFile(it->path());
                items.push_back(relative + "="
                                + (content.size() > 64 ? std::to_string(content.size()) + " bytes" : content));
            }
        }
        std::sort(items.begin(), items.end());
        return items;
    }
    static Target into(const std::string& folder, const std::string& name, Clash clash = Clash::Number)
    {
        return Target{folder, [name](int n) { return n == 0 ? name : name + "." + std::to_string(n); }, 0, clash};
    }
    static rt::engine::KeepGoing always()
    {
        return [] { return true; };
    }
    // Answers true `calls` times, then false.
    static rt::engine::KeepGoing stopAfter(int calls, int& asked)
    {
        return [calls, &asked] { return ++asked <= calls; };
    }

    rt::testing::TempDir m_tmp;
    rt::testing::TempDir m_shm{"/dev/shm"};

private:
    static std::string join(const fs::path& root, const std::string& relative)
    {
        return relative.empty() ? root.string() : (root / relative).string();
    }
};

TEST_F(CopyEngineTest, CopyKeepsContentModeTimesAttributesAndLinks)
{
    write(disk("src/dir/a"), "alpha");
    write(disk("src/dir/sub/b"), "beta");
    ::chmod(disk("src/dir/a").c_str(), 0640);
    ::chmod(disk("src/dir/sub").c_str(), 0750);
    const timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, disk("src/dir/a").c_str(), times, 0);
    ::setxattr(disk("src/dir/a").c_str(), "user.tovarin.type", "TEXT", 4, 0);
    fs::create_symlink("a", disk("src/dir/link"));
    fs::create_directories(disk("dst"));

    auto copied = rt::engine::CopyItem(disk("src/dir"), into(disk("dst"), "dir"), always());

    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_EQ(copied.value(), "dir");
    EXPECT_EQ(tree(disk("dst")), (Tree{"dir/", "dir/a=alpha", "dir/link->a", "dir/sub/", "dir/sub/b=beta"}));
    struct stat st {};
    ::stat(disk("dst/dir/a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    ::stat(disk("dst/dir/sub").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    char type[8] = {};
    EXPECT_EQ(::getxattr(disk("dst/dir/a").c_str(), "user.tovarin.type", type, sizeof type), 4);
    EXPECT_STREQ(type, "TEXT");
}

TEST_F(CopyEngineTest, AStoppedCopyLeavesNothingBehind)
{
    for (int i = 0; i < 40; ++i)
        write(disk("src/tree/d" + std::to_string(i % 4) + "/f" + std::to_string(i)), "x");
    // A large file crossing file systems is asked about between its pieces.
    write(shm("big"), std::string(200 << 20, 'b'));
    write(disk("dst/keep"), "k");
    struct Row {
        const char* name;
        std::string source;
        int calls;
    };
    const Row rows[] = {
        {"AtTheStart", disk("src/tree"), 0},
        {"HalfWayThroughATree", disk("src/tree"), 20},
        {"InsideALargeFile", shm("big"), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int asked = 0;
        auto copied = rt::engine::CopyItem(row.source, into(disk("dst"), "copy"), stopAfter(row.calls, asked));

        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error().code, rt::engine::STOPPED);
        EXPECT_EQ(asked, row.calls + 1);
        EXPECT_EQ(tree(disk("dst")), Tree{"keep=k"});
    }
}

TEST_F(CopyEngineTest, PlacingTakesTheNextNameWhenTheNameWasTakenMeanwhile)
{
    write(disk("dst/a.txt"), "taken meanwhile");
    write(disk("dst/a.txt.1"), "also taken");
    write(disk("dst/.tovarin-copy-x"), "finished");

    auto placed = rt::engine::PlaceItem(disk("dst/.tovarin-copy-x"), into(disk("dst"), "a.txt"));

    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed.value(), "a.txt.2");
    EXPECT_EQ(tree(disk("dst")), (Tree{"a.txt.1=also taken", "a.txt.2=finished", "a.txt=taken meanwhile"}));
}

TEST_F(CopyEngineTest, ReplacePutsTheNewItemInPlaceAndRemovesTheOld)
{
    write(disk("src/d/new"), "n");
    write(disk("dst/d/old1"), "o");
    write(disk("dst/d/deep/old2"), "o");

    auto copied = rt::engine::CopyItem(disk("src/d"), into(disk("dst"), "d", Clash::Replace), always());

    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
}

TEST_F(CopyEngineTest, ReplaceRefusesToRemoveTheSourceOrAFolderThatHoldsIt)
{
    write(disk("f/inner"), "i");
    write(disk("file"), "f");
    const Tree before = tree(disk());
    struct Row {
        const char* name;
        std::string source;
        std::string folder;
        std::string target;
    };
    const Row rows[] = {
        {"TheSourceItself", disk("file"), disk(), "file"},
        {"AFolderHoldingTheSource", disk("f/inner"), disk(), "f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto copied = rt::engine::CopyItem(row.source, into(row.folder, row.target, Clash::Replace), always());
        auto moved = rt::engine::MoveItem(row.source, into(row.folder, row.target, Clash::Replace), always());

        EXPECT_EQ(copied.error().code, EBUSY);
        EXPECT_EQ(moved.error().code, EBUSY);
        EXPECT_EQ(tree(disk()), before);
    }
}

TEST_F(CopyEngineTest, MoveWithinOneFileSystemIsARename)
{
    write(disk("src/d/f"), "x");
    fs::create_directories(disk("dst"));
    struct stat before {};
    ::stat(disk("src/d/f").c_str(), &before);

    auto moved = rt::engine::MoveItem(disk("src/d"), into(disk("dst"), "d"), always());

    ASSERT_TRUE(moved.ok());
    struct stat after {};
    ::stat(disk("dst/d/f").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(disk("src/d")));
}

TEST_F(CopyEngineTest, MoveAcrossFileSystemsWithReplaceKeepsTheOldItemUntilTheNewStands)
{
    write(shm("d/new"), "n");
    write(disk("dst/d/old"), "o");
    int asked = 0;

    auto stopped = rt::engine::MoveItem(shm("d"), into(disk("dst"), "d", Clash::Replace), stopAfter(0, asked));

    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/old=o"}));
    EXPECT_EQ(tree(shm()), (Tree{"d/", "d/new=n"}));

    auto moved = rt::engine::MoveItem(shm("d"), into(disk("dst"), "d", Clash::Replace), always());

    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
    EXPECT_EQ(tree(shm()), Tree{});
}

TEST_F(CopyEngineTest, AMoveIntoItselfIsRefused)
{
    write(disk("d/sub/f"), "x");

    auto moved = rt::engine::MoveItem(disk("d"), into(disk("d/sub"), "d"), always());

    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(tree(disk()), (Tree{"d/", "d/sub/", "d/sub/f=x"}));
}

// The temporary log hears of every temporary item before it exists and
// after it has gone, whatever the work and however it ends, so that a
// journal of it never misses an item and never lists one for long.
TEST_F(CopyEngineTest, FilesCopyWholeAtEachSizeWithinAndAcrossFileSystemsTimeAfterTime)
{
    // Each route copied three times: the first copy learns what the
    // destination refuses (a clone, copy_file_range), the others skip it.
    struct Route {
        const char* name;
        std::string from;
        std::string to;
    };
    const Route routes[] = {
        {"WithinOneFileSystem", disk("src"), disk("dst")},
        {"ToAnotherFileSystem", disk("src"), shm("dst")},
        {"FromAnotherFileSystem", shm("src"), disk("dst")},
    };
    const std::size_t sizes[] = {0, 1, 4096, (std::size_t{1} << 20) + 1};
    for (const Route& route : routes) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(std::string(route.name) + ", " + std::to_string(size) + " bytes");
            std::string content(size, 'c');
            for (std::size_t i = 0; i < size; i += 997)
                content[i] = static_cast<char>('a' + i % 26);
            write(route.from + "/f", content);
            fs::create_directories(route.to);
            for (int round = 0; round < 3; ++round) {
                auto copied = rt::engine::CopyItem(route.from + "/f", into(route.to, "f"), always());
                ASSERT_TRUE(copied.ok()) << copied.error().message;
                EXPECT_EQ(rt::testing::readFile(route.to + "/" + copied.value()), content);
            }
            EXPECT_EQ(tree(route.to).size(), 3u);
            fs::remove_all(route.from);
            fs::remove_all(route.to);
        }
    }
}

TEST_F(CopyEngineTest, AFileIsBuiltWithoutANameAndLinkedInWhole)
{
    // Modes the creation mask (022 here) leaves whole, and ones it would cut.
    const mode_t oldMask = ::umask(022);
    write(disk("src/f"), "file");
    struct Row {
        const char* name;
        mode_t mode;
        int taken; // the names of the sequence taken before
        const char* placed;
    };
    const Row rows[] = {
        {"UsersMode", 0644, 0, "copy"},           {"OwnerOnly", 0600, 0, "copy"},
        {"ModeTheMaskWouldCut", 0666, 0, "copy"}, {"OthersWriteOnly", 0602, 0, "copy"},
        {"WantedNameTaken", 0640, 1, "copy.1"},   {"TwoNamesTaken", 0640, 2, "copy.2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::chmod(disk("src/f").c_str(), row.mode);
        Tree before;
        for (int n = 0; n < row.taken; ++n) {
            const std::string name = n == 0 ? "copy" : "copy." + std::to_string(n);
            write(disk("dst/" + name), "taken");
            before.push_back(name + "=taken");
        }
        fs::create_directories(disk("dst"));
        Tree heard;
        rt::engine::SetTemporaryLog([&heard](const std::string& path, bool) { heard.push_back(path); });

        auto copied = rt::engine::CopyItem(disk("src/f"), into(disk("dst"), "copy"), always());

        rt::engine::SetTemporaryLog({});
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        EXPECT_EQ(copied.value(), row.placed);
        EXPECT_EQ(heard, Tree{});
        Tree after = before;
        after.push_back(std::string(row.placed) + "=file");
        std::sort(after.begin(), after.end());
        EXPECT_EQ(tree(disk("dst")), after);
        struct stat st {};
        ::stat(disk("dst/" + copied.value()).c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        fs::remove_all(disk("dst"));
    }
    // A sequence whose every name is taken: the copy fails, nothing is left.
    write(disk("dst/copy"), "taken");
    const Target onlyOneName{disk("dst"), [](int n) { return n == 0 ? std::string("copy") : std::string(); }, 0};
    auto copied = rt::engine::CopyItem(disk("src/f"), onlyOneName, always());
    EXPECT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().code, EEXIST);
    EXPECT_EQ(tree(disk("dst")), Tree{"copy=taken"});
    ::umask(oldMask);
}

TEST_F(CopyEngineTest, ATakenTemporaryNameIsLeftToItsOwnerAndAnotherIsTried)
{
    // Files too take temporary names, as on a file system without unnamed
    // files.
    struct NamedFilesOnly {
        NamedFilesOnly() { rt::files::setUnnamedFiles(false); }
        ~NamedFilesOnly() { rt::files::setUnnamedFiles(true); }
    } namedFilesOnly;
    // Someone else takes the name of each temporary the log hears of, up to
    // `taken` times; the engine tries eight names.
    write(disk("src/f"), "file");
    write(disk("src/d/a"), "a");
    fs::create_symlink("f", disk("src/l"));
    struct Row {
        const char* name;
        std::string source;
        int taken;
        bool byFolder; // the name is taken by a folder, else by a file
        Tree copy;     // what stands under the wanted name after
    };
    const Row rows[] = {
        {"FileAfterOneTakenName", disk("src/f"), 1, false, {"copy=file"}},
        {"FileAfterSevenTakenNames", disk("src/f"), 7, true, {"copy=file"}},
        {"FolderAfterSevenTakenNames", disk("src/d"), 7, false, {"copy/", "copy/a=a"}},
        {"LinkAfterSevenTakenNames", disk("src/l"), 7, false, {"copy->f"}},
        {"FileWhenEightNamesAreTaken", disk("src/f"), 8, false, {}},
        {"FolderWhenEightNamesAreTaken", disk("src/d"), 8, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(disk("dst"));
        std::vector<std::string> listed;
        int made = 0;
        rt::engine::SetTemporaryLog([&](const std::string& path, bool isMade) {
            if (!isMade) {
                std::erase(listed, path);
                return;
            }
            listed.push_back(path);
            if (++made > row.taken)
                return;
            if (row.byFolder)
                fs::create_directories(path + "/theirs");
            else
                write(path, "theirs");
        });

        auto copied = rt::engine::CopyItem(row.source, into(disk("dst"), "copy"), always());

        rt::engine::SetTemporaryLog({});
        EXPECT_EQ(copied.ok(), !row.copy.empty());
        if (!copied.ok()) {
            EXPECT_EQ(copied.error().code, EEXIST);
        }
        EXPECT_EQ(listed, std::vector<std::string>{});
        // The items that took the names stand untouched beside the copy.
        Tree theirs;
        Tree ours;
        for (const std::string& item : tree(disk("dst")))
            (rt::engine::IsTemporaryName(item.substr(0, item.find_first_of("/="))) ? theirs : ours).push_back(item);
        EXPECT_EQ(ours, row.copy);
        EXPECT_EQ(theirs.size(), static_cast<std::size_t>(row.byFolder ? 2 * row.taken : row.taken));
        for (const std::string& item : theirs)
            EXPECT_TRUE(item.ends_with(row.byFolder ? "/" : "=theirs")) << item;
        fs::remove_all(disk("dst"));
    }
}

TEST_F(CopyEngineTest, TheTemporaryLogHearsOfEachTemporaryBeforeItIsMadeAndOnceItIsGone)
{
    struct Row {
        const char* name;
        std::function<void()> work;
    };
    int asked = 0;
    const Row rows[] = {
        {"Copy", [&] { (void)rt::engine::CopyItem(disk("src/d"), into(disk("dst"), "d"), always()); }},
        {"CopyReplacing",
         [&] { (void)rt::engine::CopyItem(disk("src/d"), into(disk("dst"), "old", Clash::Replace), always()); }},
        {"StoppedCopy",
         [&] { (void)rt::engine::CopyItem(disk("src/d"), into(disk("dst"), "d"), stopAfter(1, asked)); }},
        {"MoveReplacing",
         [&] { (void)rt::engine::MoveItem(disk("src/d"), into(disk("dst"), "old", Clash::Replace), always()); }},
        {"MoveAcrossFileSystemsReplacing",
         [&] { (void)rt::engine::MoveItem(shm("d"), into(disk("dst"), "old", Clash::Replace), always()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(disk("src/d/a"), "a");
        write(disk("src/d/sub/b"), "b");
        write(shm("d/c"), "c");
        write(disk("dst/old/o"), "o");
        std::vector<std::string> listed;
        int made = 0;
        rt::engine::SetTemporaryLog([&](const std::string& path, bool isMade) {
            struct stat st {};
            const bool exists = ::lstat(path.c_str(), &st) == 0;
            EXPECT_FALSE(exists) << (isMade ? "made after it exists: " : "gone while it exists: ") << path;
            EXPECT_TRUE(rt::engine::IsTemporaryName(path.substr(path.rfind('/') + 1))) << path;
            if (isMade) {
                ++made;
                listed.push_back(path);
            } else {
                std::erase(listed, path);
            }
        });

        row.work();

        rt::engine::SetTemporaryLog({});
        EXPECT_GT(made, 0);
        EXPECT_EQ(listed, std::vector<std::string>{});
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::remove_all(shm("d"));
    }
}

TEST_F(CopyEngineTest, TemporaryNamesAreKnownByTheirWholeForm)
{
    struct Row {
        std::string name;
        bool temporary;
    };
    const Row rows[] = {
        {".tovarin-copy-0123456789ab", true},   {".tovarin-old-abcdefabcdef", true},
        {".tovarin-copy-0123456789a", false},   // 11 digits
        {".tovarin-copy-0123456789abc", false}, // 13 digits
        {".tovarin-copy-0123456789ag", false},  {".tovarin--0123456789ab", false},
        {".tovarin-Copy-0123456789ab", false},  {"tovarin-copy-0123456789ab", false},
        {".tovarin-copy.0123456789ab", false},  {"report.txt", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rt::engine::IsTemporaryName(row.name), row.temporary) << row.name;
    const std::string made = rt::engine::TemporaryPath("/x", "zip");
    EXPECT_TRUE(rt::engine::IsTemporaryName(made.substr(3))) << made;
}

} // namespace

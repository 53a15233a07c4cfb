// The file engine alone: what a copy keeps, where a stop leaves things, and
// that placing never replaces an item unasked.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "helper/fileengine.h"
#include "helperfixture.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;
using helper::engine::Clash;
using helper::engine::Target;

class FileEngineTest : public HelperFixture {
protected:
    static Target into(const std::string& folder, const std::string& name, Clash clash = Clash::Number)
    {
        return Target{folder, [name](int n) { return n == 0 ? name : name + "." + std::to_string(n); }, 0, clash};
    }
    static helper::engine::KeepGoing always()
    {
        return [] { return true; };
    }
    // Answers true `calls` times, then false.
    static helper::engine::KeepGoing stopAfter(int calls, int& asked)
    {
        return [calls, &asked] { return ++asked <= calls; };
    }
};

TEST_F(FileEngineTest, CopyKeepsContentModeTimesAttributesAndLinks)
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

    auto copied = helper::engine::CopyItem(disk("src/dir"), into(disk("dst"), "dir"), always());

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

TEST_F(FileEngineTest, AStoppedCopyLeavesNothingBehind)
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
        auto copied = helper::engine::CopyItem(row.source, into(disk("dst"), "copy"), stopAfter(row.calls, asked));

        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error().code, helper::engine::STOPPED);
        EXPECT_EQ(asked, row.calls + 1);
        EXPECT_EQ(tree(disk("dst")), Tree{"keep=k"});
    }
}

TEST_F(FileEngineTest, PlacingTakesTheNextNameWhenTheNameWasTakenMeanwhile)
{
    write(disk("dst/a.txt"), "taken meanwhile");
    write(disk("dst/a.txt.1"), "also taken");
    write(disk("dst/.tovarin-copy-x"), "finished");

    auto placed = helper::engine::PlaceItem(disk("dst/.tovarin-copy-x"), into(disk("dst"), "a.txt"));

    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed.value(), "a.txt.2");
    EXPECT_EQ(tree(disk("dst")), (Tree{"a.txt.1=also taken", "a.txt.2=finished", "a.txt=taken meanwhile"}));
}

TEST_F(FileEngineTest, ReplacePutsTheNewItemInPlaceAndRemovesTheOld)
{
    write(disk("src/d/new"), "n");
    write(disk("dst/d/old1"), "o");
    write(disk("dst/d/deep/old2"), "o");

    auto copied = helper::engine::CopyItem(disk("src/d"), into(disk("dst"), "d", Clash::Replace), always());

    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
}

TEST_F(FileEngineTest, ReplaceRefusesToRemoveTheSourceOrAFolderThatHoldsIt)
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
        auto copied = helper::engine::CopyItem(row.source, into(row.folder, row.target, Clash::Replace), always());
        auto moved = helper::engine::MoveItem(row.source, into(row.folder, row.target, Clash::Replace), always());

        EXPECT_EQ(copied.error().code, EBUSY);
        EXPECT_EQ(moved.error().code, EBUSY);
        EXPECT_EQ(tree(disk()), before);
    }
}

TEST_F(FileEngineTest, MoveWithinOneFileSystemIsARename)
{
    write(disk("src/d/f"), "x");
    fs::create_directories(disk("dst"));
    struct stat before {};
    ::stat(disk("src/d/f").c_str(), &before);

    auto moved = helper::engine::MoveItem(disk("src/d"), into(disk("dst"), "d"), always());

    ASSERT_TRUE(moved.ok());
    struct stat after {};
    ::stat(disk("dst/d/f").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(disk("src/d")));
}

TEST_F(FileEngineTest, MoveAcrossFileSystemsWithReplaceKeepsTheOldItemUntilTheNewStands)
{
    write(shm("d/new"), "n");
    write(disk("dst/d/old"), "o");
    int asked = 0;

    auto stopped = helper::engine::MoveItem(shm("d"), into(disk("dst"), "d", Clash::Replace), stopAfter(0, asked));

    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/old=o"}));
    EXPECT_EQ(tree(shm()), (Tree{"d/", "d/new=n"}));

    auto moved = helper::engine::MoveItem(shm("d"), into(disk("dst"), "d", Clash::Replace), always());

    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
    EXPECT_EQ(tree(shm()), Tree{});
}

TEST_F(FileEngineTest, AMoveIntoItselfIsRefused)
{
    write(disk("d/sub/f"), "x");

    auto moved = helper::engine::MoveItem(disk("d"), into(disk("d/sub"), "d"), always());

    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(tree(disk()), (Tree{"d/", "d/sub/", "d/sub/f=x"}));
}

} // namespace
} // namespace helpertest

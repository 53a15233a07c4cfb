// Copy, move and alias orders, run by the helper in this process against a
// listener: the trees they leave and the exact progress messages.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/common/progressmessage.h"
#include "rt/testing/deeptree.h"
#include "helperfixture.h"
#include "rt/files/posixio.h"
#include "rt/files/internal.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;

class ExecFileCopyTest : public HelperFixture {};

struct ClashRow {
    const char* name;
    int mode;
    int policy;
    bool clash; // dst holds an old "a.txt"
    Tree destination;
    Tree source;
};

// One item "a.txt" ("new") from Disk:src: to Disk:dst:, where an old
// "a.txt" may stand.
const ClashRow CLASH_ROWS[] = {
    {"CopyNoClash", 0, 0, false, {"a.txt=new"}, {"a.txt=new"}},
    {"CopySkip", 0, 0, true, {"a.txt=old"}, {"a.txt=new"}},
    {"CopyNumbered", 0, 1, true, {"a 1.txt=new", "a.txt=old"}, {"a.txt=new"}},
    {"CopyReplace", 0, 2, true, {"a.txt=new"}, {"a.txt=new"}},
    {"CopyUnknownPolicySkips", 0, 7, true, {"a.txt=old"}, {"a.txt=new"}},
    {"CopyNegativePolicySkips", 0, -1, true, {"a.txt=old"}, {"a.txt=new"}},
    {"MoveNoClash", 1, 0, false, {"a.txt=new"}, {}},
    {"MoveSkip", 1, 0, true, {"a.txt=old"}, {"a.txt=new"}},
    {"MoveNumbered", 1, 1, true, {"a 1.txt=new", "a.txt=old"}, {}},
    {"MoveReplace", 1, 2, true, {"a.txt=new"}, {}},
    {"AliasNoClash", 2, 0, false, {"a.txt-><Disk>/src/a.txt"}, {"a.txt=new"}},
    {"AliasSkipPolicyStillNumbers", 2, 0, true, {"a 1.txt-><Disk>/src/a.txt", "a.txt=old"}, {"a.txt=new"}},
    {"AliasNumbered", 2, 1, true, {"a 1.txt-><Disk>/src/a.txt", "a.txt=old"}, {"a.txt=new"}},
    {"AliasReplacePolicyStillNumbers", 2, 2, true, {"a 1.txt-><Disk>/src/a.txt", "a.txt=old"}, {"a.txt=new"}},
};

TEST_F(ExecFileCopyTest, ModePolicyAndClashGiveTheseTreesAndMessages)
{
    for (const ClashRow& row : CLASH_ROWS) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        write(disk("src/a.txt"), "new");
        fs::create_directories(disk("dst"));
        if (row.clash)
            write(disk("dst/a.txt"), "old");
        writeOrder(order(row.mode, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:", row.policy));
        runHelper();

        EXPECT_EQ(tree(disk("dst")), row.destination);
        EXPECT_EQ(tree(disk("src")), row.source);
        EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "||end"}));
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

TEST_F(ExecFileCopyTest, ReplaceSwapsAFolderWholeAndAFileForAFolder)
{
    write(disk("src/dir/new.txt"), "n");
    write(disk("src/b"), "file");
    write(disk("dst/dir/old.txt"), "o");
    write(disk("dst/b/inside"), "old folder");
    writeOrder(order(0, {"Disk:src:dir:", "Disk:src:b"}, "Disk:dst:", "Disk:src:", 2));
    runHelper();

    EXPECT_EQ(tree(disk("dst")), (Tree{"b=file", "dir/", "dir/new.txt=n"}));
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|dir", "2|2|b", "||end"}));
}

// Numbered names of copies, moves and aliases; those of a long name fit the
// file system's 255 bytes, the stem giving way and the extension kept.
TEST_F(ExecFileCopyTest, NumberedNamesSkipTakenOnesAndReuseGaps)
{
    const std::string x251(251, 'x');
    const std::string x253(253, 'x');
    const std::string x255(255, 'x');
    struct Row {
        std::string item;
        Tree taken;
        std::string expected;
        int mode = 0;
    };
    const Row rows[] = {
        {"a.txt", {"a.txt", "a 1.txt"}, "a 2.txt"},
        {"a.txt", {"a.txt", "a 2.txt"}, "a 1.txt"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 1.gz"},
        {"README", {"README", "README 1"}, "README 2"},
        {".profile", {".profile"}, " 1.profile"},
        {"name.", {"name."}, "name 1."},
        {x251 + ".txt", {x251 + ".txt"}, std::string(249, 'x') + " 1.txt"},
        {x255, {x255, x253 + " 1"}, x253 + " 2", 1},
        {x255, {x255}, x253 + " 1", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item + " mode " + std::to_string(row.mode));
        fs::remove_all(disk("dst"));
        fs::remove_all(disk("src"));
        write(disk("src/") + row.item, "new");
        for (const std::string& name : row.taken)
            write(disk("dst/") + name, "old");
        writeOrder(order(row.mode, {"Disk:src:" + row.item}, "Disk:dst:", "Disk:src:", 1));
        runHelper();

        EXPECT_EQ(read(disk("dst/") + row.expected), "new");
        EXPECT_EQ(tree(disk("dst")).size(), row.taken.size() + 1);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

// The replace is refused, and told: the items stay as they are.
TEST_F(ExecFileCopyTest, CopyIntoItsOwnFolderUnderReplaceKeepsTheFile)
{
    write(disk("src/a.txt"), "only copy");
    write(disk("src/dir/inner"), "x");
    writeOrder(order(0, {"Disk:src:a.txt", "Disk:src:dir:"}, "Disk:src:", "Disk:src:", 2));
    runHelper();

    EXPECT_EQ(tree(disk("src")), (Tree{"a.txt=only copy", "dir/", "dir/inner=x"}));
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|a.txt", "||failed|a.txt", "2|2|dir", "||failed|dir", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

TEST_F(ExecFileCopyTest, MoveIntoItsOwnFolderUnderReplaceKeepsTheFile)
{
    write(disk("src/a.txt"), "only copy");
    writeOrder(order(1, {"Disk:src:a.txt"}, "Disk:src:", "Disk:src:", 2));

    runHelper();

    EXPECT_EQ(tree(disk("src")), (Tree{"a.txt=only copy"}));
}

TEST_F(ExecFileCopyTest, ReplaceNeverRemovesAFolderThatHoldsTheItem)
{
    // The item Disk:x:x lies inside Disk:x, which is what "x" in the
    // destination Disk: names.
    write(disk("x/x"), "inner");
    writeOrder(order(1, {"Disk:x:x"}, "Disk:", "", 2));

    runHelper();

    EXPECT_EQ(tree(disk("x")), (Tree{"x=inner"}));
}

TEST_F(ExecFileCopyTest, ReplaceWhoseCopyFailsKeepsTheOldItem)
{
    // A socket inside the folder cannot be copied, so the copy fails half way.
    write(disk("src/dir/a"), "new");
    const std::string socketFile = disk("src/dir/zz.sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    write(disk("dst/dir/old"), "keep me");
    writeOrder(order(0, {"Disk:src:dir:"}, "Disk:dst:", "Disk:src:", 2));

    runHelper();
    ::close(s);

    EXPECT_EQ(tree(disk("dst")), (Tree{"dir/", "dir/old=keep me"}));
    // The item that failed is told, and the run ends with 1.
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|dir", "||failed|dir", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

TEST_F(ExecFileCopyTest, MoveAcrossFileSystemsLeavesTheSourceOnlyWhenTheCopyStands)
{
    write(shm("big/one"), std::string(3 << 20, 'x'));
    write(shm("big/sub/two"), "2");
    fs::create_symlink("one", shm("big/link"));
    write(disk("dst/keep"), "k");
    writeOrder(order(1, {"Shm:big:"}, "Disk:dst:", "Shm:"));
    runHelper();

    EXPECT_EQ(tree(disk("dst")),
              (Tree{"big/", "big/link->one", "big/one=3145728 bytes", "big/sub/", "big/sub/two=2", "keep=k"}));
    EXPECT_FALSE(fs::exists(shm("big")));
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|big", "||end"}));
}

TEST_F(ExecFileCopyTest, CancelledMoveAcrossFileSystemsLosesNothing)
{
    for (int i = 0; i < 4; ++i)
        write(shm("big/f" + std::to_string(i)), std::string(8 << 20, char('a' + i)));
    const Tree before = tree(shm());
    write(disk("dst/keep"), "k");
    writeOrder(order(1, {"Shm:big:"}, "Disk:dst:", "Shm:"));
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "1|1|big")
            listener.send("cancel");
    };
    runHelper();

    EXPECT_EQ(tree(shm()), before);
    EXPECT_EQ(tree(disk("dst")), (Tree{"keep=k"}));
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|big"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(ExecFileCopyTest, CancelDuringACopyStopsTheOrderAndLeavesNoPartialItem)
{
    for (int i = 0; i < 50; ++i)
        write(disk("src/tree/d" + std::to_string(i % 5) + "/f" + std::to_string(i)), "data");
    write(disk("src/later.txt"), "later");
    writeOrder(order(0, {"Disk:src:tree:", "Disk:src:later.txt"}, "Disk:dst:", "Disk:src:"));
    fs::create_directories(disk("dst"));
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "2|1|tree")
            listener.send("cancel");
    };
    runHelper();

    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|tree"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(ExecFileCopyTest, ALongCopyOrderGivesTheTreeOfOneItemAtATime)
{
    // Long enough for several copies at once. Two listed items bear one name
    // (x, from a: and from b:, one after the other), and f3 clashes with an
    // item already there.
    constexpr int FILES = helper::AppCore::POOL_FROM_ITEMS;
    struct Row {
        const char* name;
        int policy;
        Tree clashing; // what stands under f3 and x (and numbered names) after
    };
    const Row rows[] = {
        {"Skip", 0, {"f3=old", "x=a"}},
        {"Numbered", 1, {"f3 1=new", "f3=old", "x 1=b", "x=a"}},
        {"Replace", 2, {"f3=new", "x=b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        write(disk("dst/f3"), "old");
        write(disk("src/a/x"), "a");
        write(disk("src/b/x"), "b");
        std::vector<std::string> list;
        Tree expectedTree = row.clashing;
        for (int i = 1; i <= FILES; ++i) {
            const std::string name = "f" + std::to_string(i);
            write(disk("src/" + name), i == 3 ? "new" : name);
            list.push_back("Disk:src:" + name);
            if (i != 3)
                expectedTree.push_back(name + "=" + name);
            if (i == 10) {
                list.push_back("Disk:src:a:x");
                list.push_back("Disk:src:b:x");
            }
        }
        std::sort(expectedTree.begin(), expectedTree.end());
        const std::string total = std::to_string(list.size());
        Tree expectedMessages{total + "|0|"};
        for (std::size_t i = 0; i < list.size(); ++i)
            expectedMessages.push_back(total + "|" + std::to_string(i + 1) + "|"
                                       + list[i].substr(list[i].rfind(':') + 1));
        expectedMessages.push_back("||end");
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:", row.policy));

        runHelper();

        EXPECT_EQ(tree(disk("dst")), expectedTree);
        EXPECT_EQ(messages(), expectedMessages);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

// Items of one name picked in several folders and moved into one folder
// under replace: the later item never replaces one that this order moved
// there, which has left its source already; it takes the numbered name.
// Copies replace as the policy says, since their sources stay.
TEST_F(ExecFileCopyTest, AMoveNeverReplacesAnItemTheSameOrderPlaced)
{
    struct Row {
        const char* name;
        int mode;
        std::vector<std::string> list;
        bool oldOne; // the destination holds an old "x"
        Tree destination;
        Tree sources; // what stays where the items were picked
    };
    const Tree twoMoved{"a/", "b/", "c/", "c/x=c"};
    const Row rows[] = {
        {"TwoItems", 1, {"Disk:src:a:x", "Disk:src:b:x"}, false, {"x 1=b", "x=a"}, twoMoved},
        {"TwoItemsOverAnOldOne", 1, {"Disk:src:a:x", "Disk:src:b:x"}, true, {"x 1=b", "x=a"}, twoMoved},
        {"ThreeItems",
         1,
         {"Disk:src:a:x", "Disk:src:b:x", "Disk:src:c:x"},
         true,
         {"x 1=b", "x 2=c", "x=a"},
         {"a/", "b/", "c/"}},
        {"AcrossFileSystems", 1, {"Shm:src:a:x", "Shm:src:b:x"}, true, {"x 1=b", "x=a"}, twoMoved},
        {"CopiesReplace",
         0,
         {"Disk:src:a:x", "Disk:src:b:x"},
         true,
         {"x=b"},
         {"a/", "a/x=a", "b/", "b/x=b", "c/", "c/x=c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& root : {disk("src"), shm("src"), disk("dst")})
            fs::remove_all(root);
        const std::string from = row.list[0].rfind("Shm:", 0) == 0 ? shm("src") : disk("src");
        for (const char* folder : {"a", "b", "c"})
            write(from + "/" + folder + "/x", folder);
        fs::create_directories(disk("dst"));
        if (row.oldOne)
            write(disk("dst/x"), "old");
        writeOrder(order(row.mode, row.list, "Disk:dst:", "", 2));

        runHelper();

        EXPECT_EQ(tree(disk("dst")), row.destination);
        EXPECT_EQ(tree(from), row.sources);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

// Sets or clears the immutable flag of `path`: not even root removes such a
// file. False where it cannot be set (no such right, a file system without it).
bool setImmutable(const std::string& path, bool immutable)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A move across file systems removes the source only once its copy stands;
// when that removal stops half way, the files it took exist only in the
// copy, so a later item of the same name must not replace it: the name
// counts as placed, and the failure is told.
TEST_F(ExecFileCopyTest, AMovedCopyWhoseSourceCouldNotBeWhollyRemovedIsNeverReplacedByTheOrder)
{
    for (int i = 0; i < 5; ++i)
        write(shm("src/a/x/f" + std::to_string(i)), "a" + std::to_string(i));
    write(shm("src/a/x/ro/kept"), "k");
    write(shm("src/b/x"), "b");
    write(disk("dst/x"), "old");
    if (!setImmutable(shm("src/a/x/ro/kept"), true))
        GTEST_SKIP() << "no file can be made unremovable here (the immutable flag needs root and tmpfs or ext4)";
    writeOrder(order(1, {"Shm:src:a:x:", "Shm:src:b:x"}, "Disk:dst:", "", 2));

    runHelper();
    setImmutable(shm("src/a/x/ro/kept"), false);

    EXPECT_EQ(tree(disk("dst")),
              (Tree{"x 1=b", "x/", "x/f0=a0", "x/f1=a1", "x/f2=a2", "x/f3=a3", "x/f4=a4", "x/ro/", "x/ro/kept=k"}));
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|x", "||failed|x", "2|2|x", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

// A copy that fails is told whether it ran here or on the pool: a folder
// holding a socket cannot be copied whole, among 31 and 32 items (the
// pool's threshold).
TEST_F(ExecFileCopyTest, ACopyThatFailsIsToldOnAndOffThePool)
{
    const int counts[] = {helper::AppCore::POOL_FROM_ITEMS - 1, helper::AppCore::POOL_FROM_ITEMS};
    for (const int count : counts) {
        SCOPED_TRACE(std::to_string(count) + " items");
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        std::vector<std::string> list{"Disk:src:bad:"};
        write(disk("src/bad/a"), "a");
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", disk("src/bad/s").c_str());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
        for (int i = 2; i <= count; ++i) {
            write(disk("src/f" + std::to_string(i)), "f");
            list.push_back("Disk:src:f" + std::to_string(i));
        }
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:", 1));

        runHelper();

        EXPECT_EQ(tree(disk("dst")).size(), static_cast<std::size_t>(count - 1));
        const Tree told = messages();
        EXPECT_EQ(std::count(told.begin(), told.end(), "||failed|bad"), 1);
        EXPECT_EQ(told.back(), "||end");
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
    }
}

// A folder whose deepest file lies past the longest path the kernel takes
// (6,231 bytes down) is copied, and moved across file systems, whole.
TEST_F(ExecFileCopyTest, AFolderDeeperThanAPathCanBeIsCopiedAndMovedWhole)
{
    constexpr int LEVELS = 31;
    struct Row {
        const char* name;
        int mode;
        std::string from;
        std::string list;
    };
    const Row rows[] = {
        {"Copy", 0, disk("src"), "Disk:src:t:"},
        {"MoveAcrossFileSystems", 1, shm("src"), "Shm:src:t:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(row.from);
        ASSERT_TRUE(rt::testing::makeDeepTree(row.from + "/t", LEVELS, row.name));
        fs::create_directories(disk("dst"));
        writeOrder(order(row.mode, {row.list}, "Disk:dst:", ""));

        runHelper();

        EXPECT_EQ(rt::testing::readDeepTree(disk("dst/t"), LEVELS), std::optional<std::string>(row.name));
        EXPECT_EQ(fs::exists(row.from + "/t"), row.mode == 0);
        EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|t", "||end"}));
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
        EXPECT_TRUE(rt::removeTree(row.from).ok());
        EXPECT_TRUE(rt::removeTree(disk("dst")).ok());
    }
}

// Copy orders of POOL_FROM_ITEMS items or more run on the pool of copy
// threads; a move of as many items must still move every one (the pool
// only copies).
TEST_F(ExecFileCopyTest, AMoveOfManyItemsLeavesNoSource)
{
    const int counts[] = {helper::AppCore::POOL_FROM_ITEMS - 1, helper::AppCore::POOL_FROM_ITEMS};
    for (const int count : counts) {
        SCOPED_TRACE(std::to_string(count) + " items");
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        std::vector<std::string> list;
        Tree moved;
        for (int i = 1; i <= count; ++i) {
            const std::string name = "f" + std::to_string(i);
            write(disk("src/" + name), name);
            list.push_back("Disk:src:" + name);
            moved.push_back(name + "=" + name);
        }
        std::sort(moved.begin(), moved.end());
        writeOrder(order(1, list, "Disk:dst:", "Disk:src:", 1));

        runHelper();

        EXPECT_EQ(tree(disk("dst")), moved);
        EXPECT_EQ(tree(disk("src")), Tree{});
    }
}

// An item whose name is taken gets a numbered name only once the pool's
// copies have ended: one of them may be about to take that very number.
// Here the pooled copy of "x:a 1.txt" is held just before it takes its name
// until the helper has reported the item "a.txt" and then handled events
// once more (as it does while it waits for the pool); a helper that numbers
// without waiting has taken "a 1.txt" for a.txt by then.
TEST_F(ExecFileCopyTest, ANumberedNameWaitsForAPooledCopyOfThatNumberUnderWay)
{
    write(disk("dst/a.txt"), "old");
    std::vector<std::string> list;
    Tree expected{"a 1.txt=pooled", "a 2.txt=", "a.txt=old"};
    for (int i = 1; i < helper::AppCore::POOL_FROM_ITEMS; ++i) {
        const std::string name = "f" + std::to_string(i);
        write(disk("src/" + name), name);
        list.push_back("Disk:src:" + name);
        expected.push_back(name + "=" + name);
    }
    std::sort(expected.begin(), expected.end());
    write(disk("src/x/a 1.txt"), "pooled");
    list.push_back("Disk:src:x:a 1.txt");
    // Empty: its copy asks nothing (and so handles no events) on its way.
    write(disk("src/a.txt"));
    list.push_back("Disk:src:a.txt");
    const std::string reported = std::to_string(list.size()) + "|" + std::to_string(list.size()) + "|a.txt";
    writeOrder(order(0, list, "Disk:dst:", "", 1));

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int passesAfter = 0;
    m_host.onDoEvents = [&] {
        const bool seen = std::find(m_listener.messages.begin(), m_listener.messages.end(), reported)
                          != m_listener.messages.end();
        // Should the report never arrive, the copy goes on after a while
        // (and the test fails) rather than wait for good.
        if (seen || ++passesAfter > 10000) {
            const std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    const std::thread::id helperThread = std::this_thread::get_id();
    rt::files::setCopyStepHook([&](rt::files::CopyStep step, const std::string& path) {
        if (step != rt::files::CopyStep::Placing || std::this_thread::get_id() == helperThread
            || !path.ends_with("/a 1.txt"))
            return;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    });

    runHelper();

    rt::files::setCopyStepHook({});
    m_host.onDoEvents = nullptr;
    EXPECT_EQ(tree(disk("dst")), expected);
}

TEST_F(ExecFileCopyTest, ThreeItemsOfWhichTheSecondIsGone)
{
    write(disk("src/one"), "1");
    write(disk("src/three"), "3");
    writeOrder(order(0, {"Disk:src:one", "Disk:src:two", "Disk:src:three"}, "Disk:dst:", "Disk:src:"));
    fs::create_directories(disk("dst"));
    runHelper();

    EXPECT_EQ(tree(disk("dst")), (Tree{"one=1", "three=3"}));
    EXPECT_EQ(messages(), (Tree{"3|0|", "3|1|one", "||failed|two", "3|3|three", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

TEST_F(ExecFileCopyTest, APickedAliasIsCopiedAsTheAlias)
{
    write(disk("target.txt"), "t");
    fs::create_directories(disk("src"));
    fs::create_symlink(disk("target.txt"), disk("src/alias"));
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:alias"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(tree(disk("dst")), (Tree{"alias-><Disk>/target.txt"}));
}

struct RefusalRow {
    const char* name;
    std::vector<std::string> list;
    const char* toPath;
    const char* source;
    const char* failed; // the name the failure message tells
};

TEST_F(ExecFileCopyTest, RefusedOrdersTouchNothingAndAreToldAsFailures)
{
    write(disk("src/a.txt"), "a");
    write(disk("src/report"), "r");
    fs::create_directories(disk("src/sub/deeper/deepest"));
    fs::create_directories(disk("src/reports"));
    fs::create_directories(disk("dst"));
    // A folder outside the picked one that leads into it.
    fs::create_symlink(disk("src/sub"), disk("dst/into-sub"));
    const RefusalRow rows[] = {
        {"DestinationIsThePickedFolder", {"Disk:src:a.txt", "Disk:src:sub:"}, "Disk:src:sub:", "Disk:src:", "sub"},
        {"DestinationInsideAPickedFolder",
         {"Disk:src:a.txt", "Disk:src:sub:"},
         "Disk:src:sub:deeper:",
         "Disk:src:",
         "sub"},
        {"TextPrefixOfAPickedFile", {"Disk:src:report"}, "Disk:src:reports:", "Disk:src:", "report"},
        {"DestinationThroughALinkIntoAPickedFolder",
         {"Disk:src:sub:"},
         "Disk:dst:into-sub:deeper:",
         "Disk:src:",
         "sub"},
        {"DestinationTwoFoldersDownThroughALink",
         {"Disk:src:sub:"},
         "Disk:dst:into-sub:deeper:deepest:",
         "Disk:src:",
         "sub"},
        {"PickedVolume", {"Disk:"}, "Disk:dst:", "", "Disk"},
        {"EmptyDestination", {"Disk:src:a.txt"}, "", "Disk:src:", ""},
        {"MissingDestination", {"Disk:src:a.txt"}, "Disk:nowhere:", "Disk:src:", "nowhere"},
        {"MissingSourceFolder", {"Disk:src:a.txt"}, "Disk:dst:", "Disk:gone:", "gone"},
    };
    const Tree before = tree(disk());
    for (const RefusalRow& row : rows) {
        for (int mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(std::string(row.name) + " mode " + std::to_string(mode));
            writeOrder(order(mode, row.list, row.toPath, row.source, 1));
            runHelper();

            EXPECT_EQ(tree(disk()), before);
            EXPECT_EQ(messages(), (Tree{std::string("||failed|") + row.failed, "||end"}));
            EXPECT_EQ(m_host.quits, std::vector<int>{1});
        }
    }
}

TEST_F(ExecFileCopyTest, AnEmptyListSendsOnlyTheOpeningReport)
{
    fs::create_directories(disk("dst"));
    writeOrder(order(1, {}, "Disk:dst:"));
    runHelper();

    EXPECT_EQ(messages(), (Tree{"0|0|", "||end"}));
}

TEST_F(ExecFileCopyTest, AModeOutsideTheKnownOnesReportsAndTouchesNothing)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    writeOrder(order(-1, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));
    runHelper();

    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "||end"}));
}

TEST_F(ExecFileCopyTest, NamesWithColonsTabsAndMarkupTravelWhole)
{
    // On disk "q1:q2 <&>.txt"; its colon-form name reads "q1/q2 <&>.txt".
    write(disk("src/q1:q2 <&>.txt"), "q");
    write(disk("src/tab\tname"), "t");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:q1/q2 <&>.txt", "Disk:src:tab\tname"}, "Disk:dst:", "Disk:src:"));
    runHelper();

    EXPECT_EQ(tree(disk("dst")), (Tree{"q1:q2 <&>.txt=q", "tab\tname=t"}));
    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|q1/q2 <&>.txt", "2|2|tab|name", "||end"}));
}

TEST_F(ExecFileCopyTest, ANameThatIsNotUtf8IsTheItemActedOn)
{
    // "caf\xE9.txt" is no UTF-8; beside it lies the file bearing its U+FFFD
    // form. Only the listed one is copied, moved or aliased, under its own
    // bytes, and the other is left as it is.
    const std::string picked = "caf\xE9.txt";
    const std::string mangled = "caf\uFFFD.txt";
    struct Row {
        const char* name;
        int mode;
        Tree destination;
        Tree source;
    };
    const Row rows[] = {
        {"Copy", 0, {picked + "=picked"}, {picked + "=picked", mangled + "=mangled"}},
        {"Move", 1, {picked + "=picked"}, {mangled + "=mangled"}},
        {"Alias", 2, {picked + "-><Disk>/src/" + picked}, {picked + "=picked", mangled + "=mangled"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        write(disk("src/") + picked, "picked");
        write(disk("src/") + mangled, "mangled");
        fs::create_directories(disk("dst"));
        writeOrder(order(row.mode, {"Disk:src:" + picked}, "Disk:dst:", "Disk:src:"));
        runHelper();

        EXPECT_EQ(tree(disk("dst")), row.destination);
        EXPECT_EQ(tree(disk("src")), row.source);
        EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|" + picked, "||end"}));
    }
}

// The names of one file among an order's items stay one file in the copy,
// as cp -a keeps them: the later names link to the copy of the first,
// wherever it was placed (under a numbered name, or in place of an item
// it replaced), and the source's file is never one of them.
TEST_F(ExecFileCopyTest, HardLinksAmongAnOrdersItemsStayOneFile)
{
    struct Row {
        const char* name;
        int policy;
        const char* existing; // an item of that name in the destination
        const char* first;    // where the first name's copy stands
    };
    const Row rows[] = {
        {"FreeNames", 0, nullptr, "a"},
        {"Numbered", 1, "a", "a 1"},
        {"Replaced", 2, "a", "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        write(disk("src/a"), "one file");
        write(disk("src/d/c"), "x");
        ::unlink(disk("src/d/c").c_str());
        ASSERT_EQ(::link(disk("src/a").c_str(), disk("src/b").c_str()), 0);
        ASSERT_EQ(::link(disk("src/a").c_str(), disk("src/d/c").c_str()), 0);
        fs::create_directories(disk("dst"));
        if (row.existing)
            write(disk(std::string("dst/") + row.existing), "old");
        writeOrder(order(0, {"Disk:src:a", "Disk:src:b", "Disk:src:d:"}, "Disk:dst:", "Disk:src:", row.policy));

        runHelper();

        struct stat source {};
        struct stat first {};
        ASSERT_EQ(::stat(disk("src/a").c_str(), &source), 0);
        ASSERT_EQ(::stat(disk(std::string("dst/") + row.first).c_str(), &first), 0);
        EXPECT_NE(first.st_ino, source.st_ino);
        EXPECT_EQ(first.st_nlink, 3u);
        for (const char* name : {"dst/b", "dst/d/c"}) {
            struct stat st {};
            ASSERT_EQ(::stat(disk(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_ino, first.st_ino) << name;
        }
        EXPECT_EQ(read(disk("dst/b")), "one file");
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

// Holds a file's data copy made on a copy thread of the pool, for a file of
// several names, until a second copy of that very file starts or a second
// has passed: two names of one file copied at once on two threads then both
// reach here, and a copy made while the first is held does too. Held only
// until the first such meeting: one is all a test needs to see. Where the
// file system clones files, no copy comes here and nothing is held.
class SecondCopyWait final {
public:
    SecondCopyWait()
        : m_helperThread(std::this_thread::get_id())
    {
        rt::files::setCopyRangeCall([this](int in, int out, std::size_t length) {
            struct stat source {};
            struct stat copy {};
            if (::fstat(in, &source) == 0 && ::fstat(out, &copy) == 0 && source.st_nlink > 1)
                meet(source.st_ino, copy.st_ino);
            return ::copy_file_range(in, nullptr, out, nullptr, length, 0);
        });
    }
    ~SecondCopyWait() { rt::files::setCopyRangeCall({}); }
    SecondCopyWait(const SecondCopyWait&) = delete;
    SecondCopyWait& operator=(const SecondCopyWait&) = delete;

private:
    void meet(ino_t file, ino_t copy)
    {
        std::unique_lock lock(m_mutex);
        std::set<ino_t>& copies = m_copies[file];
        copies.insert(copy);
        if (copies.size() > 1) {
            m_met = true;
            m_changed.notify_all();
        }
        if (std::this_thread::get_id() != m_helperThread)
            m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_met; });
    }

    const std::thread::id m_helperThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<ino_t, std::set<ino_t>> m_copies;
    bool m_met = false;
};

// The names of one file copied by an order long enough for the pool of copy
// threads stay one file, as cp -a keeps them: two threads never copy two
// names of one file apart. Pairs of names picked one beside the other,
// one file picked both alone and inside a picked folder (under a name of its
// own or the same name), each order first and last, and a file of one name
// picked twice, which cp -a copies twice.
TEST_F(ExecFileCopyTest, PooledCopiesKeepTheNamesOfOneFileAsOneFile)
{
    constexpr int PAIRS = 48;
    std::vector<std::string> list;
    for (int i = 0; i < PAIRS; ++i) {
        const std::string a = disk("src/pairs/a" + std::to_string(i));
        write(a, "pair " + std::to_string(i));
        ASSERT_EQ(::link(a.c_str(), disk("src/pairs/b" + std::to_string(i)).c_str()), 0);
        list.push_back("Disk:src:pairs:a" + std::to_string(i));
        list.push_back("Disk:src:pairs:b" + std::to_string(i));
    }
    writeOrder(order(0, list, "Disk:dst:", "Disk:src:"));
    fs::create_directories(disk("dst"));
    {
        const SecondCopyWait wait;
        runHelper();
    }
    int split = 0;
    for (int i = 0; i < PAIRS; ++i) {
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(::stat(disk("dst/a" + std::to_string(i)).c_str(), &a), 0);
        ASSERT_EQ(::stat(disk("dst/b" + std::to_string(i)).c_str(), &b), 0);
        split += a.st_ino != b.st_ino || a.st_nlink != 2 ? 1 : 0;
    }
    EXPECT_EQ(split, 0) << "of " << PAIRS << " pairs";
    EXPECT_EQ(m_host.quits, std::vector<int>{0});

    struct Row {
        const char* name;
        std::vector<std::string> items; // picked among the fillers, the first first, the second last
        const char* alone;              // where the file picked alone lands in dst
        bool linked;
    };
    const Row rows[] = {
        {"AloneThenFolder", {"Disk:src:a", "Disk:src:d:"}, "a", true},
        {"FolderThenAlone", {"Disk:src:d:", "Disk:src:a"}, "a", true},
        {"SameNameAloneThenFolder", {"Disk:src:d:c", "Disk:src:d:"}, "c", true},
        {"SameNameFolderThenAlone", {"Disk:src:d:", "Disk:src:d:c"}, "c", true},
        {"OneNamePickedTwice", {"Disk:src:d:single", "Disk:src:d:"}, "single", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        write(disk("src/d/c"), "one file");
        write(disk("src/d/single"), "one name");
        ASSERT_EQ(::link(disk("src/d/c").c_str(), disk("src/a").c_str()), 0);
        std::vector<std::string> picked{row.items.front()};
        for (int i = 0; i < helper::AppCore::POOL_FROM_ITEMS; ++i) {
            write(disk("src/f" + std::to_string(i)), "filler");
            picked.push_back("Disk:src:f" + std::to_string(i));
        }
        picked.push_back(row.items.back());
        writeOrder(order(0, picked, "Disk:dst:", "Disk:src:"));
        {
            const SecondCopyWait wait;
            runHelper();
        }
        const std::string inFolder = std::string("dst/d/") + (row.linked ? "c" : "single");
        struct stat alone {};
        struct stat inside {};
        ASSERT_EQ(::stat(disk(std::string("dst/") + row.alone).c_str(), &alone), 0);
        ASSERT_EQ(::stat(disk(inFolder).c_str(), &inside), 0);
        EXPECT_EQ(alone.st_ino == inside.st_ino, row.linked);
        EXPECT_EQ(inside.st_nlink, row.linked ? 2u : 1u);
        EXPECT_EQ(read(disk(inFolder)), row.linked ? "one file" : "one name");
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

// Cuts the file `path` down to a mebibyte once copy_file_range has copied a
// piece of it, on whichever thread copies it; once, while this lives.
class CutWhileCopied final {
public:
    explicit CutWhileCopied(std::string path)
        : m_path(std::move(path))
    {
        struct stat st {};
        ::stat(m_path.c_str(), &st);
        m_inode = st.st_ino;
        rt::files::setCopyRangeCall([this](int in, int out, std::size_t length) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, length, 0);
            struct stat source {};
            if (n > 0 && ::fstat(in, &source) == 0 && source.st_ino == m_inode && !m_cut.exchange(true))
                (void)::truncate(m_path.c_str(), 1 << 20);
            return n;
        });
    }
    ~CutWhileCopied() { rt::files::setCopyRangeCall({}); }
    CutWhileCopied(const CutWhileCopied&) = delete;
    CutWhileCopied& operator=(const CutWhileCopied&) = delete;

    bool cut() const { return m_cut; }

private:
    const std::string m_path;
    ino_t m_inode = 0;
    std::atomic<bool> m_cut{false};
};

// A file cut short while the order copies it fails, told by its name, and
// no copy of it is placed: alone on the helper's thread or on the pool,
// inside a picked folder, and in place of an old item, which stays.
// (cp -a copies it torn and ends with 0.)
TEST_F(ExecFileCopyTest, AFileThatChangesWhileItIsCopiedIsToldAndNeverPlacedOnOrOffThePool)
{
    struct Row {
        const char* name;
        const char* picked;
        const char* file; // the file cut, in src
        int fillers;      // files of one name picked after it
        int policy;
        const char* old;  // an item of the picked name in dst, else none
        const char* told; // the item told as failed
    };
    const Row rows[] = {
        {"Alone", "Disk:src:big", "big", 0, 0, nullptr, "big"},
        {"AloneOnThePool", "Disk:src:big", "big", helper::AppCore::POOL_FROM_ITEMS, 0, nullptr, "big"},
        {"InPlaceOfAnOldItem", "Disk:src:big", "big", 0, 2, "big", "big"},
        {"InsideAPickedFolder", "Disk:src:d:", "d/big", 0, 0, nullptr, "d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        write(disk(std::string("src/") + row.file), std::string(rt::COPY_PIECE + 1, 'o'));
        std::vector<std::string> list{row.picked};
        Tree expected;
        if (row.old) {
            write(disk(std::string("dst/") + row.old), "old");
            expected.push_back(std::string(row.old) + "=old");
        }
        for (int i = 0; i < row.fillers; ++i) {
            const std::string name = "f" + std::to_string(i);
            write(disk("src/" + name), name);
            list.push_back("Disk:src:" + name);
            expected.push_back(name + "=" + name);
        }
        std::sort(expected.begin(), expected.end());
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:", row.policy));
        {
            const CutWhileCopied cutting(disk(std::string("src/") + row.file));
            runHelper();
            ASSERT_TRUE(cutting.cut());
        }

        EXPECT_EQ(tree(disk("dst")), expected);
        const Tree told = messages();
        EXPECT_EQ(std::count(told.begin(), told.end(), std::string("||failed|") + row.told), 1)
            << ::testing::PrintToString(told);
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
    }
}

// A pooled order into a folder that hands an access list down to what is
// made in it: the copies of files without one hold none, as under cp -a,
// whether the folder had it from the start or got it while the order ran
// (then from the pool's next look at the folder on; the copies handed over
// before it may keep what they inherited).
TEST_F(ExecFileCopyTest, PooledCopiesHoldNoAccessListTheirSourcesLack)
{
    constexpr int FILES = 2 * helper::AppCore::POOL_FROM_ITEMS;
    // A default ACL that gives nobody (65534) everything.
    std::string handedDown;
    const auto put = [&handedDown](std::uint32_t n, int bytes) {
        for (int i = 0; i < bytes; ++i)
            handedDown += static_cast<char>((n >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] :
         {std::tuple{1u, 7u, ~0u}, {2u, 7u, 65534u}, {4u, 5u, ~0u}, {0x10u, 7u, ~0u}, {0x20u, 5u, ~0u}}) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    struct Row {
        const char* name;
        bool fromTheStart;
    };
    for (const Row row : {Row{"FromTheStart", true}, Row{"WhileTheOrderRuns", false}}) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> list;
        for (int i = 0; i < FILES; ++i) {
            write(disk("src/f") + std::to_string(i), "f");
            list.push_back("Disk:src:f" + std::to_string(i));
        }
        fs::create_directories(disk("dst"));
        const auto handDown = [this, &handedDown] {
            return ::setxattr(disk("dst").c_str(), "system.posix_acl_default", handedDown.data(), handedDown.size(),
                              0)
                   == 0;
        };
        if (row.fromTheStart && !handDown())
            GTEST_SKIP() << "the test's folder keeps no access lists";
        bool handedOver = row.fromTheStart;
        rt::files::setCopyStepHook([&](rt::files::CopyStep, const std::string&) {
            if (!handedOver)
                handedOver = handDown();
        });
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:", 1));

        runHelper();

        rt::files::setCopyStepHook({});
        ASSERT_TRUE(handedOver);
        int holding = 0;
        for (int i = 0; i < FILES; ++i)
            if (::lgetxattr(disk("dst/f" + std::to_string(i)).c_str(), "system.posix_acl_access", nullptr, 0) >= 0)
                ++holding;
        EXPECT_LE(holding, row.fromTheStart ? 0 : 2 * shared::REPORTS_AHEAD);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
    }
}

// A file of several names picked alone and inside a picked folder too is
// one file in the copy, with every name the order met, as cp -a makes it:
// a folder holding h1 and h2 (two names of one file) picked with h1 and h2
// picked alone gives one file of four names, in either order, on or off
// the pool. A file of one name picked twice is two files, as under cp -a.
TEST_F(ExecFileCopyTest, AFileOfSeveralNamesPickedAloneAndInsideAPickedFolderIsOneFileOfEveryName)
{
    struct Row {
        const char* name;
        std::vector<std::string> picked;
        std::vector<std::string> copies; // in dst, all one file
        bool pool;                       // fillers picked between, for the pool
    };
    const Row rows[] = {
        {"FolderThenItsNames",
         {"Disk:src:F:", "Disk:src:F:h1", "Disk:src:F:h2"},
         {"F/h1", "F/h2", "h1", "h2"},
         false},
        {"NamesThenTheirFolder",
         {"Disk:src:F:h1", "Disk:src:F:h2", "Disk:src:F:"},
         {"F/h1", "F/h2", "h1", "h2"},
         false},
        {"OneNameThenTheFolderThenTheOther",
         {"Disk:src:F:h1", "Disk:src:F:", "Disk:src:F:h2"},
         {"F/h1", "F/h2", "h1", "h2"},
         false},
        {"FolderThenItsNamesOnThePool",
         {"Disk:src:F:", "Disk:src:F:h1", "Disk:src:F:h2"},
         {"F/h1", "F/h2", "h1", "h2"},
         true},
        // cp -a the same: two files.
        {"AFileOfOneNamePickedTwice", {"Disk:src:G:", "Disk:src:G:s"}, {"G/s", "s"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        write(disk("src/F/h1"), "one file");
        ASSERT_EQ(::link(disk("src/F/h1").c_str(), disk("src/F/h2").c_str()), 0);
        write(disk("src/G/s"), "one name");
        std::vector<std::string> list{row.picked.front()};
        for (int i = 0; row.pool && i < helper::AppCore::POOL_FROM_ITEMS; ++i) {
            write(disk("src/f" + std::to_string(i)), "filler");
            list.push_back("Disk:src:f" + std::to_string(i));
        }
        list.insert(list.end(), row.picked.begin() + 1, row.picked.end());
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:"));

        runHelper();

        struct stat source {};
        ASSERT_EQ(::stat(disk("src/F/h1").c_str(), &source), 0);
        EXPECT_EQ(source.st_nlink, 2u);
        std::set<ino_t> files;
        for (const std::string& copy : row.copies) {
            struct stat st {};
            ASSERT_EQ(::stat(disk("dst/" + copy).c_str(), &st), 0) << copy;
            EXPECT_NE(st.st_ino, source.st_ino) << copy;
            files.insert(st.st_ino);
            const bool oneName = row.copies.size() == 2;
            EXPECT_EQ(st.st_nlink, oneName ? 1u : row.copies.size()) << copy;
        }
        EXPECT_EQ(files.size(), row.copies.size() == 2 ? 2u : 1u);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

// In an order long enough for the pool, a folder is copied on the helper's
// own thread beside the pooled copies; a later item of its name still meets
// it as a clash, as the policy says.
TEST_F(ExecFileCopyTest, AFolderCopiedBesideThePoolIsAClashForALaterItemOfItsName)
{
    struct Row {
        const char* name;
        int policy;
        Tree clashing; // what stands under x (and numbered names) after
    };
    const Row rows[] = {
        {"Skip", 0, {"x/", "x/in=folder"}},
        {"Numbered", 1, {"x 1=file", "x/", "x/in=folder"}},
        {"Replace", 2, {"x=file"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        write(disk("src/a/x/in"), "folder");
        write(disk("src/b/x"), "file");
        std::vector<std::string> list{"Disk:src:a:x:"};
        Tree expected = row.clashing;
        for (int i = 0; i < helper::AppCore::POOL_FROM_ITEMS; ++i) {
            const std::string name = "f" + std::to_string(i);
            write(disk("src/" + name), name);
            list.push_back("Disk:src:" + name);
            expected.push_back(name + "=" + name);
        }
        list.push_back("Disk:src:b:x");
        std::sort(expected.begin(), expected.end());
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:", row.policy));

        runHelper();

        EXPECT_EQ(tree(disk("dst")), expected);
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
    }
}

} // namespace
} // namespace helpertest

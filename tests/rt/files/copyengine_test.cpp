// The copy engine of rt's file operations and TovarinHelper: what a copy
// keeps, where a stop leaves things, that placing never replaces an item
// unasked, and what the temporary log hears.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "rt/files/copyengine.h"
#include "rt/testing/engineitems.h"
#include "rt/files/internal.h"
#include "rt/files/posixio.h"
#include "rt/testing/deeptree.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/foldertree.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::vector<std::string>;
using rt::engine::Clash;
using rt::engine::Target;

// The two file systems' folders "Disk" and "Shm".
class CopyEngineTest : public rt::testing::TwoFileSystems {
protected:
    // The items below a folder (rt::testing::treeLines).
    static Tree tree(const std::string& folder) { return rt::testing::treeLines(folder); }
    static Target into(const std::string& folder, const std::string& name, Clash clash = Clash::Number)
    {
        return Target{folder,  [name](int n) { return n == 0 ? name : name + "." + std::to_string(n); },
                      0,       clash,
                      nullptr, nullptr};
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

    auto copied = rt::testing::copyItem(disk("src/dir"), into(disk("dst"), "dir"), always());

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
    // So is one within a file system, copied by copy_file_range: three
    // pieces and a byte.
    write(disk("src/big"), std::string(3 * rt::COPY_PIECE + 1, 'b'));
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
        {"AfterTheFirstPieceWithinOneFileSystem", disk("src/big"), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int asked = 0;
        auto copied = rt::testing::copyItem(row.source, into(disk("dst"), "copy"), stopAfter(row.calls, asked));

        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error().code, rt::engine::STOPPED);
        EXPECT_EQ(asked, row.calls + 1);
        EXPECT_EQ(tree(disk("dst")), Tree{"keep=k"});
    }
}

// The bytes of the largest file being written in `folder`: under a hidden
// name, or unnamed (O_TMPFILE, "folder/#inode (deleted)"), as this process's
// open files show them.
std::int64_t bytesUnderWay(const std::string& folder)
{
    std::int64_t most = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        struct stat st {};
        if (!error && target.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &st) == 0
            && S_ISREG(st.st_mode))
            most = std::max<std::int64_t>(most, st.st_size);
    }
    return most;
}

// How much a copy moves between two questions whether to stop (from its
// start to the first, and from the last to its end): at most a piece on
// every way a file's data goes, so that a cancelled helper ends within
// Tovarin's grace even on a slow disk. The sizes lie on each side of one
// piece, and a few pieces on.
TEST_F(CopyEngineTest, EveryWayOfCopyingAsksWhetherToStopAtLeastOncePerPiece)
{
    struct NamedFilesOnly {
        explicit NamedFilesOnly(bool on) { rt::files::setUnnamedFiles(!on); }
        ~NamedFilesOnly() { rt::files::setUnnamedFiles(true); }
        NamedFilesOnly(const NamedFilesOnly&) = delete;
        NamedFilesOnly& operator=(const NamedFilesOnly&) = delete;
    };
    struct Route {
        const char* name;
        std::string from;
        std::string to;
        bool named; // under a temporary name, else an unnamed file
    };
    const Route routes[] = {
        {"WithinOneFileSystemUnnamed", disk("src"), disk("dst"), false},
        {"WithinOneFileSystemUnderATemporaryName", disk("src"), disk("dst"), true},
        {"FromAnotherFileSystemUnnamed", shm("src"), disk("dst"), false},
        {"ToAnotherFileSystemUnderATemporaryName", disk("src"), shm("dst"), true},
    };
    const std::size_t sizes[] = {rt::COPY_PIECE, rt::COPY_PIECE + 1, 3 * rt::COPY_PIECE + 1};
    for (const Route& route : routes) {
        const NamedFilesOnly namedFilesOnly(route.named);
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(route.name) + ", " + std::to_string(size) + " bytes");
            write(route.from + "/f", std::string(size, 'c'));
            fs::create_directories(route.to);
            std::vector<std::int64_t> seen{0};
            const rt::engine::KeepGoing probe = [&] {
                seen.push_back(bytesUnderWay(route.to));
                return true;
            };

            auto copied = rt::testing::copyItem(route.from + "/f", into(route.to, "f"), probe);

            ASSERT_TRUE(copied.ok()) << copied.error().message;
            seen.push_back(static_cast<std::int64_t>(fs::file_size(route.to + "/f")));
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_LE(seen[i] - seen[i - 1], static_cast<std::int64_t>(rt::COPY_PIECE))
                    << "before question " << i;
            fs::remove_all(route.from);
            fs::remove_all(route.to);
        }
    }
}

// The way a file takes where the kernel offers no other: read and write
// through a buffer (here from a socket, which neither copy_file_range nor
// sendfile reads).
TEST_F(CopyEngineTest, CopyingThroughABufferAsksWhetherToStopAtLeastOncePerPiece)
{
    const std::size_t sizes[] = {rt::COPY_PIECE, rt::COPY_PIECE + 1, 3 * rt::COPY_PIECE + 1};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::thread writer([&pair, size] {
            const std::string data(1 << 16, 'w');
            for (std::size_t sent = 0; sent < size;) {
                const ssize_t n = ::send(pair[1], data.data(), std::min(data.size(), size - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(pair[1], SHUT_WR);
        });
        fs::create_directories(disk("dst"));
        const std::string destination = disk("dst/f");
        const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<std::int64_t> seen{0};
        const auto written = [out] {
            struct stat st {};
            ::fstat(out, &st);
            return static_cast<std::int64_t>(st.st_size);
        };

        auto copied = rt::copyFileData(pair[0], out, "socket", "copy", [&] {
            seen.push_back(written());
            return false;
        });

        writer.join();
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        seen.push_back(written());
        EXPECT_EQ(seen.back(), static_cast<std::int64_t>(size));
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i] - seen[i - 1], static_cast<std::int64_t>(rt::COPY_PIECE)) << "before question " << i;
        ::close(out);
        ::close(pair[0]);
        ::close(pair[1]);
        fs::remove_all(disk("dst"));
    }
}

// Given the size the source had, copy_file_range ends once exactly that much
// is copied (the engine's way, sparing the call that would answer 0), asking
// whether to stop after every piece; without a size it copies to the end.
TEST_F(CopyEngineTest, CopyingByRangesEndsAtTheSizeGivenOrAtTheEnd)
{
    write(disk("src"), std::string(2 * rt::COPY_PIECE, 'r'));
    const auto piece = static_cast<std::int64_t>(rt::COPY_PIECE);
    struct Row {
        const char* name;
        off_t size;
        std::int64_t expected;
    };
    const Row rows[] = {{"to the size given", static_cast<off_t>(piece), piece}, {"to the end", -1, 2 * piece}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int in = ::open(disk("src").c_str(), O_RDONLY | O_CLOEXEC);
        const std::string destination = disk("dst");
        const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int questions = 0;
        auto copied = rt::copyFileRanges(
            in, out, "src", destination,
            [&] {
                ++questions;
                return false;
            },
            row.size);
        ::close(in);
        ::close(out);
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        if (copied.value() == rt::Pieces::NotOffered)
            GTEST_SKIP() << "copy_file_range is not offered here";
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(destination)), row.expected);
        EXPECT_GE(questions, static_cast<int>(row.expected / piece));
    }
}

// Some kernels answer a first copy_file_range with 0 where they do not offer
// it (pseudo and network files across file systems): for a file above 0
// bytes that is no end, and the next way of copying takes over. Played by a
// stand-in for the call that answers 0 every time.
TEST_F(CopyEngineTest, AFirstCopyRangeAnsweringNothingForAFileAboveZeroBytesFallsBack)
{
    const std::string content(rt::COPY_PIECE + 3, 'z');
    write(disk("src/f"), content);
    int calls = 0;
    rt::files::setCopyRangeCall([&calls](int, int, std::size_t) -> ssize_t {
        ++calls;
        return 0;
    });
    struct Row {
        const char* name;
        std::function<std::string()> copy; // answers the copy's path
    };
    const Row rows[] = {
        {"the engine, under a free name",
         [&] {
             return shm("a/") + rt::testing::copyItem(disk("src/f"), into(shm("a"), "f"), always()).valueOr("none");
         }},
        {"the engine, replacing",
         [&] {
             write(shm("b/f"), "old");
             return shm("b/")
                    + rt::testing::copyItem(disk("src/f"), into(shm("b"), "f", Clash::Replace), always())
                          .valueOr("none");
         }},
        {"a move to another file system",
         [&] {
             write(disk("m/f"), content);
             return shm("c/") + rt::testing::moveItem(disk("m/f"), into(shm("c"), "f"), always()).valueOr("none");
         }},
        {"copyFileData",
         [&] {
             write(shm("d/f"));
             const rt::UniqueFd in(::open(disk("src/f").c_str(), O_RDONLY | O_CLOEXEC));
             const rt::UniqueFd out(::open(shm("d/f").c_str(), O_WRONLY | O_CLOEXEC));
             EXPECT_TRUE(rt::copyFileData(in.get(), out.get(), "f", "copy").ok());
             return shm("d/f");
         }},
    };
    fs::create_directories(shm("a"));
    fs::create_directories(shm("c"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls = 0;
        EXPECT_EQ(rt::testing::readFile(row.copy()), content);
        EXPECT_GE(calls, 1); // the stand-in was asked
    }
    EXPECT_FALSE(fs::exists(disk("m/f")));

    // Known to be empty, a file is whole at the first 0.
    write(disk("empty"));
    write(disk("full"), "x");
    for (const off_t size : {off_t{0}, off_t{1}}) {
        const rt::UniqueFd in(::open(disk(size == 0 ? "empty" : "full").c_str(), O_RDONLY | O_CLOEXEC));
        const rt::UniqueFd out(::open(shm("d/f").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        auto ranged = rt::copyFileRanges(in.get(), out.get(), "f", "copy", {}, size);
        ASSERT_TRUE(ranged.ok());
        EXPECT_EQ(ranged.value(), size == 0 ? rt::Pieces::Finished : rt::Pieces::NotOffered) << size;
    }
    rt::files::setCopyRangeCall({});
}

// The names of the items of `folder` that were opened since the watch
// began: inotify hears every open, of a pipe or a device as of a file.
class OpenWatch final {
public:
    explicit OpenWatch(const std::string& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Events are queued at the open itself, so after the copy has
    // returned every one is there to read.
    std::vector<std::string> opened() const
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[16384];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    names.emplace_back(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    int m_fd;
};

// Opening a device acts on it (a serial line raises its lines, a tape
// rewinds), and opening a pipe may wait for a writer: a copy looks at each
// item first and opens only regular files and folders. A pipe is made anew;
// a device or a socket fails the copy of its folder, unopened.
TEST_F(CopyEngineTest, AFolderCopyOpensOnlyRegularFilesAndFoldersAndMakesPipesAnew)
{
    struct Row {
        const char* name;
        std::function<bool(const std::string& path)> make; // false: cannot be made here
        bool copies;
    };
    const Row rows[] = {
        {"a pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0640) == 0; }, true},
        {"a character device",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, false},
        {"a block device",
         [](const std::string& path) { return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0; }, false},
        {"a socket",
         [](const std::string& path) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        write(disk("src/d/a"), "a");
        fs::create_directories(disk("dst"));
        if (!row.make(disk("src/d/odd"))) {
            std::printf("skipped %s: it cannot be made here (mknod needs root)\n", row.name);
            continue;
        }
        // Picked inside a folder, and picked itself.
        for (const std::string& source : {disk("src/d"), disk("src/d/odd")}) {
            const OpenWatch watch(disk("src/d"));
            auto copied = rt::testing::copyItem(source, into(disk("dst"), "copy"), always());
            EXPECT_EQ(copied.ok(), row.copies) << source;
            for (const std::string& name : watch.opened())
                EXPECT_NE(name, "odd") << source << " opened";
        }
        if (row.copies) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(disk("dst/copy/odd"))));
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(disk("dst/copy.1"))));
        } else {
            EXPECT_EQ(tree(disk("dst")), Tree{});
        }
    }
}

// A tree of 31 folders of 200-byte names: its deepest file lies 6,231
// bytes down, past the PATH_MAX of every path the kernel takes.
constexpr int DEEP_LEVELS = 31;

// A copy or a move of a tree deeper than a path can be works relative to
// open folders, and so has no depth limit.
TEST_F(CopyEngineTest, ATreeDeeperThanAPathCanBeCopiesAndMovesWhole)
{
    struct Row {
        const char* name;
        bool move;
        std::string from; // the folder holding the tree "t"
    };
    const Row rows[] = {
        {"CopyWithinOneFileSystem", false, disk("src")},
        {"CopyAcrossFileSystems", false, shm("src")},
        {"MoveAcrossFileSystems", true, shm("src")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(row.from);
        ASSERT_TRUE(rt::testing::makeDeepTree(row.from + "/t", DEEP_LEVELS, row.name));
        fs::create_directories(disk("dst"));
        const std::string source = row.from + "/t";
        auto done = row.move ? rt::testing::moveItem(source, into(disk("dst"), "t"), always())
                             : rt::testing::copyItem(source, into(disk("dst"), "t"), always());
        ASSERT_TRUE(done.ok()) << done.error().message.substr(0, 200);
        EXPECT_EQ(rt::testing::readDeepTree(disk("dst/t"), DEEP_LEVELS), std::optional<std::string>(row.name));
        EXPECT_EQ(fs::exists(source), !row.move);
        EXPECT_TRUE(rt::removeTree(disk("dst")).ok());
        if (!row.move) {
            EXPECT_TRUE(rt::removeTree(source).ok());
        }
    }
}

// A file keeps its times and user attributes whichever way it is built:
// unnamed and linked in (the way of a file under a free name), or under a
// temporary name; every attribute, also where their names fill more than
// the short list the copy asks for first.
TEST_F(CopyEngineTest, AFileKeepsItsTimesAndUserAttributesBuiltWithOrWithoutAName)
{
    write(disk("src/f"), "file");
    const timespec times[2] = {{1000000000, 250}, {1200000000, 123456789}};
    const bool attributes = ::setxattr(disk("src/f").c_str(), "user.tovarin.type", "TEXT", 4, 0) == 0;
    // 24 names of 40 bytes: more than a list of 512 bytes holds.
    std::vector<std::string> many;
    for (int i = 0; attributes && i < 24; ++i) {
        std::string name = "user.tovarin.note-" + std::to_string(100 + i) + "-";
        name.resize(40, 'n');
        ASSERT_EQ(::setxattr(disk("src/f").c_str(), name.c_str(), "note", 4, 0), 0) << name;
        many.push_back(name);
    }
    struct Row {
        const char* name;
        bool unnamed;
    };
    const Row rows[] = {{"Unnamed", true}, {"UnderATemporaryName", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reading the source moves its access time on.
        ASSERT_EQ(::utimensat(AT_FDCWD, disk("src/f").c_str(), times, 0), 0);
        rt::files::setUnnamedFiles(row.unnamed);
        fs::create_directories(disk("dst"));
        int heard = 0;
        rt::engine::SetTemporaryLog([&heard](const std::string&, bool) { ++heard; });

        auto copied = rt::testing::copyItem(disk("src/f"), into(disk("dst"), "f"), always());

        rt::engine::SetTemporaryLog({});
        rt::files::setUnnamedFiles(true);
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        // Only a file built under a temporary name has one to tell.
        EXPECT_EQ(heard == 0, row.unnamed);
        struct stat st {};
        ASSERT_EQ(::stat(disk("dst/f").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
        EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
        if (attributes) {
            char type[8] = {};
            EXPECT_EQ(::getxattr(disk("dst/f").c_str(), "user.tovarin.type", type, sizeof type), 4);
            EXPECT_STREQ(type, "TEXT");
            for (const std::string& name : many)
                EXPECT_EQ(::getxattr(disk("dst/f").c_str(), name.c_str(), type, sizeof type), 4) << name;
        }
        fs::remove_all(disk("dst"));
    }
    if (!attributes)
        GTEST_SKIP() << "this file system takes no user attributes; times only";
}

TEST_F(CopyEngineTest, PlacingTakesTheNextNameWhenTheNameWasTakenMeanwhile)
{
    write(disk("dst/a.txt"), "taken meanwhile");
    write(disk("dst/a.txt.1"), "also taken");
    write(disk("dst/.tovarin-copy-x"), "finished");

    auto placed = rt::testing::placeItem(disk("dst/.tovarin-copy-x"), into(disk("dst"), "a.txt"));

    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed.value(), "a.txt.2");
    EXPECT_EQ(tree(disk("dst")), (Tree{"a.txt.1=also taken", "a.txt.2=finished", "a.txt=taken meanwhile"}));
}

TEST_F(CopyEngineTest, ReplacePutsTheNewItemInPlaceAndRemovesTheOld)
{
    write(disk("src/d/new"), "n");
    write(disk("dst/d/old1"), "o");
    write(disk("dst/d/deep/old2"), "o");

    auto copied = rt::testing::copyItem(disk("src/d"), into(disk("dst"), "d", Clash::Replace), always());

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
        auto copied = rt::testing::copyItem(row.source, into(row.folder, row.target, Clash::Replace), always());
        auto moved = rt::testing::moveItem(row.source, into(row.folder, row.target, Clash::Replace), always());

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

    auto moved = rt::testing::moveItem(disk("src/d"), into(disk("dst"), "d"), always());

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

    auto stopped = rt::testing::moveItem(shm("d"), into(disk("dst"), "d", Clash::Replace), stopAfter(0, asked));

    EXPECT_FALSE(stopped.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/old=o"}));
    EXPECT_EQ(tree(shm()), (Tree{"d/", "d/new=n"}));

    auto moved = rt::testing::moveItem(shm("d"), into(disk("dst"), "d", Clash::Replace), always());

    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
    EXPECT_EQ(tree(shm()), Tree{});
}

TEST_F(CopyEngineTest, AMoveIntoItselfIsRefused)
{
    write(disk("d/sub/f"), "x");

    auto moved = rt::testing::moveItem(disk("d"), into(disk("d/sub"), "d"), always());

    EXPECT_FALSE(moved.ok());
    EXPECT_EQ(tree(disk()), (Tree{"d/", "d/sub/", "d/sub/f=x"}));
}

// A folder met again below itself (a bind mount of the destination, of a
// folder of the picked one, or of one above it) ends the walk with the
// item told as "inside itself": nothing left in the destination, the source
// of a move untouched, and the work done in bounded time and memory. Each
// row runs in a mount namespace of its own, so no mount outlives it.
TEST_F(CopyEngineTest, AFolderMetAgainBelowItselfIsToldAndNeverWalkedAgain)
{
    // The mount each row makes: `bound` is bind-mounted at `at`.
    struct Row {
        const char* name;
        const char* bound;
        const char* at;
        std::function<rt::Result<std::string>()> work;
        const char* destination; // nothing of the work may stand there
    };
    const std::vector<Row> rows = {
        {"a copy into a bind mount of its own subfolder", "src/x/sub", "dst",
         [&] { return rt::testing::copyItem(disk("src/x"), into(disk("dst"), "x"), always()); }, "src/x/sub"},
        {"a move into a bind mount of its own subfolder", "src/x/sub", "dst",
         [&] { return rt::testing::moveItem(disk("src/x"), into(disk("dst"), "x"), always()); }, "src/x/sub"},
        {"a copy of a folder holding a bind mount of its parent", "src", "src/x/sub/up",
         [&] { return rt::testing::copyItem(disk("src/x"), into(disk("other"), "x"), always()); }, "other"},
        {"a removal of a folder holding a bind mount of itself", "src/x", "src/x/sub/up",
         [&] { return rt::Result<std::string>(rt::removeTree(disk("src/x")).error()); }, "other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(disk("src/x/f"), "file");
        write(disk("src/x/sub/g"), "kept");
        fs::create_directories(disk("src/x/sub/up"));
        fs::create_directories(disk("dst"));
        fs::create_directories(disk("other"));
        const auto run = rt::testing::RunInPrivateMounts([&] {
            if (::mount(disk(row.bound).c_str(), disk(row.at).c_str(), nullptr, MS_BIND, nullptr) != 0)
                return 10;
            const auto done = row.work();
            if (done)
                return 1;
            if (done.error().message.find("inside itself") == std::string::npos)
                return 2;
            if (!fs::is_empty(disk(row.destination)) && tree(disk(row.destination)) != Tree{"g=kept", "up/"})
                return 3;
            return 0;
        });
        if (!run.permitted)
            GTEST_SKIP() << "mount namespaces are not permitted here: the bind mounts cannot be made";
        EXPECT_EQ(run.code, 0);
        // The source stays whole (the removal, refused at the loop, may
        // have taken some of it).
        if (std::string(row.name).find("removal") == std::string::npos) {
            EXPECT_EQ(tree(disk("src")), (Tree{"x/", "x/f=file", "x/sub/", "x/sub/g=kept", "x/sub/up/"}));
        }
        EXPECT_TRUE(rt::removeTree(disk("src")).ok());
        EXPECT_TRUE(rt::removeTree(disk("dst")).ok());
        EXPECT_TRUE(rt::removeTree(disk("other")).ok());
    }
}

// The hidden copy under way in `folder` ("" while there is none).
std::string copyUnderWay(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (rt::engine::IsTemporaryName(entry.path().filename().string()))
            return entry.path().string();
    return {};
}

// A move across file systems removes the source through the folders its
// copy walked, and only the items it copied: whoever may write in a folder
// on the source's path may swap a folder for a link meanwhile, and the
// move must never remove what the link leads to. A swap played at a
// question of the copy.
TEST_F(CopyEngineTest, AMoveAcrossFileSystemsRemovesOnlyWhatItCopiedWhereItCopiedIt)
{
    struct Row {
        const char* name;
        // Swaps a folder for a link to disk("home") once `due` says so.
        std::function<bool()> due;
        std::string swapped;  // the folder swapped for the link
        std::string setAside; // where it goes
        bool moved;           // the move succeeds: the very source is gone
        Tree sourceAfter;     // below shm()
    };
    const Row rows[] = {
        {"AFolderOnTheSourcesPath", [] { return true; }, shm("shared"), shm("aside"), true,
         Tree{"aside/", "shared->" + disk("home")}},
        {"AFolderInsideTheSourceWhileItIsCopied",
         [this] {
             const std::string copy = copyUnderWay(disk("dst"));
             return !copy.empty() && fs::exists(copy + "/sub") && !fs::is_empty(copy + "/sub");
         },
         shm("shared/d/sub"), shm("aside"), false,
         Tree{"aside/", "aside/b=b", "aside/c=c", "shared/", "shared/d/", "shared/d/sub->" + disk("home")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(shm("shared/d/a"), "a");
        write(shm("shared/d/sub/b"), "b");
        write(shm("shared/d/sub/c"), "c");
        // The person's own folder, with what the link would lead to.
        write(disk("home/d/a"), "thesis");
        write(disk("home/d/sub/b"), "thesis");
        write(disk("home/b"), "thesis");
        const Tree home = tree(disk("home"));
        fs::create_directories(disk("dst"));
        bool swapped = false;
        const rt::engine::KeepGoing swapOnce = [&] {
            if (!swapped && row.due()) {
                swapped = true;
                fs::rename(row.swapped, row.setAside);
                fs::create_directory_symlink(disk("home"), row.swapped);
            }
            return true;
        };

        auto moved = rt::testing::moveItem(shm("shared/d"), into(disk("dst"), "d"), swapOnce);

        EXPECT_TRUE(swapped);
        EXPECT_EQ(tree(disk("home")), home);
        EXPECT_EQ(moved.ok(), row.moved) << (moved ? "" : moved.error().message);
        if (!row.moved && !moved) {
            EXPECT_EQ(moved.error().code, EAGAIN);
            EXPECT_NE(moved.error().message.find(shm("shared/d/sub")), std::string::npos) << moved.error().message;
        }
        EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/a=a", "d/sub/", "d/sub/b=b", "d/sub/c=c"}));
        EXPECT_EQ(tree(shm()), row.sourceAfter);
        fs::remove_all(shm("shared"));
        fs::remove_all(shm("aside"));
        fs::remove_all(disk("home"));
        fs::remove_all(disk("dst"));
    }
}

// Runs `work` in a forked child with at most `spare` descriptors more than
// it has open, and answers its exit code.
int runWithFewDescriptors(int spare, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int open = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
            ++open;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(open + spare);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(3);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A copy or a move keeps a few folders open whatever the depth of the
// tree: under a limit of open files far below twice its depth, a tree is
// copied, moved and removed whole; at the depth where the walk first opens
// a folder again (FOLDERS_KEPT_OPEN) and on each side of it.
TEST_F(CopyEngineTest, ATreeOfAnyDepthIsCopiedMovedAndRemovedWholeUnderALowLimitOfOpenFiles)
{
    constexpr int SPARE = 40;
    const int kept = static_cast<int>(rt::FOLDERS_KEPT_OPEN);
    for (const int levels : {kept - 1, kept, kept + 1, 200}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        fs::create_directories(disk("src"));
        fs::create_directories(shm("src"));
        ASSERT_TRUE(rt::testing::makeDeepTree(disk("src/t"), levels, "copied"));
        ASSERT_TRUE(rt::testing::makeDeepTree(shm("src/t"), levels, "moved"));
        fs::create_directories(disk("copy"));
        fs::create_directories(disk("move"));
        fs::create_directories(disk("gone"));

        const int code = runWithFewDescriptors(SPARE, [&] {
            if (!rt::testing::copyItem(disk("src/t"), into(disk("copy"), "t"), always()))
                return 1;
            if (!rt::testing::moveItem(shm("src/t"), into(disk("move"), "t"), always()))
                return 2;
            if (!rt::testing::copyItem(disk("src/t"), into(disk("gone"), "t"), always()))
                return 4;
            return rt::removeTree(disk("gone/t")) ? 0 : 5;
        });

        EXPECT_EQ(code, 0);
        EXPECT_EQ(rt::testing::readDeepTree(disk("copy/t"), levels), std::optional<std::string>("copied"));
        EXPECT_EQ(rt::testing::readDeepTree(disk("move/t"), levels), std::optional<std::string>("moved"));
        EXPECT_FALSE(fs::exists(shm("src/t")));
        EXPECT_EQ(tree(disk("gone")), Tree{});
        for (const char* folder : {"src", "copy", "move", "gone"})
            EXPECT_TRUE(rt::removeTree(disk(folder)).ok());
    }
}

// The uid of "nobody", for work done as an ordinary user.
constexpr unsigned NOBODY = 65534;

// Runs `work` in a forked child as an ordinary user, who is refused what
// modes forbid: the test's own user, or "nobody" (given the test's
// folder) when the test runs as root. Answers its exit code.
int runAsOrdinaryUser(const std::string& folder, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            (void)::lchown(folder.c_str(), NOBODY, NOBODY);
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                (void)::lchown(entry.path().c_str(), NOBODY, NOBODY);
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
                ::_exit(3);
        }
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An unnamed copy is linked in by its descriptor where the kernel lets the
// process (root, and on newer kernels the file's opener), else through
// /proc: root's and an ordinary user's both stand whole under their names,
// nothing else beside them.
TEST_F(CopyEngineTest, AFileCopiedUnnamedIsLinkedInForRootAndForAnOrdinaryUser)
{
    if (::geteuid() == 0 && !rt::testing::CanBecomeUser(NOBODY))
        GTEST_SKIP() << "no ordinary user to copy as";
    write(disk("t/src/f"), "file");
    fs::create_directories(disk("t/dst"));
    auto copied = rt::testing::copyItem(disk("t/src/f"), into(disk("t/dst"), "f"), always());
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    const int code = runAsOrdinaryUser(m_tmp.path().string(), [this] {
        auto again = rt::testing::copyItem(disk("t/src/f"), into(disk("t/dst"), "g"), always());
        return again.ok() && again.value() == "g" ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tree(disk("t/dst")), (Tree{"f=file", "g=file"}));
}

// A folder takes its modes only once its contents stand, and a read-only
// folder of a copy that ends half way is removed with it all the same: no
// hidden half copy stays, for an ordinary user whom modes bind. A failure
// names the item the person asked for, never the hidden temporary.
TEST_F(CopyEngineTest, AHalfCopyWithAReadOnlyFolderIsRemovedAndFailuresNameWhatWasAskedFor)
{
    if (::geteuid() == 0 && !rt::testing::CanBecomeUser(NOBODY))
        GTEST_SKIP() << "no ordinary user to copy as";
    write(disk("src/d/ro/f"), "f");
    for (int i = 0; i < 4; ++i)
        write(disk("src/d/f" + std::to_string(i)), "x");
    ::chmod(disk("src/d/ro").c_str(), 0555);
    ::chmod(disk("src/d").c_str(), 0555);
    write(disk("src/file"), "x");
    fs::create_directories(disk("dst"));
    fs::create_directories(disk("closed"));
    ::chmod(disk("closed").c_str(), 0555);

    const int code = runAsOrdinaryUser(m_tmp.path().string(), [this] {
        // Stopped once the read-only folder's copy stands with its mode,
        // which it takes only after its file is in.
        bool writableWhileFilled = true;
        bool stopped = false;
        const rt::engine::KeepGoing stopOnceReadOnly = [&] {
            const std::string copy = copyUnderWay(disk("dst"));
            struct stat st {};
            if (copy.empty() || ::stat((copy + "/ro").c_str(), &st) != 0)
                return true;
            const bool filled = fs::exists(copy + "/ro/f");
            if (!filled && (st.st_mode & 0200) == 0)
                writableWhileFilled = false;
            stopped = filled && (st.st_mode & 07777) == 0555;
            return !stopped;
        };
        auto copied = rt::testing::copyItem(disk("src/d"), into(disk("dst"), "d"), stopOnceReadOnly);
        if (copied || copied.error().code != rt::engine::STOPPED || !stopped || !writableWhileFilled)
            return 1;
        if (!tree(disk("dst")).empty())
            return 2;
        // A destination that refuses: the failure names the item asked for.
        for (const char* source : {"src/d", "src/file"}) {
            auto refused = rt::testing::copyItem(disk(source), into(disk("closed"), "asked"), always());
            if (refused || refused.error().code != EACCES)
                return 4;
            if (refused.error().message.find(disk("closed/asked")) == std::string::npos
                || refused.error().message.find(".tovarin-") != std::string::npos) {
                std::fprintf(stderr, "%s\n", refused.error().message.c_str());
                return 5;
            }
        }
        return 0;
    });

    EXPECT_EQ(code, 0);
    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(tree(disk("closed")), Tree{});
    for (const char* folder : {"src/d", "src/d/ro", "closed"})
        ::chmod(disk(folder).c_str(), 0755);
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
                auto copied = rt::testing::copyItem(route.from + "/f", into(route.to, "f"), always());
                ASSERT_TRUE(copied.ok()) << copied.error().message;
                EXPECT_EQ(rt::testing::readFile(route.to + "/" + copied.value()), content);
            }
            EXPECT_EQ(tree(route.to).size(), 3u);
            fs::remove_all(route.from);
            fs::remove_all(route.to);
        }
    }
}

// Copied by root, a file keeps its owner and group, whether both, only the
// group or neither differ from root's own (which the copy is made with).
TEST_F(CopyEngineTest, RootsCopyOfAFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file another owner";
    struct Row {
        const char* name;
        uid_t owner;
        gid_t group;
    };
    const Row rows[] = {{"AnotherUsers", 12345, 12345}, {"AnotherGroupOnly", 0, 12345}, {"Roots", 0, 0}};
    // The file copied alone (built without a name) and inside its copied
    // folder (built under the folder's temporary name).
    for (const bool inFolder : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (inFolder ? ", inside a folder" : ", alone"));
            write(disk("src/t/f"), "file");
            ASSERT_EQ(::chown(disk("src/t/f").c_str(), row.owner, row.group), 0);
            ::chmod(disk("src/t/f").c_str(), 0640);
            fs::create_directories(disk(inFolder ? "dst" : "dst/t"));

            auto copied = inFolder ? rt::testing::copyItem(disk("src/t"), into(disk("dst"), "t"), always())
                                   : rt::testing::copyItem(disk("src/t/f"), into(disk("dst/t"), "f"), always());

            ASSERT_TRUE(copied.ok()) << copied.error().message;
            struct stat st {};
            ASSERT_EQ(::stat(disk("dst/t/f").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, row.owner);
            EXPECT_EQ(st.st_gid, row.group);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            fs::remove_all(disk("dst"));
            fs::remove_all(disk("src"));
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

        auto copied = rt::testing::copyItem(disk("src/f"), into(disk("dst"), "copy"), always());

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
    const Target onlyOneName{disk("dst"), [](int n) { return n == 0 ? std::string("copy") : std::string(); },
                             0,           Clash::Number,
                             nullptr,     nullptr};
    auto copied = rt::testing::copyItem(disk("src/f"), onlyOneName, always());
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

        auto copied = rt::testing::copyItem(row.source, into(disk("dst"), "copy"), always());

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
        {"Copy", [&] { (void)rt::testing::copyItem(disk("src/d"), into(disk("dst"), "d"), always()); }},
        {"CopyReplacing",
         [&] { (void)rt::testing::copyItem(disk("src/d"), into(disk("dst"), "old", Clash::Replace), always()); }},
        {"StoppedCopy",
         [&] { (void)rt::testing::copyItem(disk("src/d"), into(disk("dst"), "d"), stopAfter(1, asked)); }},
        {"MoveReplacing",
         [&] { (void)rt::testing::moveItem(disk("src/d"), into(disk("dst"), "old", Clash::Replace), always()); }},
        {"MoveAcrossFileSystemsReplacing",
         [&] { (void)rt::testing::moveItem(shm("d"), into(disk("dst"), "old", Clash::Replace), always()); }},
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

namespace {

// A POSIX ACL as the kernel keeps it in system.posix_acl_access or
// system.posix_acl_default: entries of (tag, permissions, id), sorted.
std::string aclValue(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries)
{
    std::string value;
    const auto put = [&value](std::uint32_t n, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value += static_cast<char>((n >> (8 * i)) & 0xFF);
    };
    put(2, 4); // the format's version
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return value;
}
constexpr std::uint32_t NO_ID = 0xFFFFFFFF;
enum AclTag : std::uint16_t { OWNER = 1, USER = 2, OWNER_GROUP = 4, MASK = 0x10, OTHERS = 0x20 };

// Each item below `folder` as cp -a keeps it: its kind and mode, its
// modification time (and a link's or pipe's access time, which no copy
// reads), every extended attribute, whether it holds no more than 64 KiB
// of blocks, and which earlier item it shares its file with.
Tree fidelity(const std::string& folder)
{
    Tree items;
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(entry.path().lexically_relative(folder).string());
    std::sort(paths.begin(), paths.end());
    for (const std::string& relative : paths) {
        const std::string path = folder + "/" + relative;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode));
        std::string line = relative + " " + mode + " m" + std::to_string(st.st_mtim.tv_sec) + "."
                           + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode))
            line += " a" + std::to_string(st.st_atim.tv_sec) + "." + std::to_string(st.st_atim.tv_nsec);
        if (S_ISREG(st.st_mode))
            line += st.st_blocks * 512 <= 64 * 1024 ? " small" : " blocks=" + std::to_string(st.st_blocks);
        char names[4096];
        const ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
        std::vector<std::string> attributes;
        for (ssize_t i = 0; i < length;) {
            const std::string name = names + i;
            i += static_cast<ssize_t>(name.size()) + 1;
            char value[4096];
            const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
            std::string hex;
            for (ssize_t k = 0; k < n; ++k) {
                char byte[3];
                std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(value[k]));
                hex += byte;
            }
            if (name.rfind("security.", 0) != 0)
                attributes.push_back(name + "=" + hex);
        }
        std::sort(attributes.begin(), attributes.end());
        for (const std::string& attribute : attributes)
            line += " " + attribute;
        if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
            const auto [it, first] = seen.emplace(std::pair{st.st_dev, st.st_ino}, relative);
            line += first ? " first" : " same-as " + it->second;
        }
        items.push_back(line);
    }
    return items;
}

// Waits until the file system's clock, as change times show it, has moved
// past the change time of `path`, so that any later change of it shows in
// its change time (the clock is coarse: several changes within one tick
// share one time). Gives up after a few seconds.
void waitForTheNextTick(const std::string& path)
{
    struct stat item {};
    ::lstat(path.c_str(), &item);
    const std::string probe = path + ".tick";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        rt::testing::writeFile(probe, "t");
        struct stat st {};
        ::lstat(probe.c_str(), &st);
        ::unlink(probe.c_str());
        if (st.st_ctim.tv_sec > item.st_ctim.tv_sec
            || (st.st_ctim.tv_sec == item.st_ctim.tv_sec && st.st_ctim.tv_nsec > item.st_ctim.tv_nsec))
            return;
        std::this_thread::yield();
    }
}

} // namespace

// On a file system that keeps no access lists (ramfs, mounted in a mount
// namespace of the test's own), a copy or move of an item whose ACL shuts
// someone out fails, naming the item and the reason: the copy stands (as
// cp -a leaves it) and says so, and a move keeps its source. The type and
// creator, which ramfs keeps neither, are left out without a failure.
TEST_F(CopyEngineTest, AnAccessListTheDestinationCannotKeepFailsTheItemAndAMoveKeepsItsSource)
{
    struct Row {
        const char* name;
        const char* item; // below disk("src")
        bool move;
        bool fails;
    };
    const std::vector<Row> rows = {
        {"a copy of a file whose ACL denies a user", "denied", false, true},
        {"a move of that file", "denied", true, true},
        {"a copy of a folder with a default ACL", "shared", false, true},
        {"a move of that folder", "shared", true, true},
        {"a move of a file with a type and creator only", "typed", true, false},
    };
    const std::string denied = aclValue(
        {{OWNER, 6, NO_ID}, {USER, 0, NOBODY}, {OWNER_GROUP, 4, NO_ID}, {MASK, 4, NO_ID}, {OTHERS, 4, NO_ID}});
    const std::string inherited = aclValue(
        {{OWNER, 7, NO_ID}, {USER, 7, NOBODY}, {OWNER_GROUP, 5, NO_ID}, {MASK, 7, NO_ID}, {OTHERS, 5, NO_ID}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(disk("src/denied"), "not for nobody");
        if (::setxattr(disk("src/denied").c_str(), "system.posix_acl_access", denied.data(), denied.size(), 0) != 0)
            GTEST_SKIP() << "the test's folder keeps no access lists";
        write(disk("src/shared/inside"), "inherits");
        ASSERT_EQ(::setxattr(disk("src/shared").c_str(), "system.posix_acl_default", inherited.data(),
                             inherited.size(), 0),
                  0);
        write(disk("src/typed"), "typed");
        ::setxattr(disk("src/typed").c_str(), "user.tovarin.type", "TEXT", 4, 0);
        fs::create_directories(disk("ram"));
        const std::string source = disk(std::string("src/") + row.item);
        const auto run = rt::testing::RunInPrivateMounts([&] {
            if (::mount("ramfs", disk("ram").c_str(), "ramfs", 0, nullptr) != 0)
                return 10;
            const auto done = row.move ? rt::testing::moveItem(source, into(disk("ram"), row.item), always())
                                       : rt::testing::copyItem(source, into(disk("ram"), row.item), always());
            if (!row.fails)
                return done ? 0 : 1;
            if (done)
                return 2;
            const std::string& message = done.error().message;
            if (message.find("access list") == std::string::npos
                || message.find("stands as " + disk("ram/") + row.item) == std::string::npos)
                return 3;
            // The copy stands, and nothing else of the work.
            if (rt::testing::namesIn(disk("ram")) != std::vector<std::string>{row.item})
                return 4;
            return 0;
        });
        if (!run.permitted)
            GTEST_SKIP() << "mount namespaces are not permitted here: no ramfs can be mounted";
        EXPECT_EQ(run.code, 0);
        // A move that failed keeps its source whole; one that succeeded
        // leaves nothing behind.
        EXPECT_EQ(fs::exists(source), !row.move || row.fails);
        EXPECT_TRUE(rt::removeTree(disk("src")).ok());
    }
}

// A copy keeps what cp -a keeps, on one tree side by side: holes, the
// access ACL that denies a user, a folder's default ACL (and no ACL where
// the source has none, whatever the destination's folder would hand down),
// the user attributes of read-only items, hard links as one file, the
// times of links and pipes.
TEST_F(CopyEngineTest, ACopyKeepsWhatCpAKeeps)
{
    write(disk("src/t/plain"), "plain");
    // A sparse file: 4 KiB of data in 64 MiB.
    {
        const rt::UniqueFd fd(::open(disk("src/t/sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(fd.valid());
        const std::string data(4096, 'd');
        ASSERT_EQ(::pwrite(fd.get(), data.data(), data.size(), 1 << 20), 4096);
        ASSERT_EQ(::ftruncate(fd.get(), 64 << 20), 0);
    }
    write(disk("src/t/denied"), "not for nobody");
    const std::string denied = aclValue(
        {{OWNER, 6, NO_ID}, {USER, 0, NOBODY}, {OWNER_GROUP, 4, NO_ID}, {MASK, 4, NO_ID}, {OTHERS, 4, NO_ID}});
    const bool acls =
        ::setxattr(disk("src/t/denied").c_str(), "system.posix_acl_access", denied.data(), denied.size(), 0) == 0;
    fs::create_directories(disk("src/t/shared"));
    const std::string inherited = aclValue(
        {{OWNER, 7, NO_ID}, {USER, 7, NOBODY}, {OWNER_GROUP, 5, NO_ID}, {MASK, 7, NO_ID}, {OTHERS, 5, NO_ID}});
    ::setxattr(disk("src/t/shared").c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0);
    write(disk("src/t/shared/inside"), "inherits");
    write(disk("src/t/readonly"), "ro");
    ::setxattr(disk("src/t/readonly").c_str(), "user.tovarin.type", "TEXT", 4, 0);
    ::chmod(disk("src/t/readonly").c_str(), 0444);
    write(disk("src/t/closed/f"), "in a read-only folder");
    ::setxattr(disk("src/t/closed").c_str(), "user.tovarin.creator", "ttxt", 4, 0);
    ::chmod(disk("src/t/closed").c_str(), 0555);
    write(disk("src/t/one"), "one file, three names");
    ::link(disk("src/t/one").c_str(), disk("src/t/two").c_str());
    fs::create_directories(disk("src/t/sub"));
    ::link(disk("src/t/one").c_str(), disk("src/t/sub/three").c_str());
    fs::create_symlink("one", disk("src/t/link"));
    ASSERT_EQ(::mkfifo(disk("src/t/fifo").c_str(), 0666), 0);
    ::chmod(disk("src/t/fifo").c_str(), 0666);
    const timespec old[2] = {{1000000000, 5}, {1100000000, 7}};
    for (const char* item : {"link", "fifo", "plain", "sparse", "readonly", "one", "sub", "closed", "shared"})
        ASSERT_EQ(::utimensat(AT_FDCWD, disk(std::string("src/t/") + item).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    // The destination folder hands an ACL down to what is made in it.
    fs::create_directories(disk("dst"));
    fs::create_directories(disk("cp"));
    for (const char* folder : {"dst", "cp"})
        ::setxattr(disk(folder).c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0);

    ASSERT_EQ(std::system(("cp -a '" + disk("src/t") + "' '" + disk("cp/t") + "'").c_str()), 0);
    // cp read the link, which moved its access time on.
    ASSERT_EQ(::utimensat(AT_FDCWD, disk("src/t/link").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    rt::HardLinks links;
    Target target = into(disk("dst"), "t");
    target.links = &links;
    auto copied = rt::testing::copyItem(disk("src/t"), target, always());

    ASSERT_TRUE(copied.ok()) << copied.error().message;
    const Tree expected = fidelity(disk("cp/t"));
    EXPECT_EQ(fidelity(disk("dst/t")), expected);
    // What the table holds, so that it cannot pass on a cp that kept less.
    const auto holds = [&expected](const std::string& part) {
        return std::any_of(expected.begin(), expected.end(),
                           [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(holds("sparse 100644 m1100000000.7 small"));
    EXPECT_TRUE(holds("two 100644 m1100000000.7 small same-as one"));
    EXPECT_TRUE(holds("link 120777 m1100000000.7 a1000000000.5"));
    EXPECT_TRUE(holds("fifo 10666 m1100000000.7 a1000000000.5"));
    if (acls) {
        EXPECT_TRUE(holds("denied 100644 ") && holds("system.posix_acl_access="));
        EXPECT_TRUE(holds("shared 40755 m1100000000.7 system.posix_acl_default="));
    }
    for (const char* folder : {"src", "dst", "cp"})
        EXPECT_EQ(std::system(("chmod -R u+w '" + disk(folder) + "'").c_str()), 0);
}

// An ordinary user may set attributes only on an item they may write: a
// read-only file's and folder's attributes go on before their modes, built
// under a temporary name or without a name.
TEST_F(CopyEngineTest, AttributesOfReadOnlyItemsAreKeptForAnOrdinaryUser)
{
    if (::geteuid() == 0 && !rt::testing::CanBecomeUser(NOBODY))
        GTEST_SKIP() << "no ordinary user to copy as";
    write(disk("src/ro"), "ro");
    write(disk("src/closed/f"), "f");
    if (::setxattr(disk("src/ro").c_str(), "user.tovarin.type", "TEXT", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no user attributes";
    ::setxattr(disk("src/closed").c_str(), "user.tovarin.type", "fold", 4, 0);
    ::chmod(disk("src/ro").c_str(), 0444);
    ::chmod(disk("src/closed").c_str(), 0555);
    fs::create_directories(disk("dst"));

    const int code = runAsOrdinaryUser(m_tmp.path().string(), [this] {
        int failures = 0;
        struct Row {
            const char* source;
            const char* name;
            bool unnamed;
            const char* type;
        };
        const Row rows[] = {{"src/ro", "unnamed", true, "TEXT"},
                            {"src/ro", "temporary", false, "TEXT"},
                            {"src/closed", "folder", false, "fold"}};
        for (const Row& row : rows) {
            rt::files::setUnnamedFiles(row.unnamed);
            auto copied = rt::testing::copyItem(disk(row.source), into(disk("dst"), row.name), always());
            char type[8] = {};
            if (!copied
                || ::getxattr(disk(std::string("dst/") + row.name).c_str(), "user.tovarin.type", type, sizeof type)
                       != 4
                || std::string(type) != row.type)
                failures |= 1 << (&row - rows);
        }
        rt::files::setUnnamedFiles(true);
        return failures;
    });

    EXPECT_EQ(code, 0) << "bit n: row n lost its attributes";
    EXPECT_EQ(std::system(("chmod -R u+w '" + m_tmp.path().string() + "'").c_str()), 0);
}

// A sparse file of 1 GiB fits a disk of 64 MiB: only its data is copied.
TEST_F(CopyEngineTest, ASparseFileLargerThanTheDiskFitsItsCopy)
{
    const std::string small = m_tmp.path().string() + "/small";
    const rt::testing::ScratchFileSystem smallDisk(small, "64m", 01777);
    if (!smallDisk.mounted())
        GTEST_SKIP() << "no tmpfs may be mounted here";
    {
        const rt::UniqueFd fd(::open(disk("sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(::pwrite(fd.get(), "data", 4, 512 << 20), 4);
        ASSERT_EQ(::ftruncate(fd.get(), off_t{1} << 30), 0);
    }
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "under a temporary name");
        rt::files::setUnnamedFiles(unnamed);
        auto copied = rt::testing::copyItem(disk("sparse"), into(small, "copy"), always());
        rt::files::setUnnamedFiles(true);
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        struct stat st {};
        ASSERT_EQ(::stat((small + "/copy").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, off_t{1} << 30);
        EXPECT_LE(st.st_blocks * 512, 64 * 1024);
        char data[5] = {};
        const rt::UniqueFd fd(::open((small + "/copy").c_str(), O_RDONLY));
        EXPECT_EQ(::pread(fd.get(), data, 4, 512 << 20), 4);
        EXPECT_STREQ(data, "data");
        ::unlink((small + "/copy").c_str());
    }
}

// A move across file systems removes its source only when it is unchanged
// since its copy read it: the same item (device and inode) of the same
// size, modification and change time. A file changed between the copy and
// the removal (the moment the copy takes its name) stays where it is, and
// the move is told as failed, its copy standing as a copy.
TEST_F(CopyEngineTest, AMoveAcrossFileSystemsKeepsASourceThatChangedAfterItWasCopied)
{
    const timespec old[2] = {{1000000000, 0}, {1200000000, 0}};
    struct Row {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::string after; // the source's content afterwards
    };
    const Row rows[] = {
        {"Appended",
         [](const std::string& path) {
             const rt::UniqueFd out(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
             ASSERT_EQ(::write(out.get(), " more", 5), 5);
         },
         "log line more"},
        // The same size and, put back, the same modification time: only the
        // change time tells.
        {"RewrittenInPlaceWithItsTimeSetBack",
         [&old](const std::string& path) {
             const rt::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_EQ(::pwrite(out.get(), "new line", 8, 0), 8);
             ::futimens(out.get(), old);
         },
         "new line"},
        // Removed and saved anew with the same size and time: the new file
        // may well get the freed inode number.
        {"ReplacedByANewFile",
         [&old](const std::string& path) {
             ::unlink(path.c_str());
             rt::testing::writeFile(path, "new line");
             ::utimensat(AT_FDCWD, path.c_str(), old, 0);
         },
         "new line"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string source = disk("src/log");
        write(source, "log line");
        ::utimensat(AT_FDCWD, source.c_str(), old, 0);
        fs::create_directories(shm("dst"));
        waitForTheNextTick(source);
        struct stat before {};
        ::lstat(source.c_str(), &before);
        // The first placing is the rename, refused across file systems;
        // the second, the copy's.
        int placings = 0;
        bool changed = false;
        rt::files::setCopyStepHook([&](rt::files::CopyStep step, const std::string&) {
            if (step == rt::files::CopyStep::Placing && ++placings == 2) {
                changed = true;
                row.change(source);
            }
        });

        auto moved = rt::testing::moveItem(source, into(shm("dst"), "log"), always());

        rt::files::setCopyStepHook({});
        struct stat after {};
        ::lstat(source.c_str(), &after);
        SCOPED_TRACE(after.st_ino == before.st_ino ? "the same inode" : "another inode");
        ASSERT_TRUE(changed);
        EXPECT_FALSE(moved.ok());
        if (!moved) {
            EXPECT_EQ(moved.error().code, EAGAIN);
            EXPECT_NE(moved.error().message.find("its copy stands as " + shm("dst/log")), std::string::npos)
                << moved.error().message;
        }
        EXPECT_EQ(tree(disk("src")), Tree{"log=" + row.after});
        EXPECT_EQ(tree(shm("dst")), Tree{"log=log line"});
        fs::remove_all(disk("src"));
        fs::remove_all(shm("dst"));
    }
}

// A file that changes while it is copied (cut short, or rewritten in place
// at the same size, as an editor saves) has a copy of no one moment of it:
// the item fails, naming that file, and its copy is never placed, alone or
// inside a folder, copied or moved across file systems, under a free name
// or replacing an old item, which then stays, as a move's source does.
// (cp -a copies it torn, a part of each version, and ends with 0.)
TEST_F(CopyEngineTest, AFileThatChangesWhileItIsCopiedFailsAndItsCopyIsNeverPlaced)
{
    const timespec old[2] = {{1000000000, 0}, {1200000000, 0}};
    struct Change {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Change changes[] = {
        {"CutShort", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); }},
        {"RewrittenInPlaceAtTheSameSize",
         [](const std::string& path) {
             const rt::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
             ASSERT_EQ(::pwrite(out.get(), "saved", 5, 0), 5);
         }},
    };
    struct Way {
        const char* name;
        bool move;
        bool acrossFileSystems;
        bool insideAFolder;
        Clash clash;
    };
    const Way ways[] = {
        {"CopiedAlone", false, false, false, Clash::Number},
        {"CopiedAloneInPlaceOfAnOldItem", false, false, false, Clash::Replace},
        {"CopiedInsideAFolder", false, false, true, Clash::Number},
        {"CopiedAcrossFileSystems", false, true, false, Clash::Number},
        {"MovedAcrossFileSystems", true, true, false, Clash::Number},
        {"MovedAcrossFileSystemsInPlaceOfAnOldItem", true, true, false, Clash::Replace},
        {"MovedInsideAFolderAcrossFileSystems", true, true, true, Clash::Number},
    };
    const std::string content(rt::COPY_PIECE + 1, 'o');
    for (const Change& change : changes) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(change.name) + ", " + way.name);
            const std::string item = way.insideAFolder ? disk("src/d") : disk("src/f");
            const std::string file = way.insideAFolder ? disk("src/d/f") : disk("src/f");
            const std::string to = way.acrossFileSystems ? shm("dst") : disk("dst");
            const std::string name = way.insideAFolder ? "d" : "f";
            write(file, content);
            if (way.insideAFolder)
                write(disk("src/d/small"), "s");
            ::utimensat(AT_FDCWD, file.c_str(), old, 0);
            fs::create_directories(to);
            if (way.clash == Clash::Replace)
                write(to + "/" + name, "old");
            const Tree before = tree(to);
            // Changed once a piece of it is in its copy.
            bool changed = false;
            const rt::engine::KeepGoing changeUnderWay = [&] {
                if (!changed && bytesUnderWay(to) >= static_cast<std::int64_t>(rt::COPY_PIECE)) {
                    changed = true;
                    change.make(file);
                }
                return true;
            };

            const Target target = into(to, name, way.clash);
            auto done = way.move ? rt::testing::moveItem(item, target, changeUnderWay)
                                 : rt::testing::copyItem(item, target, changeUnderWay);

            ASSERT_TRUE(changed);
            ASSERT_FALSE(done.ok()) << "placed as " << done.value();
            EXPECT_EQ(done.error().code, EAGAIN);
            EXPECT_NE(done.error().message.find(file + ": changed while it was copied"), std::string::npos)
                << done.error().message;
            EXPECT_EQ(tree(to), before);
            EXPECT_TRUE(fs::exists(file));
            fs::remove_all(disk("src"));
            fs::remove_all(to);
        }
    }
}

// Runs `work` in a forked child as "nobody" (the items it needs made its
// own by the caller) and answers what it came to: its failure's message,
// or "placed as NAME". The test runs as root.
std::string messageAsNobody(const std::function<rt::Result<std::string>()>& work)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::string said = "could not become nobody";
        if (::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0) {
            const auto done = work();
            said = done ? "placed as " + done.value() : done.error().message;
        }
        (void)!::write(ends[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// Makes `path` and everything below it nobody's.
void giveToNobody(const std::string& path)
{
    (void)::lchown(path.c_str(), NOBODY, NOBODY);
    for (const auto& entry : fs::recursive_directory_iterator(path))
        (void)::lchown(entry.path().c_str(), NOBODY, NOBODY);
}

// A replacing move within one file system puts the moved item under a
// hidden name beside the old one before the exchange; where that folder
// lets nothing out again (append-only, or for an ordinary user sticky while
// neither it nor the moved item is theirs), the exchange is refused and the
// item could not come back. Nothing moves then: the item stays where the
// person had it, the old item stays, nothing is hidden, and the failure
// names the item not replaced. (mv is refused alike, "cannot move 'S/m' to
// 'D/m': Operation not permitted", and leaves both where they were.)
TEST_F(CopyEngineTest, AReplacingMoveIntoAFolderThatLetsNothingOutLeavesTheItemWhereItWas)
{
    if (!rt::testing::CanBecomeUser(NOBODY))
        GTEST_SKIP() << "needs root, to set append-only folders and to act as another user";
    {
        fs::create_directories(disk("probe"));
        const rt::testing::ScopedItemFlag probe(disk("probe"), rt::testing::ScopedItemFlag::Flag::AppendOnly);
        if (!probe.set())
            GTEST_SKIP() << "no folder can be made append-only here (chattr +a needs root and ext4 or tmpfs)";
    }
    ::chmod(m_tmp.path().c_str(), 0755);
    ::chmod(disk().c_str(), 0755);
    struct Row {
        const char* name;
        bool folder;   // a folder moved, else a file
        bool asNobody; // into a sticky folder of root's, an item of root's
    };
    const Row rows[] = {
        {"AFileIntoAnAppendOnlyFolder", false, false},
        {"AFolderIntoAnAppendOnlyFolder", true, false},
        {"AnotherUsersFileIntoAnotherUsersStickyFolder", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.folder)
            write(disk("src/m/inner"), "new");
        else
            write(disk("src/m"), "new");
        write(disk("dst/m"), "old");
        std::optional<rt::testing::ScopedItemFlag> appendOnly;
        std::string said;
        if (row.asNobody) {
            // The source's folder is nobody's; the file in it, the sticky
            // destination and its old item are root's.
            (void)::lchown(disk("src").c_str(), NOBODY, NOBODY);
            ::chmod(disk("dst").c_str(), 01777);
            said = messageAsNobody([&] {
                return rt::testing::moveItem(disk("src/m"), into(disk("dst"), "m", Clash::Replace), always());
            });
        } else {
            appendOnly.emplace(disk("dst"), rt::testing::ScopedItemFlag::Flag::AppendOnly);
            ASSERT_TRUE(appendOnly->set());
            auto moved = rt::testing::moveItem(disk("src/m"), into(disk("dst"), "m", Clash::Replace), always());
            said = moved ? "placed as " + moved.value() : moved.error().message;
            appendOnly.reset();
        }

        EXPECT_EQ(said.rfind(disk("dst/m") + ": Operation not permitted", 0), 0u) << said;
        EXPECT_EQ(tree(disk("src")), (row.folder ? Tree{"m/", "m/inner=new"} : Tree{"m=new"}));
        EXPECT_EQ(tree(disk("dst")), Tree{"m=old"});
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
    }
}

// A failure names the item that refused, on its own side: the source for
// what its side refuses (a file that cannot be read, a folder that may not
// lose an item, an item that may not move), the item asked for in the
// destination for what the destination refuses (a folder that may not
// change, no room), never the other one. A rename tells no side, so the
// source's side is asked. cp -a and mv name the same side, or both
// ("cannot move 'S/m' to 'D/m'").
TEST_F(CopyEngineTest, AFailureNamesTheItemThatRefusedOnItsSide)
{
    if (!rt::testing::CanBecomeUser(NOBODY))
        GTEST_SKIP() << "needs root, to set append-only and immutable items, mount, and act as another user";
    {
        fs::create_directories(disk("probe"));
        const rt::testing::ScopedItemFlag probe(disk("probe"), rt::testing::ScopedItemFlag::Flag::AppendOnly);
        if (!probe.set())
            GTEST_SKIP() << "no item can be made append-only here (chattr needs root and ext4 or tmpfs)";
    }
    ::chmod(m_tmp.path().c_str(), 0755);
    ::chmod(disk().c_str(), 0755);
    enum class Act { Copy, CopyReplacing, Move, MoveReplacing };
    struct Row {
        const char* name;
        std::string source;
        std::string destination; // its folder
        Act act;
        bool asNobody;
        std::function<void()> refuse; // as root, before the act
        const char* appendOnly;       // an item made append-only, else none
        const char* immutable;        // an item made immutable, else none
        bool full;                    // the destination a full file system
        std::string named;
    };
    const std::string big(1 << 20, 'b');
    const Row rows[] = {
        // cp -a: "cannot open 'S/m' for reading: Permission denied".
        {"AnUnreadableFileCopied", disk("s/m"), disk("d"), Act::Copy, true,
         [&] { ::chmod(disk("s/m").c_str(), 0); }, nullptr, nullptr, false, disk("s/m")},
        {"AFileMovedOutOfAFolderWithoutWritePermission", disk("s/m"), disk("d"), Act::Move, true,
         [&] { ::chmod(disk("s").c_str(), 0555); }, nullptr, nullptr, false, disk("s/m")},
        {"AFileMovedOutOfAnAppendOnlyFolder",
         disk("s/m"),
         disk("d"),
         Act::Move,
         false,
         {},
         "s",
         nullptr,
         false,
         disk("s/m")},
        {"AnImmutableFileMoved", disk("s/m"), disk("d"), Act::Move, false, {}, nullptr, "s/m", false, disk("s/m")},
        {"AFileMovedInPlaceOfAnItemOfAFolderWithoutWritePermission", disk("s/m"), disk("d"), Act::MoveReplacing,
         true, [&] { ::chmod(disk("d").c_str(), 0555); }, nullptr, nullptr, false, disk("d/m")},
        {"AFileMovedInPlaceOfAnItemOfAnImmutableFolder",
         disk("s/m"),
         disk("d"),
         Act::MoveReplacing,
         false,
         {},
         nullptr,
         "d",
         false,
         disk("d/m")},
        // cp -a: "error writing 'D/m': No space left on device".
        {"AFileCopiedOntoAFullFileSystem",
         disk("s/m"),
         disk("full"),
         Act::Copy,
         false,
         {},
         nullptr,
         nullptr,
         true,
         disk("full/m")},
        // Built under a hidden name, to take the place of the item there.
        {"AFileCopiedOntoAFullFileSystemInPlaceOfAnItem", disk("s/m"), disk("full"), Act::CopyReplacing, false,
         [&] { write(disk("full/m"), "old"); }, nullptr, nullptr, true, disk("full/m")},
        {"AFileMovedAcrossFileSystemsOntoAFullOne",
         shm("s/m"),
         disk("full"),
         Act::Move,
         false,
         {},
         nullptr,
         nullptr,
         true,
         disk("full/m")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(row.source, big);
        write(disk("d/m"), "old");
        std::optional<rt::testing::ScratchFileSystem> full;
        if (row.full) {
            full.emplace(row.destination, "256k", 0755);
            if (!full->mounted())
                GTEST_SKIP() << "no small file system can be mounted here, to fill (the last rows)";
        }
        if (row.asNobody) {
            giveToNobody(disk("s"));
            giveToNobody(disk("d"));
        }
        if (row.refuse)
            row.refuse();
        std::optional<rt::testing::ScopedItemFlag> flag;
        if (row.appendOnly)
            flag.emplace(disk(row.appendOnly), rt::testing::ScopedItemFlag::Flag::AppendOnly);
        if (row.immutable)
            flag.emplace(disk(row.immutable), rt::testing::ScopedItemFlag::Flag::Immutable);
        ASSERT_TRUE(!flag || flag->set());
        const auto act = [&] {
            const Target target = into(
                row.destination, "m",
                row.act == Act::CopyReplacing || row.act == Act::MoveReplacing ? Clash::Replace : Clash::Number);
            return row.act == Act::Copy || row.act == Act::CopyReplacing
                       ? rt::testing::copyItem(row.source, target, always())
                       : rt::testing::moveItem(row.source, target, always());
        };
        std::string said;
        if (row.asNobody) {
            said = messageAsNobody(act);
        } else {
            const auto done = act();
            said = done ? "placed as " + done.value() : done.error().message;
        }
        flag.reset();
        full.reset();

        EXPECT_EQ(said.rfind(row.named + ": ", 0), 0u) << said;
        EXPECT_TRUE(fs::exists(row.source));
        for (const char* folder : {"s", "d"})
            if (fs::exists(disk(folder)))
                ::chmod(disk(folder).c_str(), 0755);
        ::chmod(row.source.c_str(), 0644);
        fs::remove_all(disk("s"));
        fs::remove_all(disk("d"));
        fs::remove_all(shm("s"));
    }
}

// The same rule inside a folder: a file of it changed after it was copied
// stays with its folders, everything else goes; a file with two names
// inside the folder, unchanged, goes under both.
TEST_F(CopyEngineTest, AMoveAcrossFileSystemsOfAFolderKeepsOnlyWhatChangedAndTakesBothNamesOfALink)
{
    write(disk("src/d/a"), "a");
    write(disk("src/d/sub/b"), "b");
    write(disk("src/d/sub/c"), "c");
    fs::create_hard_link(disk("src/d/a"), disk("src/d/twin"));
    fs::create_directories(shm("dst"));
    waitForTheNextTick(disk("src/d/sub/b"));
    // The first placing is the rename, refused across file systems; the
    // second, the copy's.
    int placings = 0;
    rt::files::setCopyStepHook([&](rt::files::CopyStep step, const std::string&) {
        if (step == rt::files::CopyStep::Placing && ++placings == 2)
            rt::testing::writeFile(disk("src/d/sub/b"), "B");
    });

    auto moved = rt::testing::moveItem(disk("src/d"), into(shm("dst"), "d"), always());

    rt::files::setCopyStepHook({});
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, EAGAIN);
    EXPECT_EQ(tree(disk("src")), (Tree{"d/", "d/sub/", "d/sub/b=B"}));
    EXPECT_EQ(tree(shm("dst")), (Tree{"d/", "d/a=a", "d/sub/", "d/sub/b=b", "d/sub/c=c", "d/twin=a"}));
}

// A move across file systems removes only the names it copied, each only
// while it is still the item copied: a subfolder renamed, or a further
// link added, while the copy was built stays in the source with its
// folders, and the move is told as not whole, its copy standing.
TEST_F(CopyEngineTest, AMoveAcrossFileSystemsRemovesOnlyTheNamesItCopied)
{
    struct Row {
        const char* name;
        std::function<void()> change;
        Tree kept; // in the source afterwards, at least
    };
    const std::vector<Row> rows = {
        {"a subfolder renamed",
         [&] { fs::rename(disk("src/d/sub"), disk("src/d/renamed")); },
         {"d/", "d/renamed/", "d/renamed/g=g"}},
        {"a further link added",
         [&] { fs::create_hard_link(disk("src/d/f"), disk("src/d/added")); },
         {"d/", "d/added=f"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(disk("src/d/f"), "f");
        write(disk("src/d/sub/g"), "g");
        fs::create_directories(shm("dst"));
        // The first placing is the rename, refused across file systems;
        // the second, the copy's: the copy is whole by then.
        int placings = 0;
        rt::files::setCopyStepHook([&](rt::files::CopyStep step, const std::string&) {
            if (step == rt::files::CopyStep::Placing && ++placings == 2)
                row.change();
        });

        auto moved = rt::testing::moveItem(disk("src/d"), into(shm("dst"), "d"), always());

        rt::files::setCopyStepHook({});
        ASSERT_FALSE(moved.ok());
        EXPECT_EQ(moved.error().code, EAGAIN);
        EXPECT_NE(moved.error().message.find("its copy stands as " + shm("dst/d")), std::string::npos)
            << moved.error().message;
        const Tree left = tree(disk("src"));
        for (const std::string& item : row.kept)
            EXPECT_NE(std::find(left.begin(), left.end(), item), left.end()) << item;
        EXPECT_EQ(tree(shm("dst")), (Tree{"d/", "d/f=f", "d/sub/", "d/sub/g=g"}));
        fs::remove_all(disk("src"));
        fs::remove_all(shm("dst"));
    }
}

// Any number of files of two names each stays one file with two names in
// the copy: more groups than descriptors a process is commonly allowed
// would ever be held open for them.
TEST_F(CopyEngineTest, EveryHardLinkGroupOfATreeStaysOneFileWhateverTheirNumber)
{
    constexpr int GROUPS = 1100;
    fs::create_directories(disk("src/t/one"));
    fs::create_directories(disk("src/t/two"));
    for (int i = 0; i < GROUPS; ++i) {
        const std::string name = "f" + std::to_string(i);
        write(disk("src/t/one/" + name), name);
        fs::create_hard_link(disk("src/t/one/" + name), disk("src/t/two/" + name));
    }
    fs::create_directories(disk("dst"));
    rt::HardLinks links;
    Target target = into(disk("dst"), "t");
    target.links = &links;

    auto copied = rt::testing::copyItem(disk("src/t"), target, always());

    ASSERT_TRUE(copied.ok()) << copied.error().message;
    int split = 0;
    for (int i = 0; i < GROUPS; ++i) {
        struct stat one {
        }, two{};
        ::lstat(disk("dst/t/one/f" + std::to_string(i)).c_str(), &one);
        ::lstat(disk("dst/t/two/f" + std::to_string(i)).c_str(), &two);
        split += one.st_ino != two.st_ino || one.st_nlink != 2 ? 1 : 0;
    }
    EXPECT_EQ(split, 0);
}

// A further name is linked to its file's copy only down the copy's own
// folders: a link put in place of any of them (leading to that very copy,
// moved aside) is never followed, and the name is left to be copied.
TEST_F(CopyEngineTest, AFurtherNameIsNeverLinkedThroughALinkInPlaceOfItsCopysFolders)
{
    struct Row {
        const char* name;
        const char* swapped; // the folder of the copy a link stands for, or ""
        bool linked;
    };
    const Row rows[] = {
        {"the copy's folders as made", "", true},
        {"its top folder a link", "c", false},
        {"the folder holding it a link", "c/one", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(disk("src/f"), "f");
        write(disk("dst/c/one/f"), "f");
        fs::create_directories(disk("dst/two"));
        struct stat source {
        }, copy{};
        ASSERT_EQ(::lstat(disk("src/f").c_str(), &source), 0);
        ASSERT_EQ(::lstat(disk("dst/c/one/f").c_str(), &copy), 0);
        rt::HardLinks links;
        links.note(source, copy, {"c", "one", "f"});
        if (*row.swapped) {
            // Relative, so that it leads nowhere above the destination folder.
            const std::string swapped = row.swapped;
            fs::rename(disk("dst/" + swapped), disk("dst/aside"));
            fs::create_directory_symlink(swapped == "c" ? "aside" : "../aside", disk("dst/" + swapped));
        }
        const rt::UniqueFd base(::open(disk("dst").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const rt::UniqueFd two(::open(disk("dst/two").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

        const bool linked =
            rt::files::FolderAccess::link(links, source, base.get(), rt::ItemAt{two.get(), "f", disk("dst/two/f")});

        EXPECT_EQ(linked, row.linked);
        struct stat made {};
        EXPECT_EQ(::lstat(disk("dst/two/f").c_str(), &made) == 0, row.linked);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
    }
}

// Files shared by two folders moved one after the other across file
// systems stay one file each with both names, though the first move's own
// removals change their change time before the second folder is copied.
TEST_F(CopyEngineTest, HardLinksSharedByTwoMovedFoldersStayLinkedAcrossFileSystems)
{
    constexpr int SHARED = 3;
    for (int i = 0; i < SHARED; ++i) {
        write(disk("src/a/f" + std::to_string(i)), "shared " + std::to_string(i));
        fs::create_directories(disk("src/b"));
        fs::create_hard_link(disk("src/a/f" + std::to_string(i)), disk("src/b/f" + std::to_string(i)));
    }
    fs::create_directories(shm("dst"));
    waitForTheNextTick(disk("src/a/f0"));
    rt::HardLinks links;
    for (const char* name : {"a", "b"}) {
        Target target = into(shm("dst"), name);
        target.links = &links;
        auto moved = rt::testing::moveItem(disk(std::string("src/") + name), target, always());
        ASSERT_TRUE(moved.ok()) << moved.error().message;
    }
    EXPECT_EQ(tree(disk("src")), Tree{});
    for (int i = 0; i < SHARED; ++i) {
        struct stat a {
        }, b{};
        ASSERT_EQ(::lstat(shm("dst/a/f" + std::to_string(i)).c_str(), &a), 0);
        ASSERT_EQ(::lstat(shm("dst/b/f" + std::to_string(i)).c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << "f" << i;
        EXPECT_EQ(a.st_nlink, 2u) << "f" << i;
    }
}

// Every step of a copy or a move goes through the folders opened at the
// start: a folder swapped afterwards for a link to another folder that
// holds items of the same names (the destination, the source, or a folder
// on the destination's way) never leads a step into that other folder. A
// destination that is no longer the folder opened fails the item (EAGAIN)
// and leaves nothing in either; a source folder swapped before the item
// starts does too, and one swapped while it is copied is still read where
// it was opened. Swapped before the call, or at the first question or step
// of the call.
TEST_F(CopyEngineTest, AFolderSwappedForALinkNeverLeadsAStepIntoAnotherFolder)
{
    enum class Op { Copy, CopyReplacing, Move, MoveReplacing };
    enum class When { Before, During };
    struct Swap {
        const char* name;
        std::string folder; // swapped for a link to `other`
        std::string other;
        std::string setAside;
    };
    const Swap swaps[] = {
        {"Destination", disk("way/dst"), disk("other"), disk("way/dst.aside")},
        {"FolderOnTheDestinationsWay", disk("way"), disk("otherway"), disk("way.aside")},
        {"Source", disk("src"), disk("other"), disk("src.aside")},
    };
    const std::pair<const char*, Op> ops[] = {{"Copy", Op::Copy},
                                              {"CopyReplacing", Op::CopyReplacing},
                                              {"Move", Op::Move},
                                              {"MoveReplacing", Op::MoveReplacing}};
    for (const Swap& swap : swaps)
        for (const auto& [opName, op] : ops)
            for (const When when : {When::Before, When::During})
                for (const char* item : {"f", "d"}) {
                    SCOPED_TRACE(std::string(swap.name) + ", " + opName
                                 + (when == When::Before ? ", before" : ", during") + ", " + item);
                    write(disk("src/f"), "picked");
                    write(disk("src/d/g"), "picked");
                    write(disk("way/dst/f"), "old");
                    write(disk("way/dst/d/g"), "old");
                    for (const std::string& other : {disk("other"), disk("otherway/dst")}) {
                        write(other + "/f", "other's");
                        write(other + "/d/g", "other's");
                    }
                    const Tree others = tree(disk("other"));
                    const Tree otherWay = tree(disk("otherway"));
                    const Tree destination = tree(disk("way/dst"));
                    const Tree source = tree(disk("src"));
                    auto from = rt::Folder::open(disk("src"));
                    auto opened = rt::Folder::open(disk("way/dst"));
                    ASSERT_TRUE(from.ok() && opened.ok());
                    const bool replacing = op == Op::CopyReplacing || op == Op::MoveReplacing;
                    Target target = into(disk("way/dst"), item, replacing ? Clash::Replace : Clash::Number);
                    target.opened = std::make_shared<const rt::Folder>(std::move(opened.value()));
                    bool swapped = false;
                    const auto swapOnce = [&] {
                        if (swapped)
                            return;
                        swapped = true;
                        fs::rename(swap.folder, swap.setAside);
                        fs::create_directory_symlink(swap.other, swap.folder);
                    };
                    if (when == When::Before)
                        swapOnce();
                    rt::files::setCopyStepHook([&](rt::files::CopyStep, const std::string&) { swapOnce(); });
                    const rt::engine::KeepGoing keep = [&] {
                        swapOnce();
                        return true;
                    };

                    const bool moving = op == Op::Move || op == Op::MoveReplacing;
                    auto done = moving ? rt::engine::MoveItem(from.value(), item, target, keep)
                                       : rt::engine::CopyItem(from.value(), item, target, keep);

                    rt::files::setCopyStepHook({});
                    EXPECT_TRUE(swapped);
                    // Nothing outside the order written or removed...
                    EXPECT_EQ(tree(disk("other")), others);
                    EXPECT_EQ(tree(disk("otherway")), otherWay);
                    // ... nor read.
                    for (const std::string& entry : tree(disk()))
                        EXPECT_TRUE(entry.rfind("other", 0) == 0 || entry.find("other's") == std::string::npos)
                            << entry;
                    const std::string destinationNow =
                        swap.folder == disk("way")
                            ? disk("way.aside/dst")
                            : (swap.folder == disk("way/dst") ? disk("way/dst.aside") : disk("way/dst"));
                    const std::string sourceNow = swap.folder == disk("src") ? disk("src.aside") : disk("src");
                    if (swap.folder == disk("src") && when == When::During) {
                        // Read where it was opened: the picked item.
                        ASSERT_TRUE(done.ok()) << done.error().message;
                        EXPECT_EQ(rt::testing::readFile(destinationNow + "/" + done.value()
                                                        + (std::string(item) == "d" ? "/g" : "")),
                                  "picked");
                    } else {
                        ASSERT_FALSE(done.ok());
                        EXPECT_EQ(done.error().code, EAGAIN) << done.error().message;
                        EXPECT_EQ(tree(destinationNow), destination);
                        EXPECT_EQ(tree(sourceNow), source);
                    }
                    for (const char* gone : {"src", "src.aside", "way", "way.aside", "other", "otherway"})
                        fs::remove_all(disk(gone));
                }
}

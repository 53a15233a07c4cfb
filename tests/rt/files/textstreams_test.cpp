#include "rt/files/textstreams.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <fstream>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "filesfixture.h"
#include "rt/files/folderitem.h"

namespace {

namespace fs = std::filesystem;

using rt::testing::readFile;

using rt::testing::namesIn;

using TextInputStreamTest = VolumesFixture;

struct LineRow {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
};

// `count` lines of 100 bytes, then a line whose CR LF begins at byte `crAt`,
// then "end". The stream reads 64 KiB at a time, so a CR at a multiple of
// that, less one, is the last byte of a read.
LineRow crLfAfterLines(const std::string& name, std::size_t count, std::size_t crAt)
{
    LineRow row{name, {}, std::vector<std::string>(count, std::string(100, 's'))};
    for (const std::string& line : row.lines)
        row.text += line + "\n";
    const std::string last(crAt - row.text.size(), 'x');
    row.text += last + "\r\nend";
    row.lines.push_back(last);
    row.lines.push_back("end");
    return row;
}

TEST_F(TextInputStreamTest, ReadLineTakesEveryLineEnd)
{
    constexpr std::size_t READ = 64 * 1024;
    const LineRow rows[] = {
        {"Mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"FinalLineEnd", "a\n", {"a"}},
        {"EmptyLines", "\n\r\n\r", {"", "", ""}},
        {"Empty", "", {}},
        crLfAfterLines("CrLfAcrossTheFirstRead", 0, READ - 1),
        // More than a read's worth of lines taken before the long line.
        crLfAfterLines("LongLineAfterManyLines", 700, 3 * READ - 1),
        crLfAfterLines("CrLfAcrossReadsAfterManyLines", 1297, 2 * READ - 1),
    };
    for (const LineRow& row : rows) {
        write("Disk/t.txt", row.text);
        rt::FolderItem file = rt::GetFolderItem("Disk:t.txt");
        auto in = openText(file);
        ASSERT_NE(in, nullptr) << row.name;
        std::vector<std::string> lines;
        while (!in->rt_EOF())
            lines.push_back(in->ReadLine());
        EXPECT_EQ(lines, row.lines) << row.name;
        EXPECT_EQ(in->ReadLine(), "") << row.name;
        in->Close();
    }
}

TEST_F(TextInputStreamTest, ReadAllTakesTheBytesAsTheyStand)
{
    const std::string text = "<Mode>0</Mode>\r\xff\xfe 日本\n";
    write("Disk/order", text);
    auto in = openText(rt::GetFolderItem("Disk:order"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->ReadLine(), "<Mode>0</Mode>");
    EXPECT_EQ(in->ReadAll(), "\xff\xfe 日本\n");
    EXPECT_TRUE(in->rt_EOF());
}

TEST_F(TextInputStreamTest, OpeningWhatIsNoFileFails)
{
    rt::FolderItem missing = rt::GetFolderItem("Disk:missing");
    EXPECT_EQ(rt::testing::errorCode(rt::TextInputStream::open(missing)), ENOENT);
    rt::FolderItem folder = rt::GetFolderItem("Disk:");
    EXPECT_EQ(rt::testing::errorCode(rt::TextInputStream::open(folder)), EISDIR);
    const auto opened = rt::TextInputStream::open(missing);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().message.find(path("Disk/missing")), std::string::npos);
}

TEST_F(TextInputStreamTest, OnlyRegularFilesUpToTheBoundAreOpened)
{
    constexpr auto BOUND = static_cast<off_t>(rt::TextInputStream::MaxFileSize);
    const auto sparse = [&](const std::string& name, off_t size) {
        write("Disk/" + name);
        ASSERT_EQ(::truncate(path("Disk/" + name).c_str(), size), 0);
    };
    ASSERT_EQ(::mkfifo(path("Disk/pipe").c_str(), 0600), 0);
    symlink("/dev/zero", "Disk/zero");
    symlink(path("Disk/pipe"), "Disk/pipe alias");
    sparse("over", BOUND + 1);
    sparse("bound", BOUND);

    struct Row {
        const char* name;
        const char* item;
        int code; // 0: opens
        const char* why;
    };
    const Row rows[] = {
        {"NamedPipe", "Disk:pipe", EINVAL, "is not a regular file"},
        {"AliasToAPipe", "Disk:pipe alias", EINVAL, "is not a regular file"},
        {"AliasToAnEndlessDevice", "Disk:zero", EINVAL, "is not a regular file"},
        {"OneByteOverTheBound", "Disk:over", EFBIG, "is larger than 64 MiB"},
        {"ExactlyTheBound", "Disk:bound", 0, ""},
    };
    const rt::testing::BlockingDeadline deadline(20);
    for (const Row& row : rows) {
        const auto opened = rt::TextInputStream::open(rt::GetFolderItem(row.item));
        if (row.code == 0) {
            ASSERT_TRUE(opened.ok()) << row.name << ": " << opened.error().message;
            EXPECT_EQ(opened.value()->ReadAll().size(), rt::TextInputStream::MaxFileSize) << row.name;
            EXPECT_FALSE(opened.value()->ReadError()) << row.name;
            continue;
        }
        ASSERT_FALSE(opened.ok()) << row.name;
        EXPECT_EQ(opened.error().code, row.code) << row.name;
        EXPECT_NE(opened.error().message.find(row.why), std::string::npos)
            << row.name << ": " << opened.error().message;
    }
}

TEST_F(TextInputStreamTest, AFileGrowingPastTheBoundStopsThere)
{
    const std::size_t bound = rt::TextInputStream::MaxFileSize;
    write("Disk/growing");
    ASSERT_EQ(::truncate(path("Disk/growing").c_str(), static_cast<off_t>(bound)), 0);
    auto in = openText(rt::GetFolderItem("Disk:growing"));
    ASSERT_NE(in, nullptr);
    {
        std::ofstream(path("Disk/growing"), std::ios::binary | std::ios::app) << "past the bound";
    }

    EXPECT_EQ(in->ReadAll().size(), bound);
    EXPECT_TRUE(in->ReadError());
    EXPECT_EQ(in->readFailure().code, EFBIG);
    EXPECT_NE(in->readFailure().message.find(path("Disk/growing")), std::string::npos);
    EXPECT_TRUE(in->rt_EOF());
}

using TextOutputStreamTest = VolumesFixture;

TEST_F(TextOutputStreamTest, CloseCommitsTheWholeText)
{
    write("Disk/prefs", "old");
    ::chmod(path("Disk/prefs").c_str(), 0640);
    rt::FolderItem file = rt::GetFolderItem("Disk:prefs");
    auto out = createText(file);
    ASSERT_NE(out, nullptr);
    out->Write("<a>1</a>\r");
    EXPECT_EQ(readFile(path("Disk/prefs")), "old"); // nothing shows before Close
    out->WriteLine(std::string(100000, 'z'));
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(readFile(path("Disk/prefs")), "<a>1</a>\r" + std::string(100000, 'z') + "\n");
    struct stat st {};
    ::stat(path("Disk/prefs").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(path("Disk")), std::vector<std::string>{"prefs"});
    EXPECT_TRUE(out->Close()); // a second Close repeats the answer
}

TEST_F(TextOutputStreamTest, AnInterruptedWriteLeavesTheOldFileWhole)
{
    write("Disk/prefs", "old and whole");
    {
        auto out = createText(rt::GetFolderItem("Disk:prefs"));
        ASSERT_NE(out, nullptr);
        out->Write(std::string(200000, 'n')); // some of it already on disk
    }                                         // destroyed without Close, as by an exception or a killed thread
    EXPECT_EQ(readFile(path("Disk/prefs")), "old and whole");
    EXPECT_EQ(namesIn(path("Disk")), std::vector<std::string>{"prefs"});
}

TEST_F(TextOutputStreamTest, AFailedRenameReportsAndLeavesWhatStood)
{
    auto out = createText(rt::GetFolderItem("Disk:prefs"));
    ASSERT_NE(out, nullptr);
    out->WriteLine("new");
    // Meanwhile a folder with contents takes the name: no rename can
    // replace it.
    write("Disk/prefs/inside", "kept");
    const auto committed = out->commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_NE(committed.error().message.find(path("Disk/prefs")), std::string::npos);
    EXPECT_FALSE(out->Close());
    EXPECT_EQ(readFile(path("Disk/prefs/inside")), "kept");
    EXPECT_EQ(namesIn(path("Disk")), std::vector<std::string>{"prefs"});
}

TEST_F(TextOutputStreamTest, WritingThroughAnAliasKeepsTheAlias)
{
    write("Data/real.prefs", "old");
    symlink(path("Data/real.prefs"), "Disk/prefs");
    auto out = createText(rt::GetTrueFolderItem("Disk:prefs"));
    ASSERT_NE(out, nullptr);
    out->Write("new");
    ASSERT_TRUE(out->Close());
    EXPECT_TRUE(fs::is_symlink(path("Disk/prefs")));
    EXPECT_EQ(readFile(path("Data/real.prefs")), "new");
}

// A Unix socket bound at `path`; the descriptor stays open until the test
// ends, -1 when none could be made.
int bindSocketAt(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return -1;
    path.copy(address.sun_path, path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What is not a regular file is never replaced by the written file, nor is
// what an alias leads to when that is no regular file: the write is refused
// with the path and the reason, and everything stays as it stood.
TEST_F(TextOutputStreamTest, OnlyARegularFileIsReplaced)
{
    mkdir("Disk/cfg");
    ASSERT_EQ(::mkfifo(path("Disk/cfg/pipe").c_str(), 0600), 0);
    const int socket = bindSocketAt(path("Disk/cfg/socket"));
    ASSERT_GE(socket, 0);
    // A character device made here, never at a system path: the same
    // numbers as the null device. Only root (or a capable user) may.
    const bool devices = ::mknod(path("Disk/cfg/device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    mkdir("Disk/cfg/folder");
    symlink(path("Disk/cfg/pipe"), "Disk/cfg/to pipe");
    symlink(path("Disk/cfg/socket"), "Disk/cfg/to socket");
    symlink(path("Disk/cfg/device"), "Disk/cfg/to device");
    symlink(path("Disk/cfg/folder"), "Disk/cfg/to folder");
    symlink(path("Disk/cfg/to device"), "Disk/cfg/to alias to device");
    symlink(path("Disk/cfg/nothing"), "Disk/cfg/to nothing");
    symlink("loop", "Disk/cfg/loop");

    struct Row {
        const char* name;
        const char* item; // in Disk/cfg
        int code;
        const char* why;
        bool needsDevice = false;
    };
    const Row rows[] = {
        {"NamedPipe", "pipe", EINVAL, "is not a regular file"},
        {"Socket", "socket", EINVAL, "is not a regular file"},
        {"Device", "device", EINVAL, "is not a regular file", true},
        {"AliasToAPipe", "to pipe", EINVAL, "is not a regular file"},
        {"AliasToASocket", "to socket", EINVAL, "is not a regular file"},
        {"AliasToADevice", "to device", EINVAL, "is not a regular file", true},
        {"AliasToAnAliasToADevice", "to alias to device", EINVAL, "is not a regular file", true},
        {"AliasToAFolder", "to folder", EISDIR, "(an alias to "},
        {"AliasToNothing", "to nothing", ENOENT, "(an alias to "},
        {"AliasLoop", "loop", ELOOP, ""},
    };
    const auto kinds = [&] {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path("Disk/cfg"))) {
            const auto status = fs::symlink_status(entry.path());
            out.push_back(entry.path().filename().string() + ":" + std::to_string(static_cast<int>(status.type())));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = kinds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsDevice && !devices)
            continue; // no device node could be made here
        rt::FolderItem file = rt::GetTrueFolderItem("Disk:cfg:" + std::string(row.item));
        ASSERT_FALSE(file.IsNil());
        const auto created = rt::TextOutputStream::create(file);
        ASSERT_FALSE(created.ok());
        EXPECT_EQ(created.error().code, row.code);
        EXPECT_NE(created.error().message.find(path("Disk/cfg/") + row.item), std::string::npos)
            << created.error().message;
        EXPECT_NE(created.error().message.find(row.why), std::string::npos) << created.error().message;
        // An alias's refusal names where it leads as well.
        if (std::string(row.item).starts_with("to ")) {
            EXPECT_NE(created.error().message.find("(an alias to "), std::string::npos) << created.error().message;
        }
        EXPECT_EQ(rt::testing::errorCode(rt::TextOutputStream::create(file)), row.code);
    }
    EXPECT_EQ(kinds(), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("Disk/cfg/nothing"))));
    ::close(socket);
    if (!devices)
        GTEST_SKIP() << "no device node can be made here (mknod needs root); the other rows ran";
}

TEST_F(TextOutputStreamTest, WhatCameUnderTheNameSinceCreateIsNotReplaced)
{
    auto out = createText(rt::GetFolderItem("Disk:prefs"));
    ASSERT_NE(out, nullptr);
    out->WriteLine("new");
    ASSERT_EQ(::mkfifo(path("Disk/prefs").c_str(), 0600), 0);
    const auto committed = out->commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error().code, EINVAL);
    EXPECT_NE(committed.error().message.find(path("Disk/prefs")), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path("Disk/prefs"))));
    EXPECT_EQ(namesIn(path("Disk")), std::vector<std::string>{"prefs"});
}

TEST_F(TextOutputStreamTest, AMissingFileIsCreated)
{
    auto out = createText(rt::GetFolderItem("Disk:new.prefs"));
    ASSERT_NE(out, nullptr);
    out->Write("made");
    ASSERT_TRUE(out->Close());
    EXPECT_EQ(readFile(path("Disk/new.prefs")), "made");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("Disk/new.prefs"))));
}

// Whatever the file it replaces, the text being written stands owner-only
// until the commit: a reader who opens it meanwhile keeps reading it.
TEST_F(TextOutputStreamTest, TheTemporaryIsOwnerOnlyWhileWrittenAndTheModeComesAtTheCommit)
{
    struct Row {
        std::string name;
        int oldMode; // -1: no file yet
    };
    const mode_t mask = ::umask(022);
    for (const Row& row : {Row{"private", 0600}, Row{"shared", 0644}, Row{"new", -1}}) {
        SCOPED_TRACE(row.name);
        const std::string file = path("Disk/" + row.name);
        if (row.oldMode >= 0) {
            write("Disk/" + row.name, "old");
            ::chmod(file.c_str(), static_cast<mode_t>(row.oldMode));
        }
        auto out = createText(rt::GetFolderItem("Disk:" + row.name));
        ASSERT_NE(out, nullptr);
        out->Write(std::string(200000, 'n')); // some of it on disk already
        std::vector<std::string> temporaries;
        for (const std::string& name : namesIn(path("Disk")))
            if (name != "private" && name != "shared" && name != "new")
                temporaries.push_back(name);
        ASSERT_EQ(temporaries.size(), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(path("Disk/" + temporaries.front()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_TRUE(out->Close());
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.oldMode >= 0 ? static_cast<unsigned>(row.oldMode) : 0644u);
    }
    ::umask(mask);
}

TEST_F(TextOutputStreamTest, CreatingOverAFolderFails)
{
    rt::FolderItem folder = rt::GetFolderItem("Disk:");
    EXPECT_EQ(rt::testing::errorCode(rt::TextOutputStream::create(folder)), EISDIR);
    rt::FolderItem orphan = rt::GetFolderItem("Disk:").Child("gone").Child("x");
    EXPECT_TRUE(orphan.IsNil());
}

// A save cut short (the program killed before its commit) leaves its
// temporary. The next save in that folder removes such leftovers of its own:
// regular files of our user under our name pattern that no live save holds.
// Another user's file, a folder, an alias and a live save's temporary under
// the same pattern stay, and so does the live save's work.
TEST_F(TextOutputStreamTest, ASaveRemovesOnlyLeftoversOfSavesCutShort)
{
    mkdir("Disk/cfg");
    // A live save in the same folder, not yet committed.
    auto live = rt::TextOutputStream::create(rt::FolderItem::fromPosix(path("Disk/cfg/other")));
    ASSERT_TRUE(live.ok());
    live.value()->Write("the live save's text");
    const std::vector<std::string> liveTemporaries = namesIn(path("Disk/cfg"));
    ASSERT_EQ(liveTemporaries.size(), 1u);

    write("Disk/cfg/.tovarin-write-0123456789ab", "half a file");
    write("Disk/cfg/.tovarin-write-empty");
    write("Disk/cfg/.tovarin-writ-other", "not our pattern");
    mkdir("Disk/cfg/.tovarin-write-folder");
    write("Data/linked", "kept");
    symlink(path("Data/linked"), "Disk/cfg/.tovarin-write-alias");
    // A second name for a file makes it no temporary of ours.
    write("Data/twice", "kept");
    ASSERT_EQ(::link(path("Data/twice").c_str(), path("Disk/cfg/.tovarin-write-twice").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        write("Disk/cfg/.tovarin-write-theirs", "another user's");
        ASSERT_EQ(::chown(path("Disk/cfg/.tovarin-write-theirs").c_str(), 65534, 65534), 0);
    }

    auto out = rt::TextOutputStream::create(rt::FolderItem::fromPosix(path("Disk/cfg/prefs")));
    ASSERT_TRUE(out.ok());
    out.value()->Write("new");
    ASSERT_TRUE(out.value()->commit().ok());

    std::vector<std::string> expected = {".tovarin-writ-other",
                                         ".tovarin-write-alias",
                                         ".tovarin-write-empty",
                                         ".tovarin-write-folder",
                                         ".tovarin-write-twice",
                                         liveTemporaries[0],
                                         "prefs"};
    if (root)
        expected.push_back(".tovarin-write-theirs");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(path("Disk/cfg")), expected);
    EXPECT_EQ(readFile(path("Data/linked")), "kept");
    EXPECT_EQ(readFile(path("Data/twice")), "kept");

    // The live save still completes.
    ASSERT_TRUE(live.value()->commit().ok());
    EXPECT_EQ(readFile(path("Disk/cfg/other")), "the live save's text");
    EXPECT_EQ(readFile(path("Disk/cfg/prefs")), "new");
}

// Only the exact names our saves give their temporaries (the prefix and 12
// lowercase hex digits) are taken for leftovers, and only in the folder of
// the file saved: a save through an alias into another folder removes
// nothing there, whatever it is named.
TEST_F(TextOutputStreamTest, ALeftoverIsTakenOnlyByItsExactNameInTheSavedFilesOwnFolder)
{
    mkdir("Disk/cfg");
    const std::vector<std::string> persons = {
        ".tovarin-write-notes.txt",     ".tovarin-write-draft",         ".tovarin-write-0123456789AB",
        ".tovarin-write-0123456789abc", ".tovarin-write-0123456789a",   ".tovarin-write-0123456789ab.txt",
        ".tovarin-write-0123456789ag",  "x.tovarin-write-0123456789ab",
    };
    for (const std::string& name : persons)
        write("Disk/cfg/" + name, "the person's");
    write("Disk/cfg/.tovarin-write-0123456789ab", "a save cut short");
    // The alias's end lies in another folder, which holds names of both kinds.
    mkdir("Data/Sync");
    write("Data/Sync/prefs.real", "old");
    write("Data/Sync/.tovarin-write-draft", "the person's draft");
    write("Data/Sync/.tovarin-write-fedcba987654", "not provably ours");
    symlink(path("Data/Sync/prefs.real"), "Disk/cfg/linked");

    for (const char* saved : {"Disk/cfg/prefs", "Disk/cfg/linked"}) {
        SCOPED_TRACE(saved);
        auto out = rt::TextOutputStream::create(rt::FolderItem::fromPosix(path(saved)));
        ASSERT_TRUE(out.ok());
        out.value()->Write("new");
        ASSERT_TRUE(out.value()->commit().ok());
    }

    std::vector<std::string> expected = persons;
    expected.push_back("linked");
    expected.push_back("prefs");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(path("Disk/cfg")), expected);
    for (const std::string& name : persons)
        EXPECT_EQ(readFile(path("Disk/cfg/" + name)), "the person's") << name;
    EXPECT_EQ(namesIn(path("Data/Sync")),
              (std::vector<std::string>{".tovarin-write-draft", ".tovarin-write-fedcba987654", "prefs.real"}));
    EXPECT_EQ(readFile(path("Data/Sync/prefs.real")), "new");
}

// What a stream writes stays within what TextInputStream reads: a file of
// exactly MaxFileSize bytes is written (and read back whole); one byte more
// fails the commit with EFBIG, the old file kept and no temporary left.
TEST_F(TextOutputStreamTest, AFileIsWrittenUpToWhatCanBeReadBackAndNoFurther)
{
    const std::size_t bound = rt::TextInputStream::MaxFileSize;
    struct Row {
        const char* name;
        std::size_t size;
        bool written;
    };
    for (const Row& row : {Row{"exactly the bound", bound, true}, Row{"one byte over", bound + 1, false}}) {
        SCOPED_TRACE(row.name);
        write("Disk/prefs", "old");
        auto out = rt::TextOutputStream::create(rt::FolderItem::fromPosix(path("Disk/prefs")));
        ASSERT_TRUE(out.ok());
        // In pieces, as a writer gives them: the count is of every byte.
        const std::string piece(1 << 20, 'p');
        std::size_t left = row.size;
        for (; left > piece.size(); left -= piece.size())
            out.value()->Write(piece);
        out.value()->WriteLine(std::string(left - 1, 'p'));
        const rt::Result<void> committed = out.value()->commit();
        EXPECT_EQ(committed.ok(), row.written);
        EXPECT_EQ(namesIn(path("Disk")), std::vector<std::string>{"prefs"});
        if (row.written) {
            EXPECT_EQ(fs::file_size(path("Disk/prefs")), bound);
            auto in = openText(rt::GetFolderItem("Disk:prefs"));
            ASSERT_NE(in, nullptr);
            EXPECT_EQ(in->ReadAll().size(), bound);
            EXPECT_FALSE(in->ReadError());
        } else {
            EXPECT_EQ(committed.error().code, EFBIG);
            EXPECT_NE(committed.error().message.find("can be read back"), std::string::npos)
                << committed.error().message;
            EXPECT_EQ(readFile(path("Disk/prefs")), "old");
        }
    }
}

// A save holds its temporary locked from the moment it has a name until it
// is renamed or removed: that is what tells other saves it is alive.
TEST_F(TextOutputStreamTest, ASavesTemporaryIsLockedUntilItsCommit)
{
    auto out = rt::TextOutputStream::create(rt::FolderItem::fromPosix(path("Disk/prefs")));
    ASSERT_TRUE(out.ok());
    out.value()->Write("text");
    const std::vector<std::string> names = namesIn(path("Disk"));
    ASSERT_EQ(names.size(), 1u);
    const int fd = ::open(path("Disk/" + names[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(out.value()->commit().ok());
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// Setting an item aside renames it beside itself, an alias as the alias,
// and never replaces what holds the name it would take.
TEST_F(TextOutputStreamTest, SettingAsideNeverReplaces)
{
    write("Disk/prefs", "first");
    const auto first = rt::FolderItem::fromPosix(path("Disk/prefs")).setAside(".unreadable-1");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first.value().ShellPath(), path("Disk/prefs.unreadable-1"));
    write("Disk/prefs", "second");
    write("Data/end", "end");
    ASSERT_EQ(::rename(path("Disk/prefs").c_str(), path("Disk/prefs.unreadable-1-2").c_str()), 0);
    symlink(path("Data/end"), "Disk/prefs");
    const auto second = rt::FolderItem::fromPosix(path("Disk/prefs")).setAside(".unreadable-1");
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_EQ(second.value().ShellPath(), path("Disk/prefs.unreadable-1-3"));
    EXPECT_TRUE(fs::is_symlink(path("Disk/prefs.unreadable-1-3")));
    EXPECT_EQ(readFile(path("Disk/prefs.unreadable-1")), "first");
    EXPECT_EQ(readFile(path("Disk/prefs.unreadable-1-2")), "second");
    EXPECT_EQ(readFile(path("Data/end")), "end");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("Disk/prefs"))));
}

} // namespace

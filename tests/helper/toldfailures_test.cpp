// Items that an order cannot carry out are told, never passed over as a
// success: the failure message on the socket, a line on standard error, and
// exit code 1.
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include <sys/stat.h>

#include "helperfixture.h"
#include "rt/files/internal.h"
#include "rt/files/posixpath.h"
#include "rt/io/process.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;

// A folder that refuses new items: a read-only file system for root, whom
// no mode stops; a folder of mode 0555 for anyone else.
class RefusingFolder final {
public:
    explicit RefusingFolder(const std::string& at)
        : m_at(at)
    {
        fs::create_directories(at);
        if (::geteuid() == 0)
            m_mounted.emplace(at, "64k", 01777, ScratchFileSystem::Access::ReadOnly);
        else
            m_refuses = ::chmod(at.c_str(), 0555) == 0;
        m_refuses = m_refuses || (m_mounted && m_mounted->mounted());
    }
    ~RefusingFolder()
    {
        m_mounted.reset();
        ::chmod(m_at.c_str(), 0755);
    }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool Refuses() const { return m_refuses; }

private:
    std::string m_at;
    std::optional<ScratchFileSystem> m_mounted;
    bool m_refuses = false;
};

// The zip program replaced by another path for the life of the object.
class ScopedZipProgram final {
public:
    explicit ScopedZipProgram(const std::string& replacement)
    {
        rt::Process::SubstituteProgramForTesting("/usr/bin/zip", replacement);
    }
    ~ScopedZipProgram() { rt::Process::SubstituteProgramForTesting("/usr/bin/zip", {}); }
    ScopedZipProgram(const ScopedZipProgram&) = delete;
    ScopedZipProgram& operator=(const ScopedZipProgram&) = delete;
};

class ToldFailuresTest : public HelperFixture {};

TEST_F(ToldFailuresTest, AnItemNotCarriedOutIsToldOnTheSocketAndStandardErrorAndEndsWithOne)
{
    struct Row {
        const char* name;
        shared::Order order;
        const char* failed;    // the name in the failure message
        std::string reason;    // in the standard error line
        std::string untouched; // a folder whose items stay as they were
    };
    write(disk("src/a"), "a");
    write(disk("x/d/d/f"), "f");
    write(disk("notzip"), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(disk("notzip").c_str(), 0644), 0);
    // zip, then the entry "drop" taken out again, and 0 all the same:
    // arguments -r -q -nw -y -b WORK ARCHIVE -- ITEMS.
    write(disk("src/folder/keep"), "k");
    write(disk("src/folder/drop"), "d");
    write(disk("leavingzip"), "#!/bin/sh\n/usr/bin/zip \"$@\" || exit\n/usr/bin/zip -q -d \"$7\" '*drop'\n");
    ASSERT_EQ(::chmod(disk("leavingzip").c_str(), 0755), 0);
    fs::create_directories(disk("dst"));
    const RefusingFolder refusing(disk("refusing"));
    if (!refusing.Refuses())
        GTEST_SKIP() << "no folder here refuses new items";
    const Row rows[] = {
        {"AliasIntoAFolderThatRefusesIt", order(2, {"Disk:src:a"}, "Disk:refusing:", "Disk:src:"), "a",
         disk("refusing") + ": " + std::strerror(::geteuid() == 0 ? EROFS : EACCES), disk("refusing")},
        {"ZipThatIsMissing", order(3, {"Disk:src:a"}, "Disk:dst:", "Disk:src:"), "a.zip",
         "start \"" + disk("nozip") + "\" in \"" + disk("src") + "\": " + std::strerror(ENOENT), disk("dst")},
        {"ZipThatIsNotExecutable", order(3, {"Disk:src:a"}, "Disk:dst:", "Disk:src:"), "a.zip",
         "start \"" + disk("notzip") + "\" in \"" + disk("src") + "\": " + std::strerror(EACCES), disk("dst")},
        {"ZipThatLeavesAnEntryOut", order(3, {"Disk:src:folder:"}, "Disk:dst:", "Disk:src:"), "folder.zip",
         "zip stored 2 of the 3 entries of the picked items", disk("dst")},
        {"CopyOverTheItemItself", order(0, {"Disk:x:d:"}, "Disk:x:", "Disk:x:", 2), "d",
         disk("x/d") + ": not replaced, as it is the item itself or holds it", disk("x")},
        {"CopyOverTheFolderThatHoldsIt", order(0, {"Disk:x:d:d:"}, "Disk:x:", "Disk:x:d:", 2), "d",
         disk("x/d") + ": not replaced, as it is the item itself or holds it", disk("x")},
        {"MoveOverTheFolderThatHoldsIt", order(1, {"Disk:x:d:d:"}, "Disk:x:", "Disk:x:d:", 2), "d",
         disk("x/d") + ": not replaced, as it is the item itself or holds it", disk("x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        const ScopedZipProgram zip(name == "ZipThatIsMissing"          ? disk("nozip")
                                   : name == "ZipThatIsNotExecutable"  ? disk("notzip")
                                   : name == "ZipThatLeavesAnEntryOut" ? disk("leavingzip")
                                                                       : std::string());
        const Tree before = tree(row.untouched);
        writeOrder(row.order);
        testing::internal::CaptureStderr();

        runHelper();

        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string total = std::to_string(row.order.List.size());
        Tree expected{total + "|0|"};
        if (row.order.Mode != shared::Operation::Zip)
            expected.push_back(total + "|1|" + row.failed);
        expected.insert(expected.end(), {std::string("||failed|") + row.failed, "||end"});
        EXPECT_EQ(messages(), expected);
        // The reason goes to Tovarin beside the item's name.
        EXPECT_EQ(m_listener.reasons, std::vector<std::string>{row.reason});
        EXPECT_EQ(printed,
                  std::string("TovarinHelper: ") + row.failed + " was not carried out whole: " + row.reason + "\n");
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
        EXPECT_EQ(tree(row.untouched), before);
    }
}

// An order that cannot start, or an item gone by its turn, is told as a
// failure too: never only the end message and exit code 0.
TEST_F(ToldFailuresTest, ADroppedOrderOrAGoneItemIsToldAndEndsWithOne)
{
    struct Row {
        const char* name;
        shared::Order order;
        Tree messages;      // before the end message
        std::string reason; // in the standard error line
        Tree dst;           // what the destination holds afterwards
    };
    write(disk("src/a"), "a");
    write(disk("src/sub/f"), "f");
    fs::create_directories(disk("dst"));
    const std::string gone = "Disk:gone: is gone; the order was not carried out";
    const Row rows[] = {
        {"CopyIntoAGoneDestination",
         order(0, {"Disk:src:a"}, "Disk:gone:", "Disk:src:"),
         {"||failed|gone"},
         "the destination folder " + gone,
         {}},
        {"ZipIntoAGoneDestination",
         order(3, {"Disk:src:a"}, "Disk:gone:", "Disk:src:"),
         {"||failed|gone"},
         "the destination folder " + gone,
         {}},
        {"AliasIntoAFileForADestination",
         order(2, {"Disk:src:a"}, "Disk:src:a:", "Disk:src:"),
         {"||failed|a"},
         "the destination folder Disk:src:a: is gone; the order was not carried out",
         {}},
        {"MoveFromAGoneSourceFolder",
         order(1, {"Disk:gone:a"}, "Disk:dst:", "Disk:gone:"),
         {"||failed|gone"},
         "the folder the items were picked from, Disk:gone:, is gone; the order was not carried out",
         {}},
        {"CopyWithAGoneItem",
         order(0, {"Disk:src:gone", "Disk:src:a"}, "Disk:dst:", "Disk:src:"),
         {"2|0|", "||failed|gone", "2|2|a"},
         "Disk:src:gone is gone; it was not carried out",
         {"a=a"}},
        {"ZipOfAGoneItem",
         order(3, {"Disk:src:gone"}, "Disk:dst:", "Disk:src:"),
         {"1|0|", "||failed|gone"},
         "Disk:src:gone is gone; it was not carried out",
         {}},
        {"CopyOfAFolderIntoItsOwnSubfolder",
         order(0, {"Disk:src:"}, "Disk:src:sub:", "Disk:"),
         {"||failed|src"},
         "the destination folder Disk:src:sub: lies inside the picked item Disk:src:, by the text of the paths or "
         "with links resolved; the order was not carried out",
         {}},
        {"ZipOfAFolderIntoItsOwnSubfolder",
         order(3, {"Disk:src:"}, "Disk:src:sub:", "Disk:"),
         {"1|0|", "||failed|src"},
         "the destination folder Disk:src:sub: lies inside the picked item Disk:src:, by the text of the paths or "
         "with links resolved; the order was not carried out",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(disk("dst"));
        fs::create_directories(disk("dst"));
        const Tree source = tree(disk("src"));
        writeOrder(row.order);
        testing::internal::CaptureStderr();

        runHelper();

        const std::string printed = testing::internal::GetCapturedStderr();
        Tree expected = row.messages;
        expected.push_back("||end");
        EXPECT_EQ(messages(), expected);
        const std::string failed = row.messages.back() == "2|2|a" ? "gone" : row.messages.back().substr(9);
        EXPECT_EQ(printed, "TovarinHelper: " + failed + " was not carried out whole: " + row.reason + "\n");
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
        EXPECT_EQ(tree(disk("dst")), row.dst);
        EXPECT_EQ(tree(disk("src")), source);
    }
}

// A replace whose old item the journal cannot record (its file system is
// full) hides nothing: the new item stands beside the old one under a
// numbered name, and that is told as a failure of the item.
TEST_F(ToldFailuresTest, AReplaceTheJournalCouldNotRecordIsTold)
{
    const ScratchFileSystem journalPlace(m_tmp.path() / "state", "256k", 0700);
    if (!journalPlace.mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here to fill up";
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "Copy" : "Move");
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        write(disk("src/d"), "new");
        write(disk("dst/d"), "old");
        journalPlace.fill();
        m_journalFolder = journalPlace.path().string();
        writeOrder(order(mode, {"Disk:src:d"}, "Disk:dst:", "Disk:src:", 2));
        testing::internal::CaptureStderr();

        runHelper();

        const std::string printed = testing::internal::GetCapturedStderr();
        m_journalFolder.clear();
        journalPlace.empty();
        EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|d", "||failed|d", "||end"}));
        EXPECT_NE(
            printed.find("TovarinHelper: d was not carried out whole: " + disk("dst/d") + " was not replaced"),
            std::string::npos)
            << printed;
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
        EXPECT_EQ(tree(disk("dst")), (Tree{"d 1=new", "d=old"}));
    }
}

// Whatever goes wrong in an item's work, memory run out among it, fails
// that item with a message: the order goes on with the next item, the run
// sends its end message and ends with 1. On the pool as off it.
TEST_F(ToldFailuresTest, AnUnexpectedErrorFailsItsItemAndTheRunStillEnds)
{
    struct Row {
        const char* name;
        int mode;
        int items; // "a" and as many more as make the order this long
    };
    const Row rows[] = {
        {"Copy", 0, 2},
        {"Move", 1, 2},
        {"PooledCopy", 0, helper::AppCore::POOL_FROM_ITEMS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> picked;
        for (int i = 0; i < row.items; ++i) {
            const std::string name = i == 0 ? "a" : "b" + std::to_string(i);
            write(disk("src/") + name, name);
            picked.push_back("Disk:src:" + name);
        }
        fs::create_directories(disk("dst"));
        writeOrder(order(row.mode, picked, "Disk:dst:", "Disk:src:", 1));
        // The item "a" runs out of memory as it is about to take its name.
        rt::files::setCopyStepHook([](rt::files::CopyStep step, const std::string& path) {
            if (step == rt::files::CopyStep::Placing && rt::baseName(path) == "a")
                throw std::bad_alloc();
        });
        testing::internal::CaptureStderr();

        runHelper();

        const std::string printed = testing::internal::GetCapturedStderr();
        rt::files::setCopyStepHook({});
        const Tree told = messages();
        EXPECT_NE(std::find(told.begin(), told.end(), "||failed|a"), told.end()) << ::testing::PrintToString(told);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), "||end");
        EXPECT_NE(printed.find("TovarinHelper: a was not carried out whole: "), std::string::npos) << printed;
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
        EXPECT_EQ(rt::testing::namesIn(disk("dst")).size(), static_cast<std::size_t>(row.items - 1));
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
    }
}

} // namespace
} // namespace helpertest

// Items that an order cannot carry out are told, never passed over as a
// success: the failure message on the socket, a line on standard error, and
// exit code 1.
#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>

#include "helperfixture.h"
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
            m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
        else
            m_refuses = ::chmod(at.c_str(), 0555) == 0;
        m_refuses = m_refuses || m_mounted;
    }
    ~RefusingFolder()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
        ::chmod(m_at.c_str(), 0755);
    }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool Refuses() const { return m_refuses; }

private:
    std::string m_at;
    bool m_mounted = false;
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
        if (row.order.Mode != 3)
            expected.push_back(total + "|1|" + row.failed);
        expected.insert(expected.end(), {std::string("||failed|") + row.failed, "||end"});
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(printed,
                  std::string("TovarinHelper: ") + row.failed + " was not carried out whole: " + row.reason + "\n");
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
        EXPECT_EQ(tree(row.untouched), before);
    }
}

} // namespace
} // namespace helpertest

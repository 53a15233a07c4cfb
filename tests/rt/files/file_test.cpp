// rt::File and the Folder operations that open, make and replace the small
// files of the programs' own: a link or anything but a regular file is never
// opened as one, and a made name is new.
#include <cerrno>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "rt/files/file.h"
#include "rt/files/posixio.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The fixture fills a temp folder with one of each kind of entry: a regular file holding "text", a
// symlink to it, a subfolder and a FIFO. Each row below can then name the kind it tries.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.write("file.txt", "text");
        fs::create_symlink(m_dir.path() / "file.txt", m_dir.path() / "link");
        m_dir.mkdir("folder");
        // The pipe is made with mode 0600; the ASSERT stops the test in SetUp if mkfifo fails.
        ASSERT_EQ(::mkfifo((m_dir.path() / "pipe").c_str(), 0600), 0);
    }

    // Each call opens the temp folder afresh. value() assumes the open succeeded.
    rt::Folder folder() const { return rt::Folder::open(m_dir.path().string()).value(); }

    rt::testing::TempDir m_dir;
};

TEST_F(FileTest, OnlyARegularFileOpensAsOneAndNeverThroughALink)
{
    struct Row {
        const char* name;
        rt::OpenAs how;
        int code; // 0: opened
    };
    // Through the link, even with OpenOrMake, the open gives ELOOP. The folder gives EISDIR and
    // the pipe EINVAL. MakeNew on a name that already exists gives EEXIST.
    const Row rows[] = {
        {"file.txt", rt::OpenAs::Read, 0},         {"file.txt", rt::OpenAs::ReadWrite, 0},
        {"link", rt::OpenAs::Read, ELOOP},         {"link", rt::OpenAs::OpenOrMake, ELOOP},
        {"folder", rt::OpenAs::Read, EISDIR},      {"pipe", rt::OpenAs::ReadWrite, EINVAL},
        {"file.txt", rt::OpenAs::MakeNew, EEXIST},
    };
    const rt::Folder here = folder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto opened = here.openItem(row.name, row.how);
        // A successful open is mapped to 0, so one comparison checks both the opened rows and the
        // failing ones.
        EXPECT_EQ(opened.ok() ? 0 : opened.error().code, row.code);
    }
    // A limit of 4 equals the file's 4 bytes, so the whole text comes back.
    const auto text = here.openItem("file.txt", rt::OpenAs::Read).value().readAll(4);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), "text");
    // A limit of 3, one byte under the size, fails with EFBIG instead of returning cut text.
    EXPECT_EQ(here.openItem("file.txt", rt::OpenAs::Read).value().readAll(3).error().code, EFBIG);
}

TEST_F(FileTest, AMadeFileTakesANewNameAndAReplaceTakesTheOldOnesPlace)
{
    const rt::Folder here = folder();
    // The name is the prefix plus 6 generated characters, so it is 6 + 6 = 12 bytes long.
    auto made = here.makeUniqueFile(".made-", 6);
    ASSERT_TRUE(made.ok()) << made.error().message;
    const std::string name = made.value().first;
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name.rfind(".made-", 0), 0u);
    ASSERT_TRUE(made.value().second.write("new").ok());
    ASSERT_TRUE(made.value().second.close().ok());
    // After masking to the permission bits, exactly owner read and write (0600) must remain.
    EXPECT_EQ(fs::status(m_dir.path() / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The made file takes file.txt's name: file.txt then reads "new" and the made name no longer
    // exists.
    ASSERT_TRUE(here.replace(name, here, "file.txt").ok());
    EXPECT_EQ(rt::testing::readFile(m_dir.path() / "file.txt"), "new");
    EXPECT_FALSE(fs::exists(m_dir.path() / name));
}

} // namespace

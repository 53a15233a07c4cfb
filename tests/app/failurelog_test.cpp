// Tovarin's failure log: its lines, its bound, and where LogFailure tells.

#include "app/core/failurelog.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "failurelogfolder.h"
#include "rt/files/posixio.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

TEST(FailureLogTest, ALineIsTheTimeTheItemAndTheReasonAndNoNameMakesAnother)
{
    const std::string line = tovarin::FailureLine("a\nb\\c", "gone\r: x");
    ASSERT_GT(line.size(), 20u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line.substr(19), " a\\nb\\\\c: gone\\r: x\n");
}

// The log holds at most the bound: a line that fits, up to its last byte, is
// appended; one byte more turns the log into the old one (the old one
// before it dropped) and starts a new one with the line.
TEST(FailureLogTest, TheLogIsBoundedByTurningIntoTheOldOne)
{
    const std::string line = "2026-12-16 10:00:00 x: y\n";
    struct Row {
        const char* name;
        std::int64_t held; // bytes in the log before the line
        bool turned;
    };
    const Row rows[] = {
        {"the line ends at the bound", tovarin::FAILURE_LOG_LIMIT - std::int64_t(line.size()), false},
        {"the line would pass the bound by one byte", tovarin::FAILURE_LOG_LIMIT - std::int64_t(line.size()) + 1,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rt::testing::TempDir dir;
        const std::string held(static_cast<std::size_t>(row.held), 'h');
        rt::testing::writeFile(dir.path() / tovarin::FAILURE_LOG_NAME, held);
        rt::testing::writeFile(dir.path() / tovarin::FAILURE_LOG_OLD_NAME, "older");
        const auto folder = rt::Folder::open(dir.path().string());
        ASSERT_TRUE(folder.ok());

        ASSERT_TRUE(tovarin::AppendFailureLine(folder.value(), line).ok());

        const std::string log = rt::testing::readFile(dir.path() / tovarin::FAILURE_LOG_NAME);
        const std::string old = rt::testing::readFile(dir.path() / tovarin::FAILURE_LOG_OLD_NAME);
        if (row.turned) {
            EXPECT_EQ(log, line);
            EXPECT_EQ(old, held);
        } else {
            EXPECT_EQ(log.size(), std::size_t(tovarin::FAILURE_LOG_LIMIT));
            EXPECT_EQ(log, held + line);
            EXPECT_EQ(old, "older");
        }
    }
}

// A link standing for the log is never written through.
TEST(FailureLogTest, ALinkInTheLogsPlaceIsNotFollowed)
{
    rt::testing::TempDir dir;
    rt::testing::writeFile(dir.path() / "elsewhere", "kept");
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / tovarin::FAILURE_LOG_NAME);
    const auto folder = rt::Folder::open(dir.path().string());
    ASSERT_TRUE(folder.ok());
    EXPECT_FALSE(tovarin::AppendFailureLine(folder.value(), "x: y\n").ok());
    EXPECT_EQ(rt::testing::readFile(dir.path() / "elsewhere"), "kept");
}

TEST(FailureLogTest, LogFailureTellsStandardErrorAndTheLogInTheStateFolder)
{
    apptest::FailureLogFolder state;
    testing::internal::CaptureStderr();
    tovarin::LogFailure("Report.txt", "it could not be read");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tovarin: Report.txt: it could not be read\n");
    EXPECT_TRUE(state.tells("Report.txt", "it could not be read"));
    EXPECT_EQ(fs::status(state.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

} // namespace

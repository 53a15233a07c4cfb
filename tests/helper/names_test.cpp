// Numbered names and archive names.
#include <gtest/gtest.h>

#include "helper/names.h"

namespace {

TEST(NamesTest, NumberedNamesSplitAtTheLastDot)
{
    struct Row {
        const char* name;
        int n;
        const char* expected;
    };
    const Row rows[] = {
        {"a.txt", 0, "a.txt"},
        {"a.txt", 1, "a 1.txt"},
        {"a.txt", 12, "a 12.txt"},
        {"archive.tar.gz", 1, "archive.tar 1.gz"},
        {"README", 1, "README 1"},
        {"Photos.2009", 1, "Photos 1.2009"},
        {".profile", 1, " 1.profile"},
        {"name.", 1, "name 1."},
        {"アーカイブ.zip", 1, "アーカイブ 1.zip"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(helper::NumberedName(row.name, row.n), row.expected) << row.name << " " << row.n;
}

TEST(NamesTest, ArchiveNamesDropTheExtension)
{
    const std::pair<const char*, const char*> rows[] = {
        {"Report 2008.txt", "Report 2008.zip"}, {"Photos", "Photos.zip"}, {"archive.tar.gz", "archive.tar.zip"},
        {"Plan 2.1 final", "Plan 2.zip"},       {".profile", ".zip"},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(helper::ArchiveName(name), expected) << name;
}

TEST(NamesTest, LinuxNamesTurnSlashesIntoColons)
{
    EXPECT_EQ(helper::LinuxName("Q1/Q2 plan.txt"), "Q1:Q2 plan.txt");
    EXPECT_EQ(helper::LinuxName("a/b/c"), "a:b:c");
}

} // namespace

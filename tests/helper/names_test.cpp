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

// A numbered name fits the file system's limit (255 bytes here): the stem
// gives way, the extension stays, and a character is never cut in two;
// bytes that are not UTF-8 are cut where they stand.
TEST(NamesTest, NumberedNamesFitTheLimitOfANamesLength)
{
    const std::string e = "\xc3\xa9";        // é: two bytes
    const std::string kana = "\xe3\x81\x82"; // あ: three bytes
    const std::string x = "x";
    const auto times = [](const std::string& part, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += part;
        return text;
    };
    struct Row {
        const char* name;
        std::string given;
        int n;
        std::string expected;
    };
    const Row rows[] = {
        // Without extension: 253 bytes and " 1" just fit, 254 and 255 give way.
        {"Stem250", times(x, 250), 1, times(x, 250) + " 1"},
        {"Stem253", times(x, 253), 1, times(x, 253) + " 1"},
        {"Stem254", times(x, 254), 1, times(x, 253) + " 1"},
        {"Stem255", times(x, 255), 1, times(x, 253) + " 1"},
        {"Stem255Number10", times(x, 255), 10, times(x, 252) + " 10"},
        // With extension: a stem of 249 bytes and ".txt" fits beside " 1".
        {"Stem249Ext", times(x, 249) + ".txt", 1, times(x, 249) + " 1.txt"},
        {"Stem250Ext", times(x, 250) + ".txt", 1, times(x, 249) + " 1.txt"},
        {"Stem251Ext", times(x, 251) + ".txt", 1, times(x, 249) + " 1.txt"},
        // Two-byte characters: the cut falls inside one, which goes whole.
        {"TwoByteAtTheCut", times(e, 127), 1, times(e, 126) + " 1"},
        {"TwoByteEndingAtTheCut", x + times(e, 127), 1, x + times(e, 126) + " 1"},
        // Three-byte characters, the cut one and two bytes into one.
        {"ThreeByteOneIn", times(kana, 85), 1, times(kana, 84) + " 1"},
        {"ThreeByteTwoIn", "xx" + times(kana, 85), 1, "xx" + times(kana, 83) + " 1"},
        {"ThreeByteWithExt", times(kana, 84) + ".txt", 1, times(kana, 83) + " 1.txt"},
        // Bytes that begin no character are cut where they stand; a lone
        // lead byte at the cut is no character either.
        {"NotUtf8", times("\xff", 255), 1, times("\xff", 253) + " 1"},
        {"LoneLeadAtTheCut", times(x, 252) + "\xe3\x81" + "y", 1, times(x, 252) + "\xe3" + " 1"},
        {"ContinuationAlone", times("\x80", 255) + ".txt", 1, times("\x80", 249) + " 1.txt"},
        // An extension too long to keep beside the number: the whole name
        // gives way.
        {"ExtensionTooLong", "a." + times(x, 253), 1, "a." + times(x, 251) + " 1"},
        {"DotfileTooLong", "." + times(x, 254), 1, "." + times(x, 252) + " 1"},
    };
    for (const Row& row : rows) {
        const std::string numbered = helper::NumberedName(row.given, row.n);
        EXPECT_EQ(numbered, row.expected) << row.name;
        EXPECT_LE(numbered.size(), helper::NAME_LIMIT) << row.name;
    }
    // A smaller limit, as a folder may have.
    EXPECT_EQ(helper::NumberedName("abcdef.txt", 1, 8), "ab 1.txt");
    EXPECT_EQ(helper::NumberedName(times(kana, 3) + ".t", 2, 9), kana + " 2.t");
}

TEST(NamesTest, ArchiveNamesFitTheLimitOfANamesLength)
{
    const std::string kana = "\xe3\x81\x82";
    std::string longKana;
    for (int i = 0; i < 85; ++i)
        longKana += kana;
    EXPECT_EQ(helper::ArchiveName(std::string(251, 'x')), std::string(251, 'x') + ".zip");
    EXPECT_EQ(helper::ArchiveName(std::string(252, 'x')), std::string(251, 'x') + ".zip");
    EXPECT_EQ(helper::ArchiveName(std::string(255, 'x') + ".txt"), std::string(251, 'x') + ".zip");
    EXPECT_EQ(helper::ArchiveName(longKana), longKana.substr(0, 83 * 3) + ".zip");
}

TEST(NamesTest, LinuxNamesTurnSlashesIntoColons)
{
    EXPECT_EQ(helper::LinuxName("Q1/Q2 plan.txt"), "Q1:Q2 plan.txt");
    EXPECT_EQ(helper::LinuxName("a/b/c"), "a:b:c");
}

} // namespace

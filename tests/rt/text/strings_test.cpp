/*
 * Tests rt's text helpers on UTF-8 strings. Field functions split on a separator of any length,
 * and counting, splitting and taking the nth field must give the same answer for every row of the
 * table. The character functions count code points, and a table drives reading a leading decimal
 * integer. Other tests cover replacing text, turning integers into decimal text and back, and
 * exact comparison.
 */
#include "rt/text/strings.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct FieldCase {
    const char* name;
    std::string text;
    std::string separator;
    std::int64_t count;
    // Expected fields in order. NthField numbers them from 1, so field n is fields[n-1].
    std::vector<std::string> fields; // fields 1..count
};

// A text with k separator occurrences has k+1 fields, but empty text has 0. For example, "a:b:c:"
// has 3 colons and so 4 fields, the last one empty. Occurrences are found left to right without
// overlap: "aa" in "aaaaa" matches at offsets 0 and 2, leaving fields "", "" and "a".
const FieldCase FIELD_CASES[] = {
    {"EmptyTextHasNoFields", "", ":", 0, {}},
    {"NoSeparatorIsOneField", "Disk", ":", 1, {"Disk"}},
    {"FolderPathEndsInEmptyField", "a:b:c:", ":", 4, {"a", "b", "c", ""}},
    {"LeadingSeparator", ":a:b", ":", 3, {"", "a", "b"}},
    {"DoubledSeparator", "a::b", ":", 3, {"a", "", "b"}},
    {"OnlySeparator", ":", ":", 2, {"", ""}},
    {"MultiCharacterSeparator", "<COL>x</ROW><COL>y</ROW>", "</ROW>", 3, {"<COL>x", "<COL>y", ""}},
    {"SeparatorOccurrencesDoNotOverlap", "aaaaa", "aa", 3, {"", "", "a"}},
    {"SeparatorIsCaseSensitive", "a</row>b", "</ROW>", 1, {"a</row>b"}},
    {"JapaneseFields", "ボリューム:書類:", ":", 3, {"ボリューム", "書類", ""}},
    {"EmptySeparatorNeverMatches", "a:b", "", 1, {"a:b"}},
};

class FieldsTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldsTest, CountNthAndSplitAgree)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(rt::CountFields(c.text, c.separator), c.count);
    EXPECT_EQ(rt::Split(c.text, c.separator), c.fields);
    for (std::int64_t n = 1; n <= c.count; ++n)
        EXPECT_EQ(rt::NthField(c.text, c.separator, n), c.fields[static_cast<std::size_t>(n - 1)]) << "field " << n;
    // Positions 0, negative and past the last field all return empty text, not an error.
    EXPECT_EQ(rt::NthField(c.text, c.separator, 0), "");
    EXPECT_EQ(rt::NthField(c.text, c.separator, -1), "");
    EXPECT_EQ(rt::NthField(c.text, c.separator, c.count + 1), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FieldsTest, testing::ValuesIn(FIELD_CASES),
                         [](const testing::TestParamInfo<FieldCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CharacterFunctionsTest, CountCodePointsNotBytes)
{
    // 9 bytes but 4 code points; every expectation below counts code points.
    const std::string text = "aあ𠮷b"; // 1 + 3 + 4 + 1 bytes
    EXPECT_EQ(rt::Len(text), 4);
    EXPECT_EQ(rt::Len(""), 0);
    EXPECT_EQ(rt::Left(text, 2), "aあ");
    EXPECT_EQ(rt::Left(text, 0), "");
    EXPECT_EQ(rt::Left(text, -3), "");
    EXPECT_EQ(rt::Left(text, 99), text);
    EXPECT_EQ(rt::Right(text, 2), "𠮷b");
    EXPECT_EQ(rt::Right(text, 99), text);
    EXPECT_EQ(rt::Right(text, 0), "");
    // Mid counts from 1, so position 2 starts at あ. Position 5 is past the end, and a negative
    // length gives empty text.
    EXPECT_EQ(rt::Mid(text, 2), "あ𠮷b");
    EXPECT_EQ(rt::Mid(text, 2, 2), "あ𠮷");
    EXPECT_EQ(rt::Mid(text, 3, 99), "𠮷b");
    EXPECT_EQ(rt::Mid(text, 5), "");
    // Position 0 acts like 1 here, so one character from it is "a".
    EXPECT_EQ(rt::Mid(text, 0, 1), "a");
    EXPECT_EQ(rt::Mid(text, 2, -1), "");
}

TEST(CharacterFunctionsTest, IllFormedBytesCountOnePerPieceAndAreNeverSplit)
{
    // A stray byte, then あ cut after two bytes, then a whole あ.
    const std::string text = std::string("\xFF") + "\xE3\x81" + "あ";
    // The stray byte, the cut-off two-byte piece and the whole あ count as 1 + 1 + 1 = 3.
    EXPECT_EQ(rt::Len(text), 3);
    // Two characters take both ill-formed pieces whole; the cut sequence is never split between
    // its bytes.
    EXPECT_EQ(rt::Left(text, 2), "\xFF\xE3\x81");
    EXPECT_EQ(rt::Right(text, 1), "あ");
}

// Replace changes only the first match, ReplaceAll every match.
TEST(ReplaceTest, FirstOrEveryOccurrence)
{
    EXPECT_EQ(rt::Replace("a/b/c", "/", ":"), "a:b/c");
    EXPECT_EQ(rt::ReplaceAll("a/b/c", "/", ":"), "a:b:c");
    EXPECT_EQ(rt::ReplaceAll("say \"hi\"", "\"", "\\\""), "say \\\"hi\\\"");
    // Matches are taken left to right without overlap: "aa" is replaced once, leaving "b" plus the
    // last "a".
    EXPECT_EQ(rt::ReplaceAll("aaa", "aa", "b"), "ba");
    // An empty search text matches nothing, so the text comes back unchanged.
    EXPECT_EQ(rt::ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(rt::Replace("abc", "B", "x"), "abc"); // case-sensitive
}

struct NumberCase {
    const char* name;
    std::string text;
    std::int64_t value;
};

constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_MIN_VALUE = std::numeric_limits<std::int64_t>::min();

// Val accepts an optional minus sign followed by digits and stops at the first non-digit. A
// leading plus or space gives 0, as does a text without digits. Values outside int64 saturate at
// its limits instead of wrapping.
const NumberCase NUMBER_CASES[] = {
    {"Empty", "", 0},
    {"Letters", "abc", 0},
    {"DigitsThenLetters", "12ab", 12},
    {"Negative", "-42", -42},
    {"MinusAlone", "-", 0},
    {"MinusThenLetters", "-x1", 0},
    {"DoubleMinus", "--5", 0},
    {"PlusIsNotANumber", "+5", 0},
    {"LeadingSpaceIsNotANumber", " 5", 0},
    {"StopsAtFraction", "10.5", 10},
    {"StopsAtComma", "800,600", 800},
    {"TrailingNewline", "1\n", 1},
    {"LeadingZeros", "007", 7},
    {"Int64Max", "9223372036854775807", INT64_MAX_VALUE},
    {"SaturatesAboveMax", "9223372036854775808", INT64_MAX_VALUE},
    {"SaturatesFarAboveMax", "123456789012345678901234567890", INT64_MAX_VALUE},
    {"Int64Min", "-9223372036854775808", INT64_MIN_VALUE},
    {"SaturatesBelowMin", "-9223372036854775809", INT64_MIN_VALUE},
};

class ValTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ValTest, ReadsLeadingNumber)
{
    EXPECT_EQ(rt::Val(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, ValTest, testing::ValuesIn(NUMBER_CASES),
                         [](const testing::TestParamInfo<NumberCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StrTest, DecimalTextRoundTripsThroughVal)
{
    for (const std::int64_t value :
         {std::int64_t{0}, std::int64_t{-100}, std::int64_t{65280}, INT64_MAX_VALUE, INT64_MIN_VALUE}) {
        // Includes both int64 limits, so Str must write INT64_MIN in full and Val must read it
        // back without overflow.
        EXPECT_EQ(rt::Val(rt::Str(value)), value);
    }
    EXPECT_EQ(rt::Str(-100), "-100");
    EXPECT_EQ(rt::Str(0), "0");
}

TEST(TextEqualsTest, ExactAndCaseSensitive)
{
    EXPECT_TRUE(rt::TextEquals("Disk:フォルダ:", "Disk:フォルダ:"));
    EXPECT_FALSE(rt::TextEquals("Disk:a:", "disk:a:"));
    // Composed and decomposed forms are different texts, as they are different names on disk.
    EXPECT_FALSE(rt::TextEquals("\xC3\xA9", "e\xCC\x81"));
    // The comparison uses length as well as bytes, so an embedded NUL makes the texts differ.
    EXPECT_FALSE(rt::TextEquals("a", std::string("a\0", 2)));
}

} // namespace

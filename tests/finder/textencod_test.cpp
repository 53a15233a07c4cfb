/*
 * Tests the text conversions between UTF-8, UTF-16 and Shift_JIS, and the colon-path helpers that
 * cut runs of fields and compare paths. ThruFields and the two comparisons are checked against
 * tables; each table row becomes its own named test through ValuesIn. A test with two cooperative
 * threads checks that ThruFields yields once per field. The last test ties StrCompare and
 * StrCompareStartWith to plain comparison of Shift_JIS bytes, but only for texts Shift_JIS can
 * hold.
 */
#include "finder/stringutility.h"
#include "finder/textencodmodule.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "rt/core/thread.h"
#include "rt/testing/testing.h"

namespace {

using namespace finder;

TEST(TextEncodModuleTest, Utf16RoundTripKeepsEveryCharacter)
{
    // The list has empty text, Japanese, accented letters and characters beyond the basic plane,
    // which UTF-16 writes as surrogate pairs.
    for (const std::string text :
         {"", "Macintosh HD:Users:", "ボリューム:書類:漢字～:", "café:naïve:", "𠮷野家:😀:", "~\\:\"'<>&"}) {
        const std::string utf16 = TextEncodModule::UTF8toUTF16(text);
        // Each UTF-16 code unit is two bytes, so an odd length would mean a cut unit.
        EXPECT_EQ(utf16.size() % 2, 0u);
        EXPECT_EQ(TextEncodModule::UTF16toUTF8(utf16), text);
    }
    // The units come low byte first, with no byte-order mark: "a:" gives 'a', 0, ':', 0.
    EXPECT_EQ(TextEncodModule::UTF8toUTF16("a:"), std::string("a\0:\0", 4));
}

TEST(TextEncodModuleTest, ShiftJisKeepsAsciiAndJapaneseAndMarksTheRest)
{
    EXPECT_EQ(TextEncodModule::UTF8toSJIS("Disk 2:abcXYZ019:"), "Disk 2:abcXYZ019:");
    EXPECT_EQ(TextEncodModule::UTF8toSJIS("~\\"), "~\\");
    EXPECT_EQ(TextEncodModule::UTF8toSJIS("あア漢"), "\x82\xA0\x83\x41\x8A\xBF");
    // A character Shift_JIS cannot hold becomes '?', and the characters around it stay as they
    // are.
    EXPECT_EQ(TextEncodModule::UTF8toSJIS("é:a"), "?:a");
}

struct ThruFieldsCase {
    const char* name;
    std::string text;
    std::int64_t first;
    std::int64_t last;
    std::string expected;
};

// Fields count from 1, and "a:b:c:" has four, the last one empty. A negative last counts back from
// the count: -2 gives 4-2=2, so "a:b". A last beyond the count is cut back to the count, and
// fields below 1 give nothing. An empty field at the front adds no separator, but an empty field
// inside keeps both of its separators.
const ThruFieldsCase THRU_FIELDS_CASES[] = {
    {"ParentOfFolder", "a:b:c:", 1, -2, "a:b"},
    {"FolderWithoutEmptyLastField", "a:b:c:", 1, -1, "a:b:c"},
    {"LastBeyondCountTakesEmptyLastField", "a:b:c:", 2, 99, "b:c:"},
    {"LastZero", "a:b:c:", 1, 0, ""},
    {"FirstBeyondLast", "a:b:c:", 5, 9, ""},
    {"LastExactlyCount", "a:b:c:", 1, 4, "a:b:c:"},
    {"LeadingEmptyFieldLeavesNothing", ":a:b", 1, 3, "a:b"},
    {"InnerEmptyFieldKeepsItsSeparator", "a::b", 1, 3, "a::b"},
    {"EmptyText", "", 1, 99, ""},
    {"EmptyTextNegativeLast", "", 1, -2, ""},
    {"VolumeRootParent", "Disk:", 1, -2, ""},
    {"FieldsBelowOneAreEmpty", "a:b:c:", -5, 2, "a:b"},
    {"HugeNegativeFirstEndsAtOnce", "a:b", INT64_MIN, 1, "a"},
    {"JapaneseNames", "ボリューム:書類:写真:", 1, -2, "ボリューム:書類"},
};

class ThruFieldsTest : public testing::TestWithParam<ThruFieldsCase> {};

TEST_P(ThruFieldsTest, JoinsTheFieldRun)
{
    const ThruFieldsCase& c = GetParam();
    EXPECT_EQ(utility::ThruFields(c.text, ":", c.first, c.last), c.expected);
}

// The name generator uses each row's name, so row names must be unique and valid test-name
// identifiers.
INSTANTIATE_TEST_SUITE_P(Table, ThruFieldsTest, testing::ValuesIn(THRU_FIELDS_CASES),
                         [](const testing::TestParamInfo<ThruFieldsCase>& info) {
                             return std::string(info.param.name);
                         });

// Inside a cooperative thread the other threads get one turn per field: a
// second thread that counts its turns sees exactly one per field cut.
TEST(ThruFieldsYieldTest, YieldsOncePerFieldInsideAThread)
{
    rt::Thread cutter;
    rt::Thread counter;
    std::string result;
    bool cutDone = false;
    int turnsWhileCutting = 0;
    cutter.SetRunHandler([&] {
        // Cutting fields 1 to 3 of "a:b:c:" gives the counter three turns.
        result = utility::ThruFields("a:b:c:", ":", 1, -1);
        cutDone = true;
    });
    counter.SetRunHandler([&] {
        while (!cutDone) {
            ++turnsWhileCutting;
            rt::Yield();
        }
    });
    // The cutter starts first. Each counter turn therefore falls between two field cuts, and the
    // counter stops once cutDone is set.
    cutter.Run();
    counter.Run();
    // Events are handled until both threads have ended, so result and the count are final when
    // they are read.
    ASSERT_TRUE(rt::testing::RunEventsUntil(
        [&] { return cutter.State() == rt::Thread::NotRunning && counter.State() == rt::Thread::NotRunning; }));
    EXPECT_EQ(result, "a:b:c");
    EXPECT_EQ(turnsWhileCutting, 3);
}

TEST(StrCompareTest, ExactAndCaseSensitive)
{
    EXPECT_TRUE(utility::StrCompare("Disk:書類:", "Disk:書類:"));
    EXPECT_TRUE(utility::StrCompare("", ""));
    EXPECT_FALSE(utility::StrCompare("Disk:a:", "Disk:A:"));
    EXPECT_FALSE(utility::StrCompare("Disk:a:", "Disk:a"));
}

// Names that Shift_JIS cannot hold apart (each pair converts to the same
// bytes) are still different paths.
TEST(StrCompareTest, NamesDifferingOnlyInCharactersShiftJisCannotHoldAreDifferent)
{
    // By the '?' rule checked above, é and ü both become '?' in Shift_JIS. The comparison must
    // still see these paths as different, so it cannot compare the converted forms.
    EXPECT_FALSE(utility::StrCompare("Disk:café:", "Disk:cafü:"));
    EXPECT_FALSE(utility::StrCompare("Disk:café:", "Disk:caf?:"));
    EXPECT_FALSE(utility::StrCompare("Disk:¥:", "Disk:\\:"));
    EXPECT_FALSE(utility::StrCompare("Disk:〜:", "Disk:～:"));
    EXPECT_FALSE(utility::StrCompareStartWith("Disk:café:sub:", "Disk:cafü:"));
}

struct StartWithCase {
    const char* name;
    std::string text;
    std::string prefix;
    bool expected;
};

// The prefix is matched character by character, not at folder boundaries. "Disk:a:" fails against
// "Disk:ab:" only because ':' differs from 'b'.
const StartWithCase START_WITH_CASES[] = {
    {"EmptyPrefixMatchesText", "Disk:a:", "", true},
    {"EmptyPrefixMatchesEmptyText", "", "", true},
    {"TextItself", "Disk:a:", "Disk:a:", true},
    {"OneCharacterLonger", "Disk:a:", "Disk:a:b", false},
    {"FolderInside", "Disk:a:b:", "Disk:a:", true},
    {"SiblingWithLongerName", "Disk:ab:", "Disk:a:", false},
    {"CaseDiffers", "Disk:A:b:", "Disk:a:", false},
    {"NonEmptyPrefixOfEmptyText", "", "D", false},
    {"JapaneseInside", "ボリューム:書類:写真:", "ボリューム:書類:", true},
    {"JapaneseLongerByOneCharacter", "書類:", "書類:写", false},
    {"CharactersBeyondShiftJis", "Disk:😀:x:", "Disk:😀:", true},
};

class StartWithTest : public testing::TestWithParam<StartWithCase> {};

TEST_P(StartWithTest, ComparesTheLeadingCharacters)
{
    const StartWithCase& c = GetParam();
    EXPECT_EQ(utility::StrCompareStartWith(c.text, c.prefix), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StartWithTest, testing::ValuesIn(START_WITH_CASES),
                         [](const testing::TestParamInfo<StartWithCase>& info) {
                             return std::string(info.param.name);
                         });

// For texts that Shift_JIS holds, comparing the UTF-8 texts gives what
// comparing their Shift_JIS forms gives.
TEST(StrCompareTest, AgreesWithShiftJisComparisonWhereShiftJisHoldsTheText)
{
    // Every text here converts to Shift_JIS without loss. That makes the Shift_JIS comparison a
    // fair reference for all 49 ordered pairs.
    const std::string texts[] = {
        "", "Disk:", "Disk:a:", "Disk:A:", "ボリューム:書類:", "ボリューム:書類:写真:", "~\\:"};
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            const std::string sa = TextEncodModule::UTF8toSJIS(a);
            const std::string sb = TextEncodModule::UTF8toSJIS(b);
            EXPECT_EQ(utility::StrCompare(a, b), sa == sb) << a << " / " << b;
            EXPECT_EQ(utility::StrCompareStartWith(a, b), sa.starts_with(sb)) << a << " / " << b;
        }
    }
}

} // namespace

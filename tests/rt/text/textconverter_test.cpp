#include "rt/text/textconverter.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using rt::Encodings;

std::string convert(Encodings from, Encodings to, const std::string& text)
{
    return rt::GetTextConverter(from, to).convert(text);
}

// Bytes written as a list, for expectations in other encodings.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

TEST(TextConverterTest, Utf16IsLittleEndianWithoutByteOrderMark)
{
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF16, "Aあ"), bytes({0x41, 0x00, 0x42, 0x30}));
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF16, ""), "");
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x41, 0x00, 0x42, 0x30})), "Aあ");
}

TEST(TextConverterTest, Utf16SurrogatePairsRoundTrip)
{
    const std::string text = "𠮷野家😀"; // U+20BB7 and U+1F600 lie beyond U+FFFF
    const std::string utf16 = convert(Encodings::UTF8, Encodings::UTF16, text);
    EXPECT_EQ(utf16.substr(0, 4), bytes({0x42, 0xD8, 0xB7, 0xDF}));
    EXPECT_EQ(utf16.size(), 2u * (2 + 1 + 1 + 2));
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, utf16), text);
}

TEST(TextConverterTest, Utf8RoundTripsThroughUtf16Unchanged)
{
    const std::string text = std::string("Macintosh HD:書類:~\\/:é\r\tÿ\x7F") + std::string(1, '\0') + "end";
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, convert(Encodings::UTF8, Encodings::UTF16, text)), text);
}

TEST(TextConverterTest, InvalidUnicodeInputBecomesReplacementCharacter)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // Ill-formed UTF-8: a stray byte, an overlong "/", a truncated あ at the end.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF8,
                      "a\xFF"
                      "b"),
              "a" + fffd + "b");
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF8, "\xC0\xAF"), fffd + fffd);
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF8, "x\xE3\x81"), "x" + fffd);
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF16, "\xED\xA0\x80"),
              bytes({0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}));
    // UTF-16: a lone high surrogate, a lone low surrogate, an odd last byte.
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x3D, 0xD8, 0x41, 0x00})), fffd + "A");
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x00, 0xDC})), fffd);
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x41, 0x00, 0x42})), "A" + fffd);
    // In Shift_JIS output the same input becomes "?".
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS,
                      "a\xFF"
                      "b"),
              "a?b");
}

struct ShiftJisCase {
    const char* name;
    std::string utf8;
    std::string sjis;
};

const ShiftJisCase SHIFT_JIS_CASES[] = {
    {"AsciiUnchanged", "Disk 1:a_b-c.txt:", "Disk 1:a_b-c.txt:"},
    {"TildeAndBackslashStayAscii", "~\\", "~\\"},
    {"Hiragana", "あ", bytes({0x82, 0xA0})},
    {"Katakana", "ア", bytes({0x83, 0x41})},
    {"HalfWidthKatakana", "ｱ", bytes({0xB1})},
    {"Jis0208Kanji", "漢字", bytes({0x8A, 0xBF, 0x8E, 0x9A})},
    {"FullWidthTilde", "～", bytes({0x81, 0x60})},
};

class ShiftJisTest : public testing::TestWithParam<ShiftJisCase> {};

TEST_P(ShiftJisTest, ConvertsBothWays)
{
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, GetParam().utf8), GetParam().sjis);
    EXPECT_EQ(convert(Encodings::ShiftJIS, Encodings::UTF8, GetParam().sjis), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftJisTest, testing::ValuesIn(SHIFT_JIS_CASES),
                         [](const testing::TestParamInfo<ShiftJisCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TextConverterTest, ShiftJisWritesQuestionMarkForWhatItCannotHoldAndGoesOn)
{
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "café"), "caf?");
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "é"), "?");
    // Several in a row, a character beyond U+FFFF, and text after each.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "éü😀あz"), "???" + bytes({0x82, 0xA0}) + "z");
}

TEST(TextConverterTest, InvalidShiftJisInputIsMarkedAndReadingGoesOn)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // 0xA0 is no character in CP932; a lead byte 0x82 cut off at the end.
    EXPECT_EQ(convert(Encodings::ShiftJIS, Encodings::UTF8, bytes({'a', 0xA0, 'b'})), "a" + fffd + "b");
    EXPECT_EQ(convert(Encodings::ShiftJIS, Encodings::UTF8, bytes({'a', 0x82})), "a" + fffd);
}

} // namespace

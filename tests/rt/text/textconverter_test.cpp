/*
 * Checks GetTextConverter between UTF-8, little-endian UTF-16 without a byte order mark, and
 * Shift_JIS. Bytes that are not UTF-8 pass through UTF-16 as escapes and come back unchanged.
 * Other ill-formed input becomes U+FFFD, and a character Shift_JIS cannot hold becomes "?". In
 * both cases conversion continues with the next character. The convert helper fetches a converter
 * for every call, so no converter state carries over between tests.
 */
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
    // The bytes are kept as given, including 0x00, which would end a string literal early.
    return std::string(list.begin(), list.end());
}

TEST(TextConverterTest, Utf16IsLittleEndianWithoutByteOrderMark)
{
    // Two bytes per code unit, low byte first, with no mark in front; empty input gives empty
    // output.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF16, "Aあ"), bytes({0x41, 0x00, 0x42, 0x30}));
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF16, ""), "");
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x41, 0x00, 0x42, 0x30})), "Aあ");
}

TEST(TextConverterTest, Utf16SurrogatePairsRoundTrip)
{
    const std::string text = "𠮷野家😀"; // U+20BB7 and U+1F600 lie beyond U+FFFF
    const std::string utf16 = convert(Encodings::UTF8, Encodings::UTF16, text);
    EXPECT_EQ(utf16.substr(0, 4), bytes({0x42, 0xD8, 0xB7, 0xDF}));
    // Characters beyond U+FFFF take two code units and the others one, so 2 + 1 + 1 + 2 = 6 units,
    // or 12 bytes.
    EXPECT_EQ(utf16.size(), 2u * (2 + 1 + 1 + 2));
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, utf16), text);
}

TEST(TextConverterTest, Utf8RoundTripsThroughUtf16Unchanged)
{
    // The NUL is appended on its own because a literal would end there. "end" after it checks that
    // conversion does not stop at a zero byte.
    const std::string text = std::string("Macintosh HD:書類:~\\/:é\r\tÿ\x7F") + std::string(1, '\0') + "end";
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, convert(Encodings::UTF8, Encodings::UTF16, text)), text);
}

TEST(TextConverterTest, InvalidUnicodeInputBecomesReplacementCharacter)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // UTF-16: a lone high surrogate, lone low surrogates just outside the
    // escaped bytes (U+DC00, U+DC7F, U+DD00), an odd last byte.
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x3D, 0xD8, 0x41, 0x00})), fffd + "A");
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x00, 0xDC})), fffd);
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x7F, 0xDC})), fffd);
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x00, 0xDD})), fffd);
    // Converting UTF-16 to UTF-16 also replaces the lone surrogate instead of copying its bytes
    // through.
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF16, bytes({0x3D, 0xD8})), bytes({0xFD, 0xFF}));
    // A last byte without its partner becomes one U+FFFD after the complete "A".
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, bytes({0x41, 0x00, 0x42})), "A" + fffd);
    // In Shift_JIS output ill-formed UTF-8 becomes one "?" per piece, and an
    // escaped byte from UTF-16 one "?" too.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS,
                      "a\xFF"
                      "b"),
              "a?b");
    // The truncated two-byte piece becomes a single "?", not one per byte.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "x\xE3\x81"), "x?");
    // The escaped byte in the middle becomes one "?" and the ASCII on both sides is kept.
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::ShiftJIS, bytes({0x61, 0x00, 0xE9, 0xDC, 0x62, 0x00})), "a?b");
}

// Bytes that are not UTF-8 travel through UTF-16 escaped, each byte 0xXY as
// the lone surrogate U+DCXY, and come back as the same bytes; valid UTF-8
// converts as it always did.
struct EscapeCase {
    const char* name;
    // The input bytes; after passing through UTF-16 they must come back exactly as given.
    std::string utf8;
    std::string utf16;
};

// Each byte of an ill-formed sequence is escaped on its own, even when the sequence starts like
// valid UTF-8: truncated, overlong, encoded surrogates and values past U+10FFFF. UTF-8 that
// encodes a surrogate is ill-formed, so it never turns into a real escape surrogate. A genuine
// U+FFFD converts like any other character and stays distinct from the escapes next to it.
const EscapeCase ESCAPE_CASES[] = {
    {"ValidUtf8", "caf\xC3\xA9", bytes({'c', 0, 'a', 0, 'f', 0, 0xE9, 0x00})},
    {"LastAsciiByte", "\x7F", bytes({0x7F, 0x00})},
    {"FirstHighByte", "\x80", bytes({0x80, 0xDC})},
    {"LoneHighByte", "caf\xE9.txt", bytes({'c', 0, 'a', 0, 'f', 0, 0xE9, 0xDC, '.', 0, 't', 0, 'x', 0, 't', 0})},
    {"LastHighByte", "\xFF", bytes({0xFF, 0xDC})},
    {"TruncatedSequence", "x\xE3\x81", bytes({'x', 0, 0xE3, 0xDC, 0x81, 0xDC})},
    {"TruncatedSequenceBeforeAscii", "\xE3\x81:", bytes({0xE3, 0xDC, 0x81, 0xDC, ':', 0})},
    {"OverlongSlash", "\xC0\xAF", bytes({0xC0, 0xDC, 0xAF, 0xDC})},
    {"OverlongNul", "\xC0\x80", bytes({0xC0, 0xDC, 0x80, 0xDC})},
    {"EncodedSurrogate", "\xED\xA0\x80", bytes({0xED, 0xDC, 0xA0, 0xDC, 0x80, 0xDC})},
    {"EncodedEscape", "\xED\xB3\xA9", bytes({0xED, 0xDC, 0xB3, 0xDC, 0xA9, 0xDC})},
    {"LastScalarValue", "\xF4\x8F\xBF\xBF", bytes({0xFF, 0xDB, 0xFF, 0xDF})},
    {"PastLastScalarValue", "\xF4\x90\x80\x80", bytes({0xF4, 0xDC, 0x90, 0xDC, 0x80, 0xDC, 0x80, 0xDC})},
    {"ReplacementCharacterItself", "a\xEF\xBF\xBD", bytes({'a', 0, 0xFD, 0xFF})},
    {"EscapeBesideReplacementCharacter", "\xE9\xEF\xBF\xBD", bytes({0xE9, 0xDC, 0xFD, 0xFF})},
};

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, BytesRoundTripThroughUtf16)
{
    const std::string utf16 = convert(Encodings::UTF8, Encodings::UTF16, GetParam().utf8);
    EXPECT_EQ(utf16, GetParam().utf16);
    EXPECT_EQ(convert(Encodings::UTF16, Encodings::UTF8, utf16), GetParam().utf8);
    // UTF-8 to UTF-8 keeps ill-formed bytes unchanged, unlike the Shift_JIS direction, which turns
    // them into "?".
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::UTF8, GetParam().utf8), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, EscapeTest, testing::ValuesIn(ESCAPE_CASES),
                         [](const testing::TestParamInfo<EscapeCase>& info) {
                             return std::string(info.param.name);
                         });

struct ShiftJisCase {
    const char* name;
    std::string utf8;
    std::string sjis;
};

// Each row must convert in both directions to exactly these bytes. Tilde and backslash stay single
// ASCII bytes, and half-width katakana takes one byte.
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
    // Each character with no Shift_JIS form becomes one "?", and the ASCII after it is still
    // written.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "café"), "caf?");
    // Even a character beyond U+FFFF gives a single "?", so "éü😀" becomes three.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "é"), "?");
    // Several in a row, a character beyond U+FFFF, and text after each.
    EXPECT_EQ(convert(Encodings::UTF8, Encodings::ShiftJIS, "éü😀あz"), "???" + bytes({0x82, 0xA0}) + "z");
}

TEST(TextConverterTest, InvalidShiftJisInputIsMarkedAndReadingGoesOn)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // 0xA0 is no character in CP932; a lead byte 0x82 cut off at the end.
    EXPECT_EQ(convert(Encodings::ShiftJIS, Encodings::UTF8, bytes({'a', 0xA0, 'b'})), "a" + fffd + "b");
    // The lone lead byte at the end becomes one U+FFFD after the "a".
    EXPECT_EQ(convert(Encodings::ShiftJIS, Encodings::UTF8, bytes({'a', 0x82})), "a" + fffd);
}

} // namespace

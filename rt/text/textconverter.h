#pragma once

// Text encodings and converters. Texts of every encoding are held as bytes
// in std::string; the programs' own texts are UTF-8.
//
// - UTF16 is UTF-16LE without a byte-order mark. Characters beyond U+FFFF
//   are surrogate pairs and round-trip.
// - ShiftJIS is glibc iconv's "CP932": ASCII stays ASCII ("~" is 0x7E and
//   "\" is 0x5C), kana and JIS X 0208 kanji are two bytes. Some characters
//   map one way only (iconv writes "¥" as 0x5C, which reads back as "\").
//
// Bytes that are not UTF-8 (a Linux file name need not be) survive a trip
// through UTF-16, as Python's "surrogateescape" carries them: in UTF-8 to
// UTF-16 each byte 0xXY of an ill-formed piece becomes the lone surrogate
// U+DCXY, and UTF-16 to UTF-8 turns each lone U+DC80..U+DCFF back into its
// byte. Valid UTF-8 converts as it always did, and an escape is never an
// ASCII byte, so no "/", ":" or NUL can come out of one.
//
// A converter never throws and never stops early:
// - a character the destination cannot hold becomes "?" (only Shift_JIS can
//   lack one; rt writes the "?" where iconv stops and goes on after that
//   character); an escaped byte is such a character;
// - other input that is not valid in the source encoding (a lone surrogate
//   outside U+DC80..U+DCFF or an odd last byte in UTF-16, an invalid
//   Shift_JIS byte) becomes U+FFFD in UTF-8 and UTF-16 output, and "?" in
//   Shift_JIS output, one for each bad UTF-16 unit, each bad Shift_JIS byte
//   and each maximal ill-formed piece of UTF-8.
// Nothing else is changed: no normalisation, no byte-order mark added or
// dropped, NUL characters kept.

#include <string>
#include <string_view>

namespace rt {

enum class Encodings {
    UTF8,
    UTF16,
    ShiftJIS,
};

// Converts texts from one encoding to another. A small value; it holds no
// resources between calls.
class TextConverter {
public:
    TextConverter(Encodings source, Encodings destination);

    Encodings SourceEncoding() const { return m_source; }
    Encodings DestinationEncoding() const { return m_destination; }

    // The text, given in the source encoding, in the destination encoding.
    std::string convert(std::string_view text) const;

private:
    Encodings m_source = Encodings::UTF8;
    Encodings m_destination = Encodings::UTF8;
};

TextConverter GetTextConverter(Encodings source, Encodings destination);

} // namespace rt

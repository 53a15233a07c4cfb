#pragma once

// The framework's text functions over UTF-8 std::string.
//
// Characters are Unicode code points of the UTF-8 text. A byte sequence that
// is not well-formed UTF-8 counts as one character per maximal ill-formed
// piece (the same pieces the text converters replace), so slicing never cuts
// a well-formed character in two.
//
// Every search and comparison here is exact and case-sensitive: the system
// has one text equality (TextEquals), the same as the file system's. An empty
// separator or search text never matches. Nothing here throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The one text equality of the system: exact and case-sensitive, byte for
// byte on the UTF-8 form. `a == b` on std::string is the same comparison.
bool TextEquals(std::string_view a, std::string_view b);

// Number of characters.
std::int64_t Len(std::string_view text);
// The first `count` characters; all of them when count >= Len, "" when count <= 0.
std::string Left(std::string_view text, std::int64_t count);
// The last `count` characters; all of them when count >= Len, "" when count <= 0.
std::string Right(std::string_view text, std::int64_t count);
// From character `start` (numbered from 1) to the end. A start below 1 counts
// as 1; a start beyond the text gives "".
std::string Mid(std::string_view text, std::int64_t start);
// `length` characters from character `start` (fewer at the end of the text);
// a negative length gives "".
std::string Mid(std::string_view text, std::int64_t start, std::int64_t length);

// Fields: the pieces of the text between occurrences of the separator
// (which may be several characters long), numbered from 1. A non-empty text
// with k separators has k + 1 fields; the empty text has none.
std::int64_t CountFields(std::string_view text, std::string_view separator);
// Field n; "" for the empty text and for n outside 1..CountFields.
std::string NthField(std::string_view text, std::string_view separator, std::int64_t n);
// All fields in order, as CountFields counts them (empty text: no element).
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// The first occurrence of `find` replaced by `replacement`.
std::string Replace(std::string_view source, std::string_view find, std::string_view replacement);
// Every occurrence of `find`, left to right and not overlapping, replaced.
std::string ReplaceAll(std::string_view source, std::string_view find, std::string_view replacement);

// The leading decimal number of the text as an integer: an optional "-",
// then digits, read up to the first other character. "" or a text that does
// not begin that way ("abc", " 1", "+1", "-") gives 0. Values beyond the
// int64 range saturate at its ends.
std::int64_t Val(std::string_view text);
// The decimal text of an integer, "-" before a negative one.
std::string Str(std::int64_t value);

} // namespace rt

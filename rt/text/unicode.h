#pragma once

// UTF-8 stepping shared by rt's text functions and converters. Not for programs.

#include <cstddef>
#include <string_view>

namespace rt::detail {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// One character of a UTF-8 text: a well-formed sequence, or a maximal
// ill-formed piece (as Unicode recommends: a lead byte with the valid
// continuation bytes that follow it, or a lone stray byte).
struct Utf8Char {
    char32_t codePoint = REPLACEMENT_CHARACTER; // U+FFFD when not valid
    std::size_t length = 1;                     // bytes taken, at least 1
    bool valid = false;
};

// The character that begins at `pos` (pos < text.size()).
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

// Byte offset where character `count` (from 0) begins, or text.size() when
// the text has no more characters than that.
std::size_t utf8Offset(std::string_view text, std::size_t count);

} // namespace rt::detail

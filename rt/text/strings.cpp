/*
 * Implements the UTF-8 text functions declared in rt/text/strings.h. Character counts and slices
 * walk the text with detail::decodeUtf8 and detail::utf8Offset. The field, split and replace
 * functions share separatorOffsets, so they all see the same matches. Val parses digits by hand
 * and saturates at the int64 ends; the rest are plain string_view operations.
 */
#include "rt/text/strings.h"

#include <limits>

#include "rt/text/unicode.h"

namespace rt {

namespace {

// Byte offsets of every occurrence of the separator, left to right, not
// overlapping. An empty separator has none.
std::vector<std::size_t> separatorOffsets(std::string_view text, std::string_view separator)
{
    std::vector<std::size_t> offsets;
    if (separator.empty())
        return offsets;
    // The next search starts after the whole match, so matches never overlap: "aaa" with "aa"
    // gives only offset 0.
    for (std::size_t pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator, pos + separator.size()))
        offsets.push_back(pos);
    return offsets;
}

} // namespace

bool TextEquals(std::string_view a, std::string_view b)
{
    return a == b;
}

std::int64_t Len(std::string_view text)
{
    std::int64_t count = 0;
    // Steps by the length of each decoded piece, so an ill-formed piece counts as one character.
    for (std::size_t pos = 0; pos < text.size(); pos += detail::decodeUtf8(text, pos).length)
        ++count;
    return count;
}

std::string Left(std::string_view text, std::int64_t count)
{
    if (count <= 0)
        return {};
    return std::string(text.substr(0, detail::utf8Offset(text, static_cast<std::size_t>(count))));
}

std::string Right(std::string_view text, std::int64_t count)
{
    if (count <= 0)
        return {};
    // Converts "last count" into a start character: for Len 5 and count 2, slicing starts at
    // character 3.
    const std::int64_t length = Len(text);
    if (count >= length)
        return std::string(text);
    return std::string(text.substr(detail::utf8Offset(text, static_cast<std::size_t>(length - count))));
}

std::string Mid(std::string_view text, std::int64_t start)
{
    // Turns the 1-based start into a 0-based character index, clamping anything below 1 to the
    // first character.
    const std::int64_t first = start < 1 ? 0 : start - 1;
    return std::string(text.substr(detail::utf8Offset(text, static_cast<std::size_t>(first))));
}

std::string Mid(std::string_view text, std::int64_t start, std::int64_t length)
{
    if (length <= 0)
        return {};
    return Left(Mid(text, start), length);
}

std::int64_t CountFields(std::string_view text, std::string_view separator)
{
    if (text.empty())
        return 0;
    // "a,,b" with "," has two separators and so three fields. With an empty separator there are no
    // offsets, so a non-empty text is one field.
    return static_cast<std::int64_t>(separatorOffsets(text, separator).size()) + 1;
}

std::string NthField(std::string_view text, std::string_view separator, std::int64_t n)
{
    if (text.empty() || n < 1)
        return {};
    // Walk to the n-th field without collecting the others.
    std::size_t begin = 0;
    // Each pass skips one field. For "a,b,,c" and n = 3, begin moves to 2 and then to 4; the field
    // ends at the separator at 4, giving "".
    for (std::int64_t field = 1; field < n; ++field) {
        if (separator.empty())
            return {};
        const std::size_t pos = text.find(separator, begin);
        if (pos == std::string_view::npos)
            return {};
        begin = pos + separator.size();
    }
    // With an empty separator only field 1 exists, and it is the whole text.
    const std::size_t end = separator.empty() ? std::string_view::npos : text.find(separator, begin);
    return std::string(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

std::vector<std::string> Split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> fields;
    if (text.empty())
        return fields;
    std::size_t begin = 0;
    // The piece after the last separator is always added, so "a," splits into "a" and "".
    for (const std::size_t pos : separatorOffsets(text, separator)) {
        fields.emplace_back(text.substr(begin, pos - begin));
        begin = pos + separator.size();
    }
    fields.emplace_back(text.substr(begin));
    return fields;
}

std::string Replace(std::string_view source, std::string_view find, std::string_view replacement)
{
    // An empty find never matches, so the source is returned unchanged.
    const std::size_t pos = find.empty() ? std::string_view::npos : source.find(find);
    if (pos == std::string_view::npos)
        return std::string(source);
    std::string result(source.substr(0, pos));
    result += replacement;
    result += source.substr(pos + find.size());
    return result;
}

std::string ReplaceAll(std::string_view source, std::string_view find, std::string_view replacement)
{
    std::string result;
    std::size_t begin = 0;
    // Uses the same non-overlapping matches, so ReplaceAll("aaa", "aa", "b") gives "ba".
    for (const std::size_t pos : separatorOffsets(source, find)) {
        result += source.substr(begin, pos - begin);
        result += replacement;
        begin = pos + find.size();
    }
    result += source.substr(begin);
    return result;
}

std::int64_t Val(std::string_view text)
{
    std::size_t pos = 0;
    // Only a leading "-" is a sign; "+" or a space stops the digits at once and gives 0.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        pos = 1;
    // Accumulate towards the sign's own end so that INT64_MIN is reachable.
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        if (negative) {
            // Negative values grow downwards so that INT64_MIN is reachable. For
            // "-9223372036854775808", the last digit meets value -922337203685477580, which equals
            // (MIN + 8) / 10, so it passes and value becomes MIN.
            if (value < (MIN + digit) / 10)
                return MIN;
            value = value * 10 - digit;
        } else {
            // If value * 10 + digit would pass INT64_MAX, the result saturates there, and the
            // remaining digits are not read.
            if (value > (MAX - digit) / 10)
                return MAX;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::string Str(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace rt

#include "helper/names.h"

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace helper {

namespace {

bool inRange(const std::string& text, std::size_t at, unsigned char low, unsigned char high)
{
    if (at >= text.size())
        return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence that begins at `at` (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 1 for a byte that
// begins none.
std::size_t sequenceAt(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    if (!inRange(text, at + 1, low, high))
        return 1;
    for (std::size_t i = 2; i < length; ++i)
        if (!inRange(text, at + i, 0x80, 0xBF))
            return 1;
    return length;
}

// The name split at its last ".": base and extension ("." and what
// follows, or "").
std::pair<std::string, std::string> split(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::size_t limitOf(long reported)
{
    if (reported <= 0)
        return NAME_LIMIT;
    return std::min(static_cast<std::size_t>(reported), NAME_LIMIT);
}

} // namespace

std::size_t NameLimitOf(int folder)
{
    return limitOf(::fpathconf(folder, _PC_NAME_MAX));
}

std::size_t NameLimitOf(const std::string& path)
{
    return limitOf(::pathconf(path.c_str(), _PC_NAME_MAX));
}

std::string CutName(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = 0;
    // Walked from the start, so that every boundary is a character's.
    while (end < bytes) {
        const std::size_t length = sequenceAt(text, end);
        if (end + length > bytes)
            break;
        end += length;
    }
    return text.substr(0, end);
}

std::string NumberedName(const std::string& name, int n, std::size_t limit)
{
    if (n == 0)
        return name;
    const auto [base, extension] = split(name);
    const std::string number = " " + std::to_string(n);
    if (base.size() + number.size() + extension.size() <= limit)
        return base + number + extension;
    if (number.size() + extension.size() <= limit)
        return CutName(base, limit - number.size() - extension.size()) + number + extension;
    // An extension that leaves no room for the number is no extension to keep.
    return CutName(name, limit > number.size() ? limit - number.size() : 0) + number;
}

std::string ArchiveName(const std::string& displayName, std::size_t limit)
{
    const std::string extension = ".zip";
    const std::string stem = split(displayName).first;
    return CutName(stem, limit > extension.size() ? limit - extension.size() : 0) + extension;
}

std::string LinuxName(const std::string& colonName)
{
    std::string name = colonName;
    for (char& c : name)
        if (c == '/')
            c = ':';
    return name;
}

} // namespace helper

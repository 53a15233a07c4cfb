#include "rt/text/unicode.h"

namespace rt::detail {

Utf8Char decodeUtf8(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return {lead, 1, true};

    // Well-formed sequences (Unicode table 3-7): the lead byte fixes how many
    // continuation bytes follow and the range of the first of them, which is
    // what rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }

    std::size_t next = pos + 1;
    for (std::size_t k = 0; k < need; ++k, ++next) {
        if (next >= text.size())
            return {REPLACEMENT_CHARACTER, next - pos, false};
        const auto byte = static_cast<unsigned char>(text[next]);
        if (byte < low || byte > high)
            return {REPLACEMENT_CHARACTER, next - pos, false};
        value = (value << 6) | (byte & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {value, need + 1, true};
}

std::size_t utf8Offset(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    while (count > 0 && pos < text.size()) {
        pos += decodeUtf8(text, pos).length;
        --count;
    }
    return pos;
}

} // namespace rt::detail

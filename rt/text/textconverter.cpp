#include "rt/text/textconverter.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include <iconv.h>

#include "rt/text/unicode.h"

namespace rt {

namespace {

using detail::REPLACEMENT_CHARACTER;

// Every conversion goes through Unicode scalar values, and escaped bytes:
// a byte 0xXY (0x80 and above) that does not decode as UTF-8 is held as the
// lone surrogate U+DCXY, which UTF-16 carries as it stands and UTF-8 output
// writes back as the byte. The decoders produce no other surrogate and no
// value past U+10FFFF.
using CodePoints = std::vector<char32_t>;

constexpr char32_t ESCAPE_FIRST = 0xDC80;
constexpr char32_t ESCAPE_LAST = 0xDCFF;

bool isEscapedByte(char32_t c)
{
    return c >= ESCAPE_FIRST && c <= ESCAPE_LAST;
}

constexpr const char* SHIFT_JIS_NAME = "CP932";
// UTF-32 in a fixed byte order lets a character iconv cannot convert be
// skipped as exactly four bytes of its input.
constexpr const char* UTF32_NAME = "UTF-32LE";

// One iconv descriptor for the length of one conversion.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Iconv()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of the input as iconv will, appending to `output`.
    // Returns 0 when all input was taken, else the errno that stopped it
    // (EILSEQ, EINVAL), with `in` at the byte where it stopped.
    int convert(const char*& in, std::size_t& inLeft, std::string& output)
    {
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            // glibc's iconv takes a non-const input pointer but never writes through it.
            char* inPtr = const_cast<char*>(in);
            const std::size_t result = iconv(m_cd, &inPtr, &inLeft, &out, &outLeft);
            const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            in = inPtr;
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (error != 0 && error != E2BIG)
                return error;
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

void appendUtf32Le(std::string& out, char32_t c)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((c >> shift) & 0xFF));
}

char32_t readUtf32Le(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<char32_t>(b[0]) | (static_cast<char32_t>(b[1]) << 8) | (static_cast<char32_t>(b[2]) << 16)
           | (static_cast<char32_t>(b[3]) << 24);
}

// `escapeBytes`: each byte of an ill-formed piece becomes its escape (all
// such bytes are 0x80 and above); otherwise the piece becomes one U+FFFD.
CodePoints decodeUtf8(std::string_view text, bool escapeBytes)
{
    CodePoints out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const detail::Utf8Char c = detail::decodeUtf8(text, pos);
        if (c.valid || !escapeBytes) {
            out.push_back(c.codePoint);
        } else {
            for (std::size_t i = 0; i < c.length; ++i)
                out.push_back(0xDC00 | static_cast<unsigned char>(text[pos + i]));
        }
        pos += c.length;
    }
    return out;
}

CodePoints decodeUtf16(std::string_view text)
{
    CodePoints out;
    out.reserve(text.size() / 2 + 1);
    const auto unitAt = [&](std::size_t pos) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[pos])
                                     | (static_cast<unsigned char>(text[pos + 1]) << 8));
    };
    const auto isLow = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::size_t pos = 0;
    for (; pos + 1 < text.size(); pos += 2) {
        const char32_t unit = unitAt(pos);
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
        } else if (unit <= 0xDBFF && pos + 3 < text.size() && isLow(unitAt(pos + 2))) {
            out.push_back(0x10000 + ((unit - 0xD800) << 10) + (unitAt(pos + 2) - 0xDC00));
            pos += 2;
        } else if (isEscapedByte(unit)) {
            out.push_back(unit); // a byte that was not UTF-8, escaped
        } else {
            out.push_back(REPLACEMENT_CHARACTER); // any other lone surrogate
        }
    }
    if (pos < text.size())
        out.push_back(REPLACEMENT_CHARACTER); // an odd last byte
    return out;
}

CodePoints decodeShiftJis(std::string_view text)
{
    CodePoints out;
    Iconv cd(UTF32_NAME, SHIFT_JIS_NAME);
    if (!cd.ok()) {
        // Without the CP932 tables only ASCII can be read.
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back(byte < 0x80 ? byte : REPLACEMENT_CHARACTER);
        }
        return out;
    }
    std::string utf32;
    const char* in = text.data();
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        if (cd.convert(in, inLeft, utf32) == 0)
            break;
        // An invalid byte (or a pair cut off at the end): mark it and go on
        // with the byte after it, which may begin a valid character.
        appendUtf32Le(utf32, REPLACEMENT_CHARACTER);
        ++in;
        --inLeft;
    }
    out.reserve(utf32.size() / 4);
    for (std::size_t pos = 0; pos + 3 < utf32.size(); pos += 4)
        out.push_back(readUtf32Le(utf32.data() + pos));
    return out;
}

std::string encodeUtf8(const CodePoints& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (isEscapedByte(c)) {
            out.push_back(static_cast<char>(c & 0xFF));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string encodeUtf16(const CodePoints& text)
{
    std::string out;
    out.reserve(2 * text.size());
    const auto appendUnit = [&](char32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    };
    for (const char32_t c : text) {
        if (c < 0x10000) {
            appendUnit(c);
        } else {
            appendUnit(0xD800 + ((c - 0x10000) >> 10));
            appendUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string encodeShiftJis(const CodePoints& text)
{
    std::string out;
    Iconv cd(SHIFT_JIS_NAME, UTF32_NAME);
    if (!cd.ok()) {
        for (const char32_t c : text)
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    std::string utf32;
    utf32.reserve(4 * text.size());
    for (const char32_t c : text)
        appendUtf32Le(utf32, c);
    out.reserve(2 * text.size());
    const char* in = utf32.data();
    std::size_t inLeft = utf32.size();
    while (inLeft > 0) {
        if (cd.convert(in, inLeft, out) == 0)
            break;
        // iconv stopped at a character CP932 cannot hold: write the "?"
        // ourselves and go on after that character.
        out.push_back('?');
        const std::size_t skip = inLeft < 4 ? inLeft : 4;
        in += skip;
        inLeft -= skip;
    }
    return out;
}

CodePoints decode(Encodings encoding, std::string_view text, bool escapeBytes)
{
    switch (encoding) {
    case Encodings::UTF16:
        return decodeUtf16(text);
    case Encodings::ShiftJIS:
        return decodeShiftJis(text);
    case Encodings::UTF8:
        break;
    }
    return decodeUtf8(text, escapeBytes);
}

std::string encode(Encodings encoding, const CodePoints& text)
{
    switch (encoding) {
    case Encodings::UTF16:
        return encodeUtf16(text);
    case Encodings::ShiftJIS:
        return encodeShiftJis(text);
    case Encodings::UTF8:
        break;
    }
    return encodeUtf8(text);
}

} // namespace

TextConverter::TextConverter(Encodings source, Encodings destination)
    : m_source(source)
    , m_destination(destination)
{
}

std::string TextConverter::convert(std::string_view text) const
{
    // Shift_JIS has no place for a byte that is not UTF-8: it writes one "?"
    // per ill-formed piece, as for any character it cannot hold. (Its
    // encoder also writes "?" for an escape that arrives from UTF-16.)
    const bool escapeBytes = m_destination != Encodings::ShiftJIS;
    return encode(m_destination, decode(m_source, text, escapeBytes));
}

TextConverter GetTextConverter(Encodings source, Encodings destination)
{
    return TextConverter(source, destination);
}

} // namespace rt

/*
 * Turns requests and replies into the body layout of wire.h and back, and adds or reads the 4-byte
 * frame header. Encoding appends big-endian u32 values and length-prefixed strings, recursing
 * through descriptors. Decoding walks the same order with Reader, a cursor whose first failure
 * sticks. A decode is accepted only when no read failed and every byte was consumed.
 */
#include "rt/ae/wire.h"

#include <utility>
#include <vector>

namespace rt::detail {
namespace {

// Both magics are four bytes and differ, so a reply body is rejected where a request is expected
// and the other way round.
constexpr std::string_view REQUEST_MAGIC = "AEq1";
constexpr std::string_view REPLY_MAGIC = "AEr1";

// The kind is the first byte of each descriptor; the decoder treats any value other than these
// three as malformed.
enum DescKind : std::uint8_t { KIND_SCALAR = 0, KIND_LIST = 1, KIND_RECORD = 2 };

void putU32(std::string& out, std::uint32_t value)
{
    // Most significant byte first: 0x0000010A is written as 00 01 0A preceded by 00.
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void putStr(std::string& out, std::string_view text)
{
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

void putDesc(std::string& out, const AppleEventDescriptor& desc)
{
    if (desc.IsList()) {
        out.push_back(static_cast<char>(KIND_LIST));
        putStr(out, desc.Type());
        putU32(out, static_cast<std::uint32_t>(desc.Items().size()));
        for (const AppleEventDescriptor& item : desc.Items())
            putDesc(out, item);
    } else if (desc.IsRecord()) {
        out.push_back(static_cast<char>(KIND_RECORD));
        putStr(out, desc.Type());
        putU32(out, static_cast<std::uint32_t>(desc.Items().size()));
        // Keys() and Items() are indexed together, so Keys() must hold at least as many entries as
        // Items(); each entry is written as its key, then its value.
        for (std::size_t i = 0; i < desc.Items().size(); ++i) {
            putStr(out, desc.Keys()[i]);
            putDesc(out, desc.Items()[i]);
        }
    } else {
        out.push_back(static_cast<char>(KIND_SCALAR));
        putStr(out, desc.Type());
        putStr(out, desc.Data());
    }
}

// Reads a body front to back; the first fault sticks and every later read
// then answers empty values.
class Reader {
public:
    explicit Reader(std::string_view data)
        : m_data(data)
    {
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_pos == m_data.size(); }

    std::string_view bytes(std::size_t n)
    {
        // Compares the bytes left with n, rather than adding n to m_pos, so a length near 2^32
        // cannot wrap; m_pos never passes the end.
        if (m_failed || m_data.size() - m_pos < n) {
            m_failed = true;
            return {};
        }
        std::string_view piece = m_data.substr(m_pos, n);
        m_pos += n;
        return piece;
    }

    std::uint32_t u32()
    {
        std::string_view b = bytes(4);
        // After a failure this answers 0, so a following str() asks for no bytes.
        if (b.size() != 4)
            return 0;
        return (std::uint32_t(std::uint8_t(b[0])) << 24) | (std::uint32_t(std::uint8_t(b[1])) << 16)
               | (std::uint32_t(std::uint8_t(b[2])) << 8) | std::uint32_t(std::uint8_t(b[3]));
    }

    std::uint8_t u8()
    {
        std::string_view b = bytes(1);
        return b.empty() ? 0 : std::uint8_t(b[0]);
    }

    // The length comes first; a length past the end fails and answers "".
    std::string str() { return std::string(bytes(u32())); }

    // A count of elements that each take at least `minBytes`; a count the
    // remaining bytes cannot hold is malformed (and never allocated).
    std::uint32_t count(std::size_t minBytes)
    {
        const std::uint32_t n = u32();
        // The product is taken in 64 bits so n times minBytes cannot overflow. Example: with 10
        // bytes left and minBytes 9, a count of 2 needs 18, fails, and answers 0, so no vector is
        // sized from a bogus count.
        if (!m_failed && std::uint64_t(n) * minBytes > m_data.size() - m_pos)
            m_failed = true;
        return m_failed ? 0 : n;
    }

    AppleEventDescriptor desc(int depth)
    {
        // The decoders start at depth 1, so 32 levels pass and a 33rd fails.
        if (depth > MAX_DEPTH) {
            m_failed = true;
            return {};
        }
        // The smallest descriptor: kind, empty type, empty data.
        constexpr std::size_t MIN_DESC = 1 + 4 + 4;
        const std::uint8_t kind = u8();
        // Every kind carries a type, so it is read before the kind is checked.
        std::string type = str();
        switch (kind) {
        case KIND_SCALAR:
            return AppleEventDescriptor::Raw(std::move(type), str());
        case KIND_LIST: {
            std::vector<AppleEventDescriptor> items(count(MIN_DESC));
            for (AppleEventDescriptor& item : items)
                item = desc(depth + 1);
            return AppleEventDescriptor::List(std::move(items));
        }
        case KIND_RECORD: {
            // Each record entry takes at least a 4-byte key length plus a smallest descriptor: 13
            // bytes.
            const std::uint32_t n = count(4 + MIN_DESC);
            std::vector<std::string> keys(n);
            std::vector<AppleEventDescriptor> values(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                keys[i] = str();
                values[i] = desc(depth + 1);
            }
            return AppleEventDescriptor::Record(std::move(type), std::move(keys), std::move(values));
        }
        default:
            m_failed = true;
            return {};
        }
    }

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

Error malformed(const char* what)
{
    // Error number 0 marks a format fault rather than an OS error.
    return Error{std::string("malformed ") + what + " on the event socket", 0};
}

} // namespace

std::string frame(std::string_view body)
{
    std::string out;
    out.reserve(body.size() + 4);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.append(body);
    return out;
}

std::uint32_t frameLength(std::string_view bytes)
{
    // Read as unsigned bytes so values of 0x80 and above are not sign-extended.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8)
           | std::uint32_t(b[3]);
}

std::string encodeRequest(const AppleEvent& event)
{
    std::string out(REQUEST_MAGIC);
    putStr(out, event.EventClass());
    putStr(out, event.EventID());
    putStr(out, event.TargetSignature());
    // The signed timeout is written as its 32-bit pattern and cast back on decode, so -1 travels
    // as FF FF FF FF and returns as -1.
    putU32(out, static_cast<std::uint32_t>(event.Timeout()));
    putU32(out, static_cast<std::uint32_t>(event.Params().size()));
    for (const auto& [keyword, value] : event.Params()) {
        putStr(out, keyword);
        putDesc(out, value);
    }
    return out;
}

Result<AppleEvent> decodeRequest(std::string_view body)
{
    Reader in(body);
    if (in.bytes(REQUEST_MAGIC.size()) != REQUEST_MAGIC)
        return malformed("request");
    std::string eventClass = in.str();
    std::string eventID = in.str();
    std::string target = in.str();
    AppleEvent event(std::move(eventClass), std::move(eventID), std::move(target));
    event.SetTimeout(static_cast<std::int32_t>(in.u32()));
    // Each parameter takes at least a 4-byte keyword length plus a 9-byte smallest descriptor.
    const std::uint32_t n = in.count(4 + 9);
    for (std::uint32_t i = 0; i < n && !in.failed(); ++i) {
        std::string keyword = in.str();
        event.SetParam(keyword, in.desc(1));
    }
    // The atEnd check rejects a body with bytes left after the last parameter.
    if (in.failed() || !in.atEnd())
        return malformed("request");
    return event;
}

std::string encodeReply(const AppleEventReply& reply)
{
    std::string out(REPLY_MAGIC);
    putU32(out, static_cast<std::uint32_t>(reply.errorNumber));
    putStr(out, reply.errorString);
    putDesc(out, reply.directObject);
    return out;
}

Result<AppleEventReply> decodeReply(std::string_view body)
{
    Reader in(body);
    if (in.bytes(REPLY_MAGIC.size()) != REPLY_MAGIC)
        return malformed("reply");
    AppleEventReply reply;
    reply.errorNumber = static_cast<std::int32_t>(in.u32());
    reply.errorString = in.str();
    reply.directObject = in.desc(1);
    if (in.failed() || !in.atEnd())
        return malformed("reply");
    return reply;
}

} // namespace rt::detail

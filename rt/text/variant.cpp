/*
 * Reads a Variant by the alternative its std::variant holds: index 1 is the integer, index 2 the
 * text, and anything else counts as nothing. Integers and texts cross over through Str and Val,
 * and nothing reads as 0 or an empty string.
 */
#include "rt/text/variant.h"

#include "rt/text/strings.h"

namespace rt {

int Variant::Type() const
{
    switch (m_value.index()) {
    case 1:
        return TypeInteger;
    case 2:
        return TypeString;
    default:
        return TypeNil;
    }
}

std::int64_t Variant::IntegerValue() const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value))
        return *number;
    if (const auto* text = std::get_if<std::string>(&m_value))
        return Val(*text);
    return 0;
}

std::string Variant::StringValue() const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value))
        return Str(*number);
    if (const auto* text = std::get_if<std::string>(&m_value))
        return *text;
    return {};
}

} // namespace rt

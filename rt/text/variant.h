#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <variant>

namespace rt {

// The framework's variant value as the programs use it: nothing, an integer
// or a text (script parameters, row tags). Type() answers the framework's
// codes. Reading converts as the framework does: an integer read as text is
// its decimal text, a text read as an integer is its leading number (Val),
// and nothing reads as 0 or "". Reading never throws.
class Variant {
public:
    static constexpr int TypeNil = 0;
    static constexpr int TypeInteger = 2;
    static constexpr int TypeString = 8;

    Variant() = default;
    template <std::integral T>
    requires(!std::same_as<T, bool>) Variant(T value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    Variant(std::string text)
        : m_value(std::move(text))
    {
    }
    Variant(const char* text)
        : m_value(std::string(text))
    {
    }
    // A Boolean is not an integer here; keep callers from passing one by accident.
    Variant(bool) = delete;

    int Type() const;
    bool IsNull() const { return m_value.index() == 0; }
    std::int64_t IntegerValue() const;
    std::string StringValue() const;

    // Same type and same value.
    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, std::int64_t, std::string> m_value;
};

} // namespace rt

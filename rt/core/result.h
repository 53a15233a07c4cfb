#pragma once

#include <string>
#include <utility>
#include <variant>

namespace rt {

// A failure from outside the program: the message names what was touched
// (a path, a socket) and the OS reason; code is errno where there was one.
struct Error {
    std::string message;
    int code = 0;
};

// The one result type of rt: a value or an Error. Check it where it occurs.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_data(std::move(value))
    {
    }
    Result(Error error)
        : m_data(std::move(error))
    {
    }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_data); }
    T& value() & { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const Error& error() const { return std::get<1>(m_data); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_data;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_ok(false)
    {
    }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

// Builds an Error from errno-style codes: "what: strerror(code)".
Error osError(const std::string& what, int code);

} // namespace rt

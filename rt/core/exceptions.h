#pragma once

#include <exception>
#include <string>

namespace rt {

// The framework's runtime exception. Every exception a handler lets escape
// reaches App.Event_UnhandledException as one of these; C++ exceptions of
// other kinds arrive wrapped in it.
class RuntimeException : public std::exception {
public:
    explicit RuntimeException(std::string message, int errorNumber = 0)
        : m_message(std::move(message))
        , m_errorNumber(errorNumber)
    {
    }

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const { return m_message; }
    int ErrorNumber() const { return m_errorNumber; }
    // The framework's class name of the exception, for messages.
    virtual std::string TypeName() const { return "RuntimeException"; }

private:
    std::string m_message;
    int m_errorNumber = 0;
};

// Using a member of a nil object (a FolderItem that does not resolve, ...).
class NilObjectException final : public RuntimeException {
public:
    explicit NilObjectException(std::string message = "Nil object")
        : RuntimeException(std::move(message))
    {
    }
    std::string TypeName() const override { return "NilObjectException"; }
};

// An index outside an array, a list or a control array.
class OutOfBoundsException final : public RuntimeException {
public:
    explicit OutOfBoundsException(std::string message = "Out of bounds")
        : RuntimeException(std::move(message))
    {
    }
    std::string TypeName() const override { return "OutOfBoundsException"; }
};

// A value of the wrong type (a Variant read as what it does not hold, ...).
class TypeMismatchException final : public RuntimeException {
public:
    explicit TypeMismatchException(std::string message = "Type mismatch")
        : RuntimeException(std::move(message))
    {
    }
    std::string TypeName() const override { return "TypeMismatchException"; }
};

// A file or stream operation that the framework reports by raising.
class IOException final : public RuntimeException {
public:
    explicit IOException(std::string message, int errorNumber = 0)
        : RuntimeException(std::move(message), errorNumber)
    {
    }
    std::string TypeName() const override { return "IOException"; }
};

} // namespace rt

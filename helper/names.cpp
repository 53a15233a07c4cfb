#include "helper/names.h"

#include <utility>

#include "rt/files/posixpath.h"

namespace helper {

namespace {

// The name split at its last ".": base and extension ("." and what
// follows, or "").
std::pair<std::string, std::string> split(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace

std::string NumberedName(const std::string& name, int n, std::size_t limit)
{
    if (n == 0)
        return name;
    const auto [base, extension] = split(name);
    const std::string number = " " + std::to_string(n);
    if (base.size() + number.size() + extension.size() <= limit)
        return base + number + extension;
    if (number.size() + extension.size() <= limit)
        return rt::cutName(base, limit - number.size() - extension.size()) + number + extension;
    // An extension that leaves no room for the number is no extension to keep.
    return rt::cutName(name, limit > number.size() ? limit - number.size() : 0) + number;
}

std::string ArchiveName(const std::string& displayName, std::size_t limit)
{
    const std::string extension = ".zip";
    const std::string stem = split(displayName).first;
    return rt::cutName(stem, limit > extension.size() ? limit - extension.size() : 0) + extension;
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

#include "helper/names.h"

namespace helper {

std::string NumberedName(const std::string& name, int n)
{
    if (n == 0)
        return name;
    const std::size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    return base + " " + std::to_string(n) + extension;
}

std::string ArchiveName(const std::string& displayName)
{
    const std::size_t dot = displayName.find_last_of('.');
    return (dot == std::string::npos ? displayName : displayName.substr(0, dot)) + ".zip";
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

#include "rt/files/posixpath.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/internal.h"

namespace rt {

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isWithin(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path == folder
           || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
               && path[folder.size()] == '/');
}

std::optional<std::string> canonicalPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::optional<std::string> canonicalPlace(const std::string& path)
{
    if (path == "/")
        return path;
    const std::string name = baseName(path);
    if (name == "." || name == ".." || name.empty())
        return canonicalPath(path);
    const auto folder = canonicalPath(parentPath(path));
    if (!folder)
        return std::nullopt;
    return joinPath(*folder, name);
}

bool sameItem(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

bool isOrHolds(const std::string& item, const std::string& path)
{
    if (sameItem(item, path))
        return true;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const auto folder = canonicalPath(item);
    const auto place = canonicalPlace(path);
    return folder && place && isWithin(*place, *folder);
}

std::vector<FolderIdentity> foldersHolding(const std::string& place)
{
    std::vector<FolderIdentity> folders;
    std::string path = place;
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            folders.push_back({st.st_dev, st.st_ino});
        if (path == "/" || path.empty())
            break;
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
    return folders;
}

} // namespace rt

namespace rt::files {

namespace {

constexpr int MAX_ALIAS_HOPS = 40; // the kernel's own limit for a chain of links

// Collapses "//" and "/./" and drops a final "/"; ".." stays as it is.
std::string tidy(const std::string& path)
{
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t end = path.find('/', i);
        const std::string part = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (!part.empty() && part != ".")
            out += "/" + part;
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::optional<std::string> readLink(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

} // namespace

std::string colonToLinuxName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == '/')
            c = ':';
    return out;
}

std::string linuxToColonName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == ':')
            c = '/';
    return out;
}

std::optional<std::string> followAlias(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop <= MAX_ALIAS_HOPS; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (auto whole = canonicalPath(current))
            return whole;
        // A link to nothing: the place it names, when that place's folder
        // exists, so the target can still be created or asked Exists.
        const auto target = readLink(current);
        if (!target || target->empty())
            return std::nullopt;
        const std::string next = tidy((*target)[0] == '/' ? *target : parentPath(current) + "/" + *target);
        const std::string name = baseName(next);
        if (name.empty() || name == "..")
            return std::nullopt;
        const auto folder = canonicalPath(parentPath(next));
        if (!folder)
            return std::nullopt;
        current = joinPath(*folder, name);
    }
    return std::nullopt;
}

} // namespace rt::files

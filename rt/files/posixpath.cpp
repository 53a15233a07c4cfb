/*
 * Does path-text operations on absolute POSIX paths, and file-system lookups that resolve or
 * compare the places those paths name. joinPath, parentPath and baseName split and join text
 * without touching the disk. canonicalPath (realpath) and canonicalPlace build on them, and
 * isWithin compares their results as whole names, which isOrHolds pairs with lstat identity
 * checks. cutName and nameLimit together fit a generated name into a file system's byte limit
 * without splitting a UTF-8 character. followAlias walks a chain of links one hop at a time,
 * falling back to a link's own text when the chain ends at nothing.
 */
#include "rt/files/posixpath.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/internal.h"

namespace rt {

std::string joinPath(const std::string& folder, const std::string& name)
{
    // Made for every item an order copies: the text is allocated once.
    const bool root = folder == "/";
    std::string path;
    // The root is skipped so that its slash is not doubled: joinPath("/", "a") is "/a" and
    // joinPath("/u", "a") is "/u/a". The reserved size is exactly the result's length, 4 in the
    // second case.
    path.reserve((root ? 0 : folder.size()) + 1 + name.size());
    if (!root)
        path += folder;
    path += '/';
    path += name;
    return path;
}

std::string parentPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // A slash at index 0 is a child of the root ("/a" gives "/"), and no slash at all is a bare
    // name; both give "/". "/a/b" gives "/a".
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // This is the text after the last slash, so "/" and any path with a final slash give an empty
    // name, which canonicalPlace handles apart.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

bool byteIn(const std::string& text, std::size_t at, unsigned char low, unsigned char high)
{
    if (at >= text.size())
        return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence that begins at `at` (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 1 for a byte that
// begins none.
std::size_t sequenceAt(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the lead. Narrowing it after 0xE0 and 0xF0
        // refuses overlong forms, after 0xED refuses surrogates, and after 0xF4 refuses values
        // above U+10FFFF. Later bytes are plain continuation bytes.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    if (!byteIn(text, at + 1, low, high))
        return 1;
    for (std::size_t i = 2; i < length; ++i)
        if (!byteIn(text, at + i, 0x80, 0xBF))
            return 1;
    return length;
}

std::size_t limitOf(long reported)
{
    // fpathconf and pathconf report -1 on failure or when there is no limit; that case, and zero,
    // fall back to NAME_MAX. A larger report is clamped.
    if (reported <= 0)
        return NAME_MAX;
    return std::min(static_cast<std::size_t>(reported), static_cast<std::size_t>(NAME_MAX));
}

} // namespace

std::string cutName(const std::string& name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    // Example: "aé" is the bytes 61 C3 A9. Cut to 2 bytes, the first step takes "a" (end 1); the
    // next sequence is 2 long and 1 + 2 exceeds 2, so the result is "a".
    std::size_t end = 0;
    // Walked from the start, so that every boundary is a character's.
    while (end < bytes) {
        const std::size_t length = sequenceAt(name, end);
        if (end + length > bytes)
            break;
        end += length;
    }
    return name.substr(0, end);
}

std::size_t nameLimit(int folder)
{
    return limitOf(::fpathconf(folder, _PC_NAME_MAX));
}

std::size_t nameLimit(const std::string& path)
{
    return limitOf(::pathconf(path.c_str(), _PC_NAME_MAX));
}

bool isWithin(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    // The byte after the prefix must be a slash, so "/ab" is not within "/a", while "/a/b" and
    // "/a" itself are.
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
    // A last name that is empty, "." or ".." names a folder or its parent and cannot be kept as it
    // stands, so the whole path is resolved instead.
    if (name == "." || name == ".." || name.empty())
        return canonicalPath(path);
    // Only the folder is resolved. The last name may therefore be a link, which stays unfollowed,
    // or may not exist yet.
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
    // The item must itself be a folder and not a link to one (checked by lstat) before its
    // canonical path is compared with where `path` lies.
    if (::lstat(item.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const auto folder = canonicalPath(item);
    const auto place = canonicalPlace(path);
    return folder && place && isWithin(*place, *folder);
}

std::optional<FolderIdentity> folderAt(const std::string& path, bool followLink)
{
    struct stat st {};
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<FolderIdentity> foldersHolding(const std::string& place)
{
    std::vector<FolderIdentity> folders;
    // Walks the text upward: "/a/b" stats "/a/b", then "/a", then "/", and stops after the root. A
    // step whose stat fails is left out rather than ending the walk.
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
    // The buffer holds PATH_MAX bytes. A result that fills it may have been cut short by readlink,
    // so it is refused rather than returned.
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
    // The walk takes up to MAX_ALIAS_HOPS + 1 hops, and a longer chain gives nullopt. A path that
    // is not a link, or names nothing, ends the walk as it stands.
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
        // A relative target is read from the link's folder: /a/l pointing to "x/./y" gives
        // "/a/x/y". Only the folder is resolved, so the next hop may be another link.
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

#include "rt/files/internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/core/clock.h"

namespace rt::files {

// The trash follows the desktop's shared layout (the freedesktop.org trash):
// "files" holds the items, "info" one NAME.trashinfo record each, with the
// original path and the deletion date, so a file manager can put them back.

namespace {

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? home : "/";
}

std::string homeTrash()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string dataHome = data && data[0] == '/' ? data : joinPath(homeFolder(), ".local/share");
    return joinPath(dataHome, "Trash");
}

std::string volumeTrashName()
{
    return ".Trash-" + std::to_string(::getuid());
}

// The device of the nearest existing folder at or above `path`.
dev_t deviceAt(std::string path)
{
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0 && path != "/")
        path = parentPath(path);
    return st.st_dev;
}

// The top folder of the file system holding `path`.
std::string mountTop(const std::string& path, dev_t device)
{
    std::string top = path;
    while (top != "/") {
        struct stat st {};
        const std::string up = parentPath(top);
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// mkdir -p, each new folder 0700; existing ones must be real folders.
bool makeFolders(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path != "/" && !makeFolders(parentPath(path)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Percent-encodes all but the unreserved characters and "/".
std::string encodePath(const std::string& path)
{
    std::string out;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string deletionDate()
{
    const Date now = Date::Now();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", now.Year, now.Month, now.Day, now.Hour,
                  now.Minute, now.Second);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> trashFilesFolder(const std::string& itemPath)
{
    const std::string home = homeTrash();
    const dev_t itemDevice = deviceAt(itemPath);
    std::string trash;
    if (itemDevice == deviceAt(home)) {
        trash = home;
    } else {
        // The volume's own trash: a real folder of ours, never a link.
        trash = joinPath(mountTop(itemPath, itemDevice), volumeTrashName());
        struct stat st {};
        if (::lstat(trash.c_str(), &st) == 0
            && (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0))
            return std::nullopt;
    }
    const std::string files = joinPath(trash, "files");
    if (!makeFolders(files) || !makeFolders(joinPath(trash, "info")))
        return std::nullopt;
    return files;
}

bool isTrashFilesFolder(const std::string& folder)
{
    if (baseName(folder) != "files")
        return false;
    const std::string trash = parentPath(folder);
    if (baseName(trash) == volumeTrashName())
        return true;
    const auto a = canonicalPath(trash);
    const auto b = canonicalPath(homeTrash());
    return a && b && *a == *b;
}

Result<void> moveToTrash(const std::string& source, const std::string& filesFolder)
{
    const std::string trash = parentPath(filesFolder);
    const std::string info = joinPath(trash, "info");
    // Paths in a volume's trash are relative to the volume's top folder.
    std::string recorded = source;
    if (baseName(trash) == volumeTrashName()) {
        const std::string top = parentPath(trash);
        recorded = top == "/" ? source.substr(1) : source.substr(top.size() + 1);
    }
    const std::string name = baseName(source);
    // The name in "files" and its record's name in "info" both fit their
    // folder: a long name gives way from its end, never inside a character
    // (the record keeps the whole path).
    const std::string suffix = ".trashinfo";
    const std::size_t fits = std::min(rt::nameLimit(info), rt::nameLimit(filesFolder)) - suffix.size();
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? std::string() : " " + std::to_string(n);
        const std::string candidate = rt::cutName(name, fits - number.size()) + number;
        const std::string record = joinPath(info, candidate + suffix);
        // The record is made first, exclusively: it reserves the name.
        const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return osError(record, errno);
        const std::string destination = joinPath(filesFolder, candidate);
        struct stat st {};
        if (::lstat(destination.c_str(), &st) == 0) {
            ::close(fd);
            ::unlink(record.c_str());
            continue;
        }
        const bool written =
            writeAll(fd, "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate=" + deletionDate() + "\n");
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(record.c_str());
            return osError(record, writeError);
        }
        Result<void> moved = moveItem(source, destination);
        if (!moved)
            ::unlink(record.c_str());
        return moved;
    }
}

} // namespace rt::files

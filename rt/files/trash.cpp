#include "rt/files/internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/core/clock.h"
#include "rt/files/file.h"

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

// The administrator's shared trash at a volume's top, which holds one
// folder per user (named by the user id).
constexpr const char* SHARED_TRASH = ".Trash";

// Whether `trash` is a volume's trash of this user, of either form: the
// shared trash's folder of ours or ".Trash-UID". Its top is then the folder
// the records' paths are relative to.
std::optional<std::string> volumeTopOf(const std::string& trash)
{
    if (baseName(trash) == volumeTrashName())
        return parentPath(trash);
    if (baseName(trash) == std::to_string(::getuid()) && baseName(parentPath(trash)) == SHARED_TRASH)
        return parentPath(parentPath(trash));
    return std::nullopt;
}

// The device of the item at `path`, or of the nearest existing folder above
// it. With `itself`, an alias there is not followed: an item is trashed by
// its own place; the trash itself is where an alias to it leads.
dev_t deviceAt(std::string path, bool itself)
{
    struct stat st {};
    if (itself && ::lstat(path.c_str(), &st) == 0)
        return st.st_dev;
    while (::stat(path.c_str(), &st) != 0 && path != "/")
        path = parentPath(path);
    return st.st_dev;
}

// A trash folder of this user's own: a real folder (not an alias) that
// nobody else can reach into.
bool ownTrashFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The shared trash's folder of this user at `top`, made when missing; none
// when the administrator made no shared trash there, or when it is not one
// to trust: it must be a real folder (not an alias) with the sticky bit,
// belonging to the administrator or to this user, and this user's folder in
// it a folder of this user's own.
std::optional<std::string> sharedTrashAt(const std::string& top)
{
    const std::string shared = joinPath(top, SHARED_TRASH);
    struct stat st {};
    if (::lstat(shared.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX) == 0
        || (st.st_uid != 0 && st.st_uid != ::getuid()))
        return std::nullopt;
    const std::string mine = joinPath(shared, std::to_string(::getuid()));
    if (::mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (::lstat(mine.c_str(), &st) != 0 || !ownTrashFolder(st))
        return std::nullopt;
    return mine;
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

// mkdir -p, each new folder 0700; existing ones must be real folders. The
// error names the folder that is not one or could not be made. The nearest
// folder on the way that stands is opened once, and each missing one is
// made in the one above it and entered without following a link.
Result<void> makeFolders(const std::string& path)
{
    std::string standing = path;
    std::vector<std::string> missing;
    struct stat st {};
    while (::lstat(standing.c_str(), &st) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || standing == "/")
            return osError(standing, errno);
        missing.push_back(baseName(standing));
        standing = parentPath(standing);
    }
    if (!S_ISDIR(st.st_mode))
        return osError(standing + " is no folder", ENOTDIR);
    if (missing.empty())
        return {};
    auto folder = Folder::open(standing);
    if (!folder)
        return folder.error();
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        if (auto made = folder.value().makeFolder(*name, 0700); !made && made.error().code != EEXIST)
            return made.error();
        auto entered = folder.value().enter(*name);
        if (!entered)
            return osError(folder.value().pathOf(*name) + " is no folder", entered.error().code);
        folder = std::move(entered);
    }
    return {};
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

} // namespace

Result<std::string> trashFilesFolder(const std::string& itemPath)
{
    const std::string home = homeTrash();
    const dev_t itemDevice = deviceAt(itemPath, true);
    std::string trash;
    if (itemDevice == deviceAt(home, false)) {
        trash = home;
    } else {
        const std::string top = mountTop(itemPath, itemDevice);
        if (const std::optional<std::string> shared = sharedTrashAt(top)) {
            // The administrator's shared trash comes first, as the desktop's
            // trash layout orders them.
            trash = *shared;
        } else {
            // The volume's own trash: a real folder of ours, never a link.
            trash = joinPath(top, volumeTrashName());
            struct stat st {};
            if (::lstat(trash.c_str(), &st) == 0 && !ownTrashFolder(st))
                return osError(trash + " is not a trash folder of this user's own", EPERM);
        }
    }
    const std::string files = joinPath(trash, "files");
    if (Result<void> made = makeFolders(files); !made)
        return made.error();
    if (Result<void> made = makeFolders(joinPath(trash, "info")); !made)
        return made.error();
    return files;
}

bool isTrashFilesFolder(const std::string& folder)
{
    if (baseName(folder) != "files")
        return false;
    const std::string trash = parentPath(folder);
    if (volumeTopOf(trash))
        return true;
    const auto a = canonicalPath(trash);
    const auto b = canonicalPath(homeTrash());
    return a && b && *a == *b;
}

Result<void> moveToTrash(const std::string& source, const std::string& filesFolder)
{
    const std::string trash = parentPath(filesFolder);
    // The item's folder and the trash are each opened once, the trash's
    // "files" and "info" entered from it without following a link (one in
    // their place leads elsewhere); the record, the check of a free name and
    // the move act by names in them, never through a link at a name.
    auto from = Folder::open(parentPath(source));
    if (!from)
        return osError(source, from.error().code);
    const auto trashOpened = Folder::open(trash);
    if (!trashOpened)
        return trashOpened.error();
    auto filesOpened = trashOpened.value().enter(baseName(filesFolder));
    if (!filesOpened)
        return filesOpened.error();
    const auto files = std::make_shared<const Folder>(std::move(filesOpened.value()));
    const auto infoOpened = trashOpened.value().enter("info");
    if (!infoOpened)
        return infoOpened.error();
    const Folder& info = infoOpened.value();
    // Paths in a volume's trash are relative to the volume's top folder.
    std::string recorded = source;
    if (const std::optional<std::string> top = volumeTopOf(trash))
        recorded = *top == "/" ? source.substr(1) : source.substr(top->size() + 1);
    const std::string name = baseName(source);
    // The name in "files" and its record's name in "info" both fit their
    // folder: a long name gives way from its end, never inside a character
    // (the record keeps the whole path).
    const std::string suffix = ".trashinfo";
    const std::size_t fits = std::min(info.nameLimit(), files->nameLimit()) - suffix.size();
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? std::string() : " " + std::to_string(n);
        const std::string candidate = rt::cutName(name, fits - number.size()) + number;
        const std::string record = candidate + suffix;
        // The record is made first, exclusively: it reserves the name.
        auto made = info.openItem(record, OpenAs::MakeNew, 0600);
        if (!made && made.error().code == EEXIST)
            continue;
        if (!made)
            return made.error();
        if (files->holds(candidate)) {
            (void)info.remove(record);
            continue;
        }
        Result<void> written = made.value().write("[Trash Info]\nPath=" + encodePath(recorded)
                                                  + "\nDeletionDate=" + deletionDate() + "\n");
        if (written)
            written = made.value().close();
        if (!written) {
            (void)info.remove(record);
            return written;
        }
        Result<void> moved = moveItem(from.value(), name, files, candidate);
        if (!moved)
            (void)info.remove(record);
        return moved;
    }
}

} // namespace rt::files

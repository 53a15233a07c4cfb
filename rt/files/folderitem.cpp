#include "rt/files/folderitem.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "rt/core/exceptions.h"
#include "rt/files/internal.h"
#include "rt/files/posixio.h"
#include "rt/files/specialfolders.h"
#include "rt/files/textstreams.h"

namespace rt {

namespace {

constexpr const char* TYPE_ATTRIBUTE = "user.tovarin.type";
constexpr const char* CREATOR_ATTRIBUTE = "user.tovarin.creator";

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A name that may stand as one field of a path.
bool validName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos;
}

// "Volume:a:b:" to "/mount/a/b" on the volumes of `table`. `folderHint`
// tells whether the path ended in ":". Nothing that could leave the volume
// is accepted.
std::optional<std::string> colonToPosix(const std::string& path, const std::vector<VolumeMount>& table,
                                        bool& folderHint)
{
    // One pass over the fields, appended in place: an order of many items
    // has each of its paths turned so, in Tovarin and in TovarinHelper.
    const std::size_t volumeEnd = path.find(':');
    if (volumeEnd == std::string::npos || volumeEnd == 0)
        return std::nullopt;
    const std::string_view volume(path.data(), volumeEnd);
    const auto mount =
        std::find_if(table.begin(), table.end(), [volume](const VolumeMount& v) { return v.name == volume; });
    if (mount == table.end() || mount->posixPath.empty())
        return std::nullopt;
    folderHint = path.back() == ':';
    // The fields lie between the volume's ":" and `end`; a path of the
    // volume alone ("Volume:") has none, "Volume::" has one empty field.
    const std::size_t end = folderHint ? path.size() - 1 : path.size();
    std::string posix = mount->posixPath;
    posix.reserve(posix.size() + (end - volumeEnd) + 1);
    bool atRoot = posix == "/";
    for (std::size_t start = volumeEnd + 1; start <= end;) {
        std::size_t stop = path.find(':', start);
        if (stop == std::string::npos || stop > end)
            stop = end;
        const std::string_view name(path.data() + start, stop - start);
        if (!validName(name))
            return std::nullopt;
        if (!atRoot)
            posix += '/';
        atRoot = false;
        // A "/" inside a name is a ":" on Linux (files::colonToLinuxName);
        // looked for first, since names seldom hold one.
        const std::size_t at = posix.size();
        posix += name;
        if (name.find('/') != std::string_view::npos)
            std::replace(posix.begin() + static_cast<std::ptrdiff_t>(at), posix.end(), '/', ':');
        start = stop + 1;
    }
    return posix;
}

std::optional<std::string> shellToPosix(const std::string& path, bool& folderHint)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    folderHint = path.size() > 1 && path.back() == '/';
    std::string posix = "/";
    for (const std::string& part : split(path, '/')) {
        if (part.empty())
            continue;
        if (!validName(part))
            return std::nullopt;
        posix = files::joinPath(posix, part);
    }
    return posix;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The item for a POSIX place whose folder exists, an alias at its end
// followed when asked.
FolderItem placeItem(const std::string& posix, bool folderHint, bool follow)
{
    if (posix == "/" || files::isVolumeRoot(posix))
        return FolderItem::fromPosix(posix, true);
    if (!isFolder(files::parentPath(posix)))
        return {};
    if (!follow)
        return FolderItem::fromPosix(posix, folderHint);
    const auto target = files::followAlias(posix);
    if (!target)
        return {};
    return FolderItem::fromPosix(*target, *target == posix && folderHint);
}

FolderItem resolve(const std::string& path, int pathMode, bool follow)
{
    if (path.empty())
        return ApplicationFolder();
    bool folderHint = false;
    std::optional<std::string> posix;
    if (pathMode == FolderItem::PathModeAbsolute)
        posix = colonToPosix(path, *files::volumes(), folderHint);
    else if (pathMode == FolderItem::PathModeShell)
        posix = shellToPosix(path, folderHint);
    if (!posix)
        return {};
    return placeItem(*posix, folderHint, follow);
}

std::string readAttribute(const std::string& path, const char* name, bool follow)
{
    char value[256];
    const ssize_t n = follow ? ::getxattr(path.c_str(), name, value, sizeof value)
                             : ::lgetxattr(path.c_str(), name, value, sizeof value);
    return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

// The system's own folders at the top of the start-up volume.
bool isSystemFolderName(const std::string& name)
{
    static const std::set<std::string> names = {
        "bin", "boot", "dev",  "etc", "lib",  "lib32", "lib64", "libx32", "lost+found", "media", "mnt",
        "opt", "proc", "root", "run", "sbin", "snap",  "srv",   "sys",    "tmp",        "usr",   "var"};
    return names.contains(name);
}

} // namespace

FolderItem FolderItem::fromPosix(const std::string& path, bool folderHint)
{
    FolderItem item;
    item.m_path = path;
    while (item.m_path.size() > 1 && item.m_path.back() == '/')
        item.m_path.pop_back();
    item.m_folderHint = folderHint;
    return item;
}

void FolderItem::requireItem() const
{
    if (IsNil())
        throw NilObjectException("FolderItem is nil");
}

std::string FolderItem::Name() const
{
    requireItem();
    if (auto volume = files::volumeNameOf(m_path))
        return std::move(*volume);
    return files::linuxToColonName(files::baseName(m_path));
}

std::string FolderItem::DisplayName() const
{
    return Name();
}

std::string FolderItem::AbsolutePath() const
{
    requireItem();
    const auto table = files::volumes();
    const int index = files::volumeIndexOf(m_path, *table);
    if (index < 0)
        return {};
    const VolumeMount& volume = (*table)[static_cast<std::size_t>(index)];
    std::string out = volume.name + ":";
    if (m_path == volume.posixPath)
        return out;
    // The rest of the path in colon form: "/" separates fields there as ":"
    // does here, and a ":" inside a name reads "/".
    const std::size_t rest = volume.posixPath == "/" ? 1 : volume.posixPath.size() + 1;
    out.reserve(out.size() + m_path.size() - rest + 1);
    for (std::size_t i = rest; i < m_path.size(); ++i)
        out += m_path[i] == '/' ? ':' : m_path[i] == ':' ? '/' : m_path[i];
    struct stat st {};
    const bool folder = ::lstat(m_path.c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : m_folderHint;
    return folder ? out + ":" : out;
}

std::string FolderItem::ShellPath() const
{
    requireItem();
    return m_path;
}

bool FolderItem::Exists() const
{
    requireItem();
    struct stat st {};
    return ::lstat(m_path.c_str(), &st) == 0;
}

bool FolderItem::Directory() const
{
    requireItem();
    struct stat st {};
    return ::lstat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderItem::Alias() const
{
    requireItem();
    struct stat st {};
    return ::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FolderItem::Visible() const
{
    requireItem();
    if (m_path == "/" || files::isVolumeRoot(m_path))
        return true;
    const std::string name = files::baseName(m_path);
    if (name[0] == '.')
        return false;
    const std::string folder = files::parentPath(m_path);
    if (isSystemFolderName(name)) {
        // The system's own folders are hidden at the start-up volume's root:
        // they hold the system, not a person's files (docs/platform.md, "Files").
        const auto table = files::volumes();
        if (!table->empty() && table->front().posixPath == folder)
            return false;
    }
    return !files::listedAsHidden(folder, name);
}

bool FolderItem::IsWriteable() const
{
    requireItem();
    return ::faccessat(AT_FDCWD, m_path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::int64_t FolderItem::Length() const
{
    requireItem();
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return st.st_size;
}

Date FolderItem::ModificationDate() const
{
    requireItem();
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0)
        return Date{};
    return Date::FromSeconds(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
}

std::string FolderItem::MacType() const
{
    requireItem();
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(m_path.c_str(), &target) != 0)
            return {};
        if (S_ISDIR(target.st_mode)) {
            const auto canonical = files::canonicalPath(m_path);
            return canonical && (*canonical == "/" || files::isVolumeRoot(*canonical)) ? "hdsk" : "fdrp";
        }
        return readAttribute(m_path, TYPE_ATTRIBUTE, true);
    }
    const std::string code = readAttribute(m_path, TYPE_ATTRIBUTE, false);
    if (code.empty() && S_ISDIR(st.st_mode))
        return "fold";
    return code;
}

void FolderItem::SetMacType(const std::string& code)
{
    requireItem();
    // User attributes are refused on links and on some file systems; the
    // code is then simply not kept.
    ::lsetxattr(m_path.c_str(), TYPE_ATTRIBUTE, code.data(), code.size(), 0);
}

std::string FolderItem::MacCreator() const
{
    requireItem();
    return readAttribute(m_path, CREATOR_ATTRIBUTE, Alias());
}

void FolderItem::SetMacCreator(const std::string& code)
{
    requireItem();
    ::lsetxattr(m_path.c_str(), CREATOR_ATTRIBUTE, code.data(), code.size(), 0);
}

FolderItem FolderItem::Parent() const
{
    requireItem();
    if (m_path == "/" || files::isVolumeRoot(m_path))
        return {};
    return fromPosix(files::parentPath(m_path), true);
}

FolderItem FolderItem::childItem(const std::string& name, bool follow) const
{
    requireItem();
    if (!validName(name) || name.find(':') != std::string::npos || !isFolder(m_path))
        return {};
    const std::string path = files::joinPath(m_path, files::colonToLinuxName(name));
    if (!follow)
        return fromPosix(path);
    const auto target = files::followAlias(path);
    return target ? fromPosix(*target) : FolderItem();
}

FolderItem FolderItem::Child(const std::string& name) const
{
    return childItem(name, true);
}

FolderItem FolderItem::TrueChild(const std::string& name) const
{
    return childItem(name, false);
}

int FolderItem::Count() const
{
    requireItem();
    const auto names = files::listFolder(m_path);
    return names ? static_cast<int>(names.value()->size()) : 0;
}

FolderItem FolderItem::listedItem(int index, bool follow) const
{
    requireItem();
    const auto names = files::listFolder(m_path);
    if (!names || index < 1 || static_cast<std::size_t>(index) > names.value()->size())
        return {};
    const std::string path = files::joinPath(m_path, (*names.value())[static_cast<std::size_t>(index - 1)]);
    if (!follow)
        return fromPosix(path);
    const auto target = files::followAlias(path);
    return target ? fromPosix(*target) : FolderItem();
}

FolderItem FolderItem::Item(int index) const
{
    return listedItem(index, true);
}

FolderItem FolderItem::TrueItem(int index) const
{
    return listedItem(index, false);
}

std::vector<FolderItem> FolderItem::TrueItems() const
{
    requireItem();
    const auto names = files::listFolder(m_path);
    if (!names)
        return {};
    std::vector<FolderItem> items;
    items.reserve(names.value()->size());
    for (const std::string& name : *names.value())
        items.push_back(fromPosix(files::joinPath(m_path, name)));
    return items;
}

Result<FolderItem> FolderItem::trashFolder() const
{
    requireItem();
    const auto files = files::trashFilesFolder(m_path);
    if (!files)
        return files.error();
    return fromPosix(files.value(), true);
}

namespace {

// The folder that holds the item at `path` (absolute), opened once: the
// item's actions then name it by its name in that folder, where a link at
// the name is never followed, so a folder renamed or swapped on the path
// meanwhile never leads an action elsewhere. Links on the way to the folder
// are followed this once, as the person may reach their folder through
// one. A volume's root has no holder: `atRoot` is its error. An error names
// the item.
Result<Folder> holderOf(const std::string& path, int atRoot)
{
    if (path == "/")
        return osError(path, atRoot);
    auto folder = Folder::open(files::parentPath(path));
    if (!folder)
        return osError(path, folder.error().code);
    return folder;
}

} // namespace

Result<void> FolderItem::createFolder() const
{
    requireItem();
    files::forgetListings();
    const auto holder = holderOf(m_path, EEXIST);
    if (!holder)
        return holder.error();
    return holder.value().makeFolder(files::baseName(m_path), 0777);
}

Result<void> FolderItem::remove() const
{
    requireItem();
    files::forgetListings();
    const auto holder = holderOf(m_path, EBUSY);
    if (!holder)
        return holder.error();
    return holder.value().remove(files::baseName(m_path));
}

Result<FolderItem> FolderItem::setAside(const std::string& suffix) const
{
    requireItem();
    files::forgetListings();
    const std::string name = files::baseName(m_path);
    const std::string folderPath = files::parentPath(m_path);
    // Both names are taken in the one folder opened here, so the item moves
    // only within it whatever is renamed around it meanwhile.
    const auto folder = holderOf(m_path, EBUSY);
    if (!folder)
        return folder.error();
    // Enough tries for every set-aside of a busy day; then the name is taken.
    constexpr int TRIES = 100;
    for (int n = 1; n <= TRIES; ++n) {
        const std::string aside = name + suffix + (n == 1 ? "" : "-" + std::to_string(n));
        const auto renamed = folder.value().renameNoReplace(name, folder.value(), aside);
        if (renamed)
            return fromPosix(files::joinPath(folderPath, aside));
        if (renamed.error().code != EEXIST)
            return osError(m_path, renamed.error().code);
    }
    return osError(m_path, EEXIST);
}

Result<void> FolderItem::removeTree() const
{
    requireItem();
    files::forgetListings();
    const auto holder = holderOf(m_path, EBUSY);
    if (!holder)
        return holder.error();
    return holder.value().removeTree(files::baseName(m_path), {});
}

namespace {

// Where copyTo and moveTo put `source`: inside `target` under the
// source's own name when the target is a folder, else at the target.
std::string destinationFor(const std::string& source, const std::string& target)
{
    return isFolder(target) ? files::joinPath(target, files::baseName(source)) : target;
}

} // namespace

Result<void> FolderItem::copyTo(const FolderItem& target) const
{
    requireItem();
    if (target.IsNil())
        return osError("copy of " + m_path + ": no destination", EINVAL);
    files::forgetListings();
    return files::copyItem(m_path, destinationFor(m_path, target.m_path));
}

Result<void> FolderItem::moveTo(const FolderItem& target) const
{
    requireItem();
    if (target.IsNil())
        return osError("move of " + m_path + ": no destination", EINVAL);
    files::forgetListings();
    if (isFolder(target.m_path) && files::isTrashFilesFolder(target.m_path))
        return files::moveToTrash(m_path, target.m_path);
    return files::moveItem(m_path, destinationFor(m_path, target.m_path));
}

FolderItem GetFolderItem(const std::string& path, int pathMode)
{
    return resolve(path, pathMode, true);
}

FolderItem GetTrueFolderItem(const std::string& path, int pathMode)
{
    return resolve(path, pathMode, false);
}

ColonPlaces::ColonPlaces()
    : m_volumes(files::volumes())
{
}

FolderItem GetFolderItem(const ColonPath& path)
{
    return GetFolderItem(path.text(), FolderItem::PathModeAbsolute);
}

FolderItem GetTrueFolderItem(const ColonPath& path)
{
    return GetTrueFolderItem(path.text(), FolderItem::PathModeAbsolute);
}

std::optional<PosixPath> ColonPlaces::PlaceOf(const ColonPath& colonPath) const
{
    std::optional<std::string> place = PlaceOf(colonPath.text());
    if (!place)
        return std::nullopt;
    return PosixPath(std::move(*place));
}

std::optional<std::string> ColonPlaces::PlaceOf(const std::string& colonPath) const
{
    bool folderHint = false;
    return colonToPosix(colonPath, *m_volumes, folderHint);
}

int VolumeCount()
{
    return static_cast<int>(files::volumes()->size());
}

std::string LastColonName(const std::string& colonPath)
{
    std::string path = colonPath;
    if (!path.empty() && path.back() == ':')
        path.pop_back();
    const std::size_t colon = path.rfind(':');
    return colon == std::string::npos ? path : path.substr(colon + 1);
}

FolderItem Volume(int index)
{
    const auto table = files::volumes();
    if (index < 0 || static_cast<std::size_t>(index) >= table->size())
        return {};
    return FolderItem::fromPosix((*table)[static_cast<std::size_t>(index)].posixPath, true);
}

} // namespace rt

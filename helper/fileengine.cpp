#include "helper/fileengine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

#include "rt/files/posixio.h"

namespace helper::engine {

namespace {

// Tries for a temporary name that happens to exist already.
constexpr int NAME_TRIES = 8;
static_assert(STOPPED == ECANCELED, "a stopped rt::copyFileData answers ECANCELED");

rt::Error stoppedError(const std::string& path)
{
    return rt::Error{path + ": stopped", STOPPED};
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> realPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// The process's file-creation mask, read once (reading it means setting it).
mode_t creationMask()
{
    static const mode_t mask = [] {
        const mode_t current = ::umask(022);
        ::umask(current);
        return current;
    }();
    return mask;
}

rt::Result<void> copyFile(const std::string& source, const std::string& destination, const KeepGoing& keepGoing)
{
    rt::UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid())
        return rt::osError(source, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return rt::osError(source, errno);
    if (!S_ISREG(st.st_mode))
        return rt::osError(source + " (changed while copied)", EAGAIN);
    const mode_t mode = st.st_mode & 07777;
    rt::UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid())
        return rt::osError(destination, errno);
    if (st.st_size > 0)
        if (auto copied = rt::copyFileData(in.get(), out.get(), source, [&] { return !keepGoing(); }); !copied)
            return copied;
    // The mask may have taken bits of the source's permissions away.
    if ((mode & creationMask()) != 0)
        ::fchmod(out.get(), mode);
    rt::copyUserAttributes(in.get(), out.get());
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    return out.close(destination);
}

// Copies one item to `destination`, which must not exist. `listedAsFile`
// is the folder listing's word that the item is a regular file: it is then
// opened at once (and checked once open); anything else is looked at first.
rt::Result<void> copyTree(const std::string& source, const std::string& destination, const KeepGoing& keepGoing,
                          bool listedAsFile = false)
{
    if (!keepGoing())
        return stoppedError(source);
    if (listedAsFile)
        return copyFile(source, destination, keepGoing);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return rt::osError(source, errno);
    if (S_ISREG(st.st_mode))
        return copyFile(source, destination, keepGoing);
    if (S_ISLNK(st.st_mode))
        return rt::copyLink(source, destination);
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(destination.c_str(), st.st_mode & 07777) != 0)
            return rt::osError(destination, errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return rt::osError(source + " (a device or socket)", ENOTSUP);
    return rt::copyFolder(source, destination, {st.st_mode & 07777, st.st_atim, st.st_mtim},
                          [&keepGoing](const std::string& from, const std::string& to, const rt::FolderEntry& entry) {
                              return copyTree(from, to, keepGoing, entry.file);
                          });
}

int renameFlags(const std::string& from, const std::string& to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

// Renames `from` to the first free name of the target's sequence from
// `first` on.
rt::Result<std::string> renameToFreeName(const std::string& from, const Target& target, int first)
{
    for (int n = first;; ++n) {
        const std::string name = target.names(n);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return rt::Error{target.folder + ": no usable name for " + from, EINVAL};
        const auto renamed = rt::renameNoReplace(from, joinPath(target.folder, name));
        if (renamed)
            return name;
        if (renamed.error().code != EEXIST && renamed.error().code != ENOTEMPTY)
            return renamed.error();
        if (n == INT_MAX)
            return rt::osError(target.folder, EEXIST);
    }
}

// Puts `from` in place of the item at `existing` and removes the old item
// afterwards. With an exchange the new item appears in one step and the
// old one is left at `from`; without one, the old item first steps aside
// to a hidden name and comes back when the new one cannot take its place.
// Once the new item stands, the call has succeeded: an old item that cannot
// be removed stays under its hidden name.
rt::Result<void> replaceWith(const std::string& from, const std::string& existing, const std::string& folder)
{
    const int error = renameFlags(from, existing, RENAME_EXCHANGE);
    if (error == 0) {
        (void)RemoveTree(from);
        return {};
    }
    if (error != EINVAL && error != ENOSYS)
        return rt::osError(existing, error);
    const std::string aside = TemporaryPath(folder, "old");
    if (auto stepped = rt::renameNoReplace(existing, aside); !stepped)
        return rt::osError(existing, stepped.error().code);
    if (auto renamed = rt::renameNoReplace(from, existing); !renamed) {
        (void)rt::renameNoReplace(aside, existing);
        return renamed;
    }
    (void)RemoveTree(aside);
    return {};
}

// The item that a replacing placement would remove, when it is the source
// itself or holds it.
bool wouldRemoveSource(const std::string& source, const Target& target)
{
    if (target.clash != Clash::Replace)
        return false;
    return IsOrHolds(joinPath(target.folder, target.names(target.first)), source);
}

// Copies `source` to a new temporary item in the target folder; answers
// its path. A stop or a failure removes what was made.
rt::Result<std::string> temporaryCopy(const std::string& source, const Target& target, const KeepGoing& keepGoing)
{
    std::string temporary;
    struct stat st {};
    // A random name is all but never taken; one that is belongs to someone else.
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        temporary = TemporaryPath(target.folder, "copy");
        if (::lstat(temporary.c_str(), &st) != 0)
            break;
    }
    rt::Result<void> copied = copyTree(source, temporary, keepGoing);
    if (!copied) {
        (void)RemoveTree(temporary);
        return copied.error();
    }
    return temporary;
}

} // namespace

std::string TemporaryPath(const std::string& folder, const std::string& kind)
{
    return joinPath(folder, rt::temporaryName(".tovarin-" + kind + "-"));
}

rt::Result<std::string> PlaceItem(const std::string& temporary, const Target& target)
{
    if (target.clash == Clash::Replace) {
        const std::string existing = joinPath(target.folder, target.names(target.first));
        struct stat st {};
        if (::lstat(existing.c_str(), &st) == 0) {
            if (auto replaced = replaceWith(temporary, existing, target.folder); !replaced)
                return replaced.error();
            return target.names(target.first);
        }
    }
    return renameToFreeName(temporary, target, target.first);
}

rt::Result<std::string> CopyItem(const std::string& source, const Target& target, const KeepGoing& keepGoing)
{
    if (wouldRemoveSource(source, target))
        return rt::osError(source + " would replace itself or a folder that holds it", EBUSY);
    auto temporary = temporaryCopy(source, target, keepGoing);
    if (!temporary)
        return temporary.error();
    auto placed = PlaceItem(temporary.value(), target);
    if (!placed)
        (void)RemoveTree(temporary.value());
    return placed;
}

rt::Result<std::string> MoveItem(const std::string& source, const Target& target, const KeepGoing& keepGoing)
{
    if (wouldRemoveSource(source, target))
        return rt::osError(source + " would replace itself or a folder that holds it", EBUSY);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return rt::osError(source, errno);
    if (auto inside = CanonicalPlace(target.folder), from = CanonicalPlace(source);
        inside && from && S_ISDIR(st.st_mode) && IsWithin(*inside, *from))
        return rt::osError(target.folder + " lies inside " + source, EINVAL);

    // Within one file system: a rename, which never leaves a half item.
    bool otherFileSystem = false;
    if (target.clash == Clash::Replace) {
        const std::string name = target.names(target.first);
        const std::string existing = joinPath(target.folder, name);
        struct stat old {};
        if (::lstat(existing.c_str(), &old) == 0) {
            const int error = renameFlags(source, existing, RENAME_EXCHANGE);
            if (error == 0) {
                // The old item now stands where the source stood. Should
                // removing it fail, it stays there, visible, not lost.
                (void)RemoveTree(source);
                return name;
            }
            if (error == EINVAL || error == ENOSYS) {
                auto replaced = replaceWith(source, existing, target.folder);
                if (replaced)
                    return name;
                if (replaced.error().code != EXDEV)
                    return replaced.error();
                otherFileSystem = true;
            } else if (error == EXDEV) {
                otherFileSystem = true;
            } else if (error != ENOENT) {
                return rt::osError(existing, error);
            }
            // ENOENT: the old item went meanwhile; a plain rename follows.
        }
    }
    if (!otherFileSystem) {
        auto renamed = renameToFreeName(source, target, target.first);
        if (renamed || renamed.error().code != EXDEV)
            return renamed;
    }

    // Another file system: a whole copy in place first; only then does the
    // source go, so a stop or a failure leaves it untouched.
    auto placed = CopyItem(source, target, keepGoing);
    if (!placed)
        return placed;
    if (auto removed = RemoveTree(source); !removed)
        return removed.error();
    return placed;
}

rt::Result<void> RemoveTree(const std::string& path)
{
    return rt::removeTree(path);
}

std::optional<std::string> CanonicalPlace(const std::string& path)
{
    if (path == "/")
        return path;
    const std::string name = baseName(path);
    if (name == "." || name == ".." || name.empty())
        return realPath(path);
    auto folder = realPath(parentPath(path));
    if (!folder)
        return std::nullopt;
    return joinPath(*folder, name);
}

bool IsWithin(const std::string& path, const std::string& folder)
{
    if (path == folder || folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool SameItem(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

bool IsOrHolds(const std::string& item, const std::string& path)
{
    if (SameItem(item, path))
        return true;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const auto folder = realPath(item);
    const auto place = CanonicalPlace(path);
    return folder && place && IsWithin(*place, *folder);
}

} // namespace helper::engine

#include "helper/fileengine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace helper::engine {

namespace {

// One request of copy_file_range or sendfile: large enough that the kernel
// does the work in few calls, small enough that a stop is heard within a
// fraction of a second.
constexpr std::size_t COPY_PIECE = std::size_t{64} << 20;
constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;
// Tries for a temporary name that happens to exist already.
constexpr int NAME_TRIES = 8;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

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

// Copies the user attributes (our type and creator codes among them) from
// one open item to another; system and security attributes belong to the
// new item's own place.
void copyUserAttributes(int from, int to)
{
    char names[16 * 1024];
    const ssize_t length = ::flistxattr(from, names, sizeof names);
    if (length <= 0)
        return;
    std::string value(64 * 1024, '\0');
    for (ssize_t i = 0; i < length;) {
        const std::string name = names + i;
        i += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) != 0)
            continue;
        const ssize_t n = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (n >= 0)
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
    }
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

// The kernel's copy: a clone where the file system shares blocks, else
// copy_file_range, else sendfile (across file systems), and a buffer only
// where none of them is offered.
rt::Result<void> copyBytes(int in, int out, const std::string& source, const KeepGoing& keepGoing)
{
    if (::ioctl(out, FICLONE, in) == 0)
        return {};
    bool copiedAny = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, COPY_PIECE, 0);
        if (n > 0) {
            copiedAny = true;
            if (!keepGoing())
                return stoppedError(source);
            continue;
        }
        if (n == 0)
            return {};
        if (errno == EINTR)
            continue;
        if (copiedAny || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
                          && errno != EBADF && errno != EPERM))
            return rt::osError(source, errno);
        break;
    }
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, COPY_PIECE);
        if (n > 0) {
            copiedAny = true;
            if (!keepGoing())
                return stoppedError(source);
            continue;
        }
        if (n == 0)
            return {};
        if (errno == EINTR)
            continue;
        if (copiedAny || (errno != EINVAL && errno != ENOSYS))
            return rt::osError(source, errno);
        break;
    }
    std::vector<char> buffer(BUFFER_SIZE);
    std::size_t sinceAsked = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return rt::osError(source, errno);
        if (n == 0)
            return {};
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return rt::osError(source, errno);
            done += w;
        }
        sinceAsked += static_cast<std::size_t>(n);
        if (sinceAsked >= COPY_PIECE) {
            sinceAsked = 0;
            if (!keepGoing())
                return stoppedError(source);
        }
    }
}

rt::Result<void> copyFile(const std::string& source, const std::string& destination, const KeepGoing& keepGoing)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return rt::osError(source, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return rt::osError(source, errno);
    if (!S_ISREG(st.st_mode))
        return rt::osError(source + " (changed while copied)", EAGAIN);
    const mode_t mode = st.st_mode & 07777;
    Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0)
        return rt::osError(destination, errno);
    if (st.st_size > 0)
        if (auto copied = copyBytes(in.get(), out.get(), source, keepGoing); !copied)
            return copied;
    // The mask may have taken bits of the source's permissions away.
    if ((mode & creationMask()) != 0)
        ::fchmod(out.get(), mode);
    copyUserAttributes(in.get(), out.get());
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::close(out.release()) != 0)
        return rt::osError(destination, errno);
    return {};
}

struct Entry {
    std::string name;
    unsigned char type;  // the folder's word on the kind (DT_REG, ...), DT_UNKNOWN when it gives none
};

rt::Result<std::vector<Entry>> listEntries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return rt::osError(folder, errno);
    std::vector<Entry> entries;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
            entries.push_back({name, entry->d_type});
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return rt::osError(folder, readError);
    return entries;
}

// Copies one item to `destination`, which must not exist. `type` is what
// the folder's listing said the item is: a regular file is opened at once
// (and checked once open), anything else is looked at first.
rt::Result<void> copyTree(const std::string& source, const std::string& destination, const KeepGoing& keepGoing,
                          unsigned char type = DT_UNKNOWN)
{
    if (!keepGoing())
        return stoppedError(source);
    if (type == DT_REG)
        return copyFile(source, destination, keepGoing);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return rt::osError(source, errno);
    if (S_ISREG(st.st_mode))
        return copyFile(source, destination, keepGoing);
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(source.c_str(), target, sizeof target);
        if (n < 0)
            return rt::osError(source, errno);
        if (::symlink(std::string(target, static_cast<std::size_t>(n)).c_str(), destination.c_str()) != 0)
            return rt::osError(destination, errno);
        return {};
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(destination.c_str(), st.st_mode & 07777) != 0)
            return rt::osError(destination, errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return rt::osError(source + " (a device or socket)", ENOTSUP);

    // Owner-only while it fills; the source's permissions and times go on
    // last, since adding items changes the folder's times.
    if (::mkdir(destination.c_str(), 0700) != 0)
        return rt::osError(destination, errno);
    auto entries = listEntries(source);
    if (!entries)
        return entries.error();
    for (const Entry& entry : entries.value())
        if (auto copied = copyTree(joinPath(source, entry.name), joinPath(destination, entry.name), keepGoing, entry.type);
            !copied)
            return copied;
    ::chmod(destination.c_str(), st.st_mode & 07777);
    {
        Fd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd to(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (from.get() >= 0 && to.get() >= 0)
            copyUserAttributes(from.get(), to.get());
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return {};
}

int renameFlags(const std::string& from, const std::string& to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

// Renames without ever replacing: EEXIST when `to` is taken. File systems
// without RENAME_NOREPLACE answer EINVAL; there a taken name is tested
// first (the small window that leaves is theirs).
int renameNoReplace(const std::string& from, const std::string& to)
{
    const int error = renameFlags(from, to, RENAME_NOREPLACE);
    if (error != EINVAL && error != ENOSYS)
        return error;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Renames `from` to the first free name of the target's sequence from
// `first` on.
rt::Result<std::string> renameToFreeName(const std::string& from, const Target& target, int first)
{
    for (int n = first;; ++n) {
        const std::string name = target.names(n);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return rt::Error{target.folder + ": no usable name for " + from, EINVAL};
        const int error = renameNoReplace(from, joinPath(target.folder, name));
        if (error == 0)
            return name;
        if (error != EEXIST && error != ENOTEMPTY)
            return rt::osError(joinPath(target.folder, name), error);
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
    if (int e = renameNoReplace(existing, aside); e != 0)
        return rt::osError(existing, e);
    if (int e = renameNoReplace(from, existing); e != 0) {
        (void)renameNoReplace(aside, existing);
        return rt::osError(existing, e);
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

rt::Result<void> removeContents(int folderFd, const std::string& folder)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return rt::osError(folder, errno);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return rt::osError(folder, errno);
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = joinPath(folder, name);
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return rt::osError(path, errno);
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
            Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0)
                return rt::osError(path, errno);
            if (auto removed = removeContents(sub.get(), path); !removed)
                return removed;
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                return rt::osError(path, errno);
        } else if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
            return rt::osError(path, errno);
        }
    }
    return {};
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
    static std::mt19937_64 generator{std::random_device{}()};
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
    return joinPath(folder, ".tovarin-" + kind + "-" + digits);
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
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return rt::osError(path, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            return rt::osError(path, errno);
        return {};
    }
    Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return rt::osError(path, errno);
    if (auto removed = removeContents(folder.get(), path); !removed)
        return removed;
    if (::rmdir(path.c_str()) != 0)
        return rt::osError(path, errno);
    return {};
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

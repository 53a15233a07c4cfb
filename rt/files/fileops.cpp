#include "rt/files/internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace rt::files {

namespace {

constexpr std::size_t COPY_CHUNK = 1 << 20;
constexpr const char* COPY_PREFIX = ".tovarin-copy-";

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

// Copies the user attributes (our type and creator codes among them);
// system and security attributes belong to the new item's own place.
void copyUserAttributes(const std::string& source, const std::string& destination)
{
    std::string names(64 * 1024, '\0');
    const ssize_t length = ::llistxattr(source.c_str(), names.data(), names.size());
    if (length <= 0)
        return;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length);) {
        const std::string name = names.c_str() + i;
        i += name.size() + 1;
        if (name.rfind("user.", 0) != 0)
            continue;
        std::string value(64 * 1024, '\0');
        const ssize_t n = ::lgetxattr(source.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0)
            ::lsetxattr(destination.c_str(), name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
    }
}

Result<void> copyBytes(int in, int out, const std::string& source)
{
    // A clone shares the blocks where the file system can (btrfs, XFS).
    if (::ioctl(out, FICLONE, in) == 0)
        return {};
    bool copiedAny = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, COPY_CHUNK, 0);
        if (n > 0) {
            copiedAny = true;
            continue;
        }
        if (n == 0)
            return {};
        if (errno == EINTR)
            continue;
        // Not offered between these two files: copy through a buffer.
        if (!copiedAny && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                           || errno == EBADF || errno == EPERM))
            break;
        return osError(source, errno);
    }
    std::string buffer(COPY_CHUNK, '\0');
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return osError(source, errno);
        if (n == 0)
            return {};
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return osError(source, errno);
            done += w;
        }
    }
}

Result<void> copyFile(const std::string& source, const std::string& destination, const struct stat& st)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return osError(source, errno);
    Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return osError(destination, errno);
    if (auto copied = copyBytes(in.get(), out.get(), source); !copied)
        return copied;
    ::fchmod(out.get(), st.st_mode & 07777);
    copyUserAttributes(source, destination);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::close(out.release()) != 0)
        return osError(destination, errno);
    return {};
}

Result<void> copyTree(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return osError(source, errno);
    if (S_ISLNK(st.st_mode)) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
        if (n < 0)
            return osError(source, errno);
        target.resize(static_cast<std::size_t>(n));
        if (::symlink(target.c_str(), destination.c_str()) != 0)
            return osError(destination, errno);
        return {};
    }
    if (S_ISREG(st.st_mode))
        return copyFile(source, destination, st);
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(destination.c_str(), st.st_mode & 07777) != 0)
            return osError(destination, errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return osError(source + " (device or socket)", ENOTSUP);

    // Owner-only while filling; the source's permissions and times go on
    // last, since adding items changes the folder's times.
    if (::mkdir(destination.c_str(), 0700) != 0)
        return osError(destination, errno);
    DIR* dir = ::opendir(source.c_str());
    if (!dir)
        return osError(source, errno);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return osError(source, readError);
    for (const std::string& name : names)
        if (auto copied = copyTree(joinPath(source, name), joinPath(destination, name)); !copied)
            return copied;
    ::chmod(destination.c_str(), st.st_mode & 07777);
    copyUserAttributes(source, destination);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return {};
}

// Renames without ever replacing an item that appeared at the destination.
Result<void> renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return osError(to, error);
    // File systems without RENAME_NOREPLACE (some network ones) answer
    // EINVAL, as does a folder moved into itself, which the callers exclude.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return osError(to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0)
        return osError(to, errno);
    return {};
}

Result<void> removeContents(int folderFd, const std::string& folder)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return osError(folder, errno);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return osError(folder, errno);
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
            return osError(path, errno);
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
            Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0)
                return osError(path, errno);
            if (auto removed = removeContents(sub.get(), path); !removed)
                return removed;
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                return osError(path, errno);
        } else if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
            return osError(path, errno);
        }
    }
    return {};
}

// The canonical form of where `path` would be: its folder made canonical.
std::optional<std::string> canonicalPlace(const std::string& path)
{
    if (auto whole = canonicalPath(path))
        return whole;
    if (auto folder = canonicalPath(parentPath(path)))
        return joinPath(*folder, baseName(path));
    return std::nullopt;
}

Result<void> refuseIntoItself(const std::string& source, const std::string& destination)
{
    const auto from = canonicalPath(source);
    const auto to = canonicalPlace(destination);
    if (from && to && isWithin(*to, *from))
        return osError(destination + " lies inside " + source, EINVAL);
    return {};
}

} // namespace

std::string temporaryName(const std::string& prefix)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
    return prefix + digits;
}

Result<void> copyItem(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return osError(source, errno);
    if (::lstat(destination.c_str(), &st) == 0)
        return osError(destination, EEXIST);
    if (auto refused = refuseIntoItself(source, destination); !refused)
        return refused;
    const std::string temp = joinPath(parentPath(destination), temporaryName(COPY_PREFIX));
    Result<void> copied = copyTree(source, temp);
    if (copied)
        copied = renameNoReplace(temp, destination);
    if (!copied)
        (void)removeTree(temp);
    return copied;
}

Result<void> moveItem(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return osError(source, errno);
    if (::lstat(destination.c_str(), &st) == 0)
        return osError(destination, EEXIST);
    if (auto refused = refuseIntoItself(source, destination); !refused)
        return refused;
    Result<void> renamed = renameNoReplace(source, destination);
    if (renamed || renamed.error().code != EXDEV)
        return renamed;
    // Another file system: a whole copy first, so a failure leaves the
    // original untouched; only then the original goes.
    if (auto copied = copyItem(source, destination); !copied)
        return copied;
    return removeTree(source);
}

Result<void> removeTree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return osError(path, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            return osError(path, errno);
        return {};
    }
    Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return osError(path, errno);
    if (auto removed = removeContents(folder.get(), path); !removed)
        return removed;
    if (::rmdir(path.c_str()) != 0)
        return osError(path, errno);
    return {};
}

} // namespace rt::files

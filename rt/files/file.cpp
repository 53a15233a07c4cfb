/*
 * Wraps an owned descriptor in File and an open folder in Folder, and reports every failure
 * through osError with the path the item was reached by. File reads, writes, locks and describes
 * the open item itself, never its path. Folder does each step relative to its own descriptor: it
 * looks at an item before opening it, refuses anything but regular files (and pipes to read), and
 * draws new unique names. It also renames items, flushes the folder and asks its file system about
 * name length and case folding. Interrupted reads, writes and locks are retried.
 */
#include "rt/files/file.h"

#include <cerrno>
#include <random>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "rt/files/internal.h"
#include "rt/files/posixpath.h"

namespace rt {

namespace files {

// Makes Files for the rest of rt's file layer.
struct FileAccess {
    static File make(UniqueFd fd, std::string path) { return File(std::move(fd), std::move(path)); }
};

} // namespace files

namespace {

// Read adds O_NONBLOCK so that opening a pipe to read returns at once instead of waiting for a
// writer; OpenOrMake and MakeOrEmpty append, so every write lands at the end.
int flagsOf(OpenAs how)
{
    switch (how) {
    case OpenAs::Read:
        return O_RDONLY | O_NONBLOCK;
    case OpenAs::ReadWrite:
        return O_RDWR;
    case OpenAs::MakeNew:
        return O_RDWR | O_CREAT | O_EXCL;
    case OpenAs::OpenOrMake:
        return O_RDWR | O_CREAT | O_APPEND;
    case OpenAs::MakeOrEmpty:
        return O_WRONLY | O_CREAT | O_TRUNC | O_APPEND;
    }
    // Reached only for a value outside the enumeration; it falls back to read-only.
    return O_RDONLY;
}

} // namespace

File::File(UniqueFd fd, std::string path)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
{
}

// Describes what the descriptor holds, even if its path now leads elsewhere.
Result<struct stat> File::look() const
{
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0)
        return osError(m_path, errno);
    return st;
}

Result<void> File::lock() const
{
    // Blocks until the exclusive lock is held; an interrupt only repeats the wait.
    while (::flock(m_fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return osError(m_path, errno);
    }
    return {};
}

bool File::tryLock() const
{
    // False when another descriptor holds the lock and also on any other failure, with no reason
    // given.
    return ::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0;
}

void File::unlock() const
{
    (void)::flock(m_fd.get(), LOCK_UN);
}

// pread from offset 0 reads the whole file whatever was read before, and leaves the descriptor's
// offset alone.
Result<std::string> File::readAll(std::size_t limit) const
{
    std::string text;
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(m_fd.get(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return osError(m_path, errno);
        // Checked before the end test, so a file of exactly `limit` bytes is still read. With a
        // limit of 100, 90 bytes read and 20 more arriving, the call fails with EFBIG and keeps
        // nothing.
        if (text.size() + static_cast<std::size_t>(n) > limit)
            return osError(m_path, EFBIG);
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

std::string File::readRest() const
{
    return files::readAll(m_fd.get());
}

// One read only: it may answer fewer bytes than asked, and 0 at the end of the file.
Result<std::size_t> File::readSome(char* buffer, std::size_t size) const
{
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return osError(m_path, errno);
    }
}

Result<std::size_t> File::readAt(char* buffer, std::size_t size, off_t offset) const
{
    for (;;) {
        const ssize_t n = ::pread(m_fd.get(), buffer, size, offset);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return osError(m_path, errno);
    }
}

Result<void> File::write(const std::string& text) const
{
    // Loops over short writes until the whole text is written.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return osError(m_path, errno);
        // A write that takes nothing is taken as a full disk, so the loop cannot spin.
        if (n == 0)
            return osError(m_path, ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Answers how many bytes one write took, possibly fewer than the text; the caller writes the rest.
Result<std::size_t> File::writeOnce(const std::string& text) const
{
    ssize_t n = 0;
    do {
        n = ::write(m_fd.get(), text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return osError(m_path, errno);
    return static_cast<std::size_t>(n);
}

Result<void> File::truncate(off_t size) const
{
    if (::ftruncate(m_fd.get(), size) != 0)
        return osError(m_path, errno);
    return {};
}

Result<void> File::syncData() const
{
    if (::fdatasync(m_fd.get()) != 0)
        return osError(m_path, errno);
    return {};
}

Result<void> File::setMode(mode_t mode) const
{
    if (::fchmod(m_fd.get(), mode) != 0)
        return osError(m_path, errno);
    return {};
}

Result<File> File::duplicate() const
{
    // The copy shares the open file, and so its offset and its flock lock, and is closed on exec.
    UniqueFd copy(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return osError(m_path, errno);
    return File(std::move(copy), m_path);
}

Result<void> File::close()
{
    // Closing twice fails with EBADF instead of closing a number that may belong to another file.
    if (!m_fd.valid())
        return osError(m_path, EBADF);
    return m_fd.close(m_path);
}

Result<struct stat> lookAt(const std::string& path)
{
    struct stat st {};
    // lstat describes a link itself, never its target.
    if (::lstat(path.c_str(), &st) != 0)
        return osError(path, errno);
    return st;
}

bool ownedByThisUser(const struct stat& st)
{
    return st.st_uid == ::geteuid();
}

Result<File> Folder::openItem(const std::string& name, OpenAs how, mode_t mode) const
{
    const std::string path = pathOf(name);
    // A pipe passes only when opened to read, where O_NONBLOCK keeps the open from waiting.
    const auto fits = [how](const struct stat& st) {
        return S_ISREG(st.st_mode) || (how == OpenAs::Read && S_ISFIFO(st.st_mode));
    };
    const auto refusal = [](const struct stat& st) {
        return S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    };
    // Looked at before it is opened: anything but a regular file (or a pipe
    // to read) is refused unopened, since opening a device may act on it.
    struct stat looked {};
    const bool there = ::fstatat(m_fd, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) == 0;
    // A missing item is no failure yet: the open below may make it.
    if (!there && errno != ENOENT)
        return osError(path, errno);
    if (there && !fits(looked))
        return osError(path, refusal(looked));
    // O_NOFOLLOW makes a link swapped in since the look fail with ELOOP instead of being followed.
    UniqueFd fd(::openat(m_fd, name.c_str(), flagsOf(how) | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.valid())
        return osError(path, errno);
    struct stat st {};
    // Looked at again through the descriptor, since the item may have changed between the look and
    // the open.
    if (::fstat(fd.get(), &st) != 0)
        return osError(path, errno);
    if (!fits(st))
        return osError(path, refusal(st));
    // What was opened is what was looked at, or a file made meanwhile.
    if (there && idOf(st) != idOf(looked) && how != OpenAs::OpenOrMake && how != OpenAs::MakeOrEmpty)
        return osError(path, EAGAIN);
    return files::FileAccess::make(std::move(fd), path);
}

Result<std::string> Folder::readLink(const std::string& name) const
{
    // readlinkat cuts a long target short without saying so, so a result that fills the buffer is
    // read again into one twice as large. A 300-byte target fills 256 bytes, then fits in 512 and
    // is answered with its 300 bytes.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(m_fd, name.c_str(), target.data(), target.size());
        if (n < 0)
            return osError(pathOf(name), errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

Result<std::pair<std::string, File>> Folder::makeUniqueFile(const std::string& prefix, std::size_t letters) const
{
    // 62 letters; the highest pick is sizeof − 2, which leaves out the closing NUL.
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so threads drawing names at once share no state.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
    // As mkstemp: a name taken is another draw, a few hundred at most.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = prefix;
        for (std::size_t i = 0; i < letters; ++i)
            name += LETTERS[pick(generator)];
        // O_EXCL makes a name already taken fail with EEXIST, and then another name is drawn; the
        // file is owner-only.
        UniqueFd fd(::openat(m_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid())
            return std::pair<std::string, File>(name, files::FileAccess::make(std::move(fd), pathOf(name)));
        if (errno != EEXIST)
            return osError(pathOf(name), errno);
    }
    // After 1000 names taken the call gives up, naming the prefix.
    return osError(pathOf(prefix), EEXIST);
}

Result<void> Folder::replace(const std::string& name, const Folder& to, const std::string& toName) const
{
    // renameat replaces an item already standing under `toName`; the failure names the
    // destination.
    if (::renameat(m_fd, name.c_str(), to.m_fd, toName.c_str()) != 0)
        return osError(to.pathOf(toName), errno);
    return {};
}

Result<struct stat> Folder::look() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return osError(m_path.empty() ? "." : m_path, errno);
    return st;
}

Result<void> Folder::sync() const
{
    // The folder is held as a path descriptor, which cannot be flushed.
    const UniqueFd readable(::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid() || ::fsync(readable.get()) != 0)
        return osError(m_path.empty() ? "." : m_path, errno);
    return {};
}

std::size_t Folder::nameLimit() const
{
    // Asked of a descriptor that reads, as a path descriptor may not answer.
    const UniqueFd readable(::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return rt::nameLimit(readable.valid() ? readable.get() : m_fd);
}

bool Folder::namesAreExact() const
{
    const UniqueFd readable(::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statfs fsInfo {};
    if (!readable.valid() || ::fstatfs(readable.get(), &fsInfo) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fsInfo.f_type);
    // Other file systems are not trusted to keep names exact and answer false, as does a folder
    // that cannot be opened to read.
    if (type != EXT4_SUPER_MAGIC && type != BTRFS_SUPER_MAGIC && type != TMPFS_MAGIC
        && type != OVERLAYFS_SUPER_MAGIC)
        return false;
    // ext4 and tmpfs fold case in the folders marked so; an overlay answers
    // for the folder it shows. A file system that cannot tell its flags has
    // no such folders, except ext4, which always can.
    int flags = 0;
    if (::ioctl(readable.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return type != EXT4_SUPER_MAGIC;
    return (static_cast<unsigned>(flags) & FS_CASEFOLD_FL) == 0;
}

} // namespace rt

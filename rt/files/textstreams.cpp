#include "rt/files/textstreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/folderitem.h"
#include "rt/files/internal.h"
#include "rt/files/posixio.h"

namespace rt {

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;
constexpr std::size_t WRITE_BUFFER = 64 * 1024;
constexpr const char* WRITE_PREFIX = ".tovarin-write-";
// The random digits temporaryName (posixio.h) puts after the prefix.
constexpr std::size_t TEMPORARY_DIGITS = 12;
constexpr int TEMPORARY_NAME_TRIES = 16;

// Whether the item `st` describes may be replaced by a written file: only a
// regular file may. A pipe, a socket or a device in its place (a system's
// device, for a program run as root) is never replaced by a file.
Result<void> replaceableItem(const std::string& named, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return osError(named, EISDIR);
    if (!S_ISREG(st.st_mode))
        return osError(named + " is not a regular file", EINVAL);
    return {};
}

// Whether `fd` is still the file named `name` in `folder`: the same inode,
// not unlinked.
bool stillNamed(int folder, const std::string& name, int fd)
{
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
           && open.st_nlink > 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Whether `name` is exactly one our saves give their temporaries: the
// prefix and the 12 lowercase hex digits of temporaryName (posixio.h),
// nothing before or after. A person's ".tovarin-write-notes.txt" is not.
bool isTemporaryName(const std::string& name)
{
    const std::size_t prefix = std::char_traits<char>::length(WRITE_PREFIX);
    if (name.size() != prefix + TEMPORARY_DIGITS || name.compare(0, prefix, WRITE_PREFIX) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the two paths name the same folder (device and inode).
bool sameFolder(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// Removes what saves cut short (a killed program) left in `folderPath`: the
// temporaries of exactly our names that are regular files of our own user,
// with no other name, and that no live save holds. A live save holds an
// exclusive flock on its temporary from the moment it has checked its name
// until it is renamed or removed, so a temporary that can be locked here
// belongs to no live save; it is removed while locked. Anything else under
// the pattern (another user's, a folder, an alias) stays. Best effort: a
// failure leaves the item, and the save goes on.
void removeLeftovers(const std::string& folderPath)
{
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    // The listing reads through its own descriptor; the checks and the
    // removal act on `folder`, the very folder listed.
    const int listed = ::dup(folder);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        ::close(folder);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name))
            continue;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != user || st.st_nlink != 1)
            continue;
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(folder, name, fd))
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
    ::close(folder);
}

FileState fileStateOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint32_t>(st.st_mode),
            static_cast<std::int64_t>(st.st_size),
            st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

} // namespace

bool FileState::regularFile() const
{
    return S_ISREG(mode);
}

Result<FileState> fileStateOf(const FolderItem& file)
{
    const std::string path = file.ShellPath();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return osError(path, errno);
    return fileStateOf(st);
}

// ---- TextInputStream ----

Result<std::unique_ptr<TextInputStream>> TextInputStream::open(const FolderItem& file)
{
    const std::string path = file.ShellPath();
    // O_NONBLOCK: opening a named pipe for reading otherwise waits for a
    // writer. The type is checked on the open descriptor, after any alias
    // was followed, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return osError(path, errno);
    const auto refuse = [fd](Error error) {
        ::close(fd);
        return error;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(osError(path, errno));
    if (S_ISDIR(st.st_mode))
        return refuse(osError(path, EISDIR));
    if (!S_ISREG(st.st_mode))
        return refuse(osError(path + " is not a regular file", EINVAL));
    if (static_cast<std::uint64_t>(st.st_size) > MaxFileSize)
        return refuse(osError(path + " is larger than " + std::to_string(MaxFileSize >> 20) + " MiB", EFBIG));
    // Reads of a regular file never wait anyway; the flag goes so that the
    // descriptor behaves as an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(osError(path, errno));
    return std::unique_ptr<TextInputStream>(new TextInputStream(fd, path, fileStateOf(st)));
}

TextInputStream::~TextInputStream()
{
    Close();
}

bool TextInputStream::fill()
{
    if (m_atEnd || m_fd < 0)
        return false;
    // Drop what has been read, so a long file never sits whole in memory.
    if (m_pos >= READ_CHUNK || m_pos == m_buffer.size()) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    char chunk[READ_CHUNK];
    // One byte past the bound is asked for, to tell a file that ends at the
    // bound from one that grew past it since it was opened.
    const std::size_t wanted = std::min(sizeof chunk, MaxFileSize + 1 - m_total);
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_atEnd = true;
            m_readError = n < 0;
            if (n < 0)
                m_failure = osError(m_path, errno);
            return false;
        }
        std::size_t got = static_cast<std::size_t>(n);
        m_total += got;
        if (m_total > MaxFileSize) {
            got -= m_total - MaxFileSize;
            m_total = MaxFileSize;
            m_atEnd = true;
            m_readError = true;
            m_failure = osError(m_path + " grew larger than " + std::to_string(MaxFileSize >> 20) + " MiB", EFBIG);
        }
        m_buffer.append(chunk, got);
        return got > 0;
    }
}

std::string TextInputStream::ReadLine()
{
    // Offsets are kept from m_pos, since fill() may drop what lies before it.
    std::size_t scanned = 0;
    for (;;) {
        std::size_t end = m_buffer.find_first_of("\r\n", m_pos + scanned);
        if (end != std::string::npos) {
            // A CR at the end of what is buffered may be the first half of a
            // CR LF: look at the next byte before deciding.
            if (m_buffer[end] == '\r' && end + 1 == m_buffer.size()) {
                const std::size_t offset = end - m_pos;
                fill();
                end = m_pos + offset;
            }
            std::string line = m_buffer.substr(m_pos, end - m_pos);
            std::size_t next = end + 1;
            if (m_buffer[end] == '\r' && next < m_buffer.size() && m_buffer[next] == '\n')
                ++next;
            m_pos = next;
            return line;
        }
        scanned = m_buffer.size() - m_pos;
        if (!fill()) {
            std::string rest = m_buffer.substr(m_pos);
            m_pos = m_buffer.size();
            return rest;
        }
    }
}

std::string TextInputStream::ReadAll()
{
    while (fill()) {}
    std::string rest = m_buffer.substr(m_pos);
    m_pos = m_buffer.size();
    return rest;
}

bool TextInputStream::rt_EOF()
{
    return m_pos >= m_buffer.size() && !fill();
}

void TextInputStream::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_atEnd = true;
}

// ---- TextOutputStream ----

TextOutputStream::TextOutputStream(int fd, std::string tempPath, std::string finalPath, int mode)
    : m_fd(fd)
    , m_tempPath(std::move(tempPath))
    , m_finalPath(std::move(finalPath))
    , m_mode(mode)
{
}

Result<std::unique_ptr<TextOutputStream>> TextOutputStream::create(const FolderItem& file)
{
    const std::string asked = file.ShellPath();
    std::string target = asked;
    // How the refusals name what stands there: the alias and its end.
    std::string named = asked;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Write through an alias: replacing the link itself would cut it.
        const auto followed = files::followAlias(target);
        if (!followed)
            return osError(asked, ELOOP);
        target = *followed;
        named = asked + " (an alias to " + target + ")";
        // A link to nothing is no file of ours to replace: creating its end
        // would write wherever the link points (docs/decisions.md, "Writing
        // only over a regular file").
        if (::lstat(target.c_str(), &st) != 0)
            return osError(named + (errno == ENOENT ? " leads nowhere" : ""), errno);
    }
    // A new file gets 0666 less the umask, as any new file does.
    int mode = static_cast<int>(0666 & ~creationMask());
    if (::stat(target.c_str(), &st) == 0) {
        if (const Result<void> replaceable = replaceableItem(named, st); !replaceable)
            return replaceable.error();
        mode = static_cast<int>(st.st_mode & 07777);
    }
    const std::string folder = files::parentPath(target);
    files::forgetListings();
    // What earlier saves cut short left here goes first (docs/decisions.md,
    // "Leftovers of a save cut short"), but only in the folder of the file
    // asked for: through an alias into another folder, whatever stands there
    // is that folder's owner's.
    if (target == asked || sameFolder(folder, files::parentPath(asked)))
        removeLeftovers(folder);
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        const std::string temp = files::joinPath(folder, temporaryName(WRITE_PREFIX));
        // Owner-only while it fills: the old file's contents may be private,
        // and a reader who opens the temporary keeps it. Its mode goes on at
        // the commit (docs/decisions.md, "A rewritten text file is owner-only
        // while it is written").
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return osError(target, errno);
            continue;
        }
        // Held until the temporary is renamed or removed: it tells another
        // save's removeLeftovers that this one is alive. Another save may
        // have removed the file between its creation and the lock; then the
        // name is no longer this file's and another name is tried. A file
        // system without flock (some network ones) keeps no lock, and no
        // save there can take one to remove anything either.
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0 || stillNamed(AT_FDCWD, temp, fd))
            return std::unique_ptr<TextOutputStream>(new TextOutputStream(fd, temp, target, mode));
        ::close(fd);
    }
    return osError(target, EEXIST);
}

TextOutputStream::~TextOutputStream()
{
    // Not closed: the file was not finished, so the old one stays.
    if (!m_closed)
        discard();
}

void TextOutputStream::Write(const std::string& text)
{
    if (m_closed || m_failed)
        return;
    // Counted on the bytes themselves, so no file is written that the
    // reader would refuse.
    m_size += text.size();
    if (m_size > TextInputStream::MaxFileSize) {
        m_error =
            osError(m_finalPath + " would be larger than " + std::to_string(TextInputStream::MaxFileSize >> 20)
                        + " MiB, more than can be read back",
                    EFBIG);
        m_failed = true;
        m_buffer.clear();
        return;
    }
    m_buffer += text;
    if (m_buffer.size() >= WRITE_BUFFER)
        flushBuffer();
}

void TextOutputStream::WriteLine(const std::string& text)
{
    Write(text + EndOfLine);
}

void TextOutputStream::flushBuffer()
{
    std::size_t done = 0;
    while (!m_failed && done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = osError(m_finalPath, errno);
            m_failed = true;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    m_buffer.clear();
}

bool TextOutputStream::Close()
{
    return commit().ok();
}

Result<void> TextOutputStream::commit()
{
    if (m_closed)
        return m_failed ? Result<void>(m_error) : Result<void>();
    m_closed = true;
    files::forgetListings();
    flushBuffer();
    auto fail = [this](int error) {
        if (!m_failed)
            m_error = osError(m_finalPath, error);
        m_failed = true;
    };
    if (!m_failed && ::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0)
        fail(errno);
    // The data must be on disk before the name points at it, or a crash
    // right after the rename could leave an empty file under the name.
    if (!m_failed && ::fsync(m_fd) != 0)
        fail(errno);
    // Looked at again just before the rename: whatever came under the name
    // since create() (a link, a pipe, a folder) is not replaced either.
    if (struct stat st{}; !m_failed && ::lstat(m_finalPath.c_str(), &st) == 0) {
        if (const Result<void> replaceable = replaceableItem(m_finalPath, st); !replaceable) {
            m_error = replaceable.error();
            m_failed = true;
        }
    }
    if (!m_failed && ::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0)
        fail(errno);
    if (m_failed)
        ::unlink(m_tempPath.c_str());
    // Closed only now: the descriptor holds the lock that keeps another
    // save from taking the temporary for a leftover until it is renamed or
    // removed. The data were synced above (fsync reports what close could),
    // so the close's answer changes nothing that stands.
    ::close(m_fd);
    m_fd = -1;
    if (m_failed)
        return m_error;
    // Makes the rename itself durable; its failure changes nothing that
    // stands now, so it is not reported.
    const int folder = ::open(files::parentPath(m_finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void TextOutputStream::discard()
{
    m_closed = true;
    files::forgetListings();
    // Removed while still locked (see commit).
    ::unlink(m_tempPath.c_str());
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace rt

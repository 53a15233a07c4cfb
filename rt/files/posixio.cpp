#include "rt/files/posixio.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "rt/files/internal.h"

namespace rt {

namespace {

// One request of copy_file_range or sendfile is a COPY_PIECE (posixio.h):
// few calls for the kernel, and a stop heard within a fraction of a second.
constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;
// The kernel's limits for a list of attribute names and for one value.
constexpr std::size_t ATTRIBUTE_NAMES_SIZE = 64 * 1024;
constexpr std::size_t ATTRIBUTE_VALUE_SIZE = 64 * 1024;
// The list of names asked for first: enough for the few short names an item
// has, if any (an access list, a security label).
constexpr std::size_t FEW_ATTRIBUTE_NAMES_SIZE = 512;
// The POSIX ACLs, as extended attributes.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";

files::CopyRangeCall& copyRangeCall()
{
    static files::CopyRangeCall call;
    return call;
}

Error stoppedError(const std::string& source)
{
    return Error{source + ": stopped", ECANCELED};
}

// The file a failed call that both reads and writes names: the destination
// for what only a write meets (no room, a quota, a size limit, a file
// system mounted read-only), else the source.
const std::string& refusedBy(int error, const std::string& source, const std::string& destination)
{
    const bool writing = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
    return writing && !destination.empty() ? destination : source;
}

bool asksStop(const std::function<bool()>& stopRequested)
{
    return stopRequested && stopRequested();
}

// Asks whether to stop once every COPY_PIECE bytes, however the bytes come:
// a copy takes no more than room() bytes at a time.
class PieceQuestions final {
public:
    explicit PieceQuestions(const std::function<bool()>& stopRequested)
        : m_stopRequested(stopRequested)
    {
    }
    std::size_t room() const { return COPY_PIECE - m_sinceAsked; }
    // Counts `n` bytes copied; true when the question due then answers stop.
    bool stopAfter(std::size_t n)
    {
        m_sinceAsked += n;
        if (m_sinceAsked < COPY_PIECE)
            return false;
        m_sinceAsked = 0;
        return asksStop(m_stopRequested);
    }

private:
    const std::function<bool()>& m_stopRequested;
    std::size_t m_sinceAsked = 0;
};

// Writes all `n` bytes of `data` to `out`, at its offset, or at `at` when
// that is not negative; 0, or the errno of the write that failed.
int writeWhole(int out, const char* data, std::size_t n, off_t at = -1)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = at < 0 ? ::write(out, data + done, n - done)
                                 : ::pwrite(out, data + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return errno;
        done += static_cast<std::size_t>(w);
    }
    return 0;
}

// Calls `copyPiece` (copy_file_range or sendfile of one piece) until the end
// of the file, or until exactly `size` bytes went when `size` is not
// negative. NotOffered when the first call fails with one of `notOffered`,
// so the next way can be tried; after a piece has gone, every error counts.
template <class CopyPiece>
Result<Pieces> copyInPieces(const CopyPiece& copyPiece, std::initializer_list<int> notOffered,
                            const std::string& source, const std::string& destination,
                            const std::function<bool()>& stopRequested, off_t size = -1,
                            bool zeroFirstIsRefusal = false)
{
    off_t copied = 0;
    for (;;) {
        const ssize_t n = copyPiece();
        if (n > 0) {
            copied += n;
            if (asksStop(stopRequested))
                return stoppedError(source);
            if (copied == size)
                return Pieces::Finished;
            continue;
        }
        // Some kernels answer 0 at once, before any byte, where they do not
        // offer the call (pseudo and network files across file systems): for
        // a file that is not known to be empty that is no end of file.
        if (n == 0)
            return copied == 0 && size != 0 && zeroFirstIsRefusal ? Pieces::NotOffered : Pieces::Finished;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (copied > 0 || std::find(notOffered.begin(), notOffered.end(), error) == notOffered.end())
            return osError(refusedBy(error, source, destination), error);
        return Pieces::NotOffered;
    }
}

Result<void> copyThroughBuffer(int in, int out, const std::string& source, const std::string& destination,
                               const std::function<bool()>& stopRequested)
{
    std::vector<char> buffer(BUFFER_SIZE);
    PieceQuestions questions(stopRequested);
    for (;;) {
        // A read never runs past the next question, however short the
        // reads before it were.
        const ssize_t n = ::read(in, buffer.data(), std::min(buffer.size(), questions.room()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return osError(source, errno);
        if (n == 0)
            return {};
        if (const int error = writeWhole(out, buffer.data(), static_cast<std::size_t>(n)); error != 0)
            return osError(destination.empty() ? source : destination, error);
        if (questions.stopAfter(static_cast<std::size_t>(n)))
            return stoppedError(source);
    }
}

} // namespace

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int UniqueFd::close()
{
    return ::close(release()) != 0 ? errno : 0;
}

Result<void> UniqueFd::close(const std::string& path)
{
    if (const int error = close())
        return osError(path, error);
    return {};
}

mode_t creationMask()
{
    if (const UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); fd.valid()) {
        char text[4096];
        const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
        if (n > 0) {
            text[n] = '\0';
            if (const char* line = std::strstr(text, "\nUmask:")) {
                char* end = nullptr;
                const unsigned long value = std::strtoul(line + 7, &end, 8);
                if (end != line + 7 && value <= 0777)
                    return static_cast<mode_t>(value);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

namespace {

// The extended attributes of one item copied to another, through the calls
// `on` gives (on descriptors, or on paths); see copyUserAttributes. Answers
// 0, or the reason an access list could not be set.
// The names of an item's extended attributes, listed by `list` (as
// listxattr): into a small buffer first, and into one of the largest size
// only where they do not fit. The kernel sets aside as much as it is offered
// for each call, and the process's heap gives back a large buffer at once:
// for every copied item, most of which have no attribute, both cost more
// than the listing itself.
class AttributeNames final {
public:
    template <class List>
    ssize_t fill(const List& list)
    {
        m_names = m_few;
        ssize_t length = list(m_few, sizeof m_few);
        if (length < 0 && errno == ERANGE) {
            if (!m_all)
                m_all = std::make_unique_for_overwrite<char[]>(ATTRIBUTE_NAMES_SIZE);
            m_names = m_all.get();
            length = list(m_names, ATTRIBUTE_NAMES_SIZE);
        }
        return length;
    }
    const char* data() const { return m_names; }

private:
    char m_few[FEW_ATTRIBUTE_NAMES_SIZE];
    std::unique_ptr<char[]> m_all;
    char* m_names = m_few;
};

template <class Calls>
int copyAttributes(const Calls& on, bool inherited = true)
{
    // Called for every copied item, and most have no attributes: the value's
    // buffer is made only when needed.
    AttributeNames names;
    const ssize_t length = names.fill([&on](char* into, std::size_t size) { return on.list(into, size); });
    bool accessAcl = false;
    bool defaultAcl = false;
    int aclRefused = 0;
    std::unique_ptr<char[]> value;
    // The kernel ends every name of the list with a NUL.
    for (std::size_t i = 0; length > 0 && i < static_cast<std::size_t>(length);) {
        const std::string name = names.data() + i;
        i += name.size() + 1;
        const bool acl = name == ACCESS_ACL || name == DEFAULT_ACL;
        accessAcl = accessAcl || name == ACCESS_ACL;
        defaultAcl = defaultAcl || name == DEFAULT_ACL;
        if (!value)
            value = std::make_unique_for_overwrite<char[]>(ATTRIBUTE_VALUE_SIZE);
        // "security." and "trusted." ones the process may not read or set
        // are refused here, and left out, as are user attributes where the
        // file system keeps none. An access list is not left out: without
        // it the copy would be open to those the original shuts out.
        const ssize_t n = on.get(name.c_str(), value.get(), ATTRIBUTE_VALUE_SIZE);
        if (n >= 0 && !on.set(name.c_str(), value.get(), static_cast<std::size_t>(n)) && acl && aclRefused == 0)
            aclRefused = errno;
    }
    // What the new item inherited from a default ACL of its folder goes
    // where the source has no such ACL. Looked for in its list first: a
    // removal of what is not there still costs some file systems a journal
    // transaction, and most new items have no attribute at all.
    if ((accessAcl && defaultAcl) || !inherited)
        return aclRefused;
    const ssize_t made = names.fill([&on](char* into, std::size_t size) { return on.listMade(into, size); });
    for (std::size_t i = 0; made > 0 && i < static_cast<std::size_t>(made);) {
        const std::string name = names.data() + i;
        i += name.size() + 1;
        if ((name == ACCESS_ACL && !accessAcl) || (name == DEFAULT_ACL && !defaultAcl))
            on.remove(name.c_str());
    }
    return aclRefused;
}

struct AttributesOfFds {
    int from;
    int to;
    ssize_t list(char* names, std::size_t size) const { return ::flistxattr(from, names, size); }
    ssize_t get(const char* name, char* value, std::size_t size) const
    {
        return ::fgetxattr(from, name, value, size);
    }
    bool set(const char* name, const char* value, std::size_t size) const
    {
        return ::fsetxattr(to, name, value, size, 0) == 0;
    }
    ssize_t listMade(char* names, std::size_t size) const { return ::flistxattr(to, names, size); }
    void remove(const char* name) const { ::fremovexattr(to, name); }
};

// Items opened O_PATH (a pipe, which opening for reading or writing would
// wait on), named through /proc.
struct AttributesOfPaths {
    std::string from;
    std::string to;
    ssize_t list(char* names, std::size_t size) const { return ::listxattr(from.c_str(), names, size); }
    ssize_t get(const char* name, char* value, std::size_t size) const
    {
        return ::getxattr(from.c_str(), name, value, size);
    }
    bool set(const char* name, const char* value, std::size_t size) const
    {
        return ::setxattr(to.c_str(), name, value, size, 0) == 0;
    }
    ssize_t listMade(char* names, std::size_t size) const { return ::listxattr(to.c_str(), names, size); }
    void remove(const char* name) const { ::removexattr(to.c_str(), name); }
};

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

Result<void> copyUserAttributes(int from, int to, const std::string& path, bool inherited)
{
    if (const int refused = copyAttributes(AttributesOfFds{from, to}, inherited))
        return Error{path + ": its access list (ACL) could not be kept in the copy (" + std::strerror(refused)
                         + ")",
                     refused};
    return {};
}

bool passesOnAccessList(int folder)
{
    // Through /proc, since an O_PATH descriptor (a Folder's) takes no
    // attribute call of its own.
    const ssize_t size = ::getxattr(procPath(folder).c_str(), DEFAULT_ACL, nullptr, 0);
    return size >= 0 || (errno != ENODATA && errno != ENOTSUP);
}

Result<void> setStamp(int to, const ItemStamp& stamp, const std::string& path)
{
    // The owner first: a change of owner takes the set-id bits away.
    int refused = 0;
    std::string what;
    if (stamp.owner && ::geteuid() == 0 && ::fchown(to, stamp.owner->first, stamp.owner->second) != 0) {
        refused = errno;
        what = "owner";
    }
    if (::fchmod(to, stamp.mode) != 0 && refused == 0) {
        refused = errno;
        what = "permissions";
    }
    const timespec times[2] = {stamp.accessed, stamp.modified};
    ::futimens(to, times);
    if (refused != 0)
        return Error{path + ": its " + what + " could not be kept in the copy (" + std::strerror(refused) + ")",
                     refused};
    return {};
}

namespace {

// The answers of copy_file_range where it is not offered for two files.
bool refusedRange(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF
           || error == EPERM;
}

} // namespace

Result<Pieces> copyFileRanges(int in, int out, const std::string& source, const std::string& destination,
                              const std::function<bool()>& stopRequested, off_t size)
{
    const files::CopyRangeCall& call = copyRangeCall();
    return copyInPieces(
        [&] {
            return call ? call(in, out, COPY_PIECE) : ::copy_file_range(in, nullptr, out, nullptr, COPY_PIECE, 0);
        },
        {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, EBADF, EPERM}, source, destination, stopRequested, size, true);
}

Result<void> copyFileData(int in, int out, const std::string& source, const std::string& destination,
                          const std::function<bool()>& stopRequested)
{
    // A clone shares the blocks where the file system can (btrfs, XFS).
    if (::ioctl(out, FICLONE, in) == 0)
        return {};
    if (struct stat st{}; ::fstat(in, &st) == 0 && hasHoles(st))
        return copyHoledFile(in, out, st.st_size, source, destination, stopRequested);
    auto ranged = copyFileRanges(in, out, source, destination, stopRequested);
    if (!ranged)
        return ranged.error();
    if (ranged.value() == Pieces::Finished)
        return {};
    return copyFileSent(in, out, source, destination, stopRequested);
}

Result<void> copyFileSent(int in, int out, const std::string& source, const std::string& destination,
                          const std::function<bool()>& stopRequested, off_t size)
{
    auto sent = copyInPieces([&] { return ::sendfile(out, in, nullptr, COPY_PIECE); }, {EINVAL, ENOSYS}, source,
                             destination, stopRequested, size);
    if (!sent)
        return sent.error();
    if (sent.value() == Pieces::Finished)
        return {};
    return copyThroughBuffer(in, out, source, destination, stopRequested);
}

bool hasHoles(const struct stat& st)
{
    return st.st_size > 0 && st.st_blocks * 512 < st.st_size;
}

Result<void> copyHoledFile(int in, int out, off_t size, const std::string& source, const std::string& destination,
                           const std::function<bool()>& stopRequested)
{
    const files::CopyRangeCall& call = copyRangeCall();
    bool ranges = !call; // a stand-in call copies from the current offsets only
    std::vector<char> buffer;
    off_t at = ::lseek(in, 0, SEEK_CUR);
    if (at < 0)
        return osError(source, errno);
    PieceQuestions questions(stopRequested);
    bool copiedAny = false;
    bool ended = false;
    // Copies [at, end) of one data extent.
    const auto copyExtent = [&](off_t end) -> Result<void> {
        while (at < end) {
            const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(end - at), questions.room());
            ssize_t n = -1;
            if (ranges) {
                loff_t from = at;
                loff_t to = at;
                n = ::copy_file_range(in, &from, out, &to, want, 0);
                if (n < 0 && refusedRange(errno)) {
                    ranges = false;
                    continue;
                }
            } else {
                if (buffer.empty())
                    buffer.resize(BUFFER_SIZE);
                n = ::pread(in, buffer.data(), std::min(want, buffer.size()), at);
                if (n > 0)
                    if (const int error = writeWhole(out, buffer.data(), static_cast<std::size_t>(n), at);
                        error != 0)
                        return osError(destination.empty() ? source : destination, error);
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return osError(refusedBy(errno, source, destination), errno);
            if (n == 0 && ranges && !copiedAny) {
                // Some kernels answer 0 where they do not offer the call.
                ranges = false;
                continue;
            }
            if (n == 0) {
                ended = true; // the file shrank meanwhile, or was shorter than told
                return {};
            }
            copiedAny = true;
            at += n;
            if (questions.stopAfter(static_cast<std::size_t>(n)))
                return stoppedError(source);
        }
        return {};
    };
    for (;;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole (or nothing) from here to the end
        if (data < 0) {
            // No holes told (a file system without SEEK_DATA): all of it.
            if (errno != EINVAL && errno != EOPNOTSUPP)
                return osError(source, errno);
            if (auto copied = copyExtent(std::numeric_limits<off_t>::max()); !copied)
                return copied;
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return osError(source, errno);
        at = data;
        if (auto copied = copyExtent(hole); !copied)
            return copied;
        if (ended)
            break;
        if (asksStop(stopRequested))
            return stoppedError(source);
    }
    // The hole at the end is the size; a file that grew is copied to where
    // its data ended.
    if (::ftruncate(out, ended ? at : std::max(at, size)) != 0)
        return osError(destination.empty() ? source : destination, errno);
    return {};
}

Result<void> copyLink(const ItemAt& source, const ItemAt& destination, const struct stat* looked)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(source.folder, source.name.c_str(), target.data(), target.size());
    if (n < 0)
        return osError(source.path, errno);
    target.resize(static_cast<std::size_t>(n));
    if (::symlinkat(target.c_str(), destination.folder, destination.name.c_str()) != 0)
        return osError(destination.path, errno);
    if (looked) {
        const timespec times[2] = {looked->st_atim, looked->st_mtim};
        ::utimensat(destination.folder, destination.name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return {};
}

Result<void> copyFifo(const ItemAt& source, const struct stat& looked, const ItemAt& destination)
{
    const mode_t mode = looked.st_mode & 07777;
    if (::mkfifoat(destination.folder, destination.name.c_str(), mode) != 0)
        return osError(destination.path, errno);
    // Both pipes opened without opening the pipes themselves (O_PATH), and
    // checked: the new one takes the source's attributes, the bits the
    // creation mask took, and the source's times; never a thing put under
    // either name since.
    const UniqueFd made(::openat(destination.folder, destination.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!made.valid() || ::fstat(made.get(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return {};
    const std::string self = procPath(made.get());
    const UniqueFd from(::openat(source.folder, source.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (from.valid() && ::fstat(from.get(), &seen) == 0 && idOf(seen) == idOf(looked))
        copyAttributes(AttributesOfPaths{procPath(from.get()), self});
    else
        ::removexattr(self.c_str(), ACCESS_ACL);
    if ((st.st_mode & 07777) != mode)
        ::chmod(self.c_str(), mode);
    const timespec times[2] = {looked.st_atim, looked.st_mtim};
    ::utimensat(AT_FDCWD, self.c_str(), times, 0);
    return {};
}

namespace {

// Opens the folder named by the first `count` of `names` from the open
// folder `base` down (O_PATH), never through a link nor above `base`: in one
// call where the kernel offers openat2, else a folder at a time (also where
// the joined names are too long for one path, or a filter of system calls
// refuses openat2). Answers -1 where it is not
// there as a folder.
int openFolderBelow(int base, const std::vector<std::string>& names, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '/';
        path += names[i];
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    if (const long fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how); fd >= 0)
        return static_cast<int>(fd);
    // Any other refusal (a link on the way, a folder gone) is the answer: the
    // walk a folder at a time would only meet it again.
    if (errno != ENOSYS && errno != EPERM && errno != ENAMETOOLONG)
        return -1;
    UniqueFd folder(-1);
    for (std::size_t i = 0; i < count; ++i) {
        UniqueFd next(::openat(folder.valid() ? folder.get() : base, names[i].c_str(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return -1;
        folder = std::move(next);
    }
    return folder.release();
}

} // namespace

void HardLinks::note(const struct stat& st, const struct stat& copy, std::vector<std::string> where)
{
    const std::lock_guard lock(m_mutex);
    if (where.empty() || m_copies.contains(idOf(st)))
        return;
    m_copies.emplace(idOf(st), Copy{idOf(copy), stateOf(st), std::move(where)});
}

void HardLinks::placed(const std::string& temporary, const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    m_placed.insert_or_assign(temporary, name);
}

bool HardLinks::link(const struct stat& st, int base, const ItemAt& destination)
{
    std::vector<std::string> where;
    ItemId copyId;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_copies.find(idOf(st));
        if (it == m_copies.end() || !unchangedSince(it->second.state, st))
            return false;
        where = it->second.where;
        copyId = it->second.copy;
        if (const auto top = m_placed.find(where.front()); top != m_placed.end())
            where.front() = top->second;
    }
    // Down to the copy's folder from the destination folder, never through
    // a link; a copy removed since (a failed item's temporary) or moved
    // away is not found, and the name is copied.
    UniqueFd folder(-1);
    if (where.size() > 1) {
        folder = UniqueFd(openFolderBelow(base, where, where.size() - 1));
        if (!folder.valid())
            return false;
    }
    const int at = folder.valid() ? folder.get() : base;
    if (::linkat(at, where.back().c_str(), destination.folder, destination.name.c_str(), 0) != 0)
        return false;
    // Only the very copy: anything else found under its names is unlinked
    // again, and the name copied.
    struct stat made {};
    if (::fstatat(destination.folder, destination.name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0
        || idOf(made) != copyId) {
        ::unlinkat(destination.folder, destination.name.c_str(), 0);
        return false;
    }
    return true;
}

bool HardLinks::holds(const struct stat& st)
{
    const std::lock_guard lock(m_mutex);
    return m_copies.contains(idOf(st));
}

void HardLinks::renew(const struct stat& before, const struct stat& now)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_copies.find(idOf(now));
    if (it != m_copies.end() && idOf(before) == idOf(now) && unchangedSince(it->second.state, before))
        it->second.state = stateOf(now);
}

std::size_t CopiedItems::NameInHash::operator()(const NameIn& key) const
{
    return std::hash<std::string>{}(key.name) * 31 + ItemIdHash{}(key.folder);
}

void CopiedItems::note(const ItemId& folder, const std::string& name, const struct stat& st)
{
    m_names.insert_or_assign(NameIn{folder, name}, idOf(st));
    m_states.insert_or_assign(idOf(st), stateOf(st));
}

bool CopiedItems::holds(const ItemId& folder, const std::string& name, const struct stat& now) const
{
    const auto named = m_names.find(NameIn{folder, name});
    if (named == m_names.end() || named->second != idOf(now))
        return false;
    const auto state = m_states.find(idOf(now));
    return state != m_states.end() && unchangedSince(state->second, now);
}

void CopiedItems::renew(const struct stat& now)
{
    if (const auto it = m_states.find(idOf(now)); it != m_states.end())
        it->second = stateOf(now);
}

Result<std::vector<FolderEntry>> readFolder(int folder, const std::string& path)
{
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return osError(path, errno);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        return osError(path, error);
    }
    std::vector<FolderEntry> entries;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
            entries.push_back({name, entry->d_type == DT_REG, entry->d_type == DT_DIR, entry->d_type == DT_LNK,
                               entry->d_type == DT_UNKNOWN});
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return osError(path, readError);
    return entries;
}

int renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // File systems without RENAME_NOREPLACE (some network ones) answer
    // EINVAL, as does a folder moved into itself, which the callers exclude.
    struct stat st {};
    if (::fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

ItemId idOf(const struct stat& st)
{
    return ItemId{st.st_dev, st.st_ino};
}

ItemState stateOf(const struct stat& st)
{
    return ItemState{S_ISDIR(st.st_mode), st.st_size, st.st_mtim, st.st_ctim};
}

bool unchangedSince(const ItemState& then, const struct stat& now)
{
    const auto same = [](const std::timespec& a, const std::timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (then.folder || S_ISDIR(now.st_mode))
        return then.folder == S_ISDIR(now.st_mode);
    return then.size == now.st_size && same(then.modified, now.st_mtim) && same(then.changed, now.st_ctim);
}

Folder::Folder(int fd, std::string path, ItemId id)
    : m_fd(fd)
    , m_path(std::move(path))
    , m_id(id)
{
}

Folder::Folder(Folder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_id(other.m_id)
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_id = other.m_id;
    }
    return *this;
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<Folder> Folder::open(const std::string& path)
{
    const bool here = path.empty() || path == ".";
    const int fd = ::open(here ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return osError(path.empty() ? "." : path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return osError(path, error);
    }
    return Folder(fd, here ? std::string() : path, idOf(st));
}

Result<Folder> Folder::enter(const std::string& name) const
{
    const std::string path = pathOf(name);
    const int fd = ::openat(m_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return osError(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return osError(path, error);
    }
    return Folder(fd, path, idOf(st));
}

std::string Folder::pathOf(const std::string& name) const
{
    return m_path.empty() ? name : files::joinPath(m_path, name);
}

Result<struct stat> Folder::look(const std::string& name) const
{
    struct stat st {};
    if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return osError(pathOf(name), errno);
    return st;
}

Result<std::string> Folder::place() const
{
    std::string place(PATH_MAX, '\0');
    const ssize_t n = ::readlink(procPath(m_fd).c_str(), place.data(), place.size());
    if (n > 0 && place[0] == '/') {
        place.resize(static_cast<std::size_t>(n));
        return place;
    }
    // Without /proc: its path resolved, while that still leads here.
    const std::string named = m_path.empty() ? std::string(".") : m_path;
    const auto resolved = files::canonicalPath(named);
    struct stat st {};
    if (!resolved || ::stat(resolved->c_str(), &st) != 0 || idOf(st) != m_id)
        return Error{named + ": moved or replaced while in use", EAGAIN};
    return *resolved;
}

bool Folder::holds(const std::string& name) const
{
    struct stat st {};
    return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<std::vector<FolderEntry>> Folder::list() const
{
    return readFolder(m_fd, m_path.empty() ? std::string(".") : m_path);
}

Result<void> Folder::makeFolder(const std::string& name, mode_t mode) const
{
    if (::mkdirat(m_fd, name.c_str(), mode) != 0)
        return osError(pathOf(name), errno);
    return {};
}

Result<void> Folder::link(const Folder& from, const std::string& fromName, const std::string& name) const
{
    if (::linkat(from.m_fd, fromName.c_str(), m_fd, name.c_str(), 0) != 0)
        return osError(pathOf(name), errno);
    return {};
}

Result<void> Folder::symlink(const std::string& target, const std::string& name) const
{
    if (::symlinkat(target.c_str(), m_fd, name.c_str()) != 0)
        return osError(pathOf(name), errno);
    return {};
}

Result<void> Folder::renameNoReplace(const std::string& name, const Folder& to, const std::string& toName) const
{
    if (const int error = renameNoReplaceAt(m_fd, name, to.m_fd, toName))
        return osError(to.pathOf(toName), error);
    return {};
}

Result<void> Folder::exchange(const std::string& name, const Folder& to, const std::string& toName) const
{
    if (::renameat2(m_fd, name.c_str(), to.m_fd, toName.c_str(), RENAME_EXCHANGE) != 0)
        return osError(to.pathOf(toName), errno);
    return {};
}

Result<void> Folder::remove(const std::string& name) const
{
    if (::unlinkat(m_fd, name.c_str(), 0) == 0)
        return {};
    if (errno != EISDIR && errno != EPERM)
        return osError(pathOf(name), errno);
    if (::unlinkat(m_fd, name.c_str(), AT_REMOVEDIR) != 0)
        return osError(pathOf(name), errno);
    return {};
}

Result<void> Folder::removeTree(const std::string& name, const Removal& how) const
{
    return removeTreeAt(files::itemOf(*this, name), how);
}

Result<void> Folder::setMode(const std::string& name, mode_t mode) const
{
    if (::fchmodat(m_fd, name.c_str(), mode, 0) != 0)
        return osError(pathOf(name), errno);
    return {};
}

bool Folder::isOrLiesInside(const ItemId& id) const
{
    // Up through "..", each folder opened from the one below it: the walk
    // ends at the root of the process's tree, whose ".." is itself.
    UniqueFd at(::openat(m_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    ItemId here = m_id;
    while (at.valid()) {
        if (here == id)
            return true;
        UniqueFd up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!up.valid() || ::fstat(up.get(), &st) != 0 || idOf(st) == here)
            return false;
        here = idOf(st);
        at = std::move(up);
    }
    return false;
}

bool Folder::passesOnAccessList() const
{
    return rt::passesOnAccessList(m_fd);
}

Result<void> Folder::stillThere() const
{
    struct stat st {};
    if (::stat(m_path.empty() ? "." : m_path.c_str(), &st) == 0 && idOf(st) == m_id)
        return {};
    return Error{(m_path.empty() ? std::string(".") : m_path) + ": moved or replaced while in use", EAGAIN};
}

FolderChain::FolderChain(int base)
    : m_base(base)
{
    struct stat st {};
    if (::fstatat(base, ".", &st, 0) == 0)
        m_baseId = idOf(st);
}

FolderChain::FolderChain(const Folder& base)
    : FolderChain(files::fdOf(base))
{
    m_basePath = base.path();
}

Result<Folder> FolderChain::current() const
{
    const std::string& path = m_levels.empty() ? m_basePath : m_levels.back().path;
    const int fd = ::fcntl(this->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return osError(path.empty() ? std::string(".") : path, errno);
    return files::FolderAccess::make(fd, path, m_levels.empty() ? m_baseId : m_levels.back().id);
}

bool FolderChain::onChain(const ItemId& id) const
{
    return id == m_baseId
           || std::any_of(m_levels.begin(), m_levels.end(), [&id](const Level& level) { return level.id == id; });
}

FolderChain::~FolderChain()
{
    for (const Level& level : m_levels)
        if (level.fd >= 0)
            ::close(level.fd);
}

Result<struct stat> FolderChain::enter(const std::string& name, const std::string& path,
                                       const struct stat* expected)
{
    const int opened = ::openat(fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return osError(path, errno);
    struct stat st {};
    int error = 0;
    if (::fstat(opened, &st) != 0)
        error = errno;
    else if (expected && idOf(*expected) != idOf(st))
        error = EAGAIN;
    else if (onChain(idOf(st)))
        error = ELOOP;
    if (error == ELOOP) {
        ::close(opened);
        return Error{path + ": inside itself (a folder met again below itself), not walked", ELOOP};
    }
    if (error != 0) {
        ::close(opened);
        return osError(path + (error == EAGAIN ? " (changed while walked)" : ""), error);
    }
    m_levels.push_back({opened, idOf(st), path});
    // Only the innermost few stay open; the base is not counted.
    if (m_levels.size() - m_firstOpen > FOLDERS_KEPT_OPEN) {
        ::close(m_levels[m_firstOpen].fd);
        m_levels[m_firstOpen].fd = -1;
        ++m_firstOpen;
    }
    return st;
}

Result<void> FolderChain::leave()
{
    if (m_levels.empty())
        return {};
    const Level child = m_levels.back();
    m_levels.pop_back();
    const auto closeChild = [&child] { ::close(child.fd); };
    if (m_levels.empty() || m_levels.back().fd >= 0) {
        closeChild();
        m_firstOpen = std::min(m_firstOpen, m_levels.size());
        return {};
    }
    // The parent was closed: its child's ".." is the folder that holds the
    // child now, which must be the one the walk came down through.
    Level& parent = m_levels.back();
    const int fd = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    closeChild();
    if (fd < 0)
        return osError(parent.path, openError);
    struct stat st {};
    const bool seen = ::fstat(fd, &st) == 0;
    const int statError = errno;
    if (!seen || idOf(st) != parent.id) {
        ::close(fd);
        return seen ? osError(parent.path + " (changed while walked)", EAGAIN) : osError(parent.path, statError);
    }
    parent.fd = fd;
    m_firstOpen = m_levels.size() - 1;
    return {};
}

namespace {

// Gives the owner's write and search permission back to a folder of ours
// that lacks them, so that it can be emptied.
void giveWriteBack(int folder, const struct stat& st)
{
    if ((st.st_mode & S_IRWXU) != S_IRWXU && st.st_uid == ::geteuid())
        ::fchmod(folder, (st.st_mode & 07777) | S_IRWXU);
}

// A folder being emptied, and where its listing stands.
struct Emptying {
    std::string name; // in its parent
    std::string path;
    ItemId id;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

} // namespace

Result<void> removeTreeAt(const ItemAt& item, const Removal& how)
{
    struct stat st {};
    if (::fstatat(item.folder, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return osError(item.path, errno);
    // The identity of the folder an item is named in.
    const auto folderId = [](int folder) {
        struct stat at {};
        return ::fstatat(folder, ".", &at, 0) == 0 ? idOf(at) : ItemId{};
    };
    const auto ours = [&how](const ItemId& folder, const std::string& name, const struct stat& seen) {
        return !how.only || how.only->holds(folder, name, seen);
    };
    // Removes the name `name` of a file that is not a folder. A file with
    // other names gets a new change time as one of them goes: the set (and
    // the order's links) take it, so that its other names are still found
    // unchanged.
    const auto unlinkOne = [&how](int folder, const std::string& name, const struct stat& seen) {
        if (!how.only || seen.st_nlink < 2)
            return ::unlinkat(folder, name.c_str(), 0) == 0;
        const UniqueFd held(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (::unlinkat(folder, name.c_str(), 0) != 0)
            return false;
        struct stat now {};
        if (held.valid() && ::fstat(held.get(), &now) == 0 && idOf(now) == idOf(seen)) {
            how.only->renew(now);
            if (how.links)
                how.links->renew(seen, now);
        }
        return true;
    };
    if (!ours(folderId(item.folder), item.name, st))
        return Error{item.path + ": changed while moved, not removed", EAGAIN};
    if (!S_ISDIR(st.st_mode)) {
        if (!unlinkOne(item.folder, item.name, st))
            return osError(item.path, errno);
        return {};
    }
    // An item left (not one of `how.only`): the first one, told at the end.
    std::string kept;
    FolderChain chain = files::FolderAccess::chain(item.folder);
    std::vector<Emptying> stack;
    const auto enter = [&](const std::string& name, const std::string& path,
                           const struct stat& seen) -> Result<void> {
        auto opened = chain.enter(name, path, &seen);
        if (!opened)
            return opened.error();
        if (how.giveWriteBack)
            giveWriteBack(files::fdOf(chain), opened.value());
        auto entries = readFolder(files::fdOf(chain), path);
        if (!entries)
            return entries.error();
        stack.push_back({name, path, idOf(opened.value()), std::move(entries.value())});
        return {};
    };
    if (auto entered = enter(item.name, item.path, st); !entered)
        return entered;
    while (!stack.empty()) {
        Emptying& folder = stack.back();
        if (folder.next < folder.entries.size()) {
            const std::string& name = folder.entries[folder.next++].name;
            const std::string path = files::joinPath(folder.path, name);
            struct stat seen {};
            if (::fstatat(files::fdOf(chain), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
                return osError(path, errno);
            if (!ours(folder.id, name, seen)) {
                if (kept.empty())
                    kept = path;
                continue;
            }
            if (S_ISDIR(seen.st_mode)) {
                if (auto entered = enter(name, path, seen); !entered)
                    return entered;
            } else if (!unlinkOne(files::fdOf(chain), name, seen)) {
                return osError(path, errno);
            }
            continue;
        }
        const Emptying done = std::move(folder);
        stack.pop_back();
        if (auto left = chain.leave(); !left)
            return left;
        if (::unlinkat(files::fdOf(chain), done.name.c_str(), AT_REMOVEDIR) != 0) {
            // A folder that holds an item left stays, with its folders.
            if ((errno == ENOTEMPTY || errno == EEXIST) && !kept.empty())
                continue;
            return osError(done.path, errno);
        }
    }
    if (!kept.empty())
        return Error{kept + ": changed while moved, not removed", EAGAIN};
    return {};
}

namespace {

Result<void> removeTreeAtPath(const std::string& path, const Removal& how)
{
    if (path.find('/') == std::string::npos)
        return removeTreeAt({AT_FDCWD, path, path}, how);
    const UniqueFd folder(::open(files::parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return osError(path, errno);
    return removeTreeAt({folder.get(), files::baseName(path), path}, how);
}

} // namespace

Result<void> removeTree(const std::string& path)
{
    return removeTreeAtPath(path, {});
}

std::string temporaryName(const std::string& prefix)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
    return prefix + digits;
}

namespace files {

void setCopyRangeCall(CopyRangeCall call)
{
    copyRangeCall() = std::move(call);
}

std::string readAll(int fd, std::size_t limit)
{
    std::string text;
    char chunk[4096];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace files

} // namespace rt

namespace rt::files {

int linkOpenFile(int file, int folder, const std::string& name)
{
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor) {
        if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        // The kernel's answer to a process without the right.
        if (errno != ENOENT)
            return errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    byDescriptor = false;
    return 0;
}

} // namespace rt::files

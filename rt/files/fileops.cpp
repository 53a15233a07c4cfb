#include "rt/files/internal.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "rt/files/posixio.h"

namespace rt::files {

namespace {

constexpr const char* COPY_PREFIX = ".tovarin-copy-";

Result<void> copyFile(const std::string& source, const std::string& destination, const struct stat& st)
{
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid())
        return osError(source, errno);
    // Owner-only while it fills; the source's permissions go on at the end.
    UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return osError(destination, errno);
    if (auto copied = copyFileData(in.get(), out.get(), source); !copied)
        return copied;
    ::fchmod(out.get(), st.st_mode & 07777);
    copyUserAttributes(in.get(), out.get());
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    return out.close(destination);
}

Result<void> copyTree(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return osError(source, errno);
    if (S_ISLNK(st.st_mode))
        return copyLink(source, destination);
    if (S_ISREG(st.st_mode))
        return copyFile(source, destination, st);
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(destination.c_str(), st.st_mode & 07777) != 0)
            return osError(destination, errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return osError(source + " (device or socket)", ENOTSUP);
    return copyFolder(source, destination, {st.st_mode & 07777, st.st_atim, st.st_mtim},
                      [](const std::string& from, const std::string& to, const FolderEntry&) {
                          return copyTree(from, to);
                      });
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

// What a copy and a move ask before they begin: the source is there, the
// destination is not, and a folder is not to go inside itself.
Result<void> checkTransfer(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return osError(source, errno);
    if (::lstat(destination.c_str(), &st) == 0)
        return osError(destination, EEXIST);
    return refuseIntoItself(source, destination);
}

} // namespace

Result<void> copyItem(const std::string& source, const std::string& destination)
{
    if (auto checked = checkTransfer(source, destination); !checked)
        return checked;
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
    if (auto checked = checkTransfer(source, destination); !checked)
        return checked;
    Result<void> renamed = renameNoReplace(source, destination);
    if (renamed || renamed.error().code != EXDEV)
        return renamed;
    // Another file system: a whole copy first, so a failure leaves the
    // original untouched; only then the original goes.
    if (auto copied = copyItem(source, destination); !copied)
        return copied;
    return removeTree(source);
}

} // namespace rt::files

#pragma once

// The POSIX pieces of copying, renaming and removing items, shared by rt's
// own file operations and TovarinHelper's copy engine. Paths are POSIX
// paths; a link at the end of a path is never followed. A failure names the
// path and the OS reason, with errno as its code.

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/types.h>

#include "rt/core/result.h"

namespace rt {

// Owns an open file descriptor and closes it when it goes; -1 owns none.
class UniqueFd final {
public:
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes at once and owns none afterwards. A file written through the
    // descriptor is complete only when this succeeds: some file systems
    // report a failed write only here. `path` names the file in the error.
    Result<void> close(const std::string& path);

private:
    int m_fd = -1;
};

// An item of a folder, as the folder's listing gives it.
struct FolderEntry {
    std::string name;
    bool file = false; // the listing says a regular file (it may say nothing)
};

// The permissions and times a copy gives its new item, read from the source
// before the copy begins (listing a folder changes its access time).
struct ItemStamp {
    unsigned mode = 0; // the permission bits (07777)
    std::timespec accessed{};
    std::timespec modified{};
};

// The process's file-creation mask (umask), from /proc/self/status: umask()
// reads it only by setting it, for a moment, under every thread. Without
// /proc it is read so all the same.
mode_t creationMask();

// Copies the user attributes ("user." names, our type and creator codes
// among them) of one open item to another. System and security attributes
// belong to the new item's own place; one that cannot be read or set is
// left out.
void copyUserAttributes(int from, int to);

// The most data a copy moves between two questions whether to stop: on a
// slow disk a piece must still take well under the half second Tovarin
// gives a cancelled helper before it kills it.
inline constexpr std::size_t COPY_PIECE = std::size_t{8} << 20;

// How a copy by one of the kernel's calls ended: the whole file went, or the
// first call was refused, so that the next way can be tried.
enum class Pieces { Finished, NotOffered };

// Copies the rest of the open file `in` to `out` with copy_file_range, a
// COPY_PIECE at a time, asking `stopRequested` (when given) after each piece
// (true ends the copy with ECANCELED, "<source>: stopped"). It ends at the
// end of the file, or, when `size` is not negative, as soon as exactly `size`
// bytes are copied (sparing the call that would answer 0; a file that grew
// past it is copied to its new end). NotOffered when the first call is
// refused as between some file systems, or answers 0 for a file not known
// to be empty (`size` not 0), as some kernels do where they do not offer
// the call; after a piece has gone, every error counts. `source` names the file in errors.
Result<Pieces> copyFileRanges(int in, int out, const std::string& source,
                              const std::function<bool()>& stopRequested = {}, off_t size = -1);

// Copies the rest of the open file `in` to `out`: a clone where the file
// system shares blocks, else copy_file_range, else sendfile (across file
// systems), and a buffer only where none of them is offered.
// `stopRequested`, when given, is asked after each piece of at most
// COPY_PIECE bytes; answering true ends the copy with the code ECANCELED
// ("<source>: stopped").
// `source` names the file in errors.
Result<void> copyFileData(int in, int out, const std::string& source,
                          const std::function<bool()>& stopRequested = {});

// An item named relative to an open folder, so that no path the kernel is
// given grows with the depth of a tree (a path holds at most PATH_MAX
// bytes, a tree has no such limit). `folder` AT_FDCWD takes `name` as a
// path of its own; `path` is the item's whole path, for errors only.
struct ItemAt {
    int folder = AT_FDCWD;
    std::string name;
    std::string path;
};

// Makes `destination` a link with the target of the link `source`.
Result<void> copyLink(const ItemAt& source, const ItemAt& destination);

// Copies the open folder `source` to the new folder `destination`: made
// owner-only while it fills, `copyItem(from, to, entry)` for each item of
// the listing (ending at the first failure), each named relative to the
// two open folders, and the source's permissions, user attributes and the
// times of `stamp` last, since adding items changes a folder's times. What
// was made stays on failure, for the caller. `sourcePath` names the source
// in errors.
Result<void> copyFolder(
    int source, const std::string& sourcePath, const ItemAt& destination, const ItemStamp& stamp,
    const std::function<Result<void>(const ItemAt& from, const ItemAt& to, const FolderEntry& entry)>& copyItem);

// Renames without ever replacing: EEXIST when `to` is taken. On file
// systems without RENAME_NOREPLACE a taken name is tested first (the small
// window that leaves is theirs).
Result<void> renameNoReplace(const std::string& from, const std::string& to);
// The same for names relative to open folders (AT_FDCWD: the current
// folder); answers 0 or the error number.
int renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Removes an item, a folder with everything inside it; links are removed,
// never followed, and a folder swapped for a link meanwhile is not entered.
Result<void> removeTree(const std::string& path);

// A random name for a temporary item: `prefix` + 12 hex digits.
std::string temporaryName(const std::string& prefix);

} // namespace rt

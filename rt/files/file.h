#pragma once

// A file held open, for the small files the programs keep of their own (the
// hand-off folder's orders and placeholders, the helper's journal, the
// installation's lock): read, written, locked and looked at through the one
// descriptor it was opened with, never through its path again. It is made
// only by rt::Folder (posixio.h), which opens it relative to a folder opened
// once and never through a link.

#include <cstddef>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "rt/core/result.h"
#include "rt/files/posixio.h"

namespace rt {

namespace files {
struct FileAccess;
}

// Owns its descriptor and closes it when it goes; a default File holds none
// (every action then fails with EBADF). Moves, never copies. Every failure
// names the file's path (as it was opened, for messages only) and the OS
// reason, with errno as its code. The lock is the kernel's advisory lock of
// the open file (flock): it is held by the open file, shared by its
// duplicates, and let go of when the last of them closes, however the
// process ends.
class File final {
public:
    File() = default;
    File(File&&) noexcept = default;
    File& operator=(File&&) noexcept = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_fd.valid(); }
    const std::string& path() const { return m_path; }

    // The file's fstat: what it is now, whatever names it has.
    Result<struct stat> look() const;
    // Takes the exclusive lock, waiting for it.
    Result<void> lock() const;
    // Takes the exclusive lock when it is free; false when another holds it.
    bool tryLock() const;
    // Lets go of the lock (of this open file and its duplicates).
    void unlock() const;

    // The whole content from its start (the file's place is left as it
    // is); EFBIG when it holds more than `limit` bytes.
    Result<std::string> readAll(std::size_t limit) const;
    // What is left to read from the file's place, to its end; a read error
    // ends it early.
    std::string readRest() const;
    // Reads at most `size` bytes from the file's place into `buffer`;
    // answers how many (0 at its end).
    Result<std::size_t> readSome(char* buffer, std::size_t size) const;
    // Reads at most `size` bytes from `offset` into `buffer`, the file's
    // place left as it is; answers how many (0 at its end).
    Result<std::size_t> readAt(char* buffer, std::size_t size, off_t offset) const;
    // Writes all of `text` at the file's place (at its end where it was
    // opened so), in as many writes as it takes.
    Result<void> write(const std::string& text) const;
    // One write of `text`: answers how many bytes went (on a file opened to
    // write at its end, a small text goes whole or not at all).
    Result<std::size_t> writeOnce(const std::string& text) const;
    // Cuts or grows the file to `size` bytes.
    Result<void> truncate(off_t size) const;
    // The written data is on the disk once this succeeds (fdatasync).
    Result<void> syncData() const;
    // Sets the permission bits.
    Result<void> setMode(mode_t mode) const;
    // A second File of the same open file: it shares the place and the lock.
    Result<File> duplicate() const;
    // Closes at once; a file written is complete only when this succeeds.
    Result<void> close();

private:
    friend struct files::FileAccess;
    File(UniqueFd fd, std::string path);
    UniqueFd m_fd{-1};
    std::string m_path;
};

// The lstat of the item at `path` as the path leads now (a link at the end
// is looked at, not followed): for what a record or a message says of an
// item, never to act on it, which goes through a Folder.
Result<struct stat> lookAt(const std::string& path);

// True when the item of the lstat or fstat `st` belongs to the user the
// process runs as (its effective user): how the programs tell a file of
// their own from one another user put in their way.
bool ownedByThisUser(const struct stat& st);

} // namespace rt

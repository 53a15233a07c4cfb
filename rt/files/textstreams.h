#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rt/core/result.h"

namespace rt {

class FolderItem; // rt/files/folderitem.h, which includes this header

// One version of a file as the file system tells it: its identity (device
// and inode), type and permissions, size, and the times of its last change
// of content and of any change (ctime, which a chmod, a link or a rename
// moves too), to the nanosecond. Equal states are the same file, unchanged.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
    // Whether the type is a regular file.
    bool regularFile() const;
};

// The state of what `file` names, an alias followed to its end; the error
// names the path, and its code is the OS reason (ENOENT when nothing is
// there).
Result<FileState> fileStateOf(const FolderItem& file);

// The framework's TextInputStream: reads a text file from the start. Text is
// UTF-8 and taken as the bytes stand (nothing converted, nothing checked).
// Only a regular file of at most MaxFileSize bytes is read, so a named pipe,
// a device or an endless file in a file's place can neither block the
// program nor fill its memory. Owned by its caller; closed when destroyed.
class TextInputStream final {
public:
    // The most a stream reads: a larger file is refused when opened, and a
    // file that grows past it while being read ends there with a read error.
    // TextOutputStream writes no more, so what it writes can be read back.
    static constexpr std::size_t MaxFileSize = std::size_t{64} << 20;

    // Opens `file` for reading without waiting on it (a named pipe with no
    // writer would block for ever); the error names the path and why: the
    // OS reason, not a regular file (EINVAL) or larger than MaxFileSize
    // (EFBIG). An alias is followed, so a link to a device is refused too.
    static Result<std::unique_ptr<TextInputStream>> open(const FolderItem& file);

    ~TextInputStream();
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;

    // The next line without its line end (LF, CR or CR LF); "" at the end.
    std::string ReadLine();
    // Everything not read yet.
    std::string ReadAll();
    // The framework's EOF (renamed: EOF is a C macro): true when nothing is
    // left to read.
    bool rt_EOF();
    // True once a read failed or the file grew past MaxFileSize; the text
    // read so far (at most MaxFileSize bytes) stays.
    bool ReadError() const { return m_readError; }
    // Why the read failed: the path and the reason; code 0 while none did.
    const Error& readFailure() const { return m_failure; }
    // The file this stream reads, as it was when it was opened.
    const FileState& state() const { return m_state; }
    void Close();

private:
    TextInputStream(int fd, std::string path, const FileState& state)
        : m_fd(fd)
        , m_path(std::move(path))
        , m_state(state)
    {
    }
    bool fill();

    int m_fd = -1;
    std::string m_path;
    FileState m_state;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_total = 0; // bytes read from the file so far
    bool m_atEnd = false;
    bool m_readError = false;
    Error m_failure;
};

// The framework's TextOutputStream: writes a new text file under a hidden
// temporary name in the target's folder. Close flushes, syncs and renames it
// over the target, so the old file stays whole until the new one is
// complete; a stream destroyed without Close (a crash, an exception, a
// killed thread) leaves the old file as it was and removes the temporary.
// A target that is an alias to a file is written through: the link stays.
// Only a regular file is ever replaced: anything else at the name or at the
// alias's end (a folder, a pipe, a socket, a device, an alias to nothing)
// refuses the write, and a missing file is created. A file larger than
// TextInputStream reads (MaxFileSize) is never written: the commit fails
// with EFBIG and the old file stays.
class TextOutputStream final {
public:
    // Refuses, with the path (and an alias's end) and the reason, what may
    // not be replaced: a folder (EISDIR), anything else that is not a regular
    // file (EINVAL), an alias to nothing (ENOENT) or a loop (ELOOP). Nothing
    // is changed then.
    static Result<std::unique_ptr<TextOutputStream>> create(const FolderItem& file);

    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    // The line end of WriteLine: LF.
    static constexpr const char* EndOfLine = "\n";

    void Write(const std::string& text);
    void WriteLine(const std::string& text);
    // Commits the file; answers whether it now stands complete under its
    // name. After a failure the old file (if any) is untouched, and so is
    // anything but a regular file that came under the name since create.
    // Text past MaxFileSize bytes in all fails it (EFBIG).
    bool Close();
    // Close with the reason of a failure.
    Result<void> commit();

private:
    TextOutputStream(int fd, std::string tempPath, std::string finalPath, int mode);
    void flushBuffer();
    void discard();

    int m_fd = -1;
    std::string m_tempPath;
    std::string m_finalPath;
    int m_mode = 0; // the replaced file's permissions, or a new file's
    std::string m_buffer;
    std::size_t m_size = 0; // bytes given to Write so far
    Error m_error;          // the first failure, code 0 while none
    bool m_failed = false;
    bool m_closed = false;
};

} // namespace rt

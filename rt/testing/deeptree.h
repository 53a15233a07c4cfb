#pragma once

// A tree deeper than any path the kernel takes (PATH_MAX), made and read
// relative to open folders: `levels` folders of 200-byte names, then the
// file `file` ("deep" unless told).

#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/internal.h"

namespace rt::testing {

inline const std::string DEEP_NAME(200, 'd');

// False when a step failed.
inline bool makeDeepTree(const std::string& root, int levels, const std::string& content,
                         const std::string& fileName = "deep")
{
    ::mkdir(root.c_str(), 0755);
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && folder >= 0; ++level) {
        ::mkdirat(folder, DEEP_NAME.c_str(), 0755);
        const int next = ::openat(folder, DEEP_NAME.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    const int file = ::openat(folder, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(folder);
    if (file < 0)
        return false;
    const bool written = ::write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(file);
    return written;
}

// The deepest file's content, or nothing where the tree stops short.
inline std::optional<std::string> readDeepTree(const std::string& root, int levels)
{
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && folder >= 0; ++level) {
        const int next = ::openat(folder, DEEP_NAME.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return std::nullopt;
    const int file = ::openat(folder, "deep", O_RDONLY | O_CLOEXEC);
    ::close(folder);
    if (file < 0)
        return std::nullopt;
    std::string content = rt::files::readAll(file);
    ::close(file);
    return content;
}

} // namespace rt::testing

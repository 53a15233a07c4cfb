#include "rt/files/internal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>

#include "rt/core/clock.h"

namespace rt::files {

namespace {

// FolderItem.Item(i) reads the folder at each call, so that a loop that
// deletes item i finds the next one there. A folder that did not change is
// served from this small cache instead of being read and sorted again.
// Folder times can be as coarse as 2 s (FAT), so a folder whose last change
// lies less than RACY_SECONDS before the reading (by rt's wall clock, which
// tests step) is never kept: a change right after the reading could leave
// its times as they were. rt's own changes empty the cache outright.
constexpr std::size_t CACHED_FOLDERS = 8;
constexpr std::time_t RACY_SECONDS = 3;

struct Listing {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    std::shared_ptr<const std::vector<std::string>> names;
};

std::mutex cacheMutex;
std::deque<Listing> cache;

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool matches(const Listing& l, const std::string& folder, const struct stat& st)
{
    return l.folder == folder && l.device == st.st_dev && l.inode == st.st_ino && sameTime(l.modified, st.st_mtim)
           && sameTime(l.changed, st.st_ctim);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Name order: ASCII letters without regard to case, ties in byte order, so
// the order is total and the same on every file system.
bool nameBefore(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(asciiLower(a[i]));
        const unsigned char y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

void forgetListings()
{
    std::lock_guard lock(cacheMutex);
    cache.clear();
}

Result<std::shared_ptr<const std::vector<std::string>>> listFolder(const std::string& folder)
{
    struct stat before {};
    if (::stat(folder.c_str(), &before) != 0)
        return osError(folder, errno);
    if (!S_ISDIR(before.st_mode))
        return osError(folder, ENOTDIR);
    {
        std::lock_guard lock(cacheMutex);
        for (const Listing& l : cache)
            if (matches(l, folder, before))
                return l.names;
    }

    const double readingStarted = CurrentClock().WallSeconds();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return osError(folder, errno);
    auto names = std::make_shared<std::vector<std::string>>();
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return osError(folder, readError);
    std::sort(names->begin(), names->end(), nameBefore);

    struct stat after {};
    const std::time_t lastChange = std::max(before.st_mtim.tv_sec, before.st_ctim.tv_sec);
    const bool settled = static_cast<double>(lastChange + RACY_SECONDS) < readingStarted;
    if (settled && ::stat(folder.c_str(), &after) == 0 && sameTime(after.st_mtim, before.st_mtim)
        && sameTime(after.st_ctim, before.st_ctim)) {
        std::lock_guard lock(cacheMutex);
        std::erase_if(cache, [&](const Listing& l) { return l.folder == folder; });
        cache.push_front({folder, before.st_dev, before.st_ino, before.st_mtim, before.st_ctim, names});
        if (cache.size() > CACHED_FOLDERS)
            cache.pop_back();
    }
    return std::shared_ptr<const std::vector<std::string>>(names);
}

} // namespace rt::files

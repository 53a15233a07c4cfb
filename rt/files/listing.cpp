#include "rt/files/internal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <mutex>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "rt/core/clock.h"
#include "rt/files/posixio.h"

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

// Visible reads the ".hidden" file of the item's folder at every call, so
// listing a folder of N items would read it N times. Its lines are kept here
// instead, by the file's device, inode, size and times, which one stat checks
// at each call. The rule of RACY_SECONDS holds here too: a file changed less
// than that before its reading is read again at every call.
constexpr std::size_t CACHED_HIDDEN_LISTS = 8;
constexpr const char* HIDDEN_LIST = ".hidden";
constexpr std::size_t HIDDEN_LIST_LIMIT = 1 << 20;

struct HiddenList {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    std::shared_ptr<const std::unordered_set<std::string>> names;
};

std::mutex cacheMutex;
std::deque<Listing> cache;
std::deque<HiddenList> hiddenCache;

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool matches(const Listing& l, const std::string& folder, const struct stat& st)
{
    return l.folder == folder && l.device == st.st_dev && l.inode == st.st_ino && sameTime(l.modified, st.st_mtim)
           && sameTime(l.changed, st.st_ctim);
}

bool matches(const HiddenList& l, const std::string& folder, const struct stat& st)
{
    return l.folder == folder && l.device == st.st_dev && l.inode == st.st_ino && l.size == st.st_size
           && sameTime(l.modified, st.st_mtim) && sameTime(l.changed, st.st_ctim);
}

// Whether a file last changed at `st`'s times and read from `readingStarted`
// on may be kept: a later change is then sure to give it other times.
bool settledBefore(const struct stat& st, double readingStarted)
{
    const std::time_t lastChange = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    return static_cast<double>(lastChange + RACY_SECONDS) < readingStarted;
}

// One name a line; a line may end in CR LF.
std::unordered_set<std::string> hiddenNames(const std::string& text)
{
    std::unordered_set<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        names.insert(std::move(line));
        if (end == std::string::npos)
            return names;
        start = end + 1;
    }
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
    hiddenCache.clear();
}

bool listedAsHidden(const std::string& folder, const std::string& name)
{
    const std::string path = joinPath(folder, HIDDEN_LIST);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    {
        std::lock_guard lock(cacheMutex);
        for (const HiddenList& l : hiddenCache)
            if (matches(l, folder, st))
                return l.names->count(name) > 0;
    }

    const double readingStarted = CurrentClock().WallSeconds();
    // O_NONBLOCK: a pipe put in the file's place meanwhile cannot stall the
    // opening; it is then refused below like any file that is not regular.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    auto names =
        std::make_shared<const std::unordered_set<std::string>>(hiddenNames(readAll(fd.get(), HIDDEN_LIST_LIMIT)));
    struct stat after {};
    if (settledBefore(opened, readingStarted) && ::fstat(fd.get(), &after) == 0 && after.st_size == opened.st_size
        && sameTime(after.st_mtim, opened.st_mtim) && sameTime(after.st_ctim, opened.st_ctim)) {
        std::lock_guard lock(cacheMutex);
        std::erase_if(hiddenCache, [&](const HiddenList& l) { return l.folder == folder; });
        hiddenCache.push_front(
            {folder, opened.st_dev, opened.st_ino, opened.st_size, opened.st_mtim, opened.st_ctim, names});
        if (hiddenCache.size() > CACHED_HIDDEN_LISTS)
            hiddenCache.pop_back();
    }
    return names->count(name) > 0;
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
    if (settledBefore(before, readingStarted) && ::stat(folder.c_str(), &after) == 0
        && sameTime(after.st_mtim, before.st_mtim) && sameTime(after.st_ctim, before.st_ctim)) {
        std::lock_guard lock(cacheMutex);
        std::erase_if(cache, [&](const Listing& l) { return l.folder == folder; });
        cache.push_front({folder, before.st_dev, before.st_ino, before.st_mtim, before.st_ctim, names});
        if (cache.size() > CACHED_FOLDERS)
            cache.pop_back();
    }
    return std::shared_ptr<const std::vector<std::string>>(names);
}

} // namespace rt::files

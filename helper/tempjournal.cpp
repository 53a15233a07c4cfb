#include "helper/tempjournal.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper/fileengine.h"
#include "rt/files/posixio.h"

namespace helper {

namespace {

constexpr const char* JOURNAL_PREFIX = "tovarin-helper-";
constexpr const char* JOURNAL_SUFFIX = ".journal";
// A journal being rewritten, until it is renamed over the journal.
constexpr const char* FRESH_SUFFIX = "-new";
// A journal lists a handful of items at a time; a larger file is no journal
// of ours and is left alone.
constexpr off_t JOURNAL_SIZE_LIMIT = 1 << 20;
// Each record is a kind byte, the path and a NUL (a path holds no NUL, but
// may hold a line end).
constexpr char MADE = '+';
constexpr char GONE = '-';

bool hasJournalForm(const std::string& name, const std::string& suffix)
{
    const std::string prefix = JOURNAL_PREFIX;
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0
           && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isJournalName(const std::string& name)
{
    return hasJournalForm(name, JOURNAL_SUFFIX);
}

bool isFreshJournalName(const std::string& name)
{
    return hasJournalForm(name, std::string(JOURNAL_SUFFIX) + FRESH_SUFFIX);
}

std::string record(char kind, const std::string& path)
{
    std::string text(1, kind);
    text += path;
    text += '\0';
    return text;
}

// One write of a small record set with O_APPEND lands whole.
bool writeAll(int fd, const std::string& text)
{
    ssize_t n = 0;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(text.size());
}

std::string readRest(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The items a journal's records leave listed, in the order they were made.
std::vector<std::string> listedItems(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break; // a record cut short by the kill
        const std::string path = text.substr(at + 1, end - at - 1);
        if (text[at] == MADE)
            items.push_back(path);
        else if (text[at] == GONE)
            std::erase(items, path);
        at = end + 1;
    }
    return items;
}

// Removes one listed item when it is ours to remove: an absolute path whose
// name has the form of a temporary item, owned by this user.
void removeListed(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || !engine::IsTemporaryName(path.substr(slash + 1)))
        return;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    (void)rt::removeTree(path);
}

} // namespace

TemporaryJournal::TemporaryJournal(const std::string& folder)
{
    if (folder.empty())
        return;
    cleanUp(folder);
    m_path = folder + "/" + FileName(static_cast<int>(::getpid()));
    // A run that cleans up meanwhile may take the new file for an ended
    // run's (it is not locked yet) and remove it: then make it again.
    for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid()) {
            ::close(fd);
            return;
        }
        if (st.st_nlink == 0 || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
    }
}

TemporaryJournal::~TemporaryJournal()
{
    if (m_fd < 0)
        return;
    // An item still listed (an old item that could not be removed) keeps
    // the journal for the next run.
    if (m_live.empty())
        ::unlink(m_path.c_str());
    ::close(m_fd);
}

void TemporaryJournal::Note(const std::string& path, bool made)
{
    if (m_fd < 0)
        return;
    if (made) {
        m_live.insert(path);
        append(MADE, path);
        return;
    }
    if (m_live.erase(path) == 0)
        return;
    // The journal grows by a record per item and per end, and is rewritten
    // only now and then, so that an item costs one write.
    if (m_size < COMPACT_SIZE || !compact())
        append(GONE, path);
}

std::string TemporaryJournal::FileName(int pid)
{
    return JOURNAL_PREFIX + std::to_string(pid) + JOURNAL_SUFFIX;
}

void TemporaryJournal::cleanUp(const std::string& folder)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    std::vector<std::string> journals;
    std::vector<std::string> fresh;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isJournalName(entry->d_name))
            journals.push_back(folder + "/" + entry->d_name);
        else if (isFreshJournalName(entry->d_name))
            fresh.push_back(folder + "/" + entry->d_name);
    }
    // A rewrite that never took the journal's place: the journal still
    // says all.
    for (const std::string& file : fresh) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(file.c_str());
        ::close(fd);
    }
    for (const std::string& journal : journals) {
        const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Locked: its run goes on.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_size > JOURNAL_SIZE_LIMIT || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // Unlinked by now: a run that goes on has put a rewritten journal
        // in its place and let go of this one.
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        for (const std::string& item : listedItems(readRest(fd)))
            removeListed(item);
        ::unlink(journal.c_str());
        ::close(fd);
    }
}

void TemporaryJournal::append(char kind, const std::string& path)
{
    const std::string text = record(kind, path);
    if (writeAll(m_fd, text))
        m_size += static_cast<long>(text.size());
}

// Rewrites the journal with only the items still listed. With none it is
// emptied in place; else a new file, locked before it takes the journal's
// name in one rename, holds them, so that a kill at any moment leaves one
// whole journal. False when the journal stays as it was.
bool TemporaryJournal::compact()
{
    if (m_live.empty()) {
        if (::ftruncate(m_fd, 0) != 0)
            return false;
        m_size = 0;
        return true;
    }
    std::string text;
    for (const std::string& path : m_live)
        text += record(MADE, path);
    const std::string freshPath = m_path + FRESH_SUFFIX;
    const int fd =
        ::open(freshPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, text) || ::rename(freshPath.c_str(), m_path.c_str()) != 0) {
        ::unlink(freshPath.c_str());
        ::close(fd);
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    m_size = static_cast<long>(text.size());
    return true;
}

} // namespace helper

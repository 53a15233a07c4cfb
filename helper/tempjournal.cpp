#include "helper/tempjournal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/copyengine.h"
#include "rt/files/posixpath.h"
#include "helper/names.h"
#include "rt/files/posixio.h"

namespace helper {

namespace {

using Entry = TemporaryJournal::Entry;
using Entries = TemporaryJournal::Entries;

constexpr const char* JOURNAL_PREFIX = "tovarin-helper-";
constexpr const char* JOURNAL_SUFFIX = ".journal";
// A journal being rewritten, until it is renamed over the journal.
constexpr const char* FRESH_SUFFIX = "-new";
// A journal lists a handful of items at a time; a larger file is no journal
// of ours and is left alone.
constexpr off_t JOURNAL_SIZE_LIMIT = 1 << 20;
// Each record is a kind byte and the path, ended by a NUL (a path holds no
// NUL, but may hold a line end). A hidden item of the user's has its
// identity ("device:inode:") between the kind and the path, and where it
// belongs in a second NUL-ended field.
constexpr char MADE = '+';
constexpr char GONE = '-';
constexpr char MOVING = 'm';
constexpr char OLD = 'o';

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

std::string record(const std::string& path, const Entry& entry)
{
    if (entry.kind == MADE)
        return record(MADE, path);
    std::string text(1, entry.kind);
    text += std::to_string(entry.device) + ":" + std::to_string(entry.inode) + ":" + path;
    text += '\0';
    text += entry.home;
    text += '\0';
    return text;
}

std::string records(const std::string& path, const Entries& entries)
{
    std::string text;
    for (const Entry& entry : entries)
        text += record(path, entry);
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

// Reads the decimal number before the next ":" at `at`, and moves past it.
std::optional<unsigned long long> number(const std::string& text, std::size_t& at)
{
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 20)
        return std::nullopt;
    unsigned long long value = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
    }
    at = colon + 1;
    return value;
}

// The items a journal's records leave listed, in the order they were first
// made, each with what is known of it.
std::vector<std::pair<std::string, Entries>> listedItems(const std::string& text)
{
    std::vector<std::pair<std::string, Entries>> items;
    const auto entriesOf = [&items](const std::string& path) -> Entries& {
        for (auto& [listed, entries] : items)
            if (listed == path)
                return entries;
        return items.emplace_back(path, Entries{}).second;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char kind = text[at];
        std::size_t field = at + 1;
        Entry entry{kind, {}, 0, 0};
        if (kind == MOVING || kind == OLD) {
            const auto device = number(text, field);
            const auto inode = device ? number(text, field) : std::nullopt;
            if (!inode)
                break; // not our record
            entry.device = *device;
            entry.inode = *inode;
        }
        const std::size_t end = text.find('\0', field);
        if (end == std::string::npos)
            break; // a record cut short by the kill
        const std::string path = text.substr(field, end - field);
        at = end + 1;
        if (kind == MOVING || kind == OLD) {
            const std::size_t homeEnd = text.find('\0', at);
            if (homeEnd == std::string::npos)
                break;
            entry.home = text.substr(at, homeEnd - at);
            at = homeEnd + 1;
        }
        if (kind == GONE)
            std::erase_if(items, [&path](const auto& item) { return item.first == path; });
        else if (kind == MADE || kind == MOVING || kind == OLD)
            entriesOf(path).push_back(entry);
    }
    return items;
}

// Renames the item at `path` to the first free name of the numbered names
// of `home` (the numbering of the name-clash policy, from `home` itself on),
// in `home`'s folder. False when no name could be taken.
bool bringBack(const std::string& path, const std::string& home)
{
    const std::string folder = rt::parentPath(home);
    const std::string name = rt::baseName(home);
    for (int n = 0; n < INT_MAX; ++n) {
        const auto renamed = rt::renameNoReplace(path, rt::joinPath(folder, NumberedName(name, n)));
        if (renamed)
            return true;
        if (renamed.error().code != EEXIST && renamed.error().code != ENOTEMPTY)
            return false;
    }
    return false;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Deals with one listed item of a run that has ended: true once nothing is
// left to do for it (it is gone, was dealt with, or is not ours), false
// when it must stay listed for a later try.
bool settle(const std::string& path, const Entries& entries)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || !rt::engine::IsTemporaryName(path.substr(slash + 1)))
        return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return true;
    // The item of the user's that stands there, the latest told first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->kind == MADE || it->device != static_cast<unsigned long long>(st.st_dev)
            || it->inode != static_cast<unsigned long long>(st.st_ino))
            continue;
        if (it->kind == MOVING)
            return bringBack(path, it->home);
        // An old item: back under its name when that is free (its replace
        // never completed), else removed, else back under a numbered name.
        if (!exists(it->home) && rt::renameNoReplace(path, it->home))
            return true;
        if (rt::removeTree(path) || !exists(path))
            return true;
        return bringBack(path, it->home);
    }
    // A temporary item of the run's own; what cannot be removed yet is kept.
    if (std::any_of(entries.begin(), entries.end(), [](const Entry& entry) { return entry.kind == MADE; }))
        return rt::removeTree(path) || !exists(path);
    return true;
}

// Writes `text` to "<journal>-new", locked, and renames it over `journal`,
// so that a kill at any moment leaves one whole journal. Answers the new
// file's descriptor, still locked, or -1 when the journal stays as it was.
int rewrite(const std::string& journal, const std::string& text)
{
    const std::string freshPath = journal + FRESH_SUFFIX;
    const int fd =
        ::open(freshPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, text) || ::rename(freshPath.c_str(), journal.c_str()) != 0) {
        ::unlink(freshPath.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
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
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_size > JOURNAL_SIZE_LIMIT) {
            ::close(fd);
            return;
        }
        if (st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        // An ended run with this process id left entries that must be tried
        // again: this run takes them over rather than lose them.
        m_size = static_cast<long>(st.st_size);
        for (auto& [path, entries] : listedItems(readRest(fd)))
            m_live[path] = std::move(entries);
    }
}

TemporaryJournal::~TemporaryJournal()
{
    if (m_fd < 0)
        return;
    // Nothing of this run moves or replaces anything any more: an item of
    // the user's still hidden is dealt with as the next run would (an old
    // item that cannot be removed comes back under a numbered name). A
    // temporary item of the run's own that is still listed stays so, for
    // the next run; so does what must be tried again.
    const auto isUsers = [](const Entry& entry) { return entry.kind != MADE; };
    for (auto it = m_live.begin(); it != m_live.end();) {
        const bool settled =
            std::any_of(it->second.begin(), it->second.end(), isUsers) && settle(it->first, it->second);
        it = settled ? m_live.erase(it) : std::next(it);
    }
    if (m_live.empty()) {
        ::unlink(m_path.c_str());
    } else {
        std::string text;
        for (const auto& [path, entries] : m_live)
            text += records(path, entries);
        if (const int fd = rewrite(m_path, text); fd >= 0)
            ::close(fd);
    }
    ::close(m_fd);
}

void TemporaryJournal::Note(const std::string& path, bool made)
{
    if (m_fd < 0)
        return;
    if (made) {
        m_live[path].push_back(Entry{});
        append(record(MADE, path));
        return;
    }
    if (m_live.erase(path) == 0)
        return;
    // The journal grows by a record per item and per end, and is rewritten
    // only now and then, so that an item costs one write.
    if (m_size < COMPACT_SIZE || !compact())
        append(record(GONE, path));
}

void TemporaryJournal::NoteHidden(const rt::engine::HiddenItem& item)
{
    if (m_fd < 0)
        return;
    const Entry entry{item.old ? OLD : MOVING, item.home, item.device, item.inode};
    m_live[item.path].push_back(entry);
    append(record(item.path, entry));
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
        // What cannot be dealt with now stays listed, for the next run.
        std::string kept;
        for (const auto& [path, entries] : listedItems(readRest(fd)))
            if (!settle(path, entries))
                kept += records(path, entries);
        if (kept.empty()) {
            ::unlink(journal.c_str());
        } else if (const int fresh = rewrite(journal, kept); fresh >= 0) {
            ::close(fresh);
        }
        ::close(fd);
    }
}

void TemporaryJournal::append(const std::string& text)
{
    if (writeAll(m_fd, text))
        m_size += static_cast<long>(text.size());
}

// Rewrites the journal with only the items still listed. With none it is
// emptied in place; else a new file, locked before it takes the journal's
// name in one rename, holds them. False when the journal stays as it was.
bool TemporaryJournal::compact()
{
    if (m_live.empty()) {
        if (::ftruncate(m_fd, 0) != 0)
            return false;
        m_size = 0;
        return true;
    }
    std::string text;
    for (const auto& [path, entries] : m_live)
        text += records(path, entries);
    const int fd = rewrite(m_path, text);
    if (fd < 0)
        return false;
    ::close(m_fd);
    m_fd = fd;
    m_size = static_cast<long>(text.size());
    return true;
}

} // namespace helper

#include "helper/tempjournal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper/names.h"
#include "rt/files/copyengine.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"

namespace helper {

namespace {

using Entry = TemporaryJournal::Entry;
using Entries = TemporaryJournal::Entries;
using rt::engine::HiddenItem;

constexpr const char* JOURNAL_PREFIX = "tovarin-helper-";
constexpr const char* JOURNAL_SUFFIX = ".journal";
// A journal being rewritten, until it is renamed over the journal.
constexpr const char* FRESH_SUFFIX = "-new";
// A journal lists a handful of items at a time; a larger file is no journal
// of ours and is left alone.
constexpr off_t JOURNAL_SIZE_LIMIT = 1 << 20;
// Each record is a kind byte, the item's identity ("device:inode:") for
// all but MADE and GONE, and the path, ended by a NUL (a path holds no NUL,
// but may hold a line end). An item of the user's has where it belongs in a
// second NUL-ended field; a moved item also the identity of that place's
// folder (after its own) and the name it was going to, in a third field.
constexpr char MADE = '+';      // a temporary about to be made
constexpr char TEMPORARY = 't'; // the temporary made: which item it is
constexpr char GONE = '-';
constexpr char MOVING = 'M';
constexpr char MOVING_BEFORE = 'm'; // a moved item, as earlier runs told it: no target
constexpr char OLD = 'o';

// How many numbers come before a record's path, and how many fields after.
int numbersOf(char kind)
{
    switch (kind) {
    case MOVING:
        return 4;
    case TEMPORARY:
    case MOVING_BEFORE:
    case OLD:
        return 2;
    default:
        return 0;
    }
}

int fieldsAfter(char kind)
{
    switch (kind) {
    case MOVING:
        return 2;
    case MOVING_BEFORE:
    case OLD:
        return 1;
    default:
        return 0;
    }
}

bool isUsers(const Entry& entry)
{
    return entry.kind == MOVING || entry.kind == MOVING_BEFORE || entry.kind == OLD;
}

// What the helper tells the person of the journal: one line on the
// standard error, which Tovarin's session keeps.
void report(const std::string& text)
{
    std::fprintf(stderr, "TovarinHelper: %s\n", text.c_str());
}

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

std::string record(const std::string& path, const Entry& entry)
{
    std::string text(1, entry.kind);
    const auto number = [&text](unsigned long long value) { text += std::to_string(value) + ":"; };
    if (numbersOf(entry.kind) >= 2) {
        number(entry.device);
        number(entry.inode);
    }
    if (numbersOf(entry.kind) == 4) {
        number(entry.folderDevice);
        number(entry.folderInode);
    }
    text += path;
    text += '\0';
    if (fieldsAfter(entry.kind) >= 1) {
        text += entry.home;
        text += '\0';
    }
    if (fieldsAfter(entry.kind) == 2) {
        text += entry.target;
        text += '\0';
    }
    return text;
}

std::string records(const std::string& path, const Entries& entries)
{
    std::string text;
    for (const Entry& entry : entries)
        text += record(path, entry);
    return text;
}

// One write of a small record set with O_APPEND lands whole, or fails.
ssize_t writeOnce(int fd, const std::string& text)
{
    ssize_t n = 0;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    return n;
}

bool writeAll(int fd, const std::string& text)
{
    return writeOnce(fd, text) == static_cast<ssize_t>(text.size());
}

// Flushes a folder's entries (a journal's name) to the disk.
bool flushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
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

// The NUL-ended field at `at`, moving past it; nullopt when it is cut short.
std::optional<std::string> field(const std::string& text, std::size_t& at)
{
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos)
        return std::nullopt;
    std::string value = text.substr(at, end - at);
    at = end + 1;
    return value;
}

// The items a journal's records leave listed, in the order they were first
// made, each with what is known of it. Reading stops at the first record
// that is not one of ours or is cut short (by a kill).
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
        if (kind != MADE && kind != GONE && numbersOf(kind) == 0)
            break;
        ++at;
        Entry entry;
        entry.kind = kind;
        unsigned long long* const numbers[] = {&entry.device, &entry.inode, &entry.folderDevice,
                                               &entry.folderInode};
        bool whole = true;
        for (int i = 0; i < numbersOf(kind) && whole; ++i) {
            const auto value = number(text, at);
            whole = value.has_value();
            if (whole)
                *numbers[i] = *value;
        }
        const auto path = whole ? field(text, at) : std::nullopt;
        if (!path)
            break;
        if (fieldsAfter(kind) >= 1) {
            const auto home = field(text, at);
            if (!home)
                break;
            entry.home = *home;
        }
        if (fieldsAfter(kind) == 2) {
            const auto target = field(text, at);
            if (!target)
                break;
            entry.target = *target;
        }
        if (kind == GONE)
            std::erase_if(items, [&path](const auto& item) { return item.first == *path; });
        else
            entriesOf(*path).push_back(entry);
    }
    return items;
}

// An absolute path other than "/" with no empty, "." or ".." field: one
// that names exactly one place.
bool isPlace(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/')
        return false;
    for (std::size_t at = 1; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string name = path.substr(at, slash - at);
        if (name.empty() || name == "." || name == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

// Why a record may not act on the item at `path`, or nothing: it names a
// hidden name of ours, and an item of the user's belongs inside the folders
// of its operation (an old item and a moved item's target beside the
// hidden name, a moved item's home somewhere that is a place).
std::optional<std::string> refusal(const std::string& path, const Entry& entry)
{
    if (!isPlace(path) || !rt::engine::IsTemporaryName(rt::baseName(path)))
        return "it is no hidden name of ours";
    if (!isUsers(entry))
        return std::nullopt;
    if (!isPlace(entry.home))
        return "where it belongs, \"" + entry.home + "\", is no place for it";
    if (entry.kind == OLD && rt::parentPath(entry.home) != rt::parentPath(path))
        return "where it belongs, " + entry.home + ", lies in another folder";
    if (entry.kind == MOVING && (!isPlace(entry.target) || rt::parentPath(entry.target) != rt::parentPath(path)))
        return "the name it was going to, \"" + entry.target + "\", lies in another folder";
    return std::nullopt;
}

// Renames the item `name` of the open folder `from` to the first free name
// of the numbered names of `wanted` (the numbering of the name-clash
// policy, from `wanted` itself on) in the open folder `into`. False when no
// name could be taken.
bool bringBack(int from, const std::string& name, int into, const std::string& wanted)
{
    for (int n = 0; n < INT_MAX; ++n) {
        const int error = rt::renameNoReplaceAt(from, name, into, NumberedName(wanted, n));
        if (error == 0)
            return true;
        if (error != EEXIST && error != ENOTEMPTY)
            return false;
    }
    return false;
}

// A folder held open, so that what is done in it happens in the very
// folder that was looked at, whatever is renamed meanwhile.
class Folder final {
public:
    explicit Folder(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        , m_error(m_fd < 0 ? errno : 0)
    {
    }
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int fd() const { return m_fd; }
    // True when there is no folder at the path (rather than one that
    // cannot be opened now).
    bool missing() const { return m_error == ENOENT || m_error == ENOTDIR; }
    // True when it is open and is the folder of that identity.
    bool is(unsigned long long device, unsigned long long inode) const
    {
        struct stat st {};
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device
               && static_cast<unsigned long long>(st.st_ino) == inode;
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Deals with one listed item of a run that has ended: true once nothing is
// left to do for it (it is gone, was dealt with, or is left alone and
// reported), false when it must stay listed for a later try.
bool settle(const std::string& path, const Entries& entries)
{
    if (entries.empty())
        return true;
    if (const auto refused = refusal(path, Entry{})) {
        report("left alone: " + path + ": " + *refused);
        return true;
    }
    const Folder folder(rt::parentPath(path));
    const std::string name = rt::baseName(path);
    struct stat st {};
    if (folder.fd() < 0)
        return folder.missing(); // gone with its folder, or to be tried again
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT; // gone on its own
    // Which of the items the journal recorded stands there, the latest
    // told first. An item it does not know, whoever put it there, is not
    // touched.
    const auto it = std::find_if(entries.rbegin(), entries.rend(), [&st](const Entry& entry) {
        return entry.kind != MADE && entry.device == static_cast<unsigned long long>(st.st_dev)
               && entry.inode == static_cast<unsigned long long>(st.st_ino);
    });
    if (it == entries.rend()) {
        report("left alone: " + path + ": it is not the item the journal recorded");
        return true;
    }
    if (const auto refused = refusal(path, *it)) {
        report("left alone: " + path + ": " + *refused);
        return true;
    }
    if (it->kind == TEMPORARY) {
        // A temporary item of the run's own; what cannot be removed yet is
        // kept. Removed through the folder checked above; a folder of the
        // copy made read-only gets its write permission back first.
        return rt::removeTreeAt({folder.fd(), name, path}, {nullptr, true})
               || ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
    }
    const std::string homeName = rt::baseName(it->home);
    if (it->kind == OLD) {
        // Back under its name when that is free (its replace never
        // completed), else removed, else back under a numbered name.
        if (rt::renameNoReplaceAt(folder.fd(), name, folder.fd(), homeName) == 0)
            return true;
        if (rt::removeTreeAt({folder.fd(), name, path})
            || ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        return bringBack(folder.fd(), name, folder.fd(), homeName);
    }
    // A moved item goes back to the folder it came from, while that is
    // still the very folder it left; else (the folder removed or renamed)
    // it stays where it was going: under that name, or numbered beside it.
    const Folder home(rt::parentPath(it->home));
    bool homeStands = false;
    if (it->kind == MOVING) {
        homeStands = home.is(it->folderDevice, it->folderInode);
    } else {
        // Told before the folder's identity was: a folder on the item's own
        // file system.
        struct stat folderStat {};
        homeStands = home.fd() >= 0 && ::fstat(home.fd(), &folderStat) == 0 && folderStat.st_dev == st.st_dev;
    }
    if (homeStands && bringBack(folder.fd(), name, home.fd(), homeName))
        return true;
    const std::string target = it->kind == MOVING ? rt::baseName(it->target) : homeName;
    return bringBack(folder.fd(), name, folder.fd(), target);
}

// Writes `text` to "<journal>-new", locked and flushed, and renames it over
// `journal`, so that a kill or a crash at any moment leaves one whole
// journal. Answers the new file's descriptor, still locked, or -1 when the
// journal stays as it was.
int rewrite(const std::string& journal, const std::string& text)
{
    const std::string freshPath = journal + FRESH_SUFFIX;
    const int fd =
        ::open(freshPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, text) || ::fdatasync(fd) != 0
        || ::rename(freshPath.c_str(), journal.c_str()) != 0) {
        ::unlink(freshPath.c_str());
        ::close(fd);
        return -1;
    }
    (void)flushFolder(rt::parentPath(journal));
    return fd;
}

} // namespace

TemporaryJournal::TemporaryJournal(const std::string& folder, const std::string& formerFolder)
{
    if (!folder.empty()) {
        cleanUp(folder, {});
        m_folder = folder;
        m_path = folder + "/" + FileName(static_cast<int>(::getpid()));
    }
    // A run that cleans up meanwhile may take the new file for an ended
    // run's (it is not locked yet) and remove it: then make it again.
    for (int attempt = 0; !m_path.empty() && attempt < 3 && m_fd < 0; ++attempt) {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            break;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_size > JOURNAL_SIZE_LIMIT) {
            ::close(fd);
            break;
        }
        if (st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        // Private to the user, whatever made it.
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
            ::close(fd);
            break;
        }
        m_fd = fd;
        // An ended run with this process id left entries that must be tried
        // again: this run takes them over rather than lose them.
        m_size = static_cast<long>(st.st_size);
        for (auto& [path, entries] : listedItems(readRest(fd)))
            m_live[path] = std::move(entries);
    }
    if (formerFolder.empty() || formerFolder == folder)
        return;
    // Journals kept where the system empties them at logout: read once, and
    // what is still to do there moves into this run's journal.
    TakeOver takeOver;
    if (IsOpen())
        takeOver = [this](const std::string& kept) {
            if (!append(kept, true))
                return false;
            for (auto& [path, entries] : listedItems(kept))
                for (Entry& entry : entries)
                    m_live[path].push_back(std::move(entry));
            return true;
        };
    cleanUp(formerFolder, takeOver);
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
        // A temporary the record misses leaves no more than a hidden half
        // item after a kill; it is not worth a flush.
        (void)append(record(path, Entry{}), false);
        return;
    }
    if (m_live.erase(path) == 0)
        return;
    // The journal grows by a record per item and per end, and is rewritten
    // only now and then, so that an item costs one write.
    Entry gone;
    gone.kind = GONE;
    if (m_size < COMPACT_SIZE || !compact())
        (void)append(record(path, gone), false);
}

bool TemporaryJournal::NoteHidden(const HiddenItem& item)
{
    Entry entry;
    entry.home = item.home;
    entry.device = item.device;
    entry.inode = item.inode;
    switch (item.kind) {
    case HiddenItem::Kind::Temporary:
        entry.kind = TEMPORARY;
        break;
    case HiddenItem::Kind::Old:
        entry.kind = OLD;
        break;
    case HiddenItem::Kind::Moving: {
        entry.kind = MOVING;
        entry.target = item.target;
        // The folder it leaves, to go back to only while it is that folder.
        struct stat st {};
        if (::stat(rt::parentPath(item.home).c_str(), &st) == 0) {
            entry.folderDevice = static_cast<unsigned long long>(st.st_dev);
            entry.folderInode = static_cast<unsigned long long>(st.st_ino);
        }
        break;
    }
    }
    const bool users = isUsers(entry);
    // The item the replace would have put out of the way.
    const std::string replaced = entry.kind == MOVING ? item.target : item.home;
    if (m_fd < 0) {
        if (users)
            report(replaced + " is not replaced: no journal of hidden items is kept");
        return false;
    }
    // An item of the user's hidden with no record on the disk would stay
    // hidden after a crash: its record is flushed before it moves.
    // A record told to be followed at once goes to the disk with the next.
    if (!append(record(item.path, entry), users && !item.followed)) {
        if (users)
            report(replaced + " is not replaced: the journal " + m_path
                   + " cannot record it: " + std::strerror(errno));
        return false;
    }
    m_live[item.path].push_back(entry);
    return true;
}

std::string TemporaryJournal::FileName(int pid)
{
    return JOURNAL_PREFIX + std::to_string(pid) + JOURNAL_SUFFIX;
}

void TemporaryJournal::cleanUp(const std::string& folder, const TakeOver& takeOver)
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
        if (kept.empty() || (takeOver && takeOver(kept))) {
            ::unlink(journal.c_str());
        } else if (const int fresh = rewrite(journal, kept); fresh >= 0) {
            ::close(fresh);
        }
        ::close(fd);
    }
}

bool TemporaryJournal::append(const std::string& text, bool durable)
{
    if (m_fd < 0 || m_broken) {
        errno = EIO;
        return false;
    }
    const ssize_t n = writeOnce(m_fd, text);
    if (n != static_cast<ssize_t>(text.size())) {
        const int error = n < 0 ? errno : ENOSPC;
        // A piece of a record would hide every record after it from the
        // next run: it goes again, or nothing more is recorded.
        if (n > 0 && ::ftruncate(m_fd, m_size) != 0)
            m_broken = true;
        errno = error;
        return false;
    }
    m_size += static_cast<long>(text.size());
    if (!durable)
        return true;
    if (::fdatasync(m_fd) != 0)
        return false;
    // The journal's own name, once, so that a crash cannot lose the file.
    if (!m_folderFlushed) {
        if (!flushFolder(m_folder))
            return false;
        m_folderFlushed = true;
    }
    return true;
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

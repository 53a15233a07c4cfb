#include "helper/tempjournal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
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
// Items of the user's as this version tells them also have their type,
// size and modification time (seconds, nanoseconds) after those numbers
// (MOVING_DETAILED, OLD_DETAILED); earlier versions' records are read as
// they were written.
constexpr char MADE = '+';      // a temporary about to be made
constexpr char TEMPORARY = 't'; // the temporary made: which item it is
constexpr char GONE = '-';
constexpr char MOVING = 'M';
constexpr char MOVING_BEFORE = 'm'; // a moved item, as earlier runs told it: no target
constexpr char OLD = 'o';
constexpr char MOVING_DETAILED = 'N'; // MOVING with type, size and time
constexpr char OLD_DETAILED = 'O';    // OLD with type, size and time

// The kind an entry reads as (detailed records are their plain kind with
// more known), and whether its record has the details.
std::pair<char, bool> kindOfRecord(char letter)
{
    switch (letter) {
    case MOVING_DETAILED:
        return {MOVING, true};
    case OLD_DETAILED:
        return {OLD, true};
    default:
        return {letter, false};
    }
}

char recordLetter(const Entry& entry)
{
    if (entry.detailed && entry.kind == MOVING)
        return MOVING_DETAILED;
    if (entry.detailed && entry.kind == OLD)
        return OLD_DETAILED;
    return entry.kind;
}

// The numbers a record of this entry's kind holds, in their order.
std::vector<unsigned long long*> numbersOf(Entry& entry)
{
    std::vector<unsigned long long*> numbers;
    if (entry.kind == TEMPORARY || entry.kind == MOVING_BEFORE || entry.kind == OLD || entry.kind == MOVING)
        numbers = {&entry.device, &entry.inode};
    if (entry.kind == MOVING)
        numbers.insert(numbers.end(), {&entry.folderDevice, &entry.folderInode});
    if (entry.detailed)
        numbers.insert(numbers.end(),
                       {&entry.type, &entry.size, &entry.modifiedSeconds, &entry.modifiedNanoseconds});
    return numbers;
}

bool isKind(char kind)
{
    return kind == MADE || kind == GONE || kind == TEMPORARY || kind == MOVING || kind == MOVING_BEFORE
           || kind == OLD;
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

// Exactly the prefix, a process id's decimal digits and `suffix`: a file of
// another name (a person's "tovarin-helper-notes.journal") is no journal.
bool hasJournalForm(const std::string& name, const std::string& suffix)
{
    const std::string prefix = JOURNAL_PREFIX;
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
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
    std::string text(1, recordLetter(entry));
    Entry copy = entry;
    for (const unsigned long long* value : numbersOf(copy))
        text += std::to_string(*value) + ":";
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
        const auto [kind, detailed] = kindOfRecord(text[at]);
        if (!isKind(kind))
            break;
        ++at;
        Entry entry;
        entry.kind = kind;
        entry.detailed = detailed;
        bool whole = true;
        for (unsigned long long* value : numbersOf(entry)) {
            const auto read = number(text, at);
            whole = read.has_value();
            if (!whole)
                break;
            *value = *read;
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

// The name of a listed item as the person knows it (a ":" on disk is a
// "/" in Tovarin's names).
std::string knownName(const std::string& path)
{
    std::string name = rt::baseName(path);
    for (char& c : name)
        if (c == ':')
            c = '/';
    return name;
}

// Renames the item `name` of the open folder `from` to the first free name
// of the numbered names of `wanted` (the numbering of the name-clash
// policy, from `wanted` itself on, each fitting the folder's limit on a
// name's length) in the open folder `into`. Answers 0, or the error of the
// last try; `tried` is the name last tried.
int bringBack(int from, const std::string& name, int into, const std::string& wanted, std::string& tried)
{
    const std::size_t limit = rt::nameLimit(into);
    for (int n = 0; n < INT_MAX; ++n) {
        tried = NumberedName(wanted, n, limit);
        const int error = rt::renameNoReplaceAt(from, name, into, tried);
        if (error == 0 || (error != EEXIST && error != ENOTEMPTY))
            return error;
    }
    return EEXIST;
}

// A folder held open, so that what is done in it happens in the very
// folder that was looked at, whatever is renamed meanwhile.
class Folder final {
public:
    // The folder at `path`; a link in its place is not followed (a folder
    // of ours swapped for a link leads into another folder), unless
    // `followLink` (a folder only looked in, never acted in).
    explicit Folder(const std::string& path, bool followLink = false)
        : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC))
        , m_error(m_fd < 0 ? errno : 0)
    {
    }
    // The folder `name` of the open folder `parent`; a link is not followed.
    Folder(int parent, const std::string& name)
        : m_fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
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
    int error() const { return m_error; }
    // True when there is no folder at the path (rather than one that
    // cannot be opened now).
    // A link in the folder's place counts as no folder there.
    bool missing() const { return m_error == ENOENT || m_error == ENOTDIR || m_error == ELOOP; }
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

bool sameIdentity(const Entry& entry, const struct stat& st)
{
    return entry.device == static_cast<unsigned long long>(st.st_dev)
           && entry.inode == static_cast<unsigned long long>(st.st_ino);
}

// The type, size and modification time of the item, as a detailed record
// holds them.
void takeDetails(Entry& entry, const struct stat& st)
{
    entry.detailed = true;
    entry.type = static_cast<unsigned long long>(st.st_mode & S_IFMT);
    entry.size = static_cast<unsigned long long>(st.st_size);
    entry.modifiedSeconds = static_cast<unsigned long long>(st.st_mtim.tv_sec);
    entry.modifiedNanoseconds = static_cast<unsigned long long>(st.st_mtim.tv_nsec);
}

bool sameDetails(const Entry& entry, const struct stat& st)
{
    Entry seen;
    takeDetails(seen, st);
    return entry.detailed && entry.type == seen.type && entry.size == seen.size
           && entry.modifiedSeconds == seen.modifiedSeconds
           && entry.modifiedNanoseconds == seen.modifiedNanoseconds;
}

// Which of the items the journal recorded under one hidden name is the item
// `st` that stands there: the one of its identity, the latest told first.
// Else, when the item lies on another device number than was recorded (its
// file system mounted again, which may also have numbered its items anew),
// the one whose type, size and modification time it has, when exactly one
// item has them. Nothing when none matches safely: an item the journal does
// not know, whoever put it there, is not touched.
const Entry* matchOf(const Entries& entries, const struct stat& st)
{
    const auto it = std::find_if(entries.rbegin(), entries.rend(), [&st](const Entry& entry) {
        return entry.kind != MADE && sameIdentity(entry, st);
    });
    if (it != entries.rend())
        return &*it;
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        if (entry.kind == MADE || entry.device == static_cast<unsigned long long>(st.st_dev)
            || !sameDetails(entry, st))
            continue;
        if (found && (found->device != entry.device || found->inode != entry.inode))
            return nullptr;
        found = &entry;
    }
    return found;
}

// True when the item of the user's that `entry` recorded stands where it
// belongs or where it was going, under a real name: it is hidden no more.
bool standsInTheOpen(const Entry& entry)
{
    struct stat st {};
    if (::lstat(entry.home.c_str(), &st) == 0 && sameIdentity(entry, st))
        return true;
    return entry.kind == MOVING && ::lstat(entry.target.c_str(), &st) == 0 && sameIdentity(entry, st);
}

// Where the items of the user's that a hidden name held came from, for the
// person: "from A" or "from A or B".
std::string fromWhere(const Entries& entries)
{
    std::string text;
    for (const Entry& entry : entries) {
        if (!isUsers(entry) || text.find(entry.home) != std::string::npos)
            continue;
        text += (text.empty() ? "from " : " or ") + entry.home;
    }
    return text;
}

// At most this many items of a folder are looked at for a renamed folder
// that holds a hidden item: a folder of a person's own has fewer.
constexpr int FOLDERS_LOOKED_AT = 4096;

// A hidden item found in a folder other than the one it was hidden in.
struct Found {
    std::unique_ptr<Folder> folder;
    std::string folderPath;
    const Entry* entry = nullptr;
};

// Looks in the open folder `outer` (at `outerPath`) for the one folder that
// holds, by the path `below` (names without links, "" for the folder
// itself), the hidden name `name` with an item the journal recorded under
// it. Answers nothing when none does; `ambiguous` when more than one does.
std::optional<Found> findIn(const Folder& outer, const std::string& outerPath, const std::string& below,
                            const std::string& name, const Entries& entries, bool& ambiguous)
{
    const int listing = outer.fd() < 0 ? -1 : ::dup(outer.fd());
    if (listing < 0)
        return std::nullopt;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
    if (!dir) {
        ::close(listing);
        return std::nullopt;
    }
    std::optional<Found> found;
    int looked = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string itemName = item->d_name;
        if (itemName == "." || itemName == ".." || (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN))
            continue;
        if (++looked > FOLDERS_LOOKED_AT) {
            ambiguous = true;
            return std::nullopt;
        }
        auto folder = std::make_unique<Folder>(outer.fd(), itemName);
        std::string folderPath = rt::joinPath(outerPath, itemName);
        for (std::size_t at = 0; folder->fd() >= 0 && at < below.size();) {
            std::size_t slash = below.find('/', at);
            if (slash == std::string::npos)
                slash = below.size();
            const std::string step = below.substr(at, slash - at);
            folder = std::make_unique<Folder>(folder->fd(), step);
            folderPath = rt::joinPath(folderPath, step);
            at = slash + 1;
        }
        struct stat st {};
        if (folder->fd() < 0 || ::fstatat(folder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const Entry* entry = matchOf(entries, st);
        if (!entry)
            continue;
        if (found) {
            ambiguous = true;
            return std::nullopt;
        }
        found = Found{std::move(folder), folderPath, entry};
    }
    return found;
}

// Looks for the hidden name `name`, gone from the folder `folderPath`, where
// it stands when that folder, or a folder above it, was renamed: the folder
// beside the renamed one that holds, by the same path below it, an item the
// journal recorded under that name. The nearest renamed folder is looked
// for first, up to the file system's root. Nothing when none holds it, or
// when more than one at the same level does.
std::optional<Found> findBeside(const std::string& folderPath, const std::string& name, const Entries& entries)
{
    std::string below;
    for (std::string renamed = folderPath; renamed != "/" && !renamed.empty();) {
        const std::string outerPath = rt::parentPath(renamed);
        // Only looked in, as it always was: a person's folder may be a link
        // (what is acted in below it is opened without following one).
        const Folder outer(outerPath, true);
        bool ambiguous = false;
        if (outer.fd() >= 0) {
            if (auto found = findIn(outer, outerPath, below, name, entries, ambiguous))
                return found;
            if (ambiguous)
                return std::nullopt;
        }
        below = below.empty() ? rt::baseName(renamed) : rt::joinPath(rt::baseName(renamed), below);
        if (outerPath == renamed)
            break;
        renamed = outerPath;
    }
    return std::nullopt;
}

// Deals with the item of `entry`, found under the hidden name `name` in the
// open folder `folder` (at `folderPath`). True once nothing is left to do
// for it; false when it must stay listed for a later try: an item of the
// user's that could be neither removed nor brought back is then told to
// `unsettled`.
bool dealWith(const Folder& folder, const std::string& folderPath, const std::string& name, const Entry& entry,
              const TemporaryJournal::Tell& unsettled)
{
    const std::string path = rt::joinPath(folderPath, name);
    struct stat st {};
    if (entry.kind == TEMPORARY) {
        // A temporary item of the run's own; what cannot be removed yet is
        // kept. Removed through the folder checked above; a folder of the
        // copy made read-only gets its write permission back first.
        return rt::removeTreeAt({folder.fd(), name, path}, {nullptr, true})
               || ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
    }
    const std::string homeName = rt::baseName(entry.home);
    std::string tried;
    int error = 0;
    if (entry.kind == OLD) {
        // Back under its name when that is free (its replace never
        // completed), else removed, else back under a numbered name.
        if (rt::renameNoReplaceAt(folder.fd(), name, folder.fd(), homeName) == 0)
            return true;
        if (rt::removeTreeAt({folder.fd(), name, path})
            || ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        error = bringBack(folder.fd(), name, folder.fd(), homeName, tried);
        if (error == 0)
            return true;
        unsettled({knownName(entry.home), "it could be neither removed nor brought back as "
                                              + rt::joinPath(folderPath, tried) + ": " + std::strerror(error)
                                              + "; it stays hidden as " + path});
        return false;
    }
    // A moved item goes back to the folder it came from, while that is
    // still the very folder it left; else (the folder removed or renamed)
    // it stays where it was going: under that name, or numbered beside it.
    const Folder home(rt::parentPath(entry.home));
    bool homeStands = false;
    if (entry.kind == MOVING) {
        homeStands = home.is(entry.folderDevice, entry.folderInode);
    } else {
        // Told before the folder's identity was: a folder on the item's own
        // file system.
        struct stat folderStat {};
        homeStands = home.fd() >= 0 && ::fstat(home.fd(), &folderStat) == 0
                     && ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                     && folderStat.st_dev == st.st_dev;
    }
    if (homeStands && bringBack(folder.fd(), name, home.fd(), homeName, tried) == 0)
        return true;
    const std::string target = entry.kind == MOVING ? rt::baseName(entry.target) : homeName;
    error = bringBack(folder.fd(), name, folder.fd(), target, tried);
    if (error == 0)
        return true;
    unsettled({knownName(entry.home), "it could not be brought back as " + rt::joinPath(folderPath, tried) + ": "
                                          + std::strerror(error) + "; it stays hidden as " + path});
    return false;
}

// A run killed between making a temporary and noting what it made leaves
// only the note that it was about to make it, and nothing to know the item
// by. Until the note, nothing goes into it: an empty folder, an empty file of
// one link, or a link (an alias), of the user's own under the temporary's
// name, holds nothing to lose and is removed, through the folder that was
// looked at. Anything else there is left alone.
bool removeEmptyMade(int folder, const std::string& name, const struct stat& st)
{
    if (st.st_uid != ::geteuid())
        return false;
    if (S_ISDIR(st.st_mode))
        return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
    const bool empty = S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1);
    return empty && ::unlinkat(folder, name.c_str(), 0) == 0;
}

// Deals with one listed item of a run that has ended: true once nothing is
// left to do for it (it is gone, was dealt with, or is left alone and
// reported), false when it must stay listed for a later try. An item of the
// user's that may still lie hidden keeps its record: where it could not be
// found, or what stands under its hidden name does not match it safely, the
// person is told where it was hidden (on the standard error, and to `kept`
// when given, for the run to tell in its progress messages).
bool settle(const std::string& path, const Entries& entries, const TemporaryJournal::Tell& unsettled,
            const TemporaryJournal::Tell& kept = {})
{
    if (entries.empty())
        return true;
    if (const auto refused = refusal(path, Entry{})) {
        report("left alone: " + path + ": " + *refused);
        return true;
    }
    const bool users = std::any_of(entries.begin(), entries.end(), isUsers);
    const bool known = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.kind != MADE; });
    std::string folderPath = rt::parentPath(path);
    const std::string name = rt::baseName(path);
    auto folder = std::make_unique<Folder>(folderPath);
    const auto keep = [&](const std::string& why) {
        if (!users)
            return false;
        report("still hidden: " + path + " (the item " + fromWhere(entries) + "): " + why
               + "; the journal keeps its record");
        if (kept) {
            const auto first = std::find_if(entries.begin(), entries.end(), isUsers);
            kept({knownName(first->home), "it stays hidden as " + path + " (" + fromWhere(entries) + "): " + why});
        }
        return false;
    };
    if (folder->fd() < 0 && !folder->missing())
        return keep(std::string("its folder cannot be opened: ") + std::strerror(folder->error()));
    struct stat st {};
    const Entry* entry = nullptr;
    if (folder->fd() >= 0 && ::fstatat(folder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry = matchOf(entries, st);
        if (!entry && !known && removeEmptyMade(folder->fd(), name, st))
            return true;
        if (!entry) {
            // Whatever stands there, the journal's items may be elsewhere.
            if (!std::all_of(entries.begin(), entries.end(),
                             [](const Entry& e) { return !isUsers(e) || standsInTheOpen(e); }))
                return keep("what stands there is not the item the journal recorded, and that item is not "
                            "where it belongs either");
            report("left alone: " + path + ": it is not the item the journal recorded");
            return true;
        }
    } else if (folder->fd() >= 0 && errno != ENOENT) {
        return keep(std::string("it cannot be looked at: ") + std::strerror(errno));
    } else {
        // Not where it was hidden: its folder, renamed, may hold it still.
        std::optional<Found> found = known ? findBeside(folderPath, name, entries) : std::nullopt;
        if (!found) {
            // Gone on its own from its folder; or gone with its folder,
            // unless it is the user's, which may lie in that folder wherever
            // it went.
            if (folder->fd() >= 0 || !users)
                return true;
            return keep("its folder " + folderPath + " is gone, and no folder beside it holds the item");
        }
        folder = std::move(found->folder);
        folderPath = found->folderPath;
        entry = found->entry;
    }
    if (const auto refused = refusal(path, *entry)) {
        report("left alone: " + path + ": " + *refused);
        return true;
    }
    return dealWith(*folder, folderPath, name, *entry, unsettled);
}

void tellUnsettled(const TemporaryJournal::Unsettled& item)
{
    report(item.name + " is not back: " + item.reason);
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
        cleanUp(folder, {}, [this](const Unsettled& item) { m_toldAtStart.push_back(item); });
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
    cleanUp(formerFolder, takeOver, [this](const Unsettled& item) { m_toldAtStart.push_back(item); });
}

TemporaryJournal::~TemporaryJournal()
{
    if (m_fd < 0)
        return;
    if (!m_finished)
        settleUsers(tellUnsettled);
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

std::vector<TemporaryJournal::Unsettled> TemporaryJournal::Finish()
{
    std::vector<Unsettled> left;
    if (m_fd < 0 || m_finished)
        return left;
    m_finished = true;
    // What ended runs left hidden that could not be found or brought back
    // when this run started is told with this run's own.
    left = std::move(m_toldAtStart);
    settleUsers([&left](const Unsettled& item) { left.push_back(item); });
    return left;
}

void TemporaryJournal::settleUsers(const Tell& unsettled)
{
    // Nothing of this run moves or replaces anything any more: an item of
    // the user's still hidden is dealt with as the next run would (an old
    // item that cannot be removed comes back under a numbered name). A
    // temporary item of the run's own that is still listed stays so, for
    // the next run; so does what must be tried again.
    for (auto it = m_live.begin(); it != m_live.end();) {
        const bool settled = std::any_of(it->second.begin(), it->second.end(), isUsers)
                             && settle(it->first, it->second, unsettled, m_finished ? unsettled : Tell());
        it = settled ? m_live.erase(it) : std::next(it);
    }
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
    const auto listed = m_live.find(path);
    if (listed == m_live.end())
        return;
    // Its end is told once the engine has renamed or removed the item
    // through the folder it was made in, whatever the path leads to by now
    // (that folder renamed, or put aside for a link to another): the
    // record goes, and nothing of it is told again.
    m_live.erase(listed);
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
        if (::lstat(rt::parentPath(item.home).c_str(), &st) == 0) {
            entry.folderDevice = static_cast<unsigned long long>(st.st_dev);
            entry.folderInode = static_cast<unsigned long long>(st.st_ino);
        }
        break;
    }
    }
    const bool users = isUsers(entry);
    // Its type, size and time, which tell it again should its file system
    // come back under another device number. It stands at its home until it
    // takes the hidden name; anything else there now gives no details.
    struct stat itemStat {};
    if (users && ::lstat(item.home.c_str(), &itemStat) == 0 && sameIdentity(entry, itemStat))
        takeDetails(entry, itemStat);
    // The item the replace would have put out of the way.
    const std::string replaced = entry.kind == MOVING ? item.target : item.home;
    if (m_fd < 0) {
        m_refusal = "no journal of hidden items is kept";
        if (users)
            report(replaced + " is not replaced: " + m_refusal);
        return false;
    }
    // An item of the user's hidden with no record on the disk would stay
    // hidden after a crash: its record is flushed before it moves.
    // A record told to be followed at once goes to the disk with the next.
    if (!append(record(item.path, entry), users && !item.followed)) {
        m_refusal = "the journal " + m_path + " cannot record it: " + std::strerror(errno);
        if (users)
            report(replaced + " is not replaced: " + m_refusal);
        return false;
    }
    m_live[item.path].push_back(entry);
    return true;
}

std::string TemporaryJournal::FileName(int pid)
{
    return JOURNAL_PREFIX + std::to_string(pid) + JOURNAL_SUFFIX;
}

void TemporaryJournal::cleanUp(const std::string& folder, const TakeOver& takeOver, const Tell& told)
{
    const Tell unsettled = [&told](const Unsettled& item) {
        tellUnsettled(item);
        if (told)
            told(item);
    };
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
            if (!settle(path, entries, unsettled, told))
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

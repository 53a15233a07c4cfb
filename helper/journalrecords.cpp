#include "helper/journalrecords.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "rt/files/posixpath.h"

namespace helper::journal {

namespace {

constexpr const char* JOURNAL_PREFIX = "tovarin-helper-";
constexpr const char* JOURNAL_SUFFIX = ".journal";
// A journal being rewritten, until it is renamed over the journal.
constexpr const char* FRESH_SUFFIX = "-new";
// Each record is a kind byte, the item's identity ("device:inode:") for
// all but MADE and GONE, and the path, ended by a NUL (a path holds no NUL,
// but may hold a line end). An item of the user's has where it belongs in a
// second NUL-ended field; a moved item also the identity of that place's
// folder (after its own) and the name it was going to, in a third field.
// Items of the user's also have their type, size and modification time
// (seconds, nanoseconds) after those numbers (MOVING_DETAILED,
// OLD_DETAILED) when they were known as the item took its hidden name.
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
    if (entry.kind == TEMPORARY || entry.kind == OLD || entry.kind == MOVING)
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
    return kind == MADE || kind == GONE || kind == TEMPORARY || kind == MOVING || kind == OLD;
}

int fieldsAfter(char kind)
{
    switch (kind) {
    case MOVING:
        return 2;
    case OLD:
        return 1;
    default:
        return 0;
    }
}

} // namespace

bool isUsers(const Entry& entry)
{
    return entry.kind == MOVING || entry.kind == OLD;
}

void report(const std::string& text)
{
    std::fprintf(stderr, "TovarinHelper: %s\n", text.c_str());
}

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

bool sameIdentity(const Entry& entry, const struct stat& st)
{
    return entry.device == static_cast<unsigned long long>(st.st_dev)
           && entry.inode == static_cast<unsigned long long>(st.st_ino);
}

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

rt::Result<rt::File> rewrite(const rt::Folder& folder, const std::string& name, const std::string& text)
{
    const std::string fresh = name + FRESH_SUFFIX;
    auto file = folder.openItem(fresh, rt::OpenAs::MakeOrEmpty);
    if (!file)
        return file.error();
    rt::Result<void> done = file.value().lock();
    if (done)
        done = file.value().write(text);
    if (done)
        done = file.value().syncData();
    if (done)
        done = folder.replace(fresh, folder, name);
    if (!done) {
        (void)folder.remove(fresh);
        return done.error();
    }
    (void)folder.sync();
    return file;
}

std::string FileName(int pid)
{
    return JOURNAL_PREFIX + std::to_string(pid) + JOURNAL_SUFFIX;
}

} // namespace helper::journal

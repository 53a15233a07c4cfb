// App.ExecZipArchive: the zip order, which makes one zip archive of the
// order's items.
#include "helper/appcore.h"

#include <cerrno>
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>
#include <zlib.h>

#include "rt/files/copyengine.h"
#include "helper/names.h"
#include "helper/zipprogram.h"
#include "rt/core/thread.h"
#include "rt/files/file.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"
#include "rt/files/volumes.h"
#include "rt/io/process.h"

namespace helper {

namespace {

constexpr const char* ZIP_PROGRAM = "/usr/bin/zip";

std::string& zipProgram()
{
    static std::string program = ZIP_PROGRAM;
    return program;
}

// A picked item as the order took it: which item, and of which kind.
struct PickedItem {
    rt::ItemId id;
    mode_t type = 0; // st_mode & S_IFMT
};

// One run of zip: the folder it works in, opened when the order took its
// items (zip is started in that very folder, never by its path), and the
// items' paths relative to it, with each item as the order took it, so
// that one replaced since (a picked folder swapped for a link, or one
// reached through a folder swapped since) is known.
struct ZipGroup {
    std::shared_ptr<const rt::Folder> base;
    std::string folder; // where `base` lay when it was opened, for messages
    std::vector<std::string> items;
    std::map<std::string, PickedItem> picked;
};

std::string relativeTo(const std::string& path, const std::string& folder)
{
    if (path == folder)
        return ".";
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

// The folder that holds the volume on which `place` lies: zip works there
// for an item outside the source folder, so the archive holds the volume's
// name and the path on it.
std::string volumeHolder(const std::string& place)
{
    std::string mount = "/";
    for (const rt::VolumeMount& volume : rt::VolumeTable())
        if (rt::isWithin(place, volume.posixPath) && volume.posixPath.size() >= mount.size())
            mount = volume.posixPath;
    return rt::parentPath(mount);
}

void addToGroups(std::vector<ZipGroup>& groups, ZipGroup place)
{
    for (ZipGroup& group : groups)
        if (group.base->id() == place.base->id() && group.folder == place.folder) {
            group.items.push_back(place.items.front());
            group.picked.insert(place.picked.begin(), place.picked.end());
            return;
        }
    groups.push_back(std::move(place));
}

// The word zip is given for an item: its path from zip's working folder,
// after "./" when it begins with "-". After "--" zip still reads a lone "-"
// as its standard input; "./-" is the item, and zip stores it without the
// "./".
std::string zipArgument(const std::string& relative)
{
    return relative.starts_with('-') ? "./" + relative : relative;
}

// zip holds one open folder for each level it descends, and leaves out in
// silence what lies below the level where it runs out of descriptors.
// While it walks, it keeps only its standard input, output and error open
// beside those folders (Info-ZIP 3.0; it opens the archive and the files
// once the walk is done), and it inherits no other descriptor of ours.
constexpr rlim_t ZIP_OWN_DESCRIPTORS = 3;

// What an archive is to hold under one name: its kind ('d' a folder, 'l'
// a link, 'f' a file), its size and the CRC-32 of its data (of a link: its
// target), as zip stores them.
struct StoredEntry {
    char kind = 'f';
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    // The working folder of the group it was found in, for the failure told
    // (the group outlives the check of the archive).
    const std::string* folder = nullptr;
    // Where its name stands in StoredEntries' text.
    std::size_t nameAt = 0;
    std::size_t nameSize = 0;
    bool operator==(const StoredEntry& other) const
    {
        return kind == other.kind && size == other.size && crc == other.crc;
    }
};

// What an archive is to hold, each entry under its name (a folder's ending
// in "/"), in the order the walks found them. zip walks as they do (an item,
// then its folder's listing in the listing's order, each folder as it is
// met) and appends each run's entries, so its archive holds them in that
// order; the check goes along both and looks a name up only where they part
// (an index made then). The names stand in one run of text: no allocation
// for each of many small files, and both are read front to back.
class StoredEntries final {
public:
    // Notes `entry`, stored under `prefix` + "/" + `name` (`name` alone
    // for an empty prefix), with a "/" after a folder's name.
    void add(std::string_view prefix, std::string_view name, StoredEntry entry)
    {
        entry.nameAt = m_names.size();
        if (!prefix.empty()) {
            m_names += prefix;
            m_names += '/';
        }
        m_names += name;
        if (entry.kind == 'd')
            m_names += '/';
        entry.nameSize = m_names.size() - entry.nameAt;
        m_entries.push_back(entry);
        m_index.clear();
    }

    // The entry stored under `name`, or nullptr. `next` is where the
    // archive's order says it stands; it moves on past the entry found.
    const StoredEntry* find(std::string_view name, std::size_t& next) const
    {
        if (next < m_entries.size() && nameOf(m_entries[next]) == name)
            return &m_entries[next++];
        if (m_index.empty())
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                m_index.insert_or_assign(nameOf(m_entries[i]), i);
        const auto it = m_index.find(name);
        if (it == m_index.end())
            return nullptr;
        next = it->second + 1;
        return &m_entries[it->second];
    }

private:
    std::string_view nameOf(const StoredEntry& entry) const
    {
        return std::string_view(m_names).substr(entry.nameAt, entry.nameSize);
    }

    std::string m_names;
    std::vector<StoredEntry> m_entries;
    // Each name's entry (the last one of a name), made at the first name
    // met out of order.
    mutable std::unordered_map<std::string_view, std::size_t> m_index;
};

// What the walk of one group met.
struct GroupSurvey {
    // The first item zip could not reach whole: "path: reason". zip names
    // every item by its path and leaves out in silence what it cannot reach
    // so (a path longer than the kernel takes, a folder it cannot open).
    std::optional<std::string> unreachable;
    // The most folders zip holds open at once: the levels of the deepest
    // folder below an item, the item counted.
    rlim_t deepest = 0;
    std::string deepestPath;
    // The entries zip is to store: every folder, file and link of the items
    // (zip leaves pipes and devices out, telling it; a socket fails it).
    std::uint64_t entries = 0;
};

// True for the kinds of item zip stores.
bool storedKind(mode_t mode)
{
    return S_ISDIR(mode) || S_ISREG(mode) || S_ISLNK(mode);
}

// True when a folder above `path` is among `listed`: zip stores it once,
// with the listed folder.
bool listedAbove(const std::string& path, const std::set<std::string>& listed)
{
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (listed.contains(path.substr(0, slash)))
            return true;
    return false;
}

// CRC-32 as zip keeps it (the polynomial 0xEDB88320, reflected), by zlib's
// word-at-a-time code: a byte-wise table made the walk a third of zip's time.
class Crc32 {
public:
    void add(const char* data, std::size_t size)
    {
        m_crc = ::crc32_z(m_crc, reinterpret_cast<const Bytef*>(data), size);
    }
    std::uint32_t value() const { return static_cast<std::uint32_t>(m_crc); }

private:
    uLong m_crc = ::crc32_z(0, Z_NULL, 0);
};

// The buffer a walk reads files through, made once (unfilled) per walk.
using ReadBuffer = std::unique_ptr<char[]>;
constexpr std::size_t READ_BUFFER_SIZE = std::size_t{1} << 20;

// Reads what zip stores of one item of the walk, a file or a link, in its
// open folder: its size and CRC-32, the file read through a descriptor
// checked to be a regular file and the item looked at (`looked`, its lstat;
// nullptr when the folder's listing said a regular file). An error number
// on failure. A file is read up to the size it has when opened: should it
// grow meanwhile, zip stores another size, and the archive is refused.
int readStored(const rt::Folder& folder, const std::string& name, const struct stat* looked, ReadBuffer& buffer,
               StoredEntry& entry)
{
    Crc32 crc;
    if (looked && S_ISLNK(looked->st_mode)) {
        const auto target = folder.readLink(name);
        if (!target)
            return target.error().code;
        crc.add(target.value().data(), target.value().size());
        entry.kind = 'l';
        entry.size = target.value().size();
        entry.crc = crc.value();
        return 0;
    }
    // Opened as the regular file it was looked at as (a pipe there without
    // waiting for a writer); anything else in its place now (a folder, a
    // device) is an item changed since.
    const auto opened = folder.openItem(name, rt::OpenAs::Read);
    if (!opened) {
        const int error = opened.error().code;
        return error == EISDIR || error == EINVAL ? EAGAIN : error;
    }
    const rt::File& file = opened.value();
    const auto now = file.look();
    if (!now)
        return now.error().code;
    if ((looked && rt::idOf(now.value()) != rt::idOf(*looked)) || !S_ISREG(now.value().st_mode))
        return EAGAIN;
    if (!buffer)
        buffer = std::make_unique_for_overwrite<char[]>(READ_BUFFER_SIZE);
    std::uint64_t size = 0;
    while (size < static_cast<std::uint64_t>(now.value().st_size)) {
        const auto n = file.readSome(buffer.get(), READ_BUFFER_SIZE);
        if (!n)
            return n.error().code;
        if (n.value() == 0)
            break;
        crc.add(buffer.get(), n.value());
        size += n.value();
    }
    entry.kind = 'f';
    entry.size = size;
    entry.crc = crc.value();
    return 0;
}

// A folder of the walk being read, and where its listing stands.
struct SurveyedFolder {
    std::string path;   // as zip names it
    std::string stored; // the name its entries begin with ("" for ".")
    std::vector<rt::FolderEntry> entries;
    std::size_t next = 0;
    rlim_t level = 0;
};

// Walks the group's items as zip will, and notes in `stored` what the
// archive is to hold of them: each name with its kind, size and CRC-32. The
// walk goes from the group's folder as the order opened it (zip's working
// folder), through folders opened and checked (rt::FolderChain: a few descriptors,
// any depth), never through a link, as zip -y does not follow one. An item
// that vanished meanwhile is left alone: zip will not find it either. What
// zip then stores is held against this (archiveMismatch), so that an archive
// holds nothing from outside the picked items whatever zip's paths lead to.
// Without `stored` the walk only looks at the picked items themselves (each
// reached, and still the item the order took) and reads nothing: that look
// comes before zip starts; the reading walk runs beside zip (`stop` ends it
// early, its findings then unused) and is the one that finds how deep zip
// must go and what it cannot reach.
GroupSurvey surveyGroup(const ZipGroup& group, StoredEntries* stored, std::stop_token stop = {})
{
    GroupSurvey survey;
    const auto unreachable = [&group](const std::string& relative, int error) {
        return rt::joinPath(group.folder, relative) + ": "
               + (error == EAGAIN ? std::string("changed while zipped") : std::string(std::strerror(error)));
    };
    ReadBuffer buffer;
    // Notes the item `name` of `folder`, stored under `prefix` + "/" +
    // `name`; `parent` is the path zip names its folder by (nullptr for
    // zip's working folder). `st`: the item's lstat, or nullptr for a
    // regular file by the listing.
    const auto note = [&](const rt::Folder& folder, const std::string& name, const std::string* parent,
                          std::string_view prefix, const struct stat* st) -> bool {
        if (st && !storedKind(st->st_mode))
            return true;
        StoredEntry entry;
        entry.folder = &group.folder;
        if (st && S_ISDIR(st->st_mode)) {
            entry.kind = 'd';
        } else if (const int error = readStored(folder, name, st, buffer, entry); error != 0) {
            if (error == ENOENT)
                return true;
            survey.unreachable = unreachable(parent ? *parent + "/" + name : name, error);
            return false;
        }
        ++survey.entries;
        stored->add(prefix, name, entry);
        return true;
    };
    const std::set<std::string> listed(group.items.begin(), group.items.end());
    std::set<std::string> counted;
    const auto stopped = [&survey, &stop] {
        if (!stop.stop_requested())
            return false;
        survey.unreachable = "stopped";
        return true;
    };
    for (const std::string& item : group.items) {
        if (stopped())
            return survey;
        const std::string argument = zipArgument(item);
        if (argument.size() >= PATH_MAX) {
            survey.unreachable = unreachable(item, ENAMETOOLONG);
            return survey;
        }
        if (listedAbove(item, listed) || !counted.insert(item).second)
            continue;
        // The item's own folder, reached one folder at a time: a link on
        // the way is no folder of the picked ones.
        rt::FolderChain chain(*group.base);
        const std::string parent = item.find('/') == std::string::npos ? std::string() : rt::parentPath(item);
        const std::string name = parent.empty() ? item : rt::baseName(item);
        bool reached = true;
        for (std::size_t from = 0; reached && from < parent.size();) {
            std::size_t slash = parent.find('/', from);
            if (slash == std::string::npos)
                slash = parent.size();
            auto entered = chain.enter(parent.substr(from, slash - from), parent.substr(0, slash));
            if (!entered) {
                if (entered.error().code == ENOENT)
                    reached = false;
                else {
                    survey.unreachable = unreachable(parent.substr(0, slash), entered.error().code);
                    return survey;
                }
            }
            from = slash + 1;
        }
        if (!reached)
            continue;
        // The innermost folder of the walk, to act in.
        auto inner = chain.current();
        if (!inner) {
            survey.unreachable = unreachable(parent.empty() ? "." : parent, inner.error().code);
            return survey;
        }
        const auto looked = inner.value().look(name);
        if (!looked)
            continue;
        const struct stat st = looked.value();
        // Another item in the picked one's place (a picked folder swapped
        // for a link) is none of the picked items: no archive of it.
        if (const auto picked = group.picked.find(item);
            picked != group.picked.end()
            && (picked->second.id != rt::idOf(st) || picked->second.type != (st.st_mode & S_IFMT))) {
            survey.unreachable = unreachable(item, EAGAIN);
            return survey;
        }
        if (!stored)
            continue;
        // The working folder itself is no entry of its own.
        if (item != "." && !note(inner.value(), name, parent.empty() ? nullptr : &parent, parent, &st))
            return survey;
        if (!S_ISDIR(st.st_mode))
            continue;
        std::vector<SurveyedFolder> folders;
        const auto enter = [&](const std::string& folderName, const std::string& path, const std::string& as,
                               const struct stat& seen, rlim_t level) -> bool {
            if (level > survey.deepest) {
                survey.deepest = level;
                survey.deepestPath = path;
            }
            auto opened = chain.enter(folderName, path, &seen);
            int error = opened ? 0 : opened.error().code;
            if (opened) {
                auto entered = chain.current();
                auto listing =
                    entered ? entered.value().list() : rt::Result<std::vector<rt::FolderEntry>>(entered.error());
                if (listing) {
                    folders.push_back({path, as, std::move(listing.value()), 0, level});
                    inner = std::move(entered);
                    return true;
                }
                error = listing.error().code;
                (void)chain.leave();
            }
            if (error == ENOENT)
                return true;
            survey.unreachable = unreachable(path, error);
            return false;
        };
        if (item == ".") {
            survey.deepest = std::max<rlim_t>(survey.deepest, 1);
            auto entries = group.base->list();
            if (!entries) {
                survey.unreachable = entries.error().message;
                return survey;
            }
            folders.push_back({".", "", std::move(entries.value()), 0, 1});
        } else if (!enter(name, argument, item, st, 1)) {
            return survey;
        }
        const bool inBase = item == ".";
        while (!folders.empty()) {
            if (stopped())
                return survey;
            SurveyedFolder& folder = folders.back();
            if (folder.next == folder.entries.size()) {
                folders.pop_back();
                if (!(inBase && folders.empty())) {
                    if (auto left = chain.leave(); !left) {
                        survey.unreachable = left.error().message;
                        return survey;
                    }
                    if (!folders.empty())
                        inner = chain.current();
                    if (!inner) {
                        survey.unreachable = unreachable(folders.back().path, inner.error().code);
                        return survey;
                    }
                }
                continue;
            }
            const rt::FolderEntry& childEntry = folder.entries[folder.next++];
            const std::string& childName = childEntry.name;
            // zip's path of it, made only where it is needed.
            if (folder.path.size() + 1 + childName.size() >= PATH_MAX) {
                survey.unreachable = unreachable(folder.path + "/" + childName, ENAMETOOLONG);
                return survey;
            }
            // A regular file by the listing is opened at once (and must be
            // one); anything else is looked at first.
            if (childEntry.file) {
                if (!note(inner.value(), childName, &folder.path, folder.stored, nullptr))
                    return survey;
                continue;
            }
            const auto childLooked = inner.value().look(childName);
            if (!childLooked)
                continue;
            const struct stat seen = childLooked.value();
            const rlim_t level = folder.level + 1;
            if (!note(inner.value(), childName, &folder.path, folder.stored, &seen))
                return survey;
            if (S_ISDIR(seen.st_mode)
                && !enter(childName, folder.path + "/" + childName,
                          folder.stored.empty() ? childName : folder.stored + "/" + childName, seen, level))
                return survey;
        }
    }
    return survey;
}

// The number of `size` bytes (at most 8) stored least significant first,
// as a zip archive stores every number; read as one word where the machine
// stores its own that way (each of the archive's entries takes a dozen).
std::uint64_t littleEndian(const unsigned char* bytes, int size)
{
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, static_cast<std::size_t>(size));
        return value;
    }
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// What a zip archive's end record says: how many entries it has, and where
// its central directory stands and how long it is.
struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t directoryAt = 0;
    std::uint64_t directorySize = 0;
};

// Reads exactly `size` bytes at `offset` of `file`; false when it cannot.
bool readWhole(const rt::File& file, unsigned char* buffer, std::size_t size, off_t offset)
{
    for (std::size_t done = 0; done < size;) {
        const auto n =
            file.readAt(reinterpret_cast<char*>(buffer) + done, size - done, offset + static_cast<off_t>(done));
        if (!n || n.value() == 0)
            return false;
        done += n.value();
    }
    return true;
}

// The end record of the zip archive open as `file`, `size` bytes long, with
// the large-archive record's figures where it has one (65,535 entries or
// more, or a directory past 4 GiB); nothing when it cannot be read.
std::optional<EndRecord> endRecord(const rt::File& file, off_t size)
{
    constexpr std::size_t END_RECORD = 22;
    constexpr std::size_t LARGE_LOCATOR = 20;
    constexpr std::size_t LARGE_RECORD = 56;
    constexpr std::uint64_t LARGE = 0xFFFFFFFF;
    if (size < static_cast<off_t>(END_RECORD))
        return std::nullopt;
    // The end record, after which only the archive's comment (at most
    // 65,535 bytes) may stand, and the locator of the large-archive record
    // before it.
    const std::size_t tail = std::min<std::size_t>(size, END_RECORD + 0xFFFF + LARGE_LOCATOR);
    std::vector<unsigned char> bytes(tail);
    if (!readWhole(file, bytes.data(), tail, size - static_cast<off_t>(tail)))
        return std::nullopt;
    for (std::size_t at = tail - END_RECORD + 1; at-- > 0;) {
        if (littleEndian(&bytes[at], 4) != 0x06054b50)
            continue;
        EndRecord end{littleEndian(&bytes[at + 10], 2), littleEndian(&bytes[at + 16], 4),
                      littleEndian(&bytes[at + 12], 4)};
        const bool large = end.entries == 0xFFFF || end.directoryAt == LARGE || end.directorySize == LARGE;
        if (!large || at < LARGE_LOCATOR || littleEndian(&bytes[at - LARGE_LOCATOR], 4) != 0x07064b50)
            return end;
        const auto recordAt = static_cast<off_t>(littleEndian(&bytes[at - LARGE_LOCATOR + 8], 8));
        unsigned char record[LARGE_RECORD];
        if (!readWhole(file, record, LARGE_RECORD, recordAt) || littleEndian(record, 4) != 0x06064b50)
            return std::nullopt;
        end.entries = littleEndian(record + 32, 8);
        end.directorySize = littleEndian(record + 40, 8);
        end.directoryAt = littleEndian(record + 48, 8);
        return end;
    }
    return std::nullopt;
}

// The number of entries of the zip archive `archive`; nothing when it cannot
// be read.
std::optional<std::uint64_t> archiveEntries(const rt::Folder& folder, const std::string& archive)
{
    const auto file = folder.openItem(archive, rt::OpenAs::Read);
    const auto st = file ? file.value().look() : rt::Result<struct stat>(file.error());
    if (!st)
        return std::nullopt;
    const std::optional<EndRecord> end = endRecord(file.value(), st.value().st_size);
    if (!end)
        return std::nullopt;
    return end->entries;
}

// Holds the archive `archive` against what the walks found (`expected`):
// each entry must be a picked item of the same kind, size and CRC-32, so
// that an archive never holds a thing from outside them (a folder swapped
// for a link while zip ran leads zip's paths elsewhere). The failure to
// tell, or nothing when every entry is one of the picked items. Entries
// left out are counted by the caller.
std::optional<std::string> archiveMismatch(const rt::Folder& folder, const std::string& archive,
                                           const StoredEntries& expected)
{
    constexpr std::size_t ENTRY_RECORD = 46;
    constexpr std::uint64_t LARGE = 0xFFFFFFFF;
    const std::string unreadable = folder.pathOf(archive) + ": the archive zip made cannot be read";
    const auto file = folder.openItem(archive, rt::OpenAs::Read);
    const auto looked = file ? file.value().look() : rt::Result<struct stat>(file.error());
    if (!looked)
        return unreadable;
    const off_t archiveSize = looked.value().st_size;
    const std::optional<EndRecord> end = endRecord(file.value(), archiveSize);
    if (!end || end->directoryAt + end->directorySize > static_cast<std::uint64_t>(archiveSize))
        return unreadable;
    const std::uint64_t directorySize = end->directorySize;
    // Read over as it is made: a megabyte for 10,000 entries, not worth
    // filling first.
    const auto directory = std::make_unique_for_overwrite<unsigned char[]>(directorySize);
    if (directorySize > 0
        && !readWhole(file.value(), directory.get(), directorySize, static_cast<off_t>(end->directoryAt)))
        return unreadable;
    // Where the walks' order says the next entry stands.
    std::size_t walkedNext = 0;
    for (std::size_t at = 0; at + ENTRY_RECORD <= directorySize;) {
        const unsigned char* entry = &directory[at];
        if (littleEndian(entry, 4) != 0x02014b50)
            return unreadable;
        const std::uint64_t madeBy = littleEndian(entry + 4, 2);
        StoredEntry found;
        found.crc = static_cast<std::uint32_t>(littleEndian(entry + 16, 4));
        found.size = littleEndian(entry + 24, 4);
        const std::size_t nameLength = littleEndian(entry + 28, 2);
        const std::size_t extraLength = littleEndian(entry + 30, 2);
        const std::size_t commentLength = littleEndian(entry + 32, 2);
        const auto mode = static_cast<mode_t>(littleEndian(entry + 38, 4) >> 16);
        const std::size_t next = at + ENTRY_RECORD + nameLength + extraLength + commentLength;
        if (next > directorySize)
            return unreadable;
        const std::string_view name(reinterpret_cast<const char*>(entry + ENTRY_RECORD), nameLength);
        // A size past 4 GiB stands in the large-archive extra field.
        if (found.size == LARGE)
            for (std::size_t x = ENTRY_RECORD + nameLength; x + 4 <= ENTRY_RECORD + nameLength + extraLength;) {
                const std::size_t length = littleEndian(entry + x + 2, 2);
                if (littleEndian(entry + x, 2) == 0x0001 && length >= 8) {
                    found.size = littleEndian(entry + x + 4, 8);
                    break;
                }
                x += 4 + length;
            }
        if (madeBy >> 8 == 3 && mode != 0)
            found.kind = S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : 'f';
        else
            found.kind = name.ends_with('/') ? 'd' : 'f';
        if (found.kind == 'd')
            found.size = found.crc = 0;
        const StoredEntry* walked = expected.find(name, walkedNext);
        if (!walked)
            return "the archive would hold \"" + std::string(name) + "\", which is none of the picked items";
        if (!(*walked == found)) {
            const std::string_view path = name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
            return rt::joinPath(*walked->folder, std::string(path)) + ": changed while zipped";
        }
        at = next;
    }
    return std::nullopt;
}

// The open-file limit raised to its ceiling while it lives, so that zip,
// which inherits it, can descend as deep as the system lets it; put back
// afterwards, so that the rest of the run keeps the limit it was given.
class RaisedFileLimit final {
public:
    RaisedFileLimit()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        rlimit raised = m_saved;
        raised.rlim_cur = m_saved.rlim_max;
        m_raised = m_saved.rlim_cur < m_saved.rlim_max && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~RaisedFileLimit()
    {
        if (m_raised)
            (void)::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    RaisedFileLimit(const RaisedFileLimit&) = delete;
    RaisedFileLimit& operator=(const RaisedFileLimit&) = delete;

    // The limit zip starts with.
    rlim_t Current() const
    {
        rlimit now{};
        return ::getrlimit(RLIMIT_NOFILE, &now) == 0 ? now.rlim_cur : RLIM_INFINITY;
    }

private:
    rlimit m_saved{};
    bool m_raised = false;
};

// Two picked items that the archive would hold under one path (or one under
// the other's folder), from different working folders: ~/Backup/Stick and
// the volume Stick's Photos, say. zip's later run would replace the
// earlier's entries. The reason to tell, or nothing when every item has a
// path of its own.
std::optional<std::string> sharedStoredPath(const std::vector<ZipGroup>& groups)
{
    // Each stored path, and each folder above one, with the group that put
    // it there first.
    std::map<std::string, std::size_t> stored;
    std::map<std::string, std::pair<std::size_t, std::string>> above;
    const auto clash = [&groups](std::size_t earlier, const std::string& earlierPath, std::size_t later,
                                 const std::string& laterPath) {
        return rt::joinPath(groups[later].folder, laterPath) + ": the archive would store it as \"" + laterPath
               + "\", over " + rt::joinPath(groups[earlier].folder, earlierPath) + " stored as \"" + earlierPath
               + "\"";
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& path : groups[g].items) {
            if (path == ".")
                continue;
            if (const auto it = stored.find(path); it != stored.end() && it->second != g)
                return clash(it->second, path, g, path);
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                if (const auto it = stored.find(path.substr(0, slash)); it != stored.end() && it->second != g)
                    return clash(it->second, it->first, g, path);
            if (const auto it = above.find(path); it != above.end() && it->second.first != g)
                return clash(it->second.first, it->second.second, g, path);
        }
        for (const std::string& path : groups[g].items) {
            stored.emplace(path, g);
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                above.emplace(path.substr(0, slash), std::pair{g, path});
        }
    }
    return std::nullopt;
}

// One zip order: the run's order in hand, made into one archive in the
// destination folder opened once at its start. zip builds the archive, and
// its own temporary file, inside a hidden work folder of the destination;
// only a complete archive that matches the walks of the picked items comes
// out, under a free name. Every failure is told through the run, and the
// work folder goes whatever the end. Made for one order and run once.
class ZipOrder final {
public:
    ZipOrder(AppCore& run, shared::Order order)
        : m_run(run)
        , m_order(std::move(order))
    {
    }
    ZipOrder(const ZipOrder&) = delete;
    ZipOrder& operator=(const ZipOrder&) = delete;

    // Carries the order out; returns once the archive is placed, or the
    // order failed (told) or was stopped.
    void Run();

private:
    // The checks before the order starts, the source folder opened and
    // every item taken (take), and the destination opened; false when the
    // order is dropped (told).
    bool start();
    // The order's first look at the item `colonPath`: its folder opened
    // (links on the order's path followed this once), the item looked at
    // there and noted by its identity and kind, and the folder zip is to
    // work in for it, opened now. What zip then reads is held against
    // that. Nothing when the item is gone or cannot be reached.
    std::optional<ZipGroup> take(const std::string& colonPath, bool alone);
    // The folder `path`, opened once for the order, the first time it is
    // asked for.
    std::shared_ptr<const rt::Folder> opened(const std::string& path);
    // The taken items in groups, each with the folder zip works in,
    // reported one by one, and the archive's name; false when there is
    // nothing to archive or a stop.
    bool gather();
    // The hidden work folder made and entered through the destination;
    // false (told) when it cannot be.
    bool makeWorkFolder();
    // zip run on one group, and the archive held against the walk beside
    // it; false when the order ends there (told, or stopped).
    bool zipGroup(const ZipGroup& group, const RaisedFileLimit& fileLimit);
    // Tells the order's failure, the work folder gone.
    void fail(const std::string& reason);
    // Removes the work folder and what it holds.
    void discard();

    AppCore& m_run;
    // The order as TovarinHelper read it (app/common/order.h).
    const shared::Order m_order;
    // The folder the items were picked from, opened at the order's start,
    // and where it lay then.
    std::shared_ptr<const rt::Folder> m_source;
    std::string m_sourcePlace;
    // The folders opened for the order (zip's working folders, the last
    // item's own folder), by the path they were opened by.
    std::map<std::string, std::shared_ptr<const rt::Folder>> m_opened;
    // Each item of the list as the order took it (none: gone), with the
    // name it is shown by.
    std::vector<std::pair<std::optional<ZipGroup>, std::string>> m_taken;
    std::string m_destinationPath;
    std::shared_ptr<const rt::Folder> m_into;
    std::vector<ZipGroup> m_groups;
    std::string m_archiveName;
    std::string m_workName;
    std::string m_workFolder;
    std::optional<rt::Folder> m_work;
    std::string m_archiveFile;
    // What the archive is to hold, as the reading walks found it.
    StoredEntries m_stored;
    std::uint64_t m_expectedEntries = 0;
};

void ZipOrder::Run()
{
    if (!start() || !gather())
        return;

    // The numbered name is only the first try: should the name be taken by
    // the time the archive is complete, the next free one is used.
    rt::engine::Target target{m_destinationPath,
                              [name = m_archiveName](int n) { return LinuxName(NumberedName(name, n)); },
                              0,
                              rt::engine::Clash::Number,
                              nullptr,
                              m_into};
    while (m_into->holds(target.names(target.first))) {
        ++target.first;
        rt::Yield();
    }

    // Each picked item keeps its own place in the archive, or none is made
    // (docs/decisions.md).
    if (const auto reason = sharedStoredPath(m_groups)) {
        m_run.ReportFailure(m_archiveName, *reason);
        return;
    }
    if (!makeWorkFolder())
        return;
    const RaisedFileLimit fileLimit;
    for (const ZipGroup& group : m_groups)
        if (!zipGroup(group, fileLimit))
            return;
    // Every entry one of the picked items, as the walks found it, or no
    // archive.
    if (const auto mismatch = archiveMismatch(*m_work, m_archiveFile, m_stored)) {
        fail(*mismatch);
        return;
    }
    // zip writes the archive through a private temporary file (mode 0600);
    // it gets the mode of a file the user creates, as cp or an editor gives.
    (void)m_work->setMode(m_archiveFile, 0666 & ~rt::creationMask());
    if (auto placed = rt::engine::PlaceItem(*m_work, m_archiveFile, target); !placed)
        m_run.ReportFailure(m_archiveName, placed.error().message);
    discard();
}

bool ZipOrder::start()
{
    if (!m_run.sourceFolderStands(m_order))
        return false;
    // The folder the items were picked from is opened at once, as it is
    // looked at first, and held for the whole order.
    if (!m_order.SelectedFileListsPath.empty()) {
        auto source = rt::Folder::open(rt::GetFolderItem(m_order.SelectedFileListsPath).ShellPath());
        auto place = source ? source.value().place() : rt::Result<std::string>(source.error());
        if (!place) {
            m_run.ReportFailure(rt::LastColonName(m_order.SelectedFileListsPath),
                                place.error().message + "; the order was not carried out");
            return false;
        }
        m_sourcePlace = place.value();
        m_source = std::make_shared<const rt::Folder>(std::move(source.value()));
    }
    // The archive goes into the named folder or nowhere.
    const rt::FolderItem destination = m_run.destinationFolder(m_order);
    if (destination.IsNil())
        return false;
    m_destinationPath = destination.ShellPath();

    // Every item is taken before any event is let through: what zip reads
    // is held against the items as they stood at the order's first look at
    // them (docs/decisions.md).
    const std::vector<std::string>& list = m_order.List;
    for (const std::string& entry : list) {
        const rt::FolderItem item = rt::GetTrueFolderItem(entry);
        m_taken.emplace_back(take(entry, list.size() == 1), item.IsNil() ? std::string() : item.DisplayName());
    }

    const int total = static_cast<int>(list.size());
    m_run.ProcessProgress(total, 0, "");
    // A listed alias counts as the folder it points to, as it is the folder
    // the user sees in the list.
    if (!m_run.destinationAllowed(m_order, true))
        return false;
    m_into = m_run.openDestination(m_order, destination);
    return m_into != nullptr;
}

std::shared_ptr<const rt::Folder> ZipOrder::opened(const std::string& path)
{
    if (const auto it = m_opened.find(path); it != m_opened.end())
        return it->second;
    auto folder = rt::Folder::open(path);
    if (!folder)
        return nullptr;
    return m_opened[path] = std::make_shared<const rt::Folder>(std::move(folder.value()));
}

std::optional<ZipGroup> ZipOrder::take(const std::string& colonPath, bool alone)
{
    const rt::FolderItem item = rt::GetTrueFolderItem(colonPath);
    if (item.IsNil())
        return std::nullopt;
    const std::string path = item.ShellPath();
    const std::shared_ptr<const rt::Folder> holder = opened(rt::parentPath(path));
    const std::string name = rt::baseName(path);
    const auto looked = holder ? holder->look(name) : rt::Result<struct stat>(rt::Error{path, ENOENT});
    const auto holderPlace = holder ? holder->place() : rt::Result<std::string>(rt::Error{path, ENOENT});
    if (!looked || !holderPlace)
        return std::nullopt;
    const std::string place = rt::joinPath(holderPlace.value(), name);
    ZipGroup group;
    if (alone) {
        // One item is stored under its own name.
        group = {holder, holderPlace.value(), {name}, {}};
    } else if (m_source && place != m_sourcePlace && rt::isWithin(place, m_sourcePlace)) {
        // Inside the source folder: the archive holds its path from there.
        group = {m_source, m_sourcePlace, {relativeTo(place, m_sourcePlace)}, {}};
    } else {
        const std::string folder = volumeHolder(place);
        const std::shared_ptr<const rt::Folder> base = opened(folder);
        if (!base)
            return std::nullopt;
        group = {base, folder, {relativeTo(place, folder)}, {}};
    }
    group.picked.emplace(group.items.front(),
                         PickedItem{rt::idOf(looked.value()), looked.value().st_mode & S_IFMT});
    // Only zip's working folders stay open for the order.
    if (holder != group.base)
        m_opened.erase(rt::parentPath(path));
    return group;
}

bool ZipOrder::gather()
{
    const std::vector<std::string>& list = m_order.List;
    const int total = static_cast<int>(list.size());
    if (total == 0)
        return false;
    if (total == 1) {
        auto& [group, name] = m_taken.front();
        if (!group) {
            m_run.ReportItemGone(list.front());
            return false;
        }
        m_groups.push_back(std::move(*group));
        m_archiveName = ArchiveName(name);
    } else {
        for (int i = 0; i < total; ++i) {
            if (m_run.StopRequested())
                return false;
            auto& [group, name] = m_taken[static_cast<std::size_t>(i)];
            if (group) {
                m_run.ProcessProgress(total, i + 1, name);
                addToGroups(m_groups, std::move(*group));
            } else {
                m_run.ReportItemGone(list[static_cast<std::size_t>(i)]);
            }
            rt::Yield();
        }
        if (m_run.StopRequested())
            return false;
        m_run.ProcessProgress(0, 0, "");
        if (m_groups.empty())
            return false;
        m_archiveName = SEVERAL_ITEMS_ARCHIVE;
    }
    return !m_run.StopRequested();
}

void ZipOrder::fail(const std::string& reason)
{
    discard();
    m_run.ReportFailure(m_archiveName, reason);
}

void ZipOrder::discard()
{
    rt::engine::RemoveTemporary(*m_into, m_workName);
}

bool ZipOrder::makeWorkFolder()
{
    // The folder is made, placed from and removed through the destination
    // as it was opened; zip itself takes paths, so before it starts and
    // before the archive is placed, the work folder's path must still lead
    // to it.
    m_workName = rt::baseName(rt::engine::TemporaryPath(m_destinationPath, "zip"));
    m_workFolder = m_into->pathOf(m_workName);
    rt::engine::NoteTemporary(m_workFolder, true);
    if (auto made = m_into->makeFolder(m_workName, 0700); !made) {
        rt::engine::NoteTemporary(m_workFolder, false);
        m_run.ReportFailure(m_archiveName, made.error().message);
        return false;
    }
    (void)rt::engine::NoteTemporaryMade(*m_into, m_workName);
    auto work = m_into->enter(m_workName);
    if (!work) {
        fail(work.error().message);
        return false;
    }
    m_work.emplace(std::move(work.value()));
    m_archiveFile = LinuxName(m_archiveName);
    return true;
}

bool ZipOrder::zipGroup(const ZipGroup& group, const RaisedFileLimit& fileLimit)
{
    // The picked items are looked at once more before zip starts: one that
    // is another by now (a picked folder swapped for a link), or that cannot
    // be reached, starts no zip. What lies below them is walked beside zip,
    // so that zip's start waits for no walk of the tree.
    std::optional<std::string> refusal = surveyGroup(group, nullptr).unreachable;
    if (auto there = m_work->stillThere(); !refusal && !there)
        refusal = there.error().message;
    if (refusal) {
        fail(*refusal);
        return false;
    }
    // An argument vector, never a shell: "-nw" turns zip's own wildcards
    // off and "--" ends the options, so every name is taken literally.
    // "-y" stores aliases as links: followed, a link to a folder that
    // holds it (or to "..") would make zip walk without end.
    std::vector<std::string> arguments{
        zipProgram(), "-r", "-q", "-nw", "-y", "-b", m_workFolder, m_work->pathOf(m_archiveFile), "--"};
    for (const std::string& item : group.items)
        arguments.push_back(zipArgument(item));
    rt::Process zip;
    // zip ends with the helper whatever ends it: an orphan zip would go
    // on writing a hidden archive that nobody removes.
    zip.SetEndsWithUs(true);
    // zip works in the very folder the order opened, and takes the items
    // by their paths from there: a folder swapped since, on the way to it
    // or in its place, leads it nowhere else.
    if (auto started = zip.Start(arguments, *group.base); !started) {
        fail(started.error().message);
        return false;
    }
    // The files are read for what the archive is to hold while zip
    // runs, by a walk through folders of its own opened without
    // following links. The thread touches only the files and `read`;
    // leaving this block any way stops it and waits for it.
    GroupSurvey read;
    std::promise<void> readEnded;
    const std::future<void> readDone = readEnded.get_future();
    std::jthread reader([&group, this, &read, &readEnded](std::stop_token stop) {
        // A failure of the walk itself (memory) is one more reason the
        // archive is not made, told as the others.
        try {
            read = surveyGroup(group, &m_stored, stop);
        } catch (const std::exception& error) {
            read.unreachable = group.folder + ": " + error.what();
        }
        readEnded.set_value();
    });
    // Why the walk refuses the archive: an item zip cannot reach whole, or
    // a tree deeper than zip can open under the limit it starts with.
    const auto refusalOf = [&read, &group, &fileLimit]() -> std::optional<std::string> {
        if (read.unreachable)
            return read.unreachable;
        if (const rlim_t limit = fileLimit.Current(); read.deepest + ZIP_OWN_DESCRIPTORS > limit)
            return rt::joinPath(group.folder, read.deepestPath) + ": " + std::to_string(read.deepest)
                   + " levels of folders, deeper than zip can open under the open-file limit of "
                   + std::to_string(limit);
        return std::nullopt;
    };
    // zip and the walk are waited for together. A walk that refuses the
    // archive ends zip at once, and a cancel ends both; either throws the
    // archive away with its folder, zip's own temporary file inside it, so
    // zip is killed outright: stopped with SIGTERM it writes "zip error:
    // Interrupted (aborting)" to the helper's standard error, an error
    // nobody made. Errors of a zip that ends by itself stay in sight.
    bool zipEnded = false;
    bool walkEnded = false;
    for (;;) {
        if (!zipEnded)
            zipEnded = zip.Wait(AppCore::POLL_INTERVAL_MS).ok();
        else
            walkEnded = readDone.wait_for(std::chrono::milliseconds(AppCore::POLL_INTERVAL_MS))
                        == std::future_status::ready;
        walkEnded = walkEnded || readDone.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (walkEnded) {
            if (auto refused = refusalOf()) {
                if (!zipEnded) {
                    (void)zip.Signal(SIGKILL);
                    (void)zip.Wait(-1);
                }
                reader.join();
                fail(*refused);
                return false;
            }
        }
        if (zipEnded && walkEnded)
            break;
        if (m_run.keepGoing())
            continue;
        if (!zipEnded) {
            (void)zip.Signal(SIGKILL);
            (void)zip.Wait(-1);
        }
        reader.request_stop();
        reader.join();
        discard();
        return false;
    }
    reader.join();
    if (zip.ExitCode() != 0) {
        fail("zip ended with code " + std::to_string(zip.ExitCode()));
        return false;
    }
    // zip ends with 0 having left out what it could not reach (a folder
    // it could not open, say): the archive must hold every entry the
    // walk found.
    m_expectedEntries += read.entries;
    if (const auto stored = archiveEntries(*m_work, m_archiveFile); !stored || *stored < m_expectedEntries) {
        fail("zip stored " + (stored ? std::to_string(*stored) : std::string("none")) + " of the "
             + std::to_string(m_expectedEntries) + " entries of the picked items");
        return false;
    }
    return true;
}
} // namespace

void SetZipProgram(const std::string& program)
{
    zipProgram() = program.empty() ? std::string(ZIP_PROGRAM) : program;
}

void AppCore::ExecZipArchive(const shared::Order& order)
{
    ZipOrder(*this, order).Run();
}

} // namespace helper

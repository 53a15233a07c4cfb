#include "app/common/destinationcheck.h"

#include <algorithm>

#include "finder/stringutility.h"
#include "rt/files/posixio.h"

namespace shared {

namespace {

// A folder is listed once this many of the order's items lie in it: a
// listing costs about what a tenth of its items' stats would.
constexpr int LIST_FROM = 32;
// ... and only when it is not far larger than the share picked from it (by
// the size the file system gives the folder, some tens of bytes an item):
// a handful of items picked from a huge folder are stat'ed one by one.
constexpr long FOLDER_BYTES_PER_PICKED_ITEM = 512;
// Up to this many listed folders an item's folder is found by comparing.
constexpr std::size_t FEW_LISTED_FOLDERS = 4;

// The colon path of the folder that holds `entry` ("Disk:a:" for
// "Disk:a:b" and "Disk:a:b:"), or "" when it names a volume.
std::string_view colonFolderOf(std::string_view entry)
{
    std::size_t end = entry.size();
    if (end > 0 && entry[end - 1] == ':')
        --end;
    const std::size_t colon = end == 0 ? std::string_view::npos : entry.rfind(':', end - 1);
    return colon == std::string_view::npos ? std::string_view() : entry.substr(0, colon + 1);
}

} // namespace

DestinationCheck::DestinationCheck(const rt::ColonPath& destination, const std::vector<std::string>& entries)
    : m_destination(destination)
{
    const rt::FolderItem folder = rt::GetFolderItem(destination);
    if (folder.IsNil())
        return;
    if (const std::optional<std::string> place = rt::canonicalPath(folder.ShellPath()))
        m_holders = rt::foldersHolding(*place);
    // Without holders no item is ever stat'ed, so nothing is worth listing.
    if (!m_holders.empty())
        listSharedFolders(entries);
}

void DestinationCheck::listSharedFolders(const std::vector<std::string>& entries)
{
    // Views into `entries`, which outlive the counting. Items picked
    // together lie side by side in the list: a run of one folder's items is
    // counted as one, its folder found once.
    std::unordered_map<std::string_view, int> counts;
    std::string_view runFolder;
    int* runCount = nullptr;
    for (const std::string& entry : entries) {
        if (entry.empty())
            continue;
        const std::string_view colonFolder = colonFolderOf(entry);
        if (!runCount || colonFolder != runFolder) {
            runFolder = colonFolder;
            runCount = &counts[colonFolder];
        }
        ++*runCount;
    }
    for (const auto& [colonFolder, count] : counts) {
        if (colonFolder.empty() || count < LIST_FROM)
            continue;
        const std::optional<rt::PosixPath> place = m_places.PlaceOf(rt::ColonPath(std::string(colonFolder)));
        if (!place)
            continue;
        const auto folder = rt::Folder::open(*place);
        if (!folder)
            continue;
        const auto seen = folder.value().look();
        if (!seen || seen.value().st_size > count * FOLDER_BYTES_PER_PICKED_ITEM)
            continue;
        auto listing = folder.value().list();
        if (!listing)
            continue;
        ListedFolder& listed = m_listed[place->text()];
        listed.entries = std::move(listing.value());
        index(listed);
        // Elements of an unordered map stay where they are as it grows.
        m_listedByColon.emplace(std::string(colonFolder), &listed);
    }
}

void DestinationCheck::index(ListedFolder& listed)
{
    // At most half the slots taken, so a search ends soon at a free one.
    std::size_t size = 16;
    while (size < 2 * listed.entries.size())
        size *= 2;
    listed.slots.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < listed.entries.size(); ++i) {
        std::size_t slot = ViewHash{}(listed.entries[i].name) & mask;
        while (listed.slots[slot] != 0)
            slot = (slot + 1) & mask;
        listed.slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

std::optional<DestinationCheck::Listed> DestinationCheck::find(const ListedFolder& listed, std::string_view name)
{
    if (listed.slots.empty())
        return std::nullopt;
    const std::size_t mask = listed.slots.size() - 1;
    for (std::size_t slot = ViewHash{}(name)&mask; listed.slots[slot] != 0; slot = (slot + 1) & mask) {
        const rt::FolderEntry& item = listed.entries[listed.slots[slot] - 1];
        if (item.name == name)
            return item.folder || item.unknown ? Listed::FolderOrUnknown : item.link ? Listed::Link : Listed::Plain;
    }
    return std::nullopt;
}

bool DestinationCheck::plain(Listed kind, bool followAliases)
{
    switch (kind) {
    case Listed::FolderOrUnknown:
        return false;
    case Listed::Link:
        // lstat sees the link itself, never a folder; stat sees its target.
        return !followAliases;
    case Listed::Plain:
        return true;
    }
    return false;
}

bool DestinationCheck::listedAsPlain(const rt::PosixPath& placePath, bool followAliases) const
{
    const std::string& place = placePath.text();
    if (m_listed.empty())
        return false;
    const std::size_t slash = place.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string_view whole(place);
    const auto folder = m_listed.find(whole.substr(0, slash));
    if (folder == m_listed.end())
        return false;
    const std::optional<Listed> item = find(folder->second, whole.substr(slash + 1));
    return item && plain(*item, followAliases);
}

bool DestinationCheck::listedAsPlainByColon(const std::string& entry, bool followAliases) const
{
    // A path ending in ":" names a folder.
    if (m_listedByColon.empty() || entry.empty() || entry.back() == ':')
        return false;
    const std::string_view colonFolder = colonFolderOf(entry);
    if (colonFolder.empty())
        return false;
    // Items are mostly picked from one folder or a few: those are compared
    // (a length and a memcmp) rather than hashed for every item.
    const ListedFolder* listed = nullptr;
    if (m_listedByColon.size() <= FEW_LISTED_FOLDERS) {
        for (const auto& [known, folder] : m_listedByColon)
            if (known == colonFolder)
                listed = folder;
    } else if (const auto found = m_listedByColon.find(colonFolder); found != m_listedByColon.end()) {
        listed = found->second;
    }
    if (!listed)
        return false;
    // The Linux name, as the whole path's turning gives it: a "/" in a
    // colon name is a ":" (copied only then). A name that could name no item
    // ("", ".", "..") is no plain entry of the listing either.
    const std::string_view colonName = std::string_view(entry).substr(colonFolder.size());
    std::string turned;
    if (colonName.find('/') != std::string_view::npos) {
        turned = colonName;
        std::replace(turned.begin(), turned.end(), '/', ':');
    }
    const std::optional<Listed> item = find(*listed, turned.empty() ? colonName : std::string_view(turned));
    return item && plain(*item, followAliases);
}

bool DestinationCheck::Refuses(const rt::ColonPath& entry, bool followAliases) const
{
    return RefusesEntry(entry.text(), followAliases);
}

bool DestinationCheck::RefusesEntry(const std::string& entry, bool followAliases) const
{
    if (entry.empty())
        return false;
    if (finder::utility::StrCompareStartWith(m_destination.text(), entry))
        return true;
    if (m_holders.empty() || listedAsPlainByColon(entry, followAliases))
        return false;
    // The item's place from its path alone: a folder missing on the way
    // makes the stat fail, and stat follows an alias at the end as
    // resolving it would.
    const std::optional<rt::PosixPath> place = m_places.PlaceOf(rt::ColonPath(entry));
    if (!place || listedAsPlain(*place, followAliases))
        return false;
    const std::optional<rt::FolderIdentity> folder = rt::folderAt(place->text(), followAliases);
    return folder && std::find(m_holders.begin(), m_holders.end(), *folder) != m_holders.end();
}

} // namespace shared

#include "app/shared/destinationcheck.h"

#include <algorithm>

#include <sys/stat.h>

#include "finder/stringutility.h"

namespace shared {

DestinationCheck::DestinationCheck(const std::string& destination)
    : m_destination(destination)
{
    const rt::FolderItem folder = rt::GetFolderItem(destination);
    if (folder.IsNil())
        return;
    if (const std::optional<std::string> place = rt::canonicalPath(folder.ShellPath()))
        m_holders = rt::foldersHolding(*place);
}

bool DestinationCheck::Refuses(const std::string& entry, bool followAliases) const
{
    if (entry.empty())
        return false;
    if (finder::utility::StrCompareStartWith(m_destination, entry))
        return true;
    if (m_holders.empty())
        return false;
    // The item's place from its path alone: a folder missing on the way
    // makes the stat fail, and stat follows an alias at the end as
    // resolving it would.
    const std::optional<std::string> place = m_places.PlaceOf(entry);
    struct stat st {};
    return place && (followAliases ? ::stat(place->c_str(), &st) : ::lstat(place->c_str(), &st)) == 0
           && S_ISDIR(st.st_mode)
           && std::find(m_holders.begin(), m_holders.end(), rt::FolderIdentity{st.st_dev, st.st_ino})
                  != m_holders.end();
}

} // namespace shared

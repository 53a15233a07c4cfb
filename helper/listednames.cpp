#include "helper/listednames.h"

#include <algorithm>

#include "rt/files/posixio.h"

namespace helper {

ListedNames::ListedNames(const rt::Folder& folder, int items)
{
    // Every item of the order may add its name.
    m_names.reserve(static_cast<std::size_t>(std::max(items, 0)));
    const auto seen = folder.look();
    if (!seen || seen.value().st_size > items * LIST_BYTES_PER_ITEM || !folder.namesAreExact())
        return;
    // A listing cut short by an error would call taken names free: it
    // fails whole, and the folder counts as not listed.
    const auto listing = folder.list();
    if (!listing)
        return;
    m_names.reserve(listing.value().size() + static_cast<std::size_t>(std::max(items, 0)));
    for (const rt::FolderEntry& item : listing.value())
        m_names.emplace(item.name, 0);
    m_listed = true;
}

ListedNames::ListedNames(const std::string& folder, int items)
{
    if (const auto opened = rt::Folder::open(folder))
        *this = ListedNames(opened.value(), items);
}

void ListedNames::Add(const std::string& linuxName)
{
    if (m_listed)
        m_names.insert_or_assign(linuxName, 0);
}

void ListedNames::AddUnderWay(const std::string& linuxName)
{
    m_names.insert_or_assign(linuxName, m_round);
}

bool ListedNames::UnderWay(const std::string& linuxName) const
{
    const auto it = m_names.find(linuxName);
    return it != m_names.end() && it->second == m_round;
}

} // namespace helper

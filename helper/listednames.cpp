#include "helper/listednames.h"

#include "rt/files/posixio.h"

namespace helper {

ListedNames::ListedNames(const rt::Folder& folder, int items)
{
    const auto seen = folder.look();
    if (!seen || seen.value().st_size > items * LIST_BYTES_PER_ITEM || !folder.namesAreExact())
        return;
    // A listing cut short by an error would call taken names free: it
    // fails whole, and the folder counts as not listed.
    const auto listing = folder.list();
    if (!listing)
        return;
    for (const rt::FolderEntry& item : listing.value())
        m_names.insert(item.name);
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
        m_names.insert(linuxName);
}

} // namespace helper

#pragma once

#include <string>
#include <vector>

#include "rt/files/folderitem.h"
#include "rt/files/posixpath.h"

namespace shared {

// The test that refuses an order whose destination is one of its items or
// lies inside one: as text (the destination's colon path starts with the
// item's) and on disk (the item is a folder that holds the destination's
// real place, so a link on either side is seen through). The destination's
// side is worked out once; each item then costs one stat.
class DestinationCheck {
public:
    // `destination` is the order's colon path of the folder.
    explicit DestinationCheck(const std::string& destination);

    // True when `entry` (a colon path) may not be put at the destination.
    // `followAliases`: an alias picked as the item stands for its target
    // (zip reads through it; copy and move take the link itself).
    bool Refuses(const std::string& entry, bool followAliases) const;

private:
    std::string m_destination;
    rt::ColonPlaces m_places;
    std::vector<rt::FolderIdentity> m_holders;
};

} // namespace shared

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/files/folderitem.h"
#include "rt/files/posixpath.h"

namespace shared {

// The test that refuses an order whose destination is one of its items or
// lies inside one: as text (the destination's colon path starts with the
// item's) and on disk (the item is a folder that holds the destination's
// real place, so a link on either side is seen through). The destination's
// side is worked out once; each item then costs one stat, except an item
// of a folder that many of the order's items share: that folder is listed
// once, and an item it lists as a plain file (no folder, no alias) needs
// no stat of its own.
class DestinationCheck {
public:
    // `destination` is the order's colon path of the folder; `entries` are
    // the order's items (colon paths), whose shared folders are listed.
    explicit DestinationCheck(const std::string& destination, const std::vector<std::string>& entries = {});

    // True when `entry` (a colon path) may not be put at the destination.
    // `followAliases`: an alias picked as the item stands for its target
    // (zip reads through it; copy and move take the link itself).
    bool Refuses(const std::string& entry, bool followAliases) const;

private:
    // Lists the folders that hold at least LIST_FROM of `entries`.
    void listSharedFolders(const std::vector<std::string>& entries);
    // Whether the listing of the item's folder shows it as neither a folder
    // nor an alias (so it cannot hold the destination), without a stat.
    bool listedAsPlain(const std::string& place, bool followAliases) const;
    // The same, found by the item's colon path alone: its folder's colon
    // path and its Linux name, with no turning of the whole path.
    bool listedAsPlainByColon(const std::string& entry, bool followAliases) const;

    // Looked up by views of a place's parts, without copying them.
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename Value>
    using ByName = std::unordered_map<std::string, Value, ViewHash, std::equal_to<>>;

    std::string m_destination;
    rt::ColonPlaces m_places;
    std::vector<rt::FolderIdentity> m_holders;
    // Folder (POSIX path) -> item name -> its type as the listing gave it.
    ByName<ByName<unsigned char>> m_listed;
    // Colon path of a listed folder -> its entry in m_listed.
    ByName<const ByName<unsigned char>*> m_listedByColon;
};

} // namespace shared

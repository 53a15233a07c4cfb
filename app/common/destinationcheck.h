#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/files/folderitem.h"
#include "rt/files/paths.h"
#include "rt/files/posixio.h"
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
    // the order's items (colon paths, as the order's text holds them),
    // whose shared folders are listed.
    explicit DestinationCheck(const rt::ColonPath& destination, const std::vector<std::string>& entries = {});
    // Its listings are found through views into itself.
    DestinationCheck(const DestinationCheck&) = delete;
    DestinationCheck& operator=(const DestinationCheck&) = delete;

    // True when `entry` may not be put at the destination.
    // `followAliases`: an alias picked as the item stands for its target
    // (zip reads through it; copy and move take the link itself).
    bool Refuses(const rt::ColonPath& entry, bool followAliases) const;
    // The same for one of the order's entries as its list holds it (a colon
    // path's text, as the constructor takes them), with no copy of it made.
    bool RefusesEntry(const std::string& entry, bool followAliases) const;

private:
    // Lists the folders that hold at least LIST_FROM of `entries`.
    void listSharedFolders(const std::vector<std::string>& entries);
    // Whether the listing of the item's folder shows it as neither a folder
    // nor an alias (so it cannot hold the destination), without a stat.
    bool listedAsPlain(const rt::PosixPath& place, bool followAliases) const;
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

    rt::ColonPath m_destination;
    rt::ColonPlaces m_places;
    std::vector<rt::FolderIdentity> m_holders;
    // What a listing says of an item.
    enum class Listed : unsigned char { Plain, Link, FolderOrUnknown };
    // Whether what the listing says shows an item that cannot hold the
    // destination.
    static bool plain(Listed kind, bool followAliases);
    // One listed folder: its entries, found by name through an
    // open-addressed table of their places in `entries` (each slot the
    // place plus one, 0 free), so a listing of many names costs no
    // allocation per name.
    struct ListedFolder {
        std::vector<rt::FolderEntry> entries;
        std::vector<std::uint32_t> slots;
    };
    static void index(ListedFolder& listed);
    // What the listing says of `name`, when it lists it.
    static std::optional<Listed> find(const ListedFolder& listed, std::string_view name);
    // Folder (POSIX path) -> its listing.
    ByName<ListedFolder> m_listed;
    // Colon path of a listed folder -> its entry in m_listed.
    ByName<const ListedFolder*> m_listedByColon;
};

} // namespace shared

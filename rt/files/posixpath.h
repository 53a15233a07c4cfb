#pragma once

// POSIX path text and the places paths name, shared by rt's file layer and
// TovarinHelper. Paths are absolute, without a final "/" except "/" itself;
// a link at the end of a path is the link itself unless a function says it
// follows it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rt {

// `folder` + "/" + `name` ("/" + `name` for the root).
std::string joinPath(const std::string& folder, const std::string& name);
// The folder that holds `path`; "/" for the root and for a bare name.
std::string parentPath(const std::string& path);
// The last name of `path`; the whole text when it holds no "/".
std::string baseName(const std::string& path);
// A name of at most `bytes` bytes: `name`'s first bytes, ended where no
// valid UTF-8 sequence is cut in two (a byte that begins none counts as one
// of its own, so a name that is not UTF-8 is cut where it stands). How a
// name the programs make is shortened to fit a file system.
std::string cutName(const std::string& name, std::size_t bytes);
// The longest name, in bytes, that the open folder `folder` takes: its file
// system's limit, at most NAME_MAX (some, vfat among them, report more than
// the kernel passes); NAME_MAX when the folder does not say.
std::size_t nameLimit(int folder);
// The same for the folder at `path`.
std::size_t nameLimit(const std::string& path);
// True when `path` is `folder` or lies below it, as texts of whole names.
bool isWithin(const std::string& path, const std::string& folder);

// The canonical path (realpath: every link and ".." resolved), or nullopt
// when it does not resolve.
std::optional<std::string> canonicalPath(const std::string& path);
// Where `path` lies with its folder's links and ".." resolved, the last
// name kept as it stands (so a link at the end is the link itself);
// nullopt when its folder does not resolve.
std::optional<std::string> canonicalPlace(const std::string& path);
// True when both paths name the same item (links not followed).
bool sameItem(const std::string& a, const std::string& b);
// True when `item` is `path` itself, or a real folder (not a link) that
// holds `path`, links and ".." resolved.
bool isOrHolds(const std::string& item, const std::string& path);

// A folder as the file system knows it, whatever path reaches it.
struct FolderIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FolderIdentity&) const = default;
};
// The folder at the canonical path `place` and every folder above it, up to
// the root. A folder holds `place` exactly when it is one of them, so one
// stat of an item answers whether it holds `place`, where a realpath would
// walk every folder of its path.
std::vector<FolderIdentity> foldersHolding(const std::string& place);
// The identity of the real folder at `path`, or nullopt when there is
// none: nothing there, or something else. A link at the end counts as
// what it leads to only with `followLink`; a link is otherwise no folder.
std::optional<FolderIdentity> folderAt(const std::string& path, bool followLink);

} // namespace rt

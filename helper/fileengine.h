#pragma once

// The file engine of TovarinHelper: copies and moves items and puts finished
// items in place, so that nothing is ever lost (docs/order-file.md, "What
// the helper guarantees"):
// - a new item is built under a hidden temporary name in the destination
//   folder and renamed into place only when complete; a stop or a failure
//   removes the temporary item before the call returns;
// - the final rename never replaces an item: when the name was taken
//   meanwhile, the next name of the target's sequence is taken;
// - replacing puts the new item in place first (an atomic exchange where the
//   file system has one) and only then removes the old one;
// - a move within one file system is a rename; across file systems the
//   source goes only after its copy stands complete under its new name.
// Files are copied with the kernel's primitives (a clone, copy_file_range,
// sendfile), keeping permissions, modification times and user attributes;
// a link at the end of a path is copied as a link, never followed.
// Paths here are POSIX paths; everything runs on the caller's thread.

#include <functional>
#include <optional>
#include <string>

#include "rt/core/result.h"

namespace helper::engine {

// Asked between items and between large pieces of a file; answering false
// stops the work, which then fails with the code STOPPED.
using KeepGoing = std::function<bool()>;
inline constexpr int STOPPED = 125;  // ECANCELED

// The Linux names a finished item may take, in order of preference:
// names(0) is the wanted name, names(n) the n-th numbered one.
using NameSequence = std::function<std::string(int n)>;

// What to do when the wanted name is taken at the moment of placing.
enum class Clash {
    Number,   // take the next free name of the sequence
    Replace,  // put the new item in place of the item of names(first)
};

struct Target {
    std::string folder;  // the destination folder
    NameSequence names;
    int first = 0;  // the index of the name to place the item under
    Clash clash = Clash::Number;
};

// Copies `source` into `target` and answers the Linux name it got.
// Replacing refuses (EBUSY) when the item to be replaced is `source` itself
// or a folder that holds it.
rt::Result<std::string> CopyItem(const std::string& source, const Target& target, const KeepGoing& keepGoing);

// Moves `source` into `target` and answers the Linux name it got; the same
// refusal as CopyItem. A stop can only come while a move across file
// systems copies; the source is then untouched.
rt::Result<std::string> MoveItem(const std::string& source, const Target& target, const KeepGoing& keepGoing);

// Puts the finished item `temporary` (on the target folder's file system)
// in place under the target's name and answers the name it got. On failure
// the temporary item stays where it is, for the caller to remove.
rt::Result<std::string> PlaceItem(const std::string& temporary, const Target& target);

// A path for a new hidden item in `folder`: "." + "tovarin-" + kind + "-"
// + 12 random hex digits. Nothing is created.
std::string TemporaryPath(const std::string& folder, const std::string& kind);

// Removes an item, a folder with everything inside it; links are removed,
// never followed.
rt::Result<void> RemoveTree(const std::string& path);

// Where `path` lies with its folder's links and ".." resolved, the last
// name kept as it stands (so a link at the end is the link itself);
// nullopt when its folder does not resolve.
std::optional<std::string> CanonicalPlace(const std::string& path);

// True when `path` is `folder` or lies below it, as texts of whole names.
bool IsWithin(const std::string& path, const std::string& folder);

// True when both paths name the same item (the items themselves, links not
// followed).
bool SameItem(const std::string& a, const std::string& b);

// True when `item` is `path` itself, or a real folder (not a link) that
// holds `path`, links and ".." resolved.
bool IsOrHolds(const std::string& item, const std::string& path);

} // namespace helper::engine

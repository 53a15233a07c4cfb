#pragma once

// The names TovarinHelper gives new items: numbered names for a name that is
// taken, and the names of zip archives. All work on display names (the colon
// form of a name, as the user sees it), whose bytes are those of the Linux
// name ("/" there is ":" on disk, one byte for one). A name the helper makes
// fits the file system's limit on a name's length: its stem is shortened,
// never in the middle of a UTF-8 character (rt::cutName,
// docs/decisions.md, "Numbered and archive names fit the destination's name
// limit").

#include <climits>
#include <cstddef>
#include <string>

namespace helper {

// The archive name of an order of several items.
inline constexpr const char* SEVERAL_ITEMS_ARCHIVE = "アーカイブ.zip";

// The longest name Linux takes in any folder, in bytes; a folder's own
// limit is rt::nameLimit's.
inline constexpr std::size_t NAME_LIMIT = NAME_MAX;

// The n-th numbered form of `name`: the name split at its last "." into
// base and extension (the "." with what follows; none without a "."), then
// base + " " + n + extension. n 0 gives the name itself. "a.txt" gives
// "a 1.txt", "archive.tar.gz" "archive.tar 1.gz", "README" "README 1",
// ".profile" " 1.profile". A numbered name longer than `limit` bytes has
// its base shortened to fit, the extension kept; when even the extension
// leaves no room for the number, the whole name is shortened and the
// number ends it. Never longer than `limit` (for n above 0 and a limit
// that holds the number).
std::string NumberedName(const std::string& name, int n, std::size_t limit = NAME_LIMIT);

// The archive name of a single item: its display name without the
// extension (the last "." and what follows), then ".zip". "Report 2008.txt"
// gives "Report 2008.zip", "Photos" "Photos.zip", ".profile" ".zip". A
// stem too long for `limit` with ".zip" is shortened as a numbered name's.
std::string ArchiveName(const std::string& displayName, std::size_t limit = NAME_LIMIT);

// The Linux name of a name in colon form: a "/" there is a ":" on disk.
std::string LinuxName(const std::string& colonName);

} // namespace helper

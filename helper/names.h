#pragma once

// The names TovarinHelper gives new items: numbered names for a name that is
// taken, and the names of zip archives. All work on display names (the colon
// form of a name, as the user sees it).

#include <string>

namespace helper {

// The archive name of an order of several items.
inline constexpr const char* SEVERAL_ITEMS_ARCHIVE = "アーカイブ.zip";

// The n-th numbered form of `name`: the name split at its last "." into
// base and extension (the "." with what follows; none without a "."), then
// base + " " + n + extension. n 0 gives the name itself. "a.txt" gives
// "a 1.txt", "archive.tar.gz" "archive.tar 1.gz", "README" "README 1",
// ".profile" " 1.profile".
std::string NumberedName(const std::string& name, int n);

// The archive name of a single item: its display name without the
// extension (the last "." and what follows), then ".zip". "Report 2008.txt"
// gives "Report 2008.zip", "Photos" "Photos.zip", ".profile" ".zip".
std::string ArchiveName(const std::string& displayName);

// The Linux name of a name in colon form: a "/" there is a ":" on disk.
std::string LinuxName(const std::string& colonName);

} // namespace helper

#pragma once

// The names TovarinHelper gives new items: numbered names for a name that is
// taken, and the names of zip archives. All work on display names (the colon
// form of a name, as the user sees it), whose bytes are those of the Linux
// name ("/" there is ":" on disk, one byte for one). A name the helper makes
// fits the file system's limit on a name's length: its stem is shortened,
// never in the middle of a UTF-8 character (docs/decisions.md).

#include <climits>
#include <cstddef>
#include <string>

namespace helper {

// The archive name of an order of several items.
inline constexpr const char* SEVERAL_ITEMS_ARCHIVE = "アーカイブ.zip";

// The longest name Linux takes in any folder, in bytes.
inline constexpr std::size_t NAME_LIMIT = NAME_MAX;

// The longest name, in bytes, that the open folder `folder` takes: its file
// system's limit, at most NAME_LIMIT (some report more than the kernel
// passes, vfat among them); NAME_LIMIT when the folder does not say.
std::size_t NameLimitOf(int folder);
// The same for the folder at `path`.
std::size_t NameLimitOf(const std::string& path);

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

// The first `bytes` bytes of `text` at most, ended where no UTF-8
// character is cut in two: a byte that begins no valid UTF-8 sequence
// counts as one of its own, so text that is not UTF-8 is cut at any such
// byte.
std::string CutName(const std::string& text, std::size_t bytes);

// The Linux name of a name in colon form: a "/" there is a ":" on disk.
std::string LinuxName(const std::string& colonName);

} // namespace helper

#pragma once

// Hooks between the parts of rt's file layer. Not for programs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "rt/core/result.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"
#include "rt/files/volumes.h"

namespace rt {

// The descriptor forms of rt's file layer, for its own parts alone: programs
// act through rt::Folder (posixio.h).

// Renames without ever replacing: EEXIST when `to` is taken (as
// Folder::renameNoReplace), for names relative to open folders (AT_FDCWD:
// the current folder); answers 0 or the error number.
int renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Removes the item `item` names relative to its open folder.
Result<void> removeTreeAt(const ItemAt& item, const Removal& how = {});

} // namespace rt

namespace rt::files {

// The descriptor of an open rt::Folder, for the system calls of rt's file
// layer alone; programs act through the Folder's operations.
struct FolderAccess {
    static int fd(const Folder& folder) { return folder.m_fd; }
    // A Folder that owns the open folder `fd`.
    static Folder make(int fd, std::string path, ItemId id) { return Folder(fd, std::move(path), id); }
};
inline int fdOf(const Folder& folder)
{
    return FolderAccess::fd(folder);
}

// Gives the open file `file` (an unnamed one included) the name `name` in
// the open folder `folder`; answers 0 or the error. By its descriptor where
// the kernel lets this process (one that may find any file:
// CAP_DAC_READ_SEARCH; on newer kernels also the file's opener), which
// spares each link the walk through /proc to the file; else, and from the
// first such refusal on, through its link in /proc (posixio.cpp).
int linkOpenFile(int file, int folder, const std::string& name);

// POSIX path text (posixpath.h), also under these names.
using rt::baseName;
using rt::canonicalPath;
using rt::isWithin;
using rt::joinPath;
using rt::parentPath;
// A name of a colon path and the Linux name, each into the other ("/" <-> ":").
std::string colonToLinuxName(const std::string& name);
std::string linuxToColonName(const std::string& name);
// Follows a chain of aliases at the end of `path` to the item it names, which
// need not exist; nullopt for a loop or a target whose folder is missing.
std::optional<std::string> followAlias(const std::string& path);

// Whether the copy engine (copyengine.cpp) builds a regular file as an
// unnamed file where the file system has them; on by default. Off, every
// new item takes a hidden temporary name, as where there are none.
void setUnnamedFiles(bool allowed);

// The steps of the copy engine that a test may stop a process at (a kill,
// played by _exit in a forked child) or hold a copy at. The hook runs on
// the copying thread, right after the step (before it, for Placing).
enum class CopyStep {
    Placing,   // a finished item is about to take the name `path`
    Hidden,    // a moved item took its hidden name `path`
    SetAside,  // an old item stepped aside to the hidden name `path`
    Exchanged, // the new item took the old one's name; the old stands at `path`
    Placed,    // the new item took the free name `path` (after a SetAside)
    Removed,   // the old item at `path` is gone, and the log told
};
using CopyStepHook = std::function<void(CopyStep step, const std::string& path)>;
// None by default; set it before any copy starts and clear it after.
void setCopyStepHook(CopyStepHook hook);

// Stands in for copy_file_range (posixio.cpp) in tests, to play kernels
// that answer otherwise than this one: given the two descriptors and the
// most to copy, answers as the call does (errno set on -1). None by
// default; set it before any copy starts and clear it after.
using CopyRangeCall = std::function<ssize_t(int in, int out, std::size_t length)>;
void setCopyRangeCall(CopyRangeCall call);

// The volume table (volumes.cpp).
// The table described by a mountinfo text, for the user of that name;
// labelOf gives the file-system label of a block device ("" when none).
std::vector<VolumeMount> volumesFromMountInfo(const std::string& mountInfo, const std::string& user,
                                              const std::function<std::string(unsigned, unsigned)>& labelOf);
// The table in force, shared: a new table replaces it, it never changes.
std::shared_ptr<const std::vector<VolumeMount>> volumes();
// The index of the volume holding `path` (longest mount prefix), or -1.
int volumeIndexOf(const std::string& path, const std::vector<VolumeMount>& table);
// The name of the volume whose root is `path`, nullopt when it is none.
std::optional<std::string> volumeNameOf(const std::string& path);
bool isVolumeRoot(const std::string& path);

// Folder listings (listing.cpp): the names (Linux form) of a folder's items
// in display order, "." and ".." left out.
Result<std::shared_ptr<const std::vector<std::string>>> listFolder(const std::string& folder);
// Whether `name` is a line of the ".hidden" file in `folder` (CR LF line
// ends taken too). Only a regular file (or an alias to one) is read as the
// list; anything else hides nothing.
bool listedAsHidden(const std::string& folder, const std::string& name);
// Drops every kept listing and ".hidden" list; called after each change rt
// makes.
void forgetListings();

// File operations (fileops.cpp); removing and temporary names are in
// posixio.h.
Result<void> copyItem(const std::string& source, const std::string& destination);
Result<void> moveItem(const std::string& source, const std::string& destination);

// Reads from the descriptor's current place to the end, or until `limit`
// bytes or more are in; a read error ends it early (posixio.cpp).
std::string readAll(int fd, std::size_t limit = SIZE_MAX);

// Trash (trash.cpp).
// The trash's "files" folder for an item (an alias by its own place, never
// its end's), made when missing: the user's trash on the home's file system,
// else on the item's volume the administrator's shared ".Trash/UID" where a
// trustworthy one stands, else ".Trash-UID". The error says why there is
// none: it cannot be made, or a volume's trash is not the user's private
// folder.
Result<std::string> trashFilesFolder(const std::string& itemPath);
bool isTrashFilesFolder(const std::string& folder);
// Moves `source` into the trash's files folder under a free name and writes
// its info record.
Result<void> moveToTrash(const std::string& source, const std::string& filesFolder);

} // namespace rt::files

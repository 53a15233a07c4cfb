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

// Copies the extended attributes of one open item to another: the user
// attributes ("user." names, our type and creator codes among them), the
// POSIX ACLs (system.posix_acl_access, and a folder's
// system.posix_acl_default) and, where the process may, "security." and
// "trusted." ones. An ACL that cannot be set (a file system that keeps
// none) fails, naming `path` (the item copied) and the reason, as cp -a
// does: the copy would grant what the source's ACL denies; every other
// attribute is still copied. Any other attribute that cannot be read or
// set (the type and creator on a file system that keeps no user
// attributes, "security." ones the process may not set) is left out. An
// ACL the new item inherited from its folder's default ACL, where the
// source has none, is taken away, so that the copy grants what the source
// grants. Called before the mode is set: a user may set attributes only on
// an item they may write, and the mode set afterwards leaves the ACL as it
// stands (the source's mode already agrees with its ACL). `inherited`
// false: the caller knows that `to` inherited nothing (its folder passes on
// no default ACL), and its own list is not read.
Result<void> copyUserAttributes(int from, int to, const std::string& path, bool inherited = true);

// Whether the open folder `folder` passes on a default ACL to what is made
// in it; true when that cannot be told.
bool passesOnAccessList(int folder);

// Sets the owner (as root, where `stamp` has one), the permissions and the
// times of `stamp` on the open item `to`, after copyUserAttributes (see
// there). An owner or permissions that cannot be set fail, naming `path`
// and the reason, once the rest is set; times are set where they can be.
Result<void> setStamp(int to, const ItemStamp& stamp, const std::string& path);

// Copies the rest of the open file `in` to `out` with copy_file_range, a
// COPY_PIECE at a time, asking `stopRequested` (when given) after each piece
// (true ends the copy with ECANCELED, "<source>: stopped"). It ends at the
// end of the file, or, when `size` is not negative, as soon as exactly `size`
// bytes are copied (sparing the call that would answer 0; a file that grew
// past it is copied to its new end). NotOffered when the first call is
// refused as between some file systems, or answers 0 for a file not known
// to be empty (`size` not 0), as some kernels do where they do not offer
// the call; after a piece has gone, every error counts. A failure names the
// file on the side that refused: `destination` for what only a write meets
// (no room, a quota, a size limit, a read-only file system), else `source`
// (also where `destination` is "").
Result<Pieces> copyFileRanges(int in, int out, const std::string& source, const std::string& destination,
                              const std::function<bool()>& stopRequested = {}, off_t size = -1);

// Copies the rest of the open file `in` to `out`: a clone where the file
// system shares blocks, else copy_file_range, else sendfile (across file
// systems), and a buffer only where none of them is offered.
// `stopRequested`, when given, is asked after each piece of at most
// COPY_PIECE bytes; answering true ends the copy with the code ECANCELED
// ("<source>: stopped").
// A failure names `source` or `destination` as copyFileRanges does; a write
// through the buffer that fails names `destination`.
Result<void> copyFileData(int in, int out, const std::string& source, const std::string& destination,
                          const std::function<bool()>& stopRequested = {});

// Copies the rest of the open file `in` to `out` where neither a clone nor
// copy_file_range is offered (across file systems): sendfile, else a buffer
// where sendfile is not offered either. `size` and the questions as for
// copyFileRanges: a copy that knows the size spares the call answering 0.
// A failure names `source` or `destination` as copyFileData does.
Result<void> copyFileSent(int in, int out, const std::string& source, const std::string& destination,
                          const std::function<bool()>& stopRequested = {}, off_t size = -1);

// Copies the open file `in`, whose size was `size`, to the empty file `out`
// data extent by data extent (SEEK_DATA, SEEK_HOLE), each with
// copy_file_range (else through a buffer), and gives `out` the size at the
// end: the holes stay holes, so a sparse file takes no more room than its
// source. The same questions and the same names in failures as copyFileData,
// at least every COPY_PIECE.
Result<void> copyHoledFile(int in, int out, off_t size, const std::string& source, const std::string& destination,
                           const std::function<bool()>& stopRequested = {});

// An item named relative to an open folder, so that no path the kernel is
// given grows with the depth of a tree (a path holds at most PATH_MAX
// bytes, a tree has no such limit). `folder` AT_FDCWD takes `name` as a
// path of its own; `path` is the item's whole path, for errors only.
struct ItemAt {
    int folder = AT_FDCWD;
    std::string name;
    std::string path;
};

// Makes `destination` a link with the target of the link `source`; with
// `looked` (the source's lstat), the link takes its times.
Result<void> copyLink(const ItemAt& source, const ItemAt& destination, const struct stat* looked = nullptr);

// Makes `destination` a pipe (fifo) with the attributes (copyUserAttributes),
// permissions and times of the pipe `source`, whose lstat gave `looked`.
Result<void> copyFifo(const ItemAt& source, const struct stat& looked, const ItemAt& destination);

// The items of the open folder `folder`, "." and ".." left out (read
// through a descriptor of its own, so `folder` keeps its place); `path`
// names it in errors.
Result<std::vector<FolderEntry>> readFolder(int folder, const std::string& path);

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
    // The item `name` of `folder`, in the descriptor form.
    static ItemAt item(const Folder& folder, const std::string& name)
    {
        return ItemAt{folder.m_fd, name, folder.pathOf(name)};
    }
    // A chain whose base is the open folder `base` (borrowed; AT_FDCWD: the
    // current folder), and its innermost folder.
    static FolderChain chain(int base) { return FolderChain(base); }
    static int fd(const FolderChain& chain) { return chain.fd(); }
    // HardLinks::link, for the copy engine.
    static bool link(HardLinks& links, const struct stat& st, int base, const ItemAt& destination)
    {
        return links.link(st, base, destination);
    }
    // A Folder that owns the open folder `fd`.
    static Folder make(int fd, std::string path, ItemId id) { return Folder(fd, std::move(path), id); }
};
inline int fdOf(const Folder& folder)
{
    return FolderAccess::fd(folder);
}
inline int fdOf(const FolderChain& chain)
{
    return FolderAccess::fd(chain);
}
inline ItemAt itemOf(const Folder& folder, const std::string& name)
{
    return FolderAccess::item(folder, name);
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
// Moves the item `name` of the open folder `from` to the free name `toName`
// of the open folder `into`, never replacing (EEXIST), a folder never into
// itself (EINVAL).
Result<void> moveItem(const Folder& from, const std::string& name, const std::shared_ptr<const Folder>& into,
                      const std::string& toName);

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

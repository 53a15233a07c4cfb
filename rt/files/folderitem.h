#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/clock.h"
#include "rt/core/result.h"
#include "rt/files/paths.h"
#include "rt/files/textstreams.h"
#include "rt/files/volumes.h"

namespace rt {

// The framework's FolderItem: a file or folder named by its place in the file
// system, as a copyable value. It is nil when a path did not resolve (or for
// the parent of a volume root); every member of a nil item but IsNil, the
// Boolean test and == throws NilObjectException.
//
// Colon paths: "Volume:folder:sub:" names a folder (a folder's path ends in
// ":"), "Volume:folder:file" a file; a ":" inside a Linux name reads "/" in
// a colon name and back (docs/platform.md, "Files"). Fields "." and ".." and
// empty middle fields never resolve, so a colon path cannot leave its volume.
//
// An alias is a symbolic link. The item is the link itself; members that
// follow aliases say so. Each property asks the file system anew.
//
// Actions (createFolder, remove, copyTo, moveTo) answer a Result whose
// message names the path and the OS reason.
class FolderItem {
public:
    // Path modes of GetFolderItem.
    static constexpr int PathModeAbsolute = 0; // a colon path
    static constexpr int PathModeShell = 1;    // an absolute POSIX path

    // A nil item.
    FolderItem() = default;

    bool IsNil() const { return m_path.empty(); }
    explicit operator bool() const { return !IsNil(); }
    // Same place in the file system (nil equals nil).
    bool operator==(const FolderItem& other) const { return m_path == other.m_path; }

    // Names and paths.
    // The name in colon form (a volume root gives the volume's name).
    std::string Name() const;
    // The name as shown to the user; the same as Name here.
    std::string DisplayName() const;
    // The colon path; a folder's (and a volume root's) ends in ":". A missing
    // item keeps the final ":" it was asked for with. "" for a place on no
    // volume (only with a replaced volume table).
    std::string AbsolutePath() const;
    // The bare POSIX path, without quotes and without a final "/".
    std::string ShellPath() const;
    // The same two paths, each as its own type (rt/files/paths.h).
    ColonPath colonPath() const { return ColonPath(AbsolutePath()); }
    PosixPath posixPath() const { return PosixPath(ShellPath()); }

    // The item itself (lstat).
    bool Exists() const;
    // A real folder; false for an alias, even one to a folder.
    bool Directory() const;
    bool Alias() const;
    // False for a name that begins with "." or is listed in its folder's
    // ".hidden" file (one Linux name a line).
    bool Visible() const;
    bool IsWriteable() const;
    // Bytes of a file (of a link: the link's own); 0 when missing.
    std::int64_t Length() const;
    // The last change of content; a zero Date when missing.
    Date ModificationDate() const;

    // Four-character type and creator codes, kept in the user extended
    // attributes "user.tovarin.type" and "user.tovarin.creator". Without
    // one, a folder reads "fold", an alias to a folder "fdrp" (to a volume
    // root "hdsk"), an alias to a file its target's type, anything else "".
    // Setting them where the file system keeps no user attributes (or on an
    // alias) does nothing.
    std::string MacType() const;
    void SetMacType(const std::string& code);
    std::string MacCreator() const;
    void SetMacCreator(const std::string& code);

    // The errno of the last framework action on this value, 0 when it worked.

    // Relatives.
    // The enclosing folder; nil for a volume root.
    FolderItem Parent() const;
    // The item of that colon name inside this folder, whether it exists or
    // not, following an alias at the end. Nil when this is not an existing
    // folder (aliases to folders count) or the name is "", ".", ".." or
    // holds ":".
    FolderItem Child(const std::string& name) const;
    // Child without following an alias at the end.
    FolderItem TrueChild(const std::string& name) const;
    // The number of items in this folder, invisible ones included; 0 when it
    // is no folder. Items stand in name order (letter case ignored for
    // ASCII, then byte order) and are read anew at each call, so deleting
    // item i moves the next one up to i.
    int Count() const;
    // The i-th item (from 1), following an alias; nil outside 1..Count.
    FolderItem Item(int index) const;
    // The i-th item itself, an alias not followed.
    FolderItem TrueItem(int index) const;
    // Every item of this folder, aliases not followed, in the order of
    // TrueItem(1..Count), all from one reading of the folder: a snapshot
    // that later changes leave as it is. Empty when this is no folder.
    std::vector<FolderItem> TrueItems() const;
    // The "files" folder of the trash for this item itself (an alias by its
    // own place, not its end's): the user's trash ($XDG_DATA_HOME/Trash)
    // when the item shares its file system, else the volume's shared
    // ".Trash/UID" that an administrator made (a sticky real folder of
    // root's or the user's), else the volume's ".Trash-UID"; created 0700
    // when missing. moveTo into it also writes the trash's info record,
    // under a free name. Fails (with the reason) when there is none to use.
    Result<FolderItem> trashFolder() const;

    Result<void> createFolder() const;
    // Deletes a file, an alias (never its target) or an empty folder.
    Result<void> remove() const;
    // Deletes a folder with everything inside it, never following an alias.
    Result<void> removeTree() const;
    // Copies this item (a folder with its contents; aliases stay aliases)
    // into `target` when that is an existing folder, under this item's name,
    // or else to `target` itself, which must not exist. The copy is made
    // under a hidden temporary name and renamed into place when complete,
    // so no half copy ever carries the name. Never replaces an item.
    Result<void> copyTo(const FolderItem& target) const;
    // Moves this item the same way: a rename within one file system, else
    // a copy as above and then the removal of the original.
    Result<void> moveTo(const FolderItem& target) const;
    // Renames this item (an alias itself, never its end) to a free name
    // beside it in the same folder: its Linux name + `suffix`, or that with
    // "-2", "-3", ... when taken. Never replaces anything; answers the item
    // under its new name. For a file that stood where a program writes but
    // could not be read, so that it is kept, not written over.
    Result<FolderItem> setAside(const std::string& suffix) const;

    // rt's own: an item for a POSIX path taken as it stands.
    static FolderItem fromPosix(const std::string& path, bool folderHint = false);
    static FolderItem fromPosix(const PosixPath& path, bool folderHint = false)
    {
        return fromPosix(path.text(), folderHint);
    }

private:
    void requireItem() const;
    FolderItem childItem(const std::string& name, bool follow) const;
    FolderItem listedItem(int index, bool follow) const;

    std::string m_path; // absolute POSIX path, no final "/" (but "/" itself); empty when nil
    bool m_folderHint = false;
};

// The framework's path functions. A colon path resolves when every folder
// above its last field exists; the last need not (Exists is then false).
// The empty path gives the folder that holds the running program's bundle.
// GetFolderItem follows an alias at the end of the path; GetTrueFolderItem
// gives the alias itself.
FolderItem GetFolderItem(const std::string& path, int pathMode = FolderItem::PathModeAbsolute);
FolderItem GetTrueFolderItem(const std::string& path, int pathMode = FolderItem::PathModeAbsolute);
// The same for a colon path as its own type.
FolderItem GetFolderItem(const ColonPath& path);
FolderItem GetTrueFolderItem(const ColonPath& path);
// The last name of a colon path, found in the text alone: a folder's final
// ":" left out ("Disk:Users:Photos:" gives "Photos", a volume "Disk:" gives
// "Disk"); "" for an empty path.
std::string LastColonName(const std::string& colonPath);

// The POSIX places that colon paths name, worked out from the text alone
// against one reading of the volume table, for checks over many paths at
// once: nothing on disk is looked at, so neither a folder on the way nor an
// alias at the end is checked or followed (the system calls made on the
// place do that). A path that names no volume, or one with a field that
// could leave it, has no place.
class ColonPlaces {
public:
    ColonPlaces();
    std::optional<std::string> PlaceOf(const std::string& colonPath) const;
    std::optional<PosixPath> PlaceOf(const ColonPath& colonPath) const;

private:
    std::shared_ptr<const std::vector<VolumeMount>> m_volumes;
};

// The mounted volumes (rt/files/volumes.h): Volume(0) is the start-up
// volume; an index outside 0..VolumeCount()-1 gives nil.
int VolumeCount();
FolderItem Volume(int index);

} // namespace rt

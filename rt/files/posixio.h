#pragma once

// The POSIX pieces of copying, renaming and removing items, shared by rt's
// own file operations and TovarinHelper's copy engine. Paths are POSIX
// paths; a link at the end of a path is never followed. A failure names the
// path and the OS reason, with errno as its code.

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <mutex>
#include <optional>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "rt/core/result.h"
#include "rt/files/paths.h"

namespace rt {

// Owns an open file descriptor and closes it when it goes; -1 owns none.
class UniqueFd final {
public:
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives up the descriptor to the caller, who closes it; owns none
    // afterwards.
    int release() { return std::exchange(m_fd, -1); }
    // Closes at once and owns none afterwards. A file written through the
    // descriptor is complete only when this succeeds: some file systems
    // report a failed write only here. `path` names the file in the error.
    Result<void> close(const std::string& path);
    // The same, answering the error number (0 when closed well), for a
    // caller that makes the file's path only on a failure.
    int close();

private:
    int m_fd = -1;
};

// An item of a folder, as the folder's listing gives it.
struct FolderEntry {
    std::string name;
    bool file = false; // the listing says a regular file (it may say nothing)
    // What else the listing says: a folder, a link, or nothing at all (so
    // only a look at the item tells).
    bool folder = false;
    bool link = false;
    bool unknown = false;
};

// The permissions and times a copy gives its new item, read from the source
// before the copy begins (listing a folder changes its access time).
struct ItemStamp {
    unsigned mode = 0; // the permission bits (07777)
    std::timespec accessed{};
    std::timespec modified{};
    // The owner and group, given to the copy where the process may (as
    // root); none: the copy stays the process's own.
    std::optional<std::pair<uid_t, gid_t>> owner;
};

// The process's file-creation mask (umask), from /proc/self/status: umask()
// reads it only by setting it, for a moment, under every thread. Without
// /proc it is read so all the same.
mode_t creationMask();

// The most data a copy moves between two questions whether to stop: on a
// slow disk a piece must still take well under the half second Tovarin
// gives a cancelled helper before it kills it.
inline constexpr std::size_t COPY_PIECE = std::size_t{8} << 20;

// How a copy by one of the kernel's calls ended (copyFileRanges,
// rt/files/internal.h): the whole file went, or the first call was refused,
// so that the next way can be tried.
enum class Pieces { Finished, NotOffered };

// True for a file that holds fewer blocks than its size: it has holes, which
// copyHoledFile keeps. (A file with no holes is copied in one stream.)
bool hasHoles(const struct stat& st);

// Which item an item is: its device and inode.
struct ItemId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const ItemId&) const = default;
};
struct ItemIdHash {
    std::size_t operator()(const ItemId& id) const { return std::hash<ino_t>{}(id.inode) ^ (id.device << 1); }
};
ItemId idOf(const struct stat& st);

// What an item was when it was read: a later look finds the same item
// unchanged only when its identity, size, modification time and change
// time are all as they were. The change time moves with any write, a new
// name, a new mode or new attributes, and a new item that happens to get a
// freed inode number gets a new one, so identity alone never stands for
// "the same item". A folder is compared by identity alone: its times move
// with every item made or removed in it (its contents are compared one by
// one instead).
struct ItemState {
    bool folder = false;
    off_t size = 0;
    std::timespec modified{};
    std::timespec changed{};
};
ItemState stateOf(const struct stat& st);
bool unchangedSince(const ItemState& then, const struct stat& now);
using ItemStates = std::unordered_map<ItemId, ItemState, ItemIdHash>;

// The items a copy read, for a move's removal to take those and nothing
// else: each by the name it had in its folder (the folder by identity),
// the item that name gave, and the state the item had when it was read. A
// name added (a further link), a name renamed, or an item changed since is
// none of them. The states follow the removal's own changes (a file with
// other names gets a new change time as one name goes).
class CopiedItems final {
public:
    // Notes the item `name` of the folder `folder`, whose lstat is `st`.
    void note(const ItemId& folder, const std::string& name, const struct stat& st);
    // True when `name` of `folder` was noted for this very item, and the
    // item (lstat `now`) is unchanged since.
    bool holds(const ItemId& folder, const std::string& name, const struct stat& now) const;
    // Takes the item's new state after one of its names went.
    void renew(const struct stat& now);

private:
    // A name in a folder, by the folder's identity: kept without a string
    // made of the two for each item (a short name stays inside its string).
    struct NameIn {
        ItemId folder;
        std::string name;
        bool operator==(const NameIn&) const = default;
    };
    struct NameInHash {
        std::size_t operator()(const NameIn& key) const;
    };
    std::unordered_map<NameIn, ItemId, NameInHash> m_names;
    ItemStates m_states;
};

namespace files {
struct FolderAccess;
}

// An item named relative to an open folder: the descriptor form of rt's
// own parts (rt/files/internal.h), which programs never see.
struct ItemAt;

// A file held open (rt/files/file.h), and how Folder::openItem opens one.
class File;
enum class OpenAs {
    Read,        // reading only; a pipe there is opened without waiting for a writer
    ReadWrite,   // reading and writing an existing file
    MakeNew,     // made, reading and writing; EEXIST when the name is taken
    OpenOrMake,  // reading and writing, made when missing; writes go to the end
    MakeOrEmpty, // writing, made when missing, emptied when not; writes go to the end
};

// How Folder::removeTree removes (see Removal).
struct Removal;

// rt::Folder: the contract of the file layer. This comment is where it is
// written; docs/platform.md ("Files") and docs/decisions.md ("Walks that act
// on what they opened and checked", "One file layer") point here.
//
// A Folder is a folder opened once, through which everything done in it
// goes. It is the one way a program names a folder to act in, in both
// programs: outside rt/ no source makes a file call of its own (the layout
// test holds that), and items are acted on through a Folder, a File it
// opened (rt/files/file.h) or the copy engine (rt/files/copyengine.h), which
// takes a Folder and a name, never a path.
// - Opening. `open(path)` follows the links on the path this once (the
//   person may reach their folder through one); `enter(name)` opens a
//   folder in it, never through a link. What was opened is kept: a
//   descriptor (O_PATH, closed when the Folder goes), its identity (`id()`:
//   device and inode as opened) and its path.
// - Naming. Every operation names one item by one name (no "/") relative to
//   the open folder (openat, mkdirat, linkat, symlinkat, renameat2,
//   unlinkat), and never follows a link at that name: `look` is an lstat,
//   `openItem` refuses a link (ELOOP), `remove` and
//   `removeTree` take a link itself. So a folder renamed, or swapped for a
//   link, after it was opened never leads the work elsewhere.
// - Swaps are told, not followed. The path is kept for messages and for one
//   question only, `stillThere()`, which looks whether the path still leads
//   to this very folder and answers EAGAIN ("moved or replaced while in
//   use") when it does not; a Folder never acts through its path again.
// - Identity, not paths. `id()` and `isOrLiesInside(id)` compare folders by
//   device and inode (the folders above by ".."), never by path.
// - Nothing is replaced unless asked. `makeFolder`, `link`, `symlink`,
//   `renameNoReplace` and `makeUniqueFile` fail with EEXIST for
//   a taken name; `exchange` swaps two names in one step; only `replace`
//   renames over a name, and only over a name of the program's own.
// - Files are opened as they were looked at. `openItem` looks first and
//   opens only a regular file (or a pipe, to read), never a device, and
//   only the item it looked at; the File holds the descriptor from then on.
// - Errors are values. Every operation answers a Result whose error names
//   the item's path and the OS reason, with errno as its code.
// - Threads. Its operations are const and its descriptor never changes
//   once opened: several threads may act through one Folder at once
//   (shared as std::shared_ptr<const Folder>). It moves, never copies.
// - The descriptor stays inside rt/files: rt's own parts reach it, and
//   the descriptor forms (ItemAt, FolderChain's descriptor, the copy
//   pieces), through rt::files::FolderAccess (rt/files/internal.h); no
//   public member answers or takes one.
class Folder final {
public:
    // Opens the folder `path` names now: links on the path are followed
    // this once (the person may reach their folder through one), never
    // afterwards. "" or "." opens the current folder, whose items are then
    // named by their bare names in messages.
    static Result<Folder> open(const std::string& path);
    static Result<Folder> open(const PosixPath& path) { return open(path.text()); }
    // Opens the folder `name` of this one, never through a link.
    Result<Folder> enter(const std::string& name) const;

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return m_path; }
    // Which folder it is (device and inode), as it was opened.
    ItemId id() const { return m_id; }
    // Where this very folder lies now, links and ".." resolved (the
    // kernel's own name for it), whatever path it was opened by; only
    // looked at, for grouping and messages. Without /proc, its path
    // resolved while that still leads to this folder (else EAGAIN).
    Result<std::string> place() const;
    // The path of the item `name` in it, for messages.
    std::string pathOf(const std::string& name) const;
    // Succeeds while the folder's path still leads to this very folder;
    // else EAGAIN, "<path>: moved or replaced while in use". The path is
    // only looked at, never acted on.
    Result<void> stillThere() const;
    // Whether an item made in it now inherits an access list of the
    // folder's (a default ACL); true when that cannot be told.
    bool passesOnAccessList() const;

    // The lstat of the item `name` (a link is looked at, not followed).
    Result<struct stat> look(const std::string& name) const;
    // True when something (a link too) bears `name`.
    bool holds(const std::string& name) const;
    // The items in it, "." and ".." left out.
    Result<std::vector<FolderEntry>> list() const;
    // Makes the folder `name` with the permissions `mode` (less the
    // creation mask); EEXIST when the name is taken.
    Result<void> makeFolder(const std::string& name, mode_t mode) const;
    // Makes `name` a further name of the item `fromName` of the folder
    // `from` (a link there is linked as itself); EEXIST when taken.
    Result<void> link(const Folder& from, const std::string& fromName, const std::string& name) const;
    // Makes `name` a symbolic link whose target is `target`, carried
    // unchanged (a relative target is read from this folder); EEXIST when
    // taken.
    Result<void> symlink(const std::string& target, const std::string& name) const;
    // Renames the item `name` to `toName` in the folder `to` without ever
    // replacing: EEXIST when `toName` is taken. On file systems without
    // RENAME_NOREPLACE a taken name is tested first (the small window that
    // leaves is theirs).
    Result<void> renameNoReplace(const std::string& name, const Folder& to, const std::string& toName) const;
    // Exchanges the item `name` with the item `toName` of the folder `to`
    // in one step (both must exist); EINVAL where the file system has no
    // exchange.
    Result<void> exchange(const std::string& name, const Folder& to, const std::string& toName) const;
    // Removes the item `name`: a name of a file (a link, not its target),
    // or an empty folder.
    Result<void> remove(const std::string& name) const;
    // Removes the item `name` with everything inside it (removeTreeAt).
    Result<void> removeTree(const std::string& name, const Removal& how) const;
    // Sets the permission bits of the item `name` (never through a link).
    Result<void> setMode(const std::string& name, mode_t mode) const;

    // Opens the item `name` as a File (rt/files/file.h) the way `how` says,
    // made with the permissions `mode` (less the creation mask) where it is
    // made. It is looked at first: a link there is refused (ELOOP), and so
    // is anything but a regular file or a pipe (a pipe only for reading),
    // unopened (opening a device may act on it); what is opened must be
    // the item looked at (else EAGAIN), or one made meanwhile where `how`
    // makes one.
    Result<File> openItem(const std::string& name, OpenAs how, mode_t mode = 0600) const;
    // The target of the link `name`, as its bytes stand.
    Result<std::string> readLink(const std::string& name) const;
    // Makes a new empty file under a name of no item: `prefix` and
    // `letters` random letters and digits (as mkstemp makes them), with
    // the permissions 0600; answers its name and the file, open to read
    // and write.
    Result<std::pair<std::string, File>> makeUniqueFile(const std::string& prefix, std::size_t letters) const;
    // Renames the item `name` to `toName` in the folder `to`, replacing
    // what bears that name: only for a name of the program's own (a
    // placeholder, a journal being rewritten), never an item of the user's.
    Result<void> replace(const std::string& name, const Folder& to, const std::string& toName) const;
    // The folder's own fstat, as it is now (its owner, its permissions).
    Result<struct stat> look() const;
    // Flushes the folder's names to the disk (fsync), so that a name made
    // or removed in it outlasts a crash.
    Result<void> sync() const;
    // True when the folder tells its names apart byte for byte: a file
    // system that never folds case (ext2 to ext4, btrfs, tmpfs, overlay),
    // and a folder of it that is not marked to fold case.
    bool namesAreExact() const;
    // The longest name, in bytes, that the folder takes (rt::nameLimit).
    std::size_t nameLimit() const;

    // True when this folder is the item `id` or lies inside it: this folder
    // and the folders above it (each one's "..", up to the root of its file
    // system tree) are compared by identity, never by path.
    bool isOrLiesInside(const ItemId& id) const;

private:
    friend struct files::FolderAccess;
    Folder(int fd, std::string path, ItemId id);
    int m_fd = -1;
    std::string m_path;
    ItemId m_id;
};

// The folders from an open base folder down to the one being worked in,
// for walks of trees of any depth: the innermost FOLDERS_KEPT_OPEN stay
// open, and a folder further up whose descriptor was closed is opened
// again from its child's ".." when the walk comes back to it, and must
// then be the very folder it entered (device and inode; else EAGAIN, "changed
// while walked"). So a walk never holds more than that many descriptors,
// and never acts on a folder looked up again by a path. The base is
// borrowed (AT_FDCWD: the current folder) and never closed.
// The walk knows where it has been: a folder entered that is the base or
// a folder on the chain already (by identity: a bind mount of a folder
// above, or a folder mounted inside itself) is refused with ELOOP, "inside
// itself", and never walked again, so a walk ends on any tree and holds
// state for its depth, not for the tree.
inline constexpr std::size_t FOLDERS_KEPT_OPEN = 8;
class FolderChain final {
public:
    // A chain whose base is the open folder `base` (borrowed).
    explicit FolderChain(const Folder& base);
    ~FolderChain();
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    // The innermost folder as a Folder of its own (a further descriptor
    // of it, named by the path the walk gave it), to act in through its
    // operations; it stays that folder whatever the chain does next.
    Result<Folder> current() const;
    std::size_t depth() const { return m_levels.size(); }
    // Opens the folder `name` of the innermost one, never through a link,
    // and makes it the innermost; when `expected` is given it must be that
    // very item. Answers its fstat; `path` names it in errors.
    Result<struct stat> enter(const std::string& name, const std::string& path,
                              const struct stat* expected = nullptr);
    // Goes back to the parent of the innermost folder.
    Result<void> leave();
    // True when the folder `id` is the base or on the chain.
    bool onChain(const ItemId& id) const;

private:
    friend struct files::FolderAccess;
    // A chain whose base is the open folder `base` (rt's own parts).
    explicit FolderChain(int base);
    // The innermost folder (the base while none was entered).
    int fd() const { return m_levels.empty() ? m_base : m_levels.back().fd; }

    struct Level {
        int fd = -1; // -1 once closed to keep the count down
        ItemId id;
        std::string path;
    };
    int m_base;
    ItemId m_baseId;
    std::string m_basePath;
    std::vector<Level> m_levels;
    std::size_t m_firstOpen = 0; // the open levels are [m_firstOpen, size)
};

// The files of one order with more than one name (hard links), so that its
// copy keeps them as one file with as many names: the first name copied
// notes its copy, and each further name of the same file becomes a link to
// that copy, wherever the copy then stands (placed under a numbered name, or
// in place of an item it replaced). The copy is kept by its identity and by
// its names from the order's destination folder down (the top one taken
// anew when the item is placed: placed()); a later name is linked through
// folders opened from the destination folder, never a path, and only when
// what it reaches there is that very copy (else the name is copied). A
// note stays for the whole order, as cp -a keeps its own: a name met again
// (picked alone and inside a picked folder too) is linked as well, so the
// copy has every name the order met, however often it met them. Any number
// of files may be noted, each at the cost of its copy's names, and no
// descriptor is held for them. Several threads of one order may use it.
class HardLinks final {
public:
    HardLinks() = default;
    HardLinks(const HardLinks&) = delete;
    HardLinks& operator=(const HardLinks&) = delete;

    // Whether a file with the fstat `st` is one to note or link.
    static bool linked(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink > 1; }
    // Notes the complete copy `copy` (its fstat) of the source file with the
    // fstat `st`; the copy stands at `where`: names from the order's
    // destination folder down, the first one the item's temporary name.
    void note(const struct stat& st, const struct stat& copy, std::vector<std::string> where);
    // The item built under the temporary name `temporary` in the destination
    // folder now stands as `name` there.
    void placed(const std::string& temporary, const std::string& name);
    // True when a copy of the file with the fstat `st` is noted.
    bool holds(const struct stat& st);
    // Takes the new state `now` of a source file after one of its names
    // was removed by the order itself, where its copy was noted with the
    // state `before`: a later name of it still counts as unchanged.
    void renew(const struct stat& before, const struct stat& now);

private:
    friend struct files::FolderAccess;
    // Makes `destination` a link to the copy of the file with the fstat `st`,
    // which must be unchanged since its copy (size, modification and change
    // time); the copy's names start from the open folder `base` (the order's
    // destination folder). False when there is none (nothing made): the
    // caller (the copy engine, through rt::files::FolderAccess) copies.
    bool link(const struct stat& st, int base, const ItemAt& destination);

    struct Copy {
        ItemId copy;
        ItemState state;
        std::vector<std::string> where;
    };
    std::mutex m_mutex;
    std::unordered_map<ItemId, Copy, ItemIdHash> m_copies;
    std::unordered_map<std::string, std::string> m_placed;
};

// Removes an item, a folder with everything inside it; links are removed,
// never followed, and a folder swapped for a link meanwhile is not entered.
// The item's folder is opened once and everything below it is removed
// through folders opened from there (FolderChain), so a tree of any depth
// goes whole and a folder renamed or swapped on the path meanwhile never
// leads the removal elsewhere.
Result<void> removeTree(const std::string& path);

// How a removal of a tree removes (Folder::removeTree).
struct Removal {
    // Only the names of this set, each still the item it named and
    // unchanged since it was read (CopiedItems::holds), are removed; any
    // other (a name put there since the set was taken, a further link, an
    // item renamed, written to or replaced meanwhile) is left with the
    // folders that hold it, and the removal fails (EAGAIN, "changed while
    // moved") once everything else has gone. The set follows the removal's
    // own changes: a file with other names gets its new change time once
    // one name is gone. None: every item.
    CopiedItems* only = nullptr;
    // The order's files of several names, told the new change time of a
    // file whose name the removal took, so that a later name of it in the
    // order is still linked to its copy. May be none.
    HardLinks* links = nullptr;
    // A folder of the process's own user that lacks its owner's write or
    // search permission gets them back before it is emptied: for items the
    // program made itself (a copy of a read-only folder), never for an
    // item of the user's.
    bool giveWriteBack = false;
};
// A random name for a temporary item: `prefix` + 12 hex digits.
std::string temporaryName(const std::string& prefix);

} // namespace rt

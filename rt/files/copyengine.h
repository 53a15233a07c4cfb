#pragma once

// The copy engine of rt's file operations and TovarinHelper: copies and
// moves items and puts finished items in place, so that nothing is ever lost
// (docs/order-file.md, "What the helper guarantees"):
// - a new item is built under a hidden temporary name in the destination
//   folder and renamed into place only when complete; a stop or a failure
//   removes the temporary item before the call returns. A regular file
//   copied under a free name is built as an unnamed file (O_TMPFILE) where
//   the file system has them, and linked in under its name when complete;
// - the final rename never replaces an item: when the name was taken
//   meanwhile, the next name of the target's sequence is taken;
// - replacing puts the new item in place first (an atomic exchange where the
//   file system has one) and only then removes the old one, under a hidden
//   temporary name, so that a stop in the middle never leaves a part of it
//   under a real name. No item ever stands under another item's name: a
//   moved item first takes a hidden name of its own, which the exchange then
//   hands to the old item;
// - a move within one file system is a rename; across file systems the
//   source goes only after its copy stands complete under its new name;
// - every temporary item is told to the temporary log before it is made
//   (an unnamed file has no name to tell and leaves nothing behind), and an
//   item of the user's to the hidden-item log before it takes a hidden name,
//   so that a later run knows where it belongs; when that log cannot keep
//   the record, the item is not hidden and a replace takes the next name of
//   the target's sequence instead (docs/decisions.md, "No item hidden
//   without its record on the disk").
// Files are copied with the kernel's primitives (a clone, copy_file_range,
// sendfile; a file with holes extent by extent, so the holes stay), keeping
// what cp -a keeps: permissions, times (of links and pipes too), every
// extended attribute the process may set (POSIX ACLs included), set before
// the mode, and, given a Target's HardLinks, the names of one file as links;
// a new file or folder under a temporary name is owner-only while it fills
// and takes the source's permissions at the end (an unnamed file, which
// nobody can open by a name, is made with them less the creation mask and
// set whole at the end where the mask took some). A link at the end of a path is copied as a link,
// never followed. Each item is looked at before it is opened, and only
// regular files and folders are opened: a pipe is made anew, a device or a
// socket fails the copy. A folder is copied relative to open folders, a
// few at a time (rt::FolderChain), so neither its depth nor the limit of
// open files bounds it; a failure names the item asked for in the
// destination folder, never the hidden temporary. Every step is made
// relative to the source's and the destination's folders, opened once
// (rt::Folder), never through a path looked up again; a destination whose
// path no longer leads to the folder opened fails the item (Target). Paths
// here are POSIX paths (rt/files/posixpath.h);
// everything runs on the caller's thread, and several threads may copy at
// once.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/result.h"
#include "rt/files/posixio.h"

namespace rt::engine {

// Asked between items and between large pieces of a file; answering false
// stops the work, which then fails with the code STOPPED. Empty: never stops.
using KeepGoing = std::function<bool()>;
inline constexpr int STOPPED = 125; // ECANCELED

// The Linux names a finished item may take, in order of preference:
// names(0) is the wanted name, names(n) the n-th numbered one. An empty
// name ends the sequence: when every name before it is taken, the item
// cannot be placed (EEXIST).
using NameSequence = std::function<std::string(int n)>;

// What to do when the wanted name is taken at the moment of placing.
enum class Clash {
    Number,  // take the next free name of the sequence
    Replace, // put the new item in place of the item of names(first)
};

// Where an item goes. Everything the engine does there goes through the
// folder opened once (`opened`, else opened at the call's start): the copy
// is made, linked, exchanged and renamed relative to it, and just before an
// item takes its name there the folder's path must still lead to that very
// folder; one renamed or swapped for a link meanwhile fails the item
// (EAGAIN), and nothing is put anywhere else.
struct Target {
    std::string folder; // the destination folder, for messages and names
    NameSequence names;
    int first = 0; // the index of the name to place the item under
    Clash clash = Clash::Number;
    // The order's files of several names (posixio.h), shared by its items
    // so that their copies keep them as links. None: each name copied.
    HardLinks* links = nullptr;
    // The destination folder as the order opened it at its start (its path
    // `folder`); none: opened by each call.
    std::shared_ptr<const Folder> opened;
    // The caller has looked whether the paths of the source's folder and of
    // this one still lead to the folders opened (Folder::stillThere), once
    // for a batch of items, before it handed this one over: the engine looks
    // no more for this item. A pooled copy order does (helper/copyorder.cpp;
    // docs/decisions.md, "A pooled copy order looks at its folders' paths
    // once for 8 copies").
    bool foldersLookedAt = false;
    // False: the caller looked, at that look, that this folder passes on no
    // default access list, so a file copied into it has no list of its own
    // to look at (cp -a's copy takes away what it inherited).
    bool passesOnAccessList = true;
};

// Copies the item `name` of the open folder `from` into `target` and
// answers the Linux name it got. The item is looked at in `from` (or
// `looked` is that look, made by the caller through `from`) and must still
// be that item once opened (else EAGAIN); `from`'s path must still lead to
// `from` (else EAGAIN, nothing read). Replacing refuses (EBUSY) when the
// item to be replaced is the source itself or a folder that holds it.
Result<std::string> CopyItem(const Folder& from, const std::string& name, const Target& target,
                             const KeepGoing& keepGoing, const struct stat* looked = nullptr);

// Moves the item `name` of the open folder `from` into `target` and
// answers the Linux name it got; the same refusals as CopyItem. A stop can
// only come while a move across file systems copies; the source is then
// untouched. Across file systems the source goes only after its copy
// stands, and only the items copied, each unchanged since the copy read it
// (identity, size, modification and change time: rt::unchangedSince),
// through the folders the copy walked: anything else found there (an item
// written to, replaced or added meanwhile, a folder swapped for a link)
// stays, and the move fails with EAGAIN, saying that the copy stands.
// `placedName`, when given, is set to the name as soon as the item stands
// under it: also when the call then fails because the source of a move
// across file systems could not be wholly removed, a part of it gone
// already.
Result<std::string> MoveItem(const Folder& from, const std::string& name, const Target& target,
                             const KeepGoing& keepGoing, std::string* placedName = nullptr);

// Puts the finished item `name` of the open folder `folder` (on the
// target folder's file system) in place under the target's name by the
// same no-replace step as every copy, and answers the name it got, and
// tells the log that the temporary is gone. On failure the item stays
// where it is, for the caller to remove (RemoveTemporary).
Result<std::string> PlaceItem(const Folder& folder, const std::string& name, const Target& target);

// A path for a new hidden item in `folder`: "." + "tovarin-" + kind + "-"
// + 12 random hex digits. Nothing is created.
std::string TemporaryPath(const std::string& folder, const std::string& kind);

// True for a name that TemporaryPath gives: ".tovarin-", a kind of small
// letters, "-" and 12 hex digits.
bool IsTemporaryName(const std::string& name);

// Told of every temporary item, by its path, one call at a time whatever
// the threads that copy: `made` true just before the
// item is made, false once it is gone (renamed into place or removed). A
// log kept on disk lets a later run remove what a killed run left behind.
// None by default; the program sets it once, before any work.
using TemporaryLog = std::function<void(const std::string& path, bool made)>;
void SetTemporaryLog(TemporaryLog log);

// Tells the log of a temporary item made or gone outside the engine.
void NoteTemporary(const std::string& path, bool made);

// An item that stands under a hidden temporary name: a temporary item the
// engine made (told once it exists, so that a later run removes that very
// item and nothing else), or an item of the user's that a replace hides for
// a moment: a moved item on its way to its new place, or the old item on
// its way out. The exchange of a replace hands one hidden name from the
// moving item to the old one, so one path may be told twice; which item
// stands there is told by its identity.
struct HiddenItem {
    enum class Kind { Temporary, Moving, Old };
    Kind kind = Kind::Temporary;
    std::string path;   // the hidden name it takes
    std::string home;   // the real name it comes from ("" for a temporary)
    std::string target; // a moving item: the real name it is on its way to
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // Another item is told at once, before either moves: the log may keep
    // this record with that one (one flush for both).
    bool followed = false;
};

// Told of an item of the user's before it takes its hidden name, and of a
// temporary once it exists (NoteTemporaryMade), one call at a time as the
// temporary log; its end (renamed back or away, or removed) goes to the
// temporary log (`made` false). The log answers true once it has kept the
// record where a later run will find it; false, and the item of the
// user's does not take the hidden name: a replace then puts the new item
// under the next name of the target's sequence instead, beside the old one.
// Without a hidden-item log the temporary log hears of an item of the
// user's as of a temporary item made. None by default.
using HiddenLog = std::function<bool(const HiddenItem& item)>;
void SetHiddenLog(HiddenLog log);

// Tells the hidden-item log which item the temporary `name` of the open
// folder `folder` (told made to the temporary log before it was made) is,
// once it exists. False when nothing stands there.
bool NoteTemporaryMade(const Folder& folder, const std::string& name);

// Removes the temporary item `name` of the program's own from the open
// folder `folder` (a read-only folder of it gets its write permission back
// first) and, once it is gone, tells the log.
void RemoveTemporary(const Folder& folder, const std::string& name);

} // namespace rt::engine

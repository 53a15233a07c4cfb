#include "rt/files/copyengine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <mutex>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/internal.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"

namespace rt::engine {

using files::fdOf;
using files::itemOf;

namespace {

// Tries for a temporary name that happens to exist already.
constexpr int NAME_TRIES = 8;
// What every temporary name begins with, and its random digits (temporaryName, posixio.h).
constexpr const char* TEMPORARY_PREFIX = ".tovarin-";
constexpr std::size_t RANDOM_DIGITS = 12;
static_assert(STOPPED == ECANCELED, "a stopped copyFileData answers ECANCELED");
// The code of a replace that did not start because the hidden-item log
// could not keep its record; it never leaves the engine, which then places
// the new item under the next name of the target's sequence.
constexpr int UNRECORDED = -1;

const KeepGoing& orAlways(const KeepGoing& keepGoing)
{
    static const KeepGoing always = [] { return true; };
    return keepGoing ? keepGoing : always;
}

// Runs `work` and answers its result; an exception it throws (memory
// running out on a tree without end, say) becomes a failure naming `path`,
// so that every item ends told and what it made is removed by the caller.
// `path` makes the path, and only then: an item that ends well costs no
// string for it.
template <class Path, class Work>
auto guarded(const Path& path, const Work& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return Error{path() + ": " + std::strerror(ENOMEM), ENOMEM};
    } catch (const std::exception& e) {
        return Error{path() + ": " + e.what(), EIO};
    } catch (...) {
        return Error{path() + ": " + std::strerror(EIO), EIO};
    }
}

Error stoppedError(const std::string& path)
{
    return Error{path + ": stopped", STOPPED};
}

TemporaryLog& temporaryLog()
{
    static TemporaryLog log;
    return log;
}

HiddenLog& hiddenLog()
{
    static HiddenLog log;
    return log;
}

// The logs hear one call at a time, whatever the threads that copy.
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

files::CopyStepHook& stepHook()
{
    static files::CopyStepHook hook;
    return hook;
}

void step(files::CopyStep which, const std::string& path)
{
    if (stepHook())
        stepHook()(which, path);
}

// The same for a step whose path is the item `name` of the open folder
// `folder`: the path is made only for a hook, since every item takes a step.
void step(files::CopyStep which, const Folder& folder, const std::string& name)
{
    if (stepHook())
        stepHook()(which, folder.pathOf(name));
}

HiddenItem hiddenItem(HiddenItem::Kind kind, const std::string& path, const std::string& home,
                      const struct stat& st, const std::string& target = {})
{
    return HiddenItem{kind,
                      path,
                      home,
                      target,
                      static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)};
}

// `newName`: the hidden name is not yet in use (else an exchange hands it
// from one item to the other); only then does a temporary log without a
// hidden-item log hear of it, as of a temporary item made. False when the
// hidden-item log could not keep the record: the item must stay where it is.
bool NoteHidden(const HiddenItem& item, bool newName)
{
    const std::lock_guard lock(logMutex());
    if (hiddenLog())
        return hiddenLog()(item);
    if (temporaryLog() && newName)
        temporaryLog()(item.path, true);
    return true;
}

Error unrecorded(const std::string& existing)
{
    return Error{existing + ": not replaced, its record could not be kept", UNRECORDED};
}

// What a destination refused once, so that later files skip the attempt:
// a clone (a file system without shared blocks, or source and destination
// apart) and copy_file_range (between some file systems). Known per source
// device and destination folder (the Target's) for the life of the process,
// without a stat of the destination; should a mount change meanwhile, a
// wrong guess costs only the shared blocks, never a byte of the copy.
struct Refusals {
    bool clone = false;
    bool ranges = false;
    bool unnamed = false; // files without a name (O_TMPFILE)
};

class RefusalMemo final {
public:
    // Asked twice for every file copied: a thread's last answer stands until
    // the memo changes (its version), so a run of files between the same
    // two folders takes neither the lock nor the lookup; else looked up
    // without a copy of the path.
    Refusals get(dev_t source, const std::string& folder)
    {
        thread_local LastAnswer last;
        const unsigned version = m_version.load(std::memory_order_acquire);
        if (last.known && last.version == version && last.device == source && last.folder == folder)
            return last.refusals;
        Refusals refusals;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = m_known.find(Probe{source, folder});
            if (it != m_known.end())
                refusals = it->second;
        }
        // Read before the lookup: a change meanwhile makes the next ask look again.
        last = LastAnswer{true, version, source, folder, refusals};
        return refusals;
    }
    void set(dev_t source, const std::string& folder, const Refusals& refusals)
    {
        const std::lock_guard lock(m_mutex);
        m_known[Key{source, folder}] = refusals;
        m_version.fetch_add(1, std::memory_order_release);
    }

private:
    struct LastAnswer {
        bool known = false;
        unsigned version = 0;
        dev_t device = 0;
        std::string folder;
        Refusals refusals;
    };
    struct Key {
        dev_t device;
        std::string folder;
    };
    struct Probe {
        dev_t device;
        std::string_view folder;
    };
    struct Before {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return a.device != b.device ? a.device < b.device
                                        : std::string_view(a.folder) < std::string_view(b.folder);
        }
    };
    std::mutex m_mutex;
    std::map<Key, Refusals, Before> m_known;
    std::atomic<unsigned> m_version = 0;
};

RefusalMemo& refusalMemo()
{
    static RefusalMemo memo;
    return memo;
}

bool refusedAs(int error, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), error) != codes.end();
}

// One copy of an item and what it contains.
struct CopyJob {
    const KeepGoing& keepGoing;
    const std::string& folder; // the target folder: where refusals are known
    // Called whenever an item of the copy has just been made, so that the
    // copy's top item is told to the log as soon as it exists. May be none.
    const std::function<void()>* made = nullptr;
    // Where the copy notes each item it copied as it was when read (its
    // identity, size and times), so that a move removes those, unchanged,
    // and nothing else. May be none.
    CopiedItems* copied = nullptr;
    // The order's files of several names, kept as links. May be none.
    HardLinks* links = nullptr;
    // The destination folder the target names items in, and the names from
    // it down to the folder the copy is working in (the temporary name
    // first): where a copy of a file of several names stands, for its
    // further names to be linked to. May be none without `links`.
    int base = AT_FDCWD;
    std::vector<std::string>* where = nullptr;
    // Where the copy notes the first access list, owner or mode it could
    // not give an item (the copy goes on, as cp -a does, and the item is
    // told as failed). May be none.
    std::optional<Error>* unkept = nullptr;
    // Whether an item made may have inherited a default access list of its
    // folder, which the copy then takes away where the source has none;
    // false: none was passed on, and a new item's own list is not read.
    bool inherited = true;
    // The identity of the source folder the item being copied lies in,
    // where the walk knows it (the folder it entered): spares a look at
    // that folder for each item noted as copied. None: looked at.
    std::optional<ItemId> sourceFolder = std::nullopt;
    // Whether the copy is made by root (who gives each copy its source's
    // owner): asked once for the job, not once for every file of a folder.
    bool asRoot = ::geteuid() == 0;
};

// The path a failure names for the copy being built: the item the person
// asked for in the destination folder, never the hidden temporary, whose
// name means nothing to them.
std::string shownPath(const Target& target)
{
    const std::string name = target.names ? target.names(target.first) : std::string();
    return name.empty() ? target.folder : joinPath(target.folder, name);
}

// `error`, which names the target's folder where the destination refused,
// naming the item asked for there instead (shownPath).
Error namedAsAsked(const Error& error, const Target& target)
{
    const std::string folder = target.folder + ": ";
    if (error.message.compare(0, folder.size(), folder) != 0)
        return error;
    return Error{shownPath(target) + error.message.substr(target.folder.size()), error.code};
}

// Notes `kept` when it failed and nothing was noted before.
void noteUnkept(const CopyJob& job, const Result<void>& kept)
{
    if (!kept && job.unkept && !*job.unkept)
        *job.unkept = kept.error();
}

// The permissions, times and owner a copy of the item `st` takes.
ItemStamp stampOf(const struct stat& st)
{
    return {st.st_mode & 07777, st.st_atim, st.st_mtim, std::pair{st.st_uid, st.st_gid}};
}

void tellMade(const CopyJob& job)
{
    if (job.made)
        (*job.made)();
}

// Notes the item `at` (whose lstat or fstat is `st`) as copied, by its
// name in its folder (the identity the job knows for it, else looked at).
void noteCopied(const CopyJob& job, const ItemAt& at, const struct stat& st)
{
    if (!job.copied)
        return;
    if (job.sourceFolder) {
        job.copied->note(*job.sourceFolder, at.name, st);
        return;
    }
    struct stat folder {};
    if (::fstatat(at.folder, ".", &folder, 0) == 0)
        job.copied->note(idOf(folder), at.name, st);
}

// Copies the data of the open file `in`, whose fstat gave `st`, to `out`: a
// clone, else copy_file_range until the size the source had is copied (the
// call that would answer 0 is left out; a file that grew is copied to its
// new end), else sendfile the same way, else a buffer. A way refused between
// these two folders is not tried again for each file. A failure names
// `source` or the copy `destination` (as the person asked for it),
// whichever refused.
Result<void> copyData(int in, int out, const struct stat& st, const std::string& source,
                      const std::string& destination, const CopyJob& job)
{
    Refusals refusals = refusalMemo().get(st.st_dev, job.folder);
    const auto stopRequested = [&] { return !job.keepGoing(); };
    if (!refusals.clone) {
        if (::ioctl(out, FICLONE, in) == 0)
            return {};
        if (refusedAs(errno, {EOPNOTSUPP, EXDEV, EINVAL})) {
            refusals.clone = true;
            refusalMemo().set(st.st_dev, job.folder, refusals);
        }
    }
    // Holes stay holes: only the data is copied (as cp does, for a file
    // whose blocks do not fill its size).
    if (hasHoles(st))
        return copyHoledFile(in, out, st.st_size, source, destination, stopRequested);
    if (refusals.ranges)
        return copyFileSent(in, out, source, destination, stopRequested, st.st_size);
    auto ranged = copyFileRanges(in, out, source, destination, stopRequested, st.st_size);
    if (!ranged)
        return ranged.error();
    if (ranged.value() == Pieces::Finished)
        return {};
    refusals.ranges = true;
    refusalMemo().set(st.st_dev, job.folder, refusals);
    return copyFileSent(in, out, source, destination, stopRequested, st.st_size);
}

// Holds the source file `in`, whose fstat gave `st` as its copy began,
// against what it is once the copy has read it (its data and attributes):
// a file written to, cut, grown or given new attributes meanwhile (its size,
// modification or change time moved) has a copy of no one moment of it,
// which fails (EAGAIN), naming the source, and is never placed; a replace
// then keeps the old item, a move its source. One fstat of the descriptor
// the copy read (docs/decisions.md, "A file that changes while it is copied
// is no copy").
Result<void> heldSinceOpened(int in, const struct stat& st, const std::string& source)
{
    struct stat now {};
    if (::fstat(in, &now) != 0)
        return osError(source, errno);
    if (!unchangedSince(stateOf(st), now))
        return Error{source + ": changed while it was copied; no copy of it was kept", EAGAIN};
    return {};
}

// Copies the open regular file `in`, whose fstat gave `st`, to the new file
// `destination`.
Result<void> copyOpenFile(int in, const struct stat& st, const std::string& source, const ItemAt& destination,
                          const CopyJob& job)
{
    // Owner-only while it fills; the source's permissions go on at the end.
    UniqueFd out(::openat(destination.folder, destination.name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return osError(destination.path, errno);
    tellMade(job);
    if (st.st_size > 0)
        if (auto copied = copyData(in, out.get(), st, source, destination.path, job); !copied)
            return copied;
    // The attributes while the copy may still be written (a read-only
    // file's, for a user), then its permissions and times.
    noteUnkept(job, copyUserAttributes(in, out.get(), source, job.inherited));
    if (auto held = heldSinceOpened(in, st, source); !held)
        return held;
    // Root's copy takes the source's owner only where the file as made
    // (root's, or its folder's group) has another: a change of owner is a
    // write of the inode, for every file of a folder's copy. Nobody else
    // gives a file another owner.
    ItemStamp stamp = stampOf(st);
    struct stat copy {};
    bool looked = false;
    if (!job.asRoot) {
        stamp.owner.reset();
    } else if (::fstat(out.get(), &copy) == 0) {
        looked = true;
        if (copy.st_uid == st.st_uid && copy.st_gid == st.st_gid)
            stamp.owner.reset();
    }
    noteUnkept(job, setStamp(out.get(), stamp, source));
    if (job.links && job.where && HardLinks::linked(st)) {
        if (looked || ::fstat(out.get(), &copy) == 0) {
            std::vector<std::string> where = *job.where;
            where.push_back(destination.name);
            job.links->note(st, copy, std::move(where));
        }
    }
    return out.close(destination.path);
}

// Opens an item already seen to be a regular file or a folder (`looked`:
// its lstat, or nullptr when the folder's listing said a regular file) and
// checks that the open one is that very item: another put in its place
// meanwhile fails (EAGAIN). Without blocking, nor taking a terminal, should
// a pipe come in its place. `flags` adds O_DIRECTORY for a folder, which
// the kernel refuses for anything else before opening it.
Result<int> openLookedAt(const ItemAt& item, const struct stat* looked, int flags, struct stat& st)
{
    const int fd =
        ::openat(item.folder, item.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0)
        return osError(item.path, errno);
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!((flags & O_DIRECTORY) != 0 ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
             || (looked && idOf(*looked) != idOf(st)))
        error = EAGAIN;
    if (error == 0)
        return fd;
    ::close(fd);
    return osError(item.path + (error == EAGAIN ? " (changed while copied)" : ""), error);
}

// Copies one item that is not a folder to `destination`, which must not
// exist. `looked` is its lstat, or nullptr when the folder's listing said
// a regular file, which stands for the look. Only a regular file is opened:
// opening a device acts on it (a serial line raises its lines, a tape
// rewinds at the close), so devices and sockets fail the copy unopened, and
// a pipe is made anew (docs/decisions.md, "A copy never opens a device").
Result<void> copyLeaf(const ItemAt& source, const struct stat* looked, const ItemAt& destination,
                      const CopyJob& job)
{
    if (!looked || S_ISREG(looked->st_mode)) {
        struct stat st {};
        auto in = openLookedAt(source, looked, 0, st);
        if (!in)
            return in.error();
        const UniqueFd file(in.value());
        noteCopied(job, source, st);
        // A further name of a file of the order already copied: a link to
        // that copy (also when it has one name left, the others moved away
        // by this order).
        if (job.links && S_ISREG(st.st_mode) && files::FolderAccess::link(*job.links, st, job.base, destination)) {
            tellMade(job);
            return {};
        }
        return copyOpenFile(file.get(), st, source.path, destination, job);
    }
    if (S_ISLNK(looked->st_mode)) {
        noteCopied(job, source, *looked);
        auto linked = copyLink(source, destination, looked);
        if (linked)
            tellMade(job);
        return linked;
    }
    if (S_ISFIFO(looked->st_mode)) {
        if (auto made = copyFifo(source, *looked, destination); !made)
            return made;
        noteCopied(job, source, *looked);
        tellMade(job);
        return {};
    }
    return osError(source.path + " (a device or socket)", ENOTSUP);
}

// A folder of a copy under way: where its listing stands, and the
// permissions and times its copy takes once its contents stand.
struct CopyingFolder {
    std::string sourcePath;
    std::string destinationPath;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    ItemStamp stamp;
    ItemId id; // the source folder's, as entered
};

// Copies one item to `destination`, which must not exist; a folder with
// everything inside it. The item is looked at first (fstatat) and must
// still be that item once opened. A folder's copy is made owner-only while
// it fills and takes the source's permissions, user attributes and times
// only once its contents stand (adding items changes a folder's times).
// The walk goes down both trees through FolderChain: relative to open
// folders, with a bounded number of descriptors, so a tree of any depth is
// copied whole under the usual limit of open files, and on its own stack,
// not the thread's. What an item made inside may inherit is what the
// copy's own top folder inherited as it was made (a default access list
// of the destination): every folder below is made by the copy, inside it,
// and takes its source's list only once its contents stand.
Result<void> copyTree(const ItemAt& source, const struct stat& looked, const ItemAt& destination,
                      const CopyJob& given)
{
    if (!given.keepGoing())
        return stoppedError(source.path);
    if (!S_ISDIR(looked.st_mode))
        return copyLeaf(source, &looked, destination, given);

    CopyJob job = given;
    FolderChain from = files::FolderAccess::chain(source.folder);
    FolderChain to = files::FolderAccess::chain(destination.folder);
    std::vector<CopyingFolder> folders;
    const auto enter = [&](const ItemAt& s, const struct stat& seen, const ItemAt& d) -> Result<void> {
        auto opened = from.enter(s.name, s.path, &seen);
        if (!opened)
            return opened.error();
        const struct stat& st = opened.value();
        // The walk never enters the destination (the base of `to`), nor a
        // folder of the copy it is building (a bind mount of either inside
        // the source): it would copy its own copy without end.
        if (to.onChain(idOf(st))) {
            (void)from.leave();
            return Error{s.path + ": inside itself (the folder it is copied into), not copied", ELOOP};
        }
        noteCopied(job, s, st);
        if (::mkdirat(fdOf(to), d.name.c_str(), 0700) != 0) {
            const int error = errno;
            (void)from.leave();
            return osError(d.path, error);
        }
        tellMade(job);
        if (auto made = to.enter(d.name, d.path); !made) {
            (void)from.leave();
            return made.error();
        }
        if (job.where)
            job.where->push_back(d.name);
        auto entries = readFolder(fdOf(from), s.path);
        if (!entries)
            return entries.error();
        folders.push_back({s.path, d.path, std::move(entries.value()), 0, stampOf(st), idOf(st)});
        return {};
    };
    if (auto entered = enter(source, looked, destination); !entered)
        return entered;
    job.inherited = job.inherited && passesOnAccessList(fdOf(to));
    while (!folders.empty()) {
        CopyingFolder& folder = folders.back();
        if (!job.keepGoing())
            return stoppedError(folder.sourcePath);
        if (folder.next < folder.entries.size()) {
            const FolderEntry& entry = folder.entries[folder.next++];
            const ItemAt item{fdOf(from), entry.name, joinPath(folder.sourcePath, entry.name)};
            const ItemAt into{fdOf(to), entry.name, joinPath(folder.destinationPath, entry.name)};
            // Every item below the top lies in the folder entered last.
            job.sourceFolder = folder.id;
            if (entry.file) {
                if (auto copied = copyLeaf(item, nullptr, into, job); !copied)
                    return copied;
                continue;
            }
            struct stat seen {};
            if (::fstatat(item.folder, item.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
                return osError(item.path, errno);
            auto copied = S_ISDIR(seen.st_mode) ? enter(item, seen, into) : copyLeaf(item, &seen, into, job);
            if (!copied)
                return copied;
            continue;
        }
        // Its contents stand: the folder takes its attributes, then its
        // permissions and times.
        noteUnkept(job, copyUserAttributes(fdOf(from), fdOf(to), folder.sourcePath, job.inherited));
        noteUnkept(job, setStamp(fdOf(to), folder.stamp, folder.sourcePath));
        folders.pop_back();
        if (auto left = from.leave(); !left)
            return left;
        if (auto left = to.leave(); !left)
            return left;
        if (job.where && !job.where->empty())
            job.where->pop_back();
    }
    return {};
}

// Renames `from` (an item of the open folder `fromFolder`) to `to` in the
// open folder `toFolder` with renameat2's `flags`; answers 0 or the error.
int renameFlags(int fromFolder, const std::string& from, int toFolder, const std::string& to, unsigned flags)
{
    return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), flags) == 0 ? 0 : errno;
}

// A hidden name of a new item of `kind` ("copy", "old", "move").
std::string temporaryNameOf(const std::string& kind)
{
    return temporaryName(std::string(TEMPORARY_PREFIX) + kind + "-");
}

// Puts the item that `what` names at the first free name of the target's
// sequence from `first` on, in the target's open folder `into`, with `put`
// (given the name), which must never replace: a name it finds taken
// (EEXIST, ENOTEMPTY) moves on to the next one. The folder's path must
// still lead to `into`: a folder renamed or swapped for a link meanwhile
// fails the placing (EAGAIN), and nothing is put anywhere.
template <class Put>
Result<std::string> putUnderFreeName(const std::string& what, const Folder& into, const Target& target, int first,
                                     const Put& put)
{
    for (int n = first;; ++n) {
        const std::string name = target.names(n);
        // A sequence may end: its last name stays taken.
        if (name.empty() && n > first)
            return osError(into.pathOf(target.names(n - 1)), EEXIST);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return Error{target.folder + ": no usable name for " + what, EINVAL};
        step(files::CopyStep::Placing, into, name);
        if (!target.foldersLookedAt)
            if (auto there = into.stillThere(); !there)
                return there.error();
        const auto placed = put(name);
        if (placed)
            return name;
        if (placed.error().code != EEXIST && placed.error().code != ENOTEMPTY)
            return placed.error();
        if (n == INT_MAX)
            return osError(target.folder, EEXIST);
    }
}

// True when the item `name` of the open folder `folder` ("": the folder
// itself) may be neither renamed nor removed by anyone: append-only or
// immutable. `st` hears its statx where given.
bool fixedInPlace(int folder, const std::string& name, struct statx* st = nullptr)
{
    struct statx seen {};
    const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name.c_str(), flags, STATX_MODE | STATX_UID, &seen) != 0)
        return false;
    if (st)
        *st = seen;
    return (seen.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

// The path a refused rename of the item `from` (of another folder) into
// the open folder `into` names: `to` (the name it was to take there) unless
// the refusal is the source's own. The kernel tells no side, so the source's
// side is asked, and only once refused: the item is gone; its folder may not
// lose it (no write or search permission, append-only or immutable, sticky
// while neither it nor the item is ours); the item may not move (append-only
// or immutable, or a folder without write permission, whose ".." would
// change). A hidden item of ours in `into` itself is never named: `to` is
// (docs/decisions.md, "A failure names the item that refused, on its side").
std::string renameRefusedBy(const ItemAt& from, const Folder& into, const std::string& to, int error)
{
    if (from.folder == fdOf(into))
        return to;
    if (error == ENOENT) {
        struct stat st {};
        return ::fstatat(from.folder, from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? from.path : to;
    }
    if (error != EACCES && error != EPERM)
        return to;
    struct statx folder {};
    struct statx item {};
    if (::faccessat(from.folder, ".", W_OK | X_OK, AT_EACCESS) != 0 || fixedInPlace(from.folder, "", &folder)
        || fixedInPlace(from.folder, from.name, &item))
        return from.path;
    const uid_t self = ::geteuid();
    if (self != 0 && (folder.stx_mode & S_ISVTX) != 0 && folder.stx_uid != self && item.stx_uid != self)
        return from.path;
    if (S_ISDIR(item.stx_mode) && ::faccessat(from.folder, from.name.c_str(), W_OK, AT_EACCESS) != 0)
        return from.path;
    return to;
}

// Renames `from` to the first free name of the target's sequence from
// `first` on.
Result<std::string> renameToFreeName(const ItemAt& from, const Folder& into, const Target& target, int first)
{
    return putUnderFreeName(from.path, into, target, first, [&](const std::string& name) -> Result<void> {
        if (const int error = renameNoReplaceAt(from.folder, from.name, fdOf(into), name))
            return osError(renameRefusedBy(from, into, into.pathOf(name), error), error);
        return {};
    });
}

std::atomic<bool>& unnamedFilesAllowed()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

// True when /proc shows this process's open files as links, through which
// linkat gives an unnamed file its name.
bool openFilesLinkable()
{
    static const bool linkable = [] {
        struct stat st {};
        return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
    }();
    return linkable;
}

// Copies the regular file `item` as an unnamed file of the target folder
// (O_TMPFILE) and, once it is complete, links it in under the first free
// name of the sequence. Until then it bears no name: a stop, a failure or
// even a kill leaves nothing behind, and there is no temporary name for the
// log. Answers nothing when this way is not open to the item (not a regular
// file, a replacing target, a file system or kernel without unnamed files,
// or a folder that refuses the file): the caller then builds it under a
// temporary name, which reports any failure of its own.
std::optional<Result<std::string>> copyUnnamed(const ItemAt& item, const struct stat& looked, const Folder& into,
                                               const Target& target, const KeepGoing& keepGoing,
                                               CopiedItems* copied, std::optional<Error>* unkept)
{
    if (target.clash != Clash::Number || !unnamedFilesAllowed() || !openFilesLinkable())
        return std::nullopt;
    const std::string& source = item.path;
    // Only a regular file is opened, and a file of several names is copied
    // under a temporary name, where the order's links are kept (copyLeaf).
    if (!S_ISREG(looked.st_mode) || (target.links && (HardLinks::linked(looked) || target.links->holds(looked))))
        return std::nullopt;
    Refusals refusals = refusalMemo().get(looked.st_dev, target.folder);
    if (refusals.unnamed)
        return std::nullopt;
    struct stat st {};
    auto opened = openLookedAt(item, &looked, 0, st);
    if (!opened)
        return opened.error();
    const UniqueFd in(opened.value());
    const mode_t mode = st.st_mode & 07777;
    // Writable by its owner until its attributes are set (a user may set
    // them only on a file they may write).
    UniqueFd out(::openat(fdOf(into), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, (mode & 0777) | S_IWUSR));
    if (!out.valid()) {
        // A kernel without unnamed files takes the flag for O_DIRECTORY.
        if (refusedAs(errno, {EOPNOTSUPP, EISDIR, EINVAL})) {
            refusals.unnamed = true;
            refusalMemo().set(st.st_dev, target.folder, refusals);
        }
        return std::nullopt;
    }
    const CopyJob job{keepGoing, target.folder, nullptr,
                      copied,    target.links,  fdOf(into),
                      nullptr,   unkept,        target.passesOnAccessList};
    noteCopied(job, item, st);
    // A refusal of the destination's names its folder here, and the item
    // asked for only once it failed: the name costs nothing on success.
    if (st.st_size > 0)
        if (auto data = copyData(in.get(), out.get(), st, source, target.folder, job); !data)
            return namedAsAsked(data.error(), target);
    // Made with the source's permission bits, less what the creation mask
    // or a default access list of the folder took away, and owned by the
    // process (or the folder's group): the owner (by root) and the
    // permissions are set only where they are not already the source's, as
    // the made file shows them once its attributes stand (an access list
    // sets bits of the mode too). Each change is a write of the inode, for
    // every file of the copy.
    noteUnkept(job, copyUserAttributes(in.get(), out.get(), source, job.inherited));
    if (auto held = heldSinceOpened(in.get(), st, source); !held)
        return held.error();
    struct stat made {};
    if (::fstat(out.get(), &made) != 0 || (made.st_mode & 07777) != mode
        || ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::geteuid() == 0)) {
        noteUnkept(job, setStamp(out.get(), stampOf(st), source));
    } else {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
    }
    auto placed =
        putUnderFreeName(source, into, target, target.first, [&](const std::string& name) -> Result<void> {
            if (const int error = files::linkOpenFile(out.get(), fdOf(into), name))
                return osError(into.pathOf(name), error);
            return {};
        });
    if (!placed)
        return placed.error();
    // A write the file system reports only at the close fails the copy, and
    // the name it was given goes again.
    if (const int error = out.close()) {
        ::unlinkat(fdOf(into), placed.value().c_str(), 0);
        return osError(into.pathOf(placed.value()), error);
    }
    return placed;
}

// Removes the old item of a replace from its hidden name `at`. One that
// cannot be removed (a folder that cannot be emptied) stays there, still
// listed in the temporary log, for the program to deal with at the end of
// its run: TovarinHelper's journal tries again and then brings it back under
// a numbered name (helper/tempjournal.h).
void removeOld(const ItemAt& at)
{
    // An item of the user's: removed as it stands, its permissions kept.
    struct stat st {};
    if (removeTreeAt(at) || ::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        NoteTemporary(at.path, false);
        step(files::CopyStep::Removed, at.path);
    }
}

// Removes a temporary item of the program's own through its open folder
// and, once it is gone, tells the log.
void removeTemporaryAt(const ItemAt& at)
{
    struct stat st {};
    if (removeTreeAt(at, {nullptr, nullptr, true})
        || ::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        NoteTemporary(at.path, false);
}

// Tells the hidden-item log which item the temporary `at` is, once it
// exists. False when nothing stands there.
bool noteMadeAt(const ItemAt& at)
{
    struct stat st {};
    if (::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    (void)NoteHidden(hiddenItem(HiddenItem::Kind::Temporary, at.path, {}, st), false);
    return true;
}

// Puts the hidden item `from` (a finished copy, or a moved item under its
// hidden name) in place of the item `existing` of the open folder `into`,
// whose lstat gave `old`, and removes the old item afterwards. With an
// exchange the new item appears in one step and the old one takes `from`'s
// hidden name; without one, the old item first steps aside to a hidden
// name of its own and comes back when the new one cannot take its place.
// Either way the hidden-item log knows the old item and where it belongs
// before it takes a hidden name. Once the new item stands, the call has
// succeeded. The folder's path must still lead to `into`, else nothing is
// exchanged (EAGAIN).
Result<void> replaceWith(const ItemAt& from, const Folder& into, const std::string& existing,
                         const struct stat& old, bool oldTold = false)
{
    const std::string existingPath = into.pathOf(existing);
    if (auto there = into.stillThere(); !there)
        return there.error();
    if (!oldTold && !NoteHidden(hiddenItem(HiddenItem::Kind::Old, from.path, existingPath, old), false))
        return unrecorded(existingPath);
    const int error = renameFlags(from.folder, from.name, fdOf(into), existing, RENAME_EXCHANGE);
    if (error == 0) {
        step(files::CopyStep::Exchanged, from.path);
        removeOld(from);
        return {};
    }
    if (error != EINVAL && error != ENOSYS)
        return osError(existingPath, error);
    const ItemAt aside = itemOf(into, temporaryNameOf("old"));
    if (!NoteHidden(hiddenItem(HiddenItem::Kind::Old, aside.path, existingPath, old), true))
        return unrecorded(existingPath);
    if (const int stepped = renameNoReplaceAt(fdOf(into), existing, fdOf(into), aside.name)) {
        NoteTemporary(aside.path, false);
        return osError(existingPath, stepped);
    }
    step(files::CopyStep::SetAside, aside.path);
    if (const int renamed = renameNoReplaceAt(from.folder, from.name, fdOf(into), existing)) {
        if (renameNoReplaceAt(fdOf(into), aside.name, fdOf(into), existing) == 0)
            NoteTemporary(aside.path, false);
        return osError(existingPath, renamed);
    }
    step(files::CopyStep::Placed, existingPath);
    NoteTemporary(from.path, false);
    removeOld(aside);
    return {};
}

// Succeeds when an item of the user's (lstat `moved`) put under a hidden
// name in the open folder `into` can leave it again, should the exchange
// that is to place it be refused: never from a folder that is append-only
// (as the exchange is refused there too), nor, for an ordinary user, from
// a sticky folder when neither the folder nor the item is theirs. Else it
// fails (EPERM) naming `existingPath`, the item not replaced, as mv's
// rename is refused there, and nothing moves (docs/decisions.md, "A move's
// item stays where it was until it is placed").
Result<void> letsItemsOut(const Folder& into, const std::string& existingPath, const struct stat& moved)
{
    struct statx folder {};
    if (fixedInPlace(fdOf(into), "", &folder))
        return Error{existingPath + ": " + std::strerror(EPERM) + " (its folder lets nothing in it be replaced)",
                     EPERM};
    const uid_t self = ::geteuid();
    if (self != 0 && (folder.stx_mode & S_ISVTX) != 0 && folder.stx_uid != self && moved.st_uid != self)
        return Error{existingPath + ": " + std::strerror(EPERM)
                         + " (its folder is sticky and neither it nor the item moved is yours)",
                     EPERM};
    return {};
}

// Moves `source`, whose lstat gave `st`, in place of the item `existing`
// of the open folder `into` (lstat `old`) within one file system. The moved
// item first takes a hidden name of its own beside the old item, which the
// exchange then hands to the old item: at no moment does an item stand
// under another item's name (an exchange of the two real names would leave
// the old item under the source's name until it is renamed away). Fails
// with EXDEV, nothing moved, across file systems; on any failure the moved
// item goes back.
Result<void> moveReplacing(const ItemAt& source, const struct stat& st, const Folder& into,
                           const std::string& existing, const struct stat& old)
{
    // Across file systems the rename below fails: nothing to tell the log.
    if (st.st_dev != old.st_dev)
        return osError(source.path, EXDEV);
    if (auto there = into.stillThere(); !there)
        return there.error();
    const ItemAt hidden = itemOf(into, temporaryNameOf("move"));
    const std::string existingPath = into.pathOf(existing);
    // A folder that lets nothing out again would keep the moved item under
    // its hidden name once the exchange is refused: nothing moves then.
    if (auto out = letsItemsOut(into, existingPath, st); !out)
        return out.error();
    // Both items that will stand under the hidden name are told before the
    // first of them takes it: the old item, then the moved one.
    HiddenItem oldItem = hiddenItem(HiddenItem::Kind::Old, hidden.path, existingPath, old);
    oldItem.followed = true;
    if (!NoteHidden(oldItem, false)
        || !NoteHidden(hiddenItem(HiddenItem::Kind::Moving, hidden.path, source.path, st, existingPath), true))
        return unrecorded(existingPath);
    if (const int taken = renameNoReplaceAt(source.folder, source.name, fdOf(into), hidden.name)) {
        NoteTemporary(hidden.path, false);
        // Named by the item that refused: the item moved or the one it was
        // to replace, never the hidden name.
        return osError(renameRefusedBy(source, into, existingPath, taken), taken);
    }
    step(files::CopyStep::Hidden, hidden.path);
    if (auto replaced = replaceWith(hidden, into, existing, old, true); !replaced) {
        // Should its name have been taken meanwhile, the moved item stays
        // hidden and listed, for the program to bring back.
        if (renameNoReplaceAt(fdOf(into), hidden.name, source.folder, source.name) == 0)
            NoteTemporary(hidden.path, false);
        return replaced.error();
    }
    return {};
}

// Refuses what may not be: a replacing placement that would remove the
// source itself or a folder that holds it, and a folder put inside itself
// (the destination is the folder or lies inside it). Both by identity:
// the item the destination's name bears now, and the folders above the
// destination and above the source's folder, each reached through "..",
// never by comparing paths, which a link or a bind mount makes differ for
// the same folder. `looked` is the source's lstat.
Result<void> refuseOwnSource(const Folder& from, const std::string& name, const struct stat& looked,
                             const Folder& into, const Target& target)
{
    if (target.clash == Clash::Replace) {
        const std::string existing = target.names(target.first);
        if (auto old = into.look(existing)) {
            const ItemId id = idOf(old.value());
            if (id == idOf(looked) || (S_ISDIR(old.value().st_mode) && from.isOrLiesInside(id)))
                return osError(from.pathOf(name) + " would replace itself or a folder that holds it", EBUSY);
        }
    }
    if (S_ISDIR(looked.st_mode) && into.isOrLiesInside(idOf(looked)))
        return osError(target.folder + " lies inside " + from.pathOf(name) + " (a folder cannot go inside itself)",
                       EINVAL);
    return {};
}

// True when `error` is the failure to make `path` itself because the name
// is taken (a file, folder, link or pipe made there answers EEXIST with the
// path it was making), not a failure further inside.
bool nameTaken(const Error& error, const std::string& path)
{
    return error.code == EEXIST && error.message == osError(path, EEXIST).message;
}

// Copies `source` to a new temporary item in the target's open folder
// `into`; answers its name there. A stop or a failure removes what was
// made. `copied`, when given, hears of each item copied.
Result<std::string> temporaryCopy(const ItemAt& source, const struct stat& looked, const Folder& into,
                                  const Target& target, const KeepGoing& keepGoing, CopiedItems* copied,
                                  std::optional<Error>* unkept)
{
    const std::string shown = shownPath(target);
    // A random name is all but never taken; one that is belongs to someone
    // else and stays: making the item fails on it and a new name is drawn.
    for (int attempt = 1;; ++attempt) {
        const ItemAt temporary = itemOf(into, temporaryNameOf("copy"));
        NoteTemporary(temporary.path, true);
        // Once the copy has made its first item, the top one stands: the
        // log learns which item it is.
        bool told = false;
        const std::function<void()> made = [&told, &temporary] {
            if (!told)
                told = noteMadeAt(temporary);
        };
        std::vector<std::string> where;
        const CopyJob job{keepGoing, target.folder, &made, copied, target.links, fdOf(into), &where, unkept};
        // Errors name the copy by the item asked for (`shown`).
        Result<void> done = guarded([&] { return shown; },
                                    [&] {
                                        return copyTree(source, looked, {fdOf(into), temporary.name, shown}, job);
                                    });
        if (done) {
            made();
            return temporary.name;
        }
        if (nameTaken(done.error(), shown)) {
            NoteTemporary(temporary.path, false);
            if (attempt < NAME_TRIES)
                continue;
        } else {
            removeTemporaryAt(temporary);
        }
        return done.error();
    }
}

// The target's folder: the one the caller opened for the whole order, or
// else opened now, once for this call.
Result<std::shared_ptr<const Folder>> targetFolder(const Target& target)
{
    if (target.opened)
        return target.opened;
    auto opened = Folder::open(target.folder);
    if (!opened)
        return opened.error();
    return std::make_shared<const Folder>(std::move(opened.value()));
}

// PlaceItem with the target's folder open.
Result<std::string> placeAt(const ItemAt& temporary, const Folder& into, const Target& target)
{
    int first = target.first;
    if (target.clash == Clash::Replace) {
        const std::string existing = target.names(target.first);
        struct stat st {};
        if (::fstatat(fdOf(into), existing.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            auto replaced = replaceWith(temporary, into, existing, st);
            if (replaced)
                return existing;
            // Not hidden without its record: the old item stays, the new
            // one comes beside it (docs/decisions.md, "No item hidden without
            // its record on the disk").
            if (replaced.error().code != UNRECORDED)
                return replaced.error();
            first = target.first + 1;
        }
    }
    auto placed = renameToFreeName(temporary, into, target, first);
    if (placed)
        NoteTemporary(temporary.path, false);
    return placed;
}

// CopyItem of the item `source` names in its open folder, as `looked` (its
// lstat there) shows it; the copy must find that item there once opened.
// `copied`, when given, hears of each item copied.
Result<std::string> copyItemAt(const ItemAt& source, const struct stat& looked, const Folder& into,
                               const Target& target, const KeepGoing& keepGoing, CopiedItems* copied,
                               std::optional<Error>* unkept)
{
    if (auto unnamed = copyUnnamed(source, looked, into, target, keepGoing, copied, unkept))
        return std::move(*unnamed);
    auto temporary = temporaryCopy(source, looked, into, target, keepGoing, copied, unkept);
    if (!temporary)
        return temporary.error();
    const ItemAt made = itemOf(into, temporary.value());
    auto placed = placeAt(made, into, target);
    if (!placed)
        removeTemporaryAt(made);
    else if (target.links)
        target.links->placed(temporary.value(), placed.value());
    return placed;
}

// MoveItem of the item `name` of the open folder `from`.
Result<std::string> moveItemAt(const Folder& from, const std::string& name, const Target& target,
                               const KeepGoing& keepGoing, std::string* placedName)
{
    const ItemAt item = itemOf(from, name);
    auto folder = targetFolder(target);
    if (!folder)
        return folder.error();
    const Folder& into = *folder.value();
    auto looked = from.look(name);
    if (!looked)
        return looked.error();
    const struct stat st = looked.value();
    if (auto refused = refuseOwnSource(from, name, st, into, target); !refused)
        return refused.error();

    // Within one file system: a rename, which never leaves a half item.
    bool otherFileSystem = false;
    int first = target.first;
    if (target.clash == Clash::Replace) {
        const std::string existing = target.names(target.first);
        struct stat old {};
        if (::fstatat(fdOf(into), existing.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            auto replaced = moveReplacing(item, st, into, existing, old);
            if (replaced) {
                if (placedName)
                    *placedName = existing;
                return existing;
            }
            const int error = replaced.error().code;
            if (error == EXDEV)
                otherFileSystem = true;
            else if (error == UNRECORDED)
                first = target.first + 1; // beside the old item, as PlaceItem does
            else if (error != ENOENT)
                return replaced.error();
            // ENOENT: the old item went meanwhile; a plain rename follows.
        }
    }
    if (!otherFileSystem) {
        auto renamed = renameToFreeName(item, into, target, first);
        if (renamed && placedName)
            *placedName = renamed.value();
        if (renamed || renamed.error().code != EXDEV)
            return renamed;
    }

    // Another file system: a whole copy in place first; only then does the
    // source go, so a stop or a failure leaves it untouched. The copy notes
    // each item it copied as it read it, and the removal takes those,
    // unchanged since, and nothing else, through the folders the copy
    // walked (checked by device and inode): an item put there, written to
    // or replaced meanwhile, or a folder swapped for a link, stays, and the
    // move is told as failed, its copy standing as a copy.
    CopiedItems copied;
    std::optional<Error> unkept;
    auto placed = copyItemAt(item, st, into, target, orAlways(keepGoing), &copied, &unkept);
    if (!placed)
        return placed;
    // From here the copy stands under its name, whatever becomes of the
    // source: a removal that stops half way (a folder inside that cannot be
    // emptied) has already taken files that now exist only in the copy.
    if (placedName)
        *placedName = placed.value();
    // A copy that does not keep what the source keeps (an access list, an
    // owner, a mode) is no move: the source stays.
    if (unkept)
        return Error{unkept->message + "; not moved: the source stays, its copy stands as "
                         + into.pathOf(placed.value()),
                     unkept->code};
    if (auto removed = removeTreeAt(item, {&copied, target.links, false}); !removed)
        return Error{removed.error().message + "; its copy stands as " + into.pathOf(placed.value()),
                     removed.error().code};
    return placed;
}

} // namespace

std::string TemporaryPath(const std::string& folder, const std::string& kind)
{
    return joinPath(folder, temporaryNameOf(kind));
}

bool IsTemporaryName(const std::string& name)
{
    const std::string prefix = TEMPORARY_PREFIX;
    if (name.size() < prefix.size() + 2 + RANDOM_DIGITS || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t digits = name.size() - RANDOM_DIGITS;
    if (name[digits - 1] != '-')
        return false;
    for (std::size_t i = prefix.size(); i + 1 < digits; ++i)
        if (name[i] < 'a' || name[i] > 'z')
            return false;
    for (std::size_t i = digits; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void SetTemporaryLog(TemporaryLog log)
{
    temporaryLog() = std::move(log);
}

void SetHiddenLog(HiddenLog log)
{
    hiddenLog() = std::move(log);
}

bool NoteTemporaryMade(const Folder& folder, const std::string& name)
{
    return noteMadeAt(itemOf(folder, name));
}

void NoteTemporary(const std::string& path, bool made)
{
    // Copies may run on several threads at once; the log hears one at a time.
    const std::lock_guard lock(logMutex());
    if (temporaryLog())
        temporaryLog()(path, made);
}

void RemoveTemporary(const Folder& folder, const std::string& name)
{
    removeTemporaryAt(itemOf(folder, name));
}

Result<std::string> PlaceItem(const Folder& holder, const std::string& name, const Target& target)
{
    return guarded([&] { return holder.pathOf(name); },
                   [&]() -> Result<std::string> {
                       const ItemAt temporary = itemOf(holder, name);
                       auto folder = targetFolder(target);
                       if (!folder)
                           return folder.error();
                       return placeAt(temporary, *folder.value(), target);
                   });
}

namespace {

Result<std::string> copyItem(const Folder& from, const std::string& name, const Target& target,
                             const KeepGoing& keepGoing, const struct stat* lookedBefore)
{
    // The source's folder must still be the one its path leads to: one
    // renamed or swapped for a link since it was opened is told, not read.
    if (!target.foldersLookedAt)
        if (auto there = from.stillThere(); !there)
            return there.error();
    auto folder = targetFolder(target);
    if (!folder)
        return folder.error();
    struct stat looked {};
    if (lookedBefore) {
        looked = *lookedBefore;
    } else {
        auto seen = from.look(name);
        if (!seen)
            return seen.error();
        looked = seen.value();
    }
    const ItemAt source = itemOf(from, name);
    if (auto refused = refuseOwnSource(from, name, looked, *folder.value(), target); !refused)
        return refused.error();
    std::optional<Error> unkept;
    auto placed = copyItemAt(source, looked, *folder.value(), target, orAlways(keepGoing), nullptr, &unkept);
    if (placed && unkept)
        return Error{unkept->message + "; the copy stands as " + folder.value()->pathOf(placed.value()),
                     unkept->code};
    return placed;
}

} // namespace

Result<std::string> CopyItem(const Folder& from, const std::string& name, const Target& target,
                             const KeepGoing& keepGoing, const struct stat* looked)
{
    return guarded([&] { return from.pathOf(name); },
                   [&] { return copyItem(from, name, target, keepGoing, looked); });
}

Result<std::string> MoveItem(const Folder& from, const std::string& name, const Target& target,
                             const KeepGoing& keepGoing, std::string* placedName)
{
    return guarded([&] { return from.pathOf(name); },
                   [&]() -> Result<std::string> {
                       if (!target.foldersLookedAt)
                           if (auto there = from.stillThere(); !there)
                               return there.error();
                       return moveItemAt(from, name, target, keepGoing, placedName);
                   });
}

} // namespace rt::engine

namespace rt::files {

void setUnnamedFiles(bool allowed)
{
    engine::unnamedFilesAllowed() = allowed;
}

void setCopyStepHook(CopyStepHook hook)
{
    engine::stepHook() = std::move(hook);
}

} // namespace rt::files

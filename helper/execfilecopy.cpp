// App.ExecFileCopy: copy, move and alias of the order's items.
#include "helper/appcore.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/common/order.h"
#include "app/common/progressmessage.h"
#include "finder/shared/sharedscripts.h"
#include "helper/copypool.h"
#include "helper/listednames.h"
#include "rt/files/copyengine.h"
#include "helper/names.h"
#include "rt/core/thread.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"

namespace helper {

namespace {

// The numbered names of `displayName` that a folder whose names hold at
// most `limit` bytes takes.
rt::engine::NameSequence namesOf(const std::string& displayName, std::size_t limit)
{
    return [displayName, limit](int n) { return LinuxName(NumberedName(displayName, n, limit)); };
}

// True when something bears `displayName` in the open folder `folder`: an
// alias or a hidden item too, the name spelt exactly so. One lstat of the
// Linux name; a name that can name no child is free.
bool nameTaken(const rt::Folder& folder, const std::string& displayName)
{
    if (displayName.empty() || displayName == "." || displayName == ".."
        || displayName.find(':') != std::string::npos)
        return false;
    struct stat st {};
    return ::fstatat(folder.fd(), LinuxName(displayName).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The first numbered name of `displayName` (names of at most `limit`
// bytes) that nothing in the folder bears.
int firstFreeNumber(const rt::Folder& folder, const std::string& displayName, std::size_t limit)
{
    int n = 1;
    while (nameTaken(folder, NumberedName(displayName, n, limit))) {
        ++n;
        rt::Yield();
    }
    return n;
}

// Why no alias could be made in `folder`: the folder's refusal where it
// refuses one (read-only, no permission), else the script's failure.
std::string aliasRefusal(const std::string& folder)
{
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return folder + ": " + std::strerror(errno);
    return folder + ": the alias could not be made";
}

// The alias: made by the make-alias script under a hidden temporary name,
// then put in place under the target's name through the destination folder
// the order opened. The script names the folder by its path, so that path
// must still lead to the opened folder just before it runs. The reason when
// none stands.
rt::Result<void> makeAlias(const std::string& entry, const rt::FolderItem& destination,
                           const rt::engine::Target& target)
{
    const rt::Folder& into = *target.opened;
    if (auto there = into.stillThere(); !there)
        return there.error();
    const std::string temporary = rt::baseName(rt::engine::TemporaryPath(target.folder, "alias"));
    rt::engine::NoteTemporary(into.pathOf(temporary), true);
    // The temporary name holds no "/" or ":", so its colon form is itself.
    const std::string answer =
        finder::makealiasAS({rt::Variant(entry), rt::Variant(destination.AbsolutePath()), rt::Variant(temporary)});
    struct stat st {};
    if (answer != "OK" || ::fstatat(into.fd(), temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISLNK(st.st_mode)) {
        rt::engine::RemoveTemporary(into, temporary);
        return rt::Error{aliasRefusal(target.folder), 0};
    }
    (void)rt::engine::NoteTemporaryMade(into, temporary);
    if (auto placed = rt::engine::PlaceItem(into.item(temporary), target); !placed) {
        rt::engine::RemoveTemporary(into, temporary);
        return placed.error();
    }
    return {};
}

// The folders that hold the order's items, each opened when its first item
// comes: every later item of it is read, moved and removed through that
// very folder, never through its path looked up again. Only the folder of
// the latest item stays open (items of one folder come one after another,
// and a pooled copy keeps its own); one opened again for a later item must
// be the folder first opened there, else its items fail as moved.
class SourceFolders final {
public:
    rt::Result<std::shared_ptr<const rt::Folder>> Of(const std::string& path)
    {
        const std::string holder = rt::parentPath(path);
        if (m_last && holder == m_lastPath)
            return m_last;
        auto opened = rt::Folder::open(holder);
        if (!opened)
            return opened.error();
        const auto [first, added] = m_ids.emplace(holder, opened.value().id());
        if (!added && first->second != opened.value().id())
            return rt::Error{holder + ": moved or replaced while in use", EAGAIN};
        m_lastPath = holder;
        m_last = std::make_shared<const rt::Folder>(std::move(opened.value()));
        return m_last;
    }

private:
    std::map<std::string, rt::ItemId> m_ids;
    std::string m_lastPath;
    std::shared_ptr<const rt::Folder> m_last;
};

// The items whose pooled copies failed, gathered on the pool's threads and
// told on the main thread once the pool has drained.
class PooledFailures final {
public:
    void add(const std::string& name, const rt::Error& error)
    {
        const std::lock_guard lock(m_mutex);
        m_failures.emplace_back(name, error.message);
    }
    std::vector<std::pair<std::string, std::string>> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_failures, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_failures;
};

// Makes a pool known to the run for as long as this lives.
class PoolInUse final {
public:
    PoolInUse(CopyPool*& slot, CopyPool* pool)
        : m_slot(slot)
    {
        m_slot = pool;
    }
    ~PoolInUse() { m_slot = nullptr; }
    PoolInUse(const PoolInUse&) = delete;
    PoolInUse& operator=(const PoolInUse&) = delete;

private:
    CopyPool*& m_slot;
};

// A stop is the person's own wish, not a failure to tell.
bool failed(const rt::Result<std::string>& result)
{
    return !result && result.error().code != rt::engine::STOPPED;
}

} // namespace

void AppCore::ExecFileCopy(int mode)
{
    if (!sourceFolderStands())
        return;
    // Only a folder that exists can take the items: an order without one
    // (Tovarin writes "" when the file manager did not answer) is dropped,
    // and told.
    const rt::FolderItem destination = destinationFolder();
    if (destination.IsNil())
        return;
    if (!destinationAllowed(false))
        return;

    const std::string destinationPath = destination.ShellPath();
    const std::shared_ptr<const rt::Folder> into = openDestination(destination);
    if (!into)
        return;
    SourceFolders sources;

    const int total = static_cast<int>(SelectedFileList.size());
    ProcessProgress(total, 0, "");
    // Numbered names fit the destination's file system (docs/decisions.md,
    // "Numbered and archive names fit the destination's name limit").
    const std::size_t nameLimit = rt::nameLimit(destinationPath);
    // Copies of items under a free name run on the pool, several at once;
    // everything else (and an item whose name a copy under way may take)
    // waits until the pool has finished, then runs here as one step. A
    // short order runs here alone: starting the threads would cost more.
    // The order's files of several names, kept as one file with as many
    // names in its copies; before the pool, which uses it until it ends.
    rt::HardLinks links;
    std::optional<CopyPool> pool;
    // The destination's names, listed once for a pooled order (listednames.h).
    std::optional<ListedNames> listed;
    if (mode == shared::MODE_COPY && total >= POOL_FROM_ITEMS) {
        pool.emplace(CopyPool::WorkersForThisMachine(), shared::REPORTS_AHEAD);
        listed.emplace(destinationPath, total);
    }
    // Whether something bears `name` there: looked up on disk, unless the
    // listing shows the name free.
    const auto takenThere = [&](const std::string& name, const std::string& linuxName) {
        if (listed && listed->Listed() && !listed->Holds(linuxName))
            return false;
        return nameTaken(*into, name);
    };
    // The run's end reaches the pool through m_pool (StopCopies) while it
    // lives: a lost display ends the process from inside the waits below.
    const PoolInUse poolInUse(m_pool, pool ? &*pool : nullptr);
    std::set<std::string> namesUnderWay;
    // The names this order's moves have placed: a move never replaces one of
    // them, since the item it would remove has already left its source and
    // would then exist nowhere (docs/decisions.md, "A move never replaces what
    // its own order placed").
    std::set<std::string> placedByMoves;
    const rt::ColonPlaces places;
    const CopyPool::GoOn goOn = [this] { return keepGoing(); };
    const auto pooledFailures = std::make_shared<PooledFailures>();
    const auto finishCopies = [&] {
        // Placed by now, unless their copies failed.
        if (listed)
            for (const std::string& underWay : namesUnderWay)
                listed->Add(underWay);
        namesUnderWay.clear();
        const bool drained = !pool || pool->Drain(goOn);
        for (const auto& [failedName, reason] : pooledFailures->take())
            ReportFailure(failedName, reason);
        return drained;
    };
    for (int i = 0; i < total; ++i) {
        if (StopRequested())
            return;
        const std::string path = SelectedFileList[static_cast<std::size_t>(i)];
        if (path.empty())
            continue;
        // The item itself (an alias not followed); a folder missing on the
        // way leaves it missing.
        const std::optional<std::string> place = places.PlaceOf(path);
        const rt::FolderItem item = place ? rt::FolderItem::fromPosix(*place) : rt::FolderItem();
        if (item.IsNil() || !item.Exists()) {
            ReportItemGone(path);
            continue;
        }
        const std::string name = item.DisplayName();
        ProcessProgress(total, i + 1, name);
        if (StopRequested())
            return;

        rt::engine::Target target{
            destinationPath, namesOf(name, nameLimit), 0, rt::engine::Clash::Number, &links, into};
        const std::string source = item.ShellPath();
        const std::string sourceName = rt::baseName(source);
        auto holder = sources.Of(source);
        if (!holder) {
            ReportFailure(name, holder.error().message);
            continue;
        }
        const std::shared_ptr<const rt::Folder> from = holder.value();
        const std::string linuxName = LinuxName(name);
        if (namesUnderWay.contains(linuxName) && !finishCopies())
            return;
        const bool taken = takenThere(name, linuxName);
        if (pool && !taken) {
            namesUnderWay.insert(linuxName);
            if (!pool->Submit(
                    [from, sourceName, target, name, pooledFailures](const rt::engine::KeepGoing& keep) {
                        if (auto copied = rt::engine::CopyItem(*from, sourceName, target, keep); failed(copied))
                            pooledFailures->add(name, copied.error());
                    },
                    goOn))
                return;
            rt::Yield();
            continue;
        }
        if (taken) {
            if (!finishCopies())
                return;
            if (mode == shared::MODE_ALIAS || FileCopyExecType == shared::CLASH_NUMBER) {
                target.first = firstFreeNumber(*into, name, nameLimit);
            } else if (FileCopyExecType == shared::CLASH_REPLACE && mode == shared::MODE_MOVE
                       && placedByMoves.contains(linuxName)) {
                target.first = firstFreeNumber(*into, name, nameLimit);
            } else if (FileCopyExecType == shared::CLASH_REPLACE) {
                // Never the item itself, nor a folder that holds it: the item
                // stays as it is, and the person is told.
                if (const std::string existing = rt::joinPath(destinationPath, linuxName);
                    rt::isOrHolds(existing, source)) {
                    ReportFailure(name, existing + ": not replaced, as it is the item itself or holds it");
                    continue;
                }
                target.clash = rt::engine::Clash::Replace;
            } else {
                // Skip, and so any policy outside 0 to 2.
                continue;
            }
        }

        const rt::engine::KeepGoing keep = [this] { return keepGoing(); };
        switch (mode) {
        case shared::MODE_COPY:
            if (auto copied = rt::engine::CopyItem(*from, sourceName, target, keep); failed(copied))
                ReportFailure(name, copied.error().message);
            break;
        case shared::MODE_MOVE: {
            // A name counts as placed once the item stands under it, even
            // when its source could not then be wholly removed.
            std::string placed;
            auto moved = rt::engine::MoveItem(*from, sourceName, target, keep, &placed);
            if (!placed.empty())
                placedByMoves.insert(placed);
            if (failed(moved))
                ReportFailure(name, moved.error().message);
            break;
        }
        case shared::MODE_ALIAS:
            if (auto made = makeAlias(path, destination, target); !made)
                ReportFailure(name, made.error().message);
            break;
        default:
            break;
        }
        ReportUnrecorded(name);
        rt::Yield();
    }
    if (!finishCopies())
        return;
    if (mode == shared::MODE_MOVE)
        SelectedFileList.clear();
}

} // namespace helper

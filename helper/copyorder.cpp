// App.ExecFileCopy: the copy order, which copies, moves or aliases the
// order's items.
#include "helper/appcore.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/common/order.h"
#include "app/common/progressmessage.h"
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

// The same for a name that outlives the sequence (a pooled copy's own):
// held by its address, so that making the sequence costs no allocation.
rt::engine::NameSequence namesOfKept(const std::string& displayName, std::size_t limit)
{
    return [kept = &displayName, limit](int n) { return LinuxName(NumberedName(*kept, n, limit)); };
}

// True when something bears `displayName` in the open folder `folder`: an
// alias or a hidden item too, the name spelt exactly so. One lstat of the
// Linux name; a name that can name no child is free.
bool nameTaken(const rt::Folder& folder, const std::string& displayName)
{
    if (displayName.empty() || displayName == "." || displayName == ".."
        || displayName.find(':') != std::string::npos)
        return false;
    return folder.holds(LinuxName(displayName));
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

// The alias: a link to the picked item itself (an alias not followed),
// made under a hidden temporary name through the destination folder the
// order opened, then put in place under the target's name by the same
// no-replace step as every other item. Nothing of it is ever made by a
// path, so a destination swapped for a link meanwhile gets nothing: the
// placing step fails the item, and the hidden link goes through the folder
// it was made in. The reason when none stands.
rt::Result<void> makeAlias(const std::string& entry, const rt::engine::Target& target)
{
    const rt::Folder& into = *target.opened;
    const rt::FolderItem original = rt::GetTrueFolderItem(entry);
    if (original.IsNil() || !original.Exists())
        return rt::Error{entry + " is gone; no alias was made", ENOENT};
    const std::string temporary = rt::baseName(rt::engine::TemporaryPath(target.folder, "alias"));
    rt::engine::NoteTemporary(into.pathOf(temporary), true);
    if (auto made = into.symlink(original.ShellPath(), temporary); !made) {
        rt::engine::NoteTemporary(into.pathOf(temporary), false);
        // Named by the folder that refused it, not by the hidden name.
        return rt::Error{target.folder + ": " + std::strerror(made.error().code), made.error().code};
    }
    (void)rt::engine::NoteTemporaryMade(into, temporary);
    if (auto placed = rt::engine::PlaceItem(into, temporary, target); !placed) {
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
        // Asked for every item: the folder of the latest one is known
        // without a copy of the path.
        if (m_last && holds(m_lastPath, path))
            return m_last;
        const std::string holder = rt::parentPath(path);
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
    // Whether `folder` is the folder that holds the item `path` (as
    // rt::parentPath has it).
    static bool holds(const std::string& folder, const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return folder == "/";
        return slash == folder.size() && path.compare(0, slash, folder) == 0;
    }

    std::map<std::string, rt::ItemId> m_ids;
    std::string m_lastPath;
    std::shared_ptr<const rt::Folder> m_last;
};

// How many pooled copies from one folder share one look whether the paths
// of their folders still lead to the folders opened: a look by path walks
// the whole path, twice for each small file, and a swap is then told from
// the next look on; nothing goes into another folder either way, as every
// step goes through the folders opened (docs/decisions.md, "A pooled copy
// order looks at its folders' paths once for 8 copies").
constexpr int LOOKED_AT_FOR = 8;

// Whether the item `name` of `from` may be copied on the pool: anything but
// a folder and a file of several names. Those are copied on the order's own
// thread, one after another, so that the first name of a file has its copy
// noted in the order's links before a later name of it comes (cp -a keeps
// them as one file): two threads could each copy a name of one file apart,
// and a folder may hold a name of a file picked elsewhere in the order. A
// pooled file of one name is no name of anything else in the order. An item
// that cannot be looked at is copied here too, which tells why.
bool poolable(const struct stat& looked)
{
    return !S_ISDIR(looked.st_mode) && !rt::HardLinks::linked(looked);
}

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
    PoolInUse(AppCore& run, CopyPool* pool)
        : m_run(run)
    {
        m_run.UsePool(pool);
    }
    ~PoolInUse() { m_run.UsePool(nullptr); }
    PoolInUse(const PoolInUse&) = delete;
    PoolInUse& operator=(const PoolInUse&) = delete;

private:
    AppCore& m_run;
};

// The reason told for an exception that ended an item's work.
std::string unexpected(const std::exception& error)
{
    return std::string("it stopped on an unexpected error: ") + error.what();
}

// A stop is the person's own wish, not a failure to tell.
bool failed(const rt::Result<std::string>& result)
{
    return !result && result.error().code != rt::engine::STOPPED;
}

// One copy (0), move (1) or alias (2) order: the run's order in hand, its
// items carried out one at a time in their order into the destination folder
// opened once at its start, every failure told through the run. Copies under
// a free name of an order of POOL_FROM_ITEMS items or more run on a pool,
// several at once, but for folders and files of several names (poolable); an
// item whose name is taken, or is the name of a copy under way, waits until
// the pool has drained. Made for one order and run once.
class CopyOrder final {
public:
    CopyOrder(AppCore& run, shared::Order order)
        : m_run(run)
        , m_order(std::move(order))
    {
    }
    CopyOrder(const CopyOrder&) = delete;
    CopyOrder& operator=(const CopyOrder&) = delete;

    // Carries the order out; returns once every item is done, or at a stop.
    void Run();

private:
    // The checks before the order starts and its destination opened; false
    // when the order is dropped (told).
    bool start();
    // The item `index` of the list; false when the order is to stop.
    bool carryOutItem(int index);
    // What the policy makes of an item whose name is taken: the target set
    // for it, or skipped (told where the person must know), or a stop.
    enum class Next { Go, Skip, Stop };
    Next onTakenName(rt::engine::Target& target, const std::string& name, const std::string& linuxName,
                     const std::string& source);
    // Hands a copy under a free name to the pool (the item `sourceName` of
    // `from` as `looked` shows it, to take `name`); false at a stop.
    bool submit(std::shared_ptr<const rt::Folder> from, std::string sourceName, const struct stat& looked,
                const std::string& name);
    // The copy, move or alias of one item, here; what fails is told.
    void carryOut(const std::string& path, const std::string& name, const rt::Folder& from,
                  const std::string& sourceName, const rt::engine::Target& target);
    // Waits until the pool's copies have ended and tells those that failed;
    // false when a stop came first.
    bool finishCopies();
    // Whether the paths of the folder `from` and of the destination still
    // lead to the folders opened, for a pooled copy from `from`: looked at
    // once for LOOKED_AT_FOR copies from one folder, and for each copy again
    // once a look found either not there (docs/decisions.md, "A swap is a
    // failure told").
    rt::Result<void> foldersStand(const std::shared_ptr<const rt::Folder>& from);
    // Whether something bears `name` in the destination: looked up on
    // disk, unless the listing shows the name free.
    bool takenThere(const std::string& name, const std::string& linuxName) const;

    AppCore& m_run;
    // The order as TovarinHelper read it (app/common/order.h).
    const shared::Order m_order;
    const shared::Operation m_mode = m_order.Mode;
    std::string m_destinationPath;
    std::shared_ptr<const rt::Folder> m_into;
    // Numbered names fit the destination's file system (docs/decisions.md).
    std::size_t m_nameLimit = 0;
    SourceFolders m_sources;
    const rt::ColonPlaces m_places;
    // The order's files of several names, kept as one file with as many
    // names in its copies; before the pool, which uses it until it ends.
    rt::HardLinks m_links;
    // What the pooled copies share, each on its thread: the destination,
    // the order's links and where their failures are gathered. Set by
    // start() before the pool's first copy, and outlives the pool.
    struct Pooled {
        std::string folder;
        std::size_t nameLimit = 0;
        rt::HardLinks* links = nullptr;
        std::shared_ptr<const rt::Folder> into;
        PooledFailures failures;
    };
    Pooled m_pooled;
    // The folder of the latest look of foldersStand, and how many pooled
    // copies from it that look still covers.
    std::shared_ptr<const rt::Folder> m_lookedFrom;
    int m_lookedLeft = 0;
    bool m_intoPassesOnAccessList = true;
    // Asked while the helper's thread waits for the pool.
    const CopyPool::GoOn m_goOn = [this] { return m_run.keepGoing(); };
    std::optional<CopyPool> m_pool;
    // The destination's names, listed once for a pooled order, and the
    // names of the copies under way on its pool (listednames.h).
    std::optional<ListedNames> m_listed;
    // The names this order's moves have placed: a move never replaces one of
    // them, since the item it would remove has already left its source and
    // would then exist nowhere (docs/decisions.md).
    std::set<std::string> m_placedByMoves;
};

void CopyOrder::Run()
{
    if (!start())
        return;
    // The run's end reaches the pool through the run (StopCopies) while it
    // lives: a lost display ends the process from inside the waits below.
    const PoolInUse poolInUse(m_run, m_pool ? &*m_pool : nullptr);
    const int total = static_cast<int>(m_order.List.size());
    for (int i = 0; i < total; ++i)
        if (!carryOutItem(i))
            return;
    (void)finishCopies();
}

bool CopyOrder::start()
{
    if (!m_run.sourceFolderStands(m_order))
        return false;
    // Only a folder that exists can take the items: an order without one
    // (Tovarin writes "" when the file manager did not answer) is dropped,
    // and told.
    const rt::FolderItem destination = m_run.destinationFolder(m_order);
    if (destination.IsNil())
        return false;
    if (!m_run.destinationAllowed(m_order, false))
        return false;
    m_destinationPath = destination.ShellPath();
    m_into = m_run.openDestination(m_order, destination);
    if (!m_into)
        return false;
    const int total = static_cast<int>(m_order.List.size());
    m_run.ProcessProgress(total, 0, "");
    m_nameLimit = rt::nameLimit(m_destinationPath);
    // Copies of items under a free name run on the pool, several at once;
    // everything else (and an item whose name a copy under way may take)
    // waits until the pool has finished, then runs here as one step. A
    // short order runs here alone: starting the threads would cost more.
    if (m_mode == shared::Operation::Copy && total >= AppCore::POOL_FROM_ITEMS) {
        m_pooled.folder = m_destinationPath;
        m_pooled.nameLimit = m_nameLimit;
        m_pooled.links = &m_links;
        m_pooled.into = m_into;
        m_pool.emplace(CopyPool::WorkersForThisMachine(), shared::REPORTS_AHEAD);
        m_listed.emplace(m_destinationPath, total);
    }
    return true;
}

bool CopyOrder::carryOutItem(int index)
{
    if (m_run.StopRequested())
        return false;
    const int total = static_cast<int>(m_order.List.size());
    const std::string& path = m_order.List[static_cast<std::size_t>(index)];
    if (path.empty())
        return true;
    // The item itself (an alias not followed), looked at once through the
    // folder that holds it, opened for the order; a folder missing on the
    // way leaves it missing. That look is the copy's own: the engine looks
    // no more before it opens the item (and finds it the same there).
    const std::optional<std::string> place = m_places.PlaceOf(path);
    const rt::FolderItem item = place ? rt::FolderItem::fromPosix(*place) : rt::FolderItem();
    if (item.IsNil()) {
        m_run.ReportItemGone(path);
        return true;
    }
    const std::string source = item.ShellPath();
    std::string sourceName = rt::baseName(source);
    auto holder = m_sources.Of(source);
    const auto looked = holder ? holder.value()->look(sourceName) : rt::Result<struct stat>(holder.error());
    if (!looked && (holder || !item.Exists())) {
        m_run.ReportItemGone(path);
        return true;
    }
    const std::string name = item.DisplayName();
    m_run.ProcessProgress(total, index + 1, name);
    if (m_run.StopRequested())
        return false;
    if (!holder) {
        m_run.ReportFailure(name, holder.error().message);
        return true;
    }

    const std::string linuxName = LinuxName(name);
    if (m_listed && m_listed->UnderWay(linuxName) && !finishCopies())
        return false;
    const bool taken = takenThere(name, linuxName);
    if (m_pool && !taken && poolable(looked.value())) {
        if (auto there = foldersStand(holder.value()); !there) {
            m_run.ReportFailure(name, there.error().message);
            return true;
        }
        m_listed->AddUnderWay(linuxName);
        if (!submit(std::move(holder.value()), std::move(sourceName), looked.value(), name))
            return false;
        rt::Yield();
        return true;
    }
    rt::engine::Target target{
        m_destinationPath, namesOf(name, m_nameLimit), 0, rt::engine::Clash::Number, &m_links, m_into};
    const std::shared_ptr<const rt::Folder> from = holder.value();
    if (taken) {
        switch (onTakenName(target, name, linuxName, source)) {
        case Next::Stop:
            return false;
        case Next::Skip:
            return true;
        case Next::Go:
            break;
        }
    }
    // Whatever goes wrong (memory run out, say) fails this item, told,
    // and the order goes on with the next.
    try {
        carryOut(path, name, *from, sourceName, target);
    } catch (const std::exception& error) {
        m_run.ReportFailure(name, unexpected(error));
    }
    // Placed by now under that name or a numbered one: a later item of the
    // name meets it as a clash, as it meets a pooled copy's.
    if (m_listed)
        m_listed->Add(linuxName);
    m_run.ReportUnrecorded(name);
    rt::Yield();
    return true;
}

CopyOrder::Next CopyOrder::onTakenName(rt::engine::Target& target, const std::string& name,
                                       const std::string& linuxName, const std::string& source)
{
    if (!finishCopies())
        return Next::Stop;
    const shared::ClashPolicy policy = m_order.FileCopyExecType;
    if (m_mode == shared::Operation::Alias || policy == shared::ClashPolicy::NumberedName
        || (policy == shared::ClashPolicy::Replace && m_mode == shared::Operation::Move
            && m_placedByMoves.contains(linuxName))) {
        target.first = firstFreeNumber(*m_into, name, m_nameLimit);
        return Next::Go;
    }
    if (policy == shared::ClashPolicy::Replace) {
        // Never the item itself, nor a folder that holds it: the item
        // stays as it is, and the person is told.
        if (const std::string existing = rt::joinPath(m_destinationPath, linuxName);
            rt::isOrHolds(existing, source)) {
            m_run.ReportFailure(name, existing + ": not replaced, as it is the item itself or holds it");
            return Next::Skip;
        }
        target.clash = rt::engine::Clash::Replace;
        return Next::Go;
    }
    // Skip (the order read any policy outside 0 to 2 as skip).
    return Next::Skip;
}

bool CopyOrder::submit(std::shared_ptr<const rt::Folder> from, std::string sourceName, const struct stat& looked,
                       const std::string& name)
{
    // What every pooled copy of the order shares stays with the order
    // (`shared`, which outlives the pool): a copy carries only its own.
    return m_pool->Submit(
        [shared = &m_pooled, from = std::move(from), sourceName = std::move(sourceName), looked, name,
         inherits = m_intoPassesOnAccessList](const rt::engine::KeepGoing& keep) {
            // Whatever goes wrong fails this item, told.
            try {
                const rt::engine::Target target{shared->folder,
                                                namesOfKept(name, shared->nameLimit),
                                                0,
                                                rt::engine::Clash::Number,
                                                shared->links,
                                                shared->into,
                                                true,
                                                inherits};
                if (auto copied = rt::engine::CopyItem(*from, sourceName, target, keep, &looked); failed(copied))
                    shared->failures.add(name, copied.error());
            } catch (const std::exception& error) {
                shared->failures.add(name, rt::Error{unexpected(error), 0});
            }
        },
        m_goOn);
}

void CopyOrder::carryOut(const std::string& path, const std::string& name, const rt::Folder& from,
                         const std::string& sourceName, const rt::engine::Target& target)
{
    const rt::engine::KeepGoing keep = [this] { return m_run.keepGoing(); };
    switch (m_mode) {
    case shared::Operation::Copy:
        if (auto copied = rt::engine::CopyItem(from, sourceName, target, keep); failed(copied))
            m_run.ReportFailure(name, copied.error().message);
        break;
    case shared::Operation::Move: {
        // A name counts as placed once the item stands under it, even
        // when its source could not then be wholly removed.
        std::string placed;
        auto moved = rt::engine::MoveItem(from, sourceName, target, keep, &placed);
        if (!placed.empty())
            m_placedByMoves.insert(placed);
        if (failed(moved))
            m_run.ReportFailure(name, moved.error().message);
        break;
    }
    case shared::Operation::Alias:
        if (auto made = makeAlias(path, target); !made)
            m_run.ReportFailure(name, made.error().message);
        break;
    default:
        break;
    }
}

bool CopyOrder::finishCopies()
{
    // Placed by now, unless their copies failed.
    if (m_listed)
        m_listed->Settle();
    const bool drained = !m_pool || m_pool->Drain([this] { return m_run.keepGoing(); });
    for (const auto& [failedName, reason] : m_pooled.failures.take())
        m_run.ReportFailure(failedName, reason);
    return drained;
}

rt::Result<void> CopyOrder::foldersStand(const std::shared_ptr<const rt::Folder>& from)
{
    if (m_lookedLeft > 0 && m_lookedFrom == from) {
        --m_lookedLeft;
        return {};
    }
    m_lookedLeft = 0;
    if (auto there = from->stillThere(); !there)
        return there;
    if (auto there = m_into->stillThere(); !there)
        return there;
    m_lookedFrom = from;
    m_lookedLeft = LOOKED_AT_FOR - 1;
    // Looked at with the paths: a folder that passes on no default access
    // list gives the copies none of their own to look at.
    m_intoPassesOnAccessList = m_into->passesOnAccessList();
    return {};
}

bool CopyOrder::takenThere(const std::string& name, const std::string& linuxName) const
{
    if (m_listed && m_listed->Listed() && !m_listed->Holds(linuxName))
        return false;
    return nameTaken(*m_into, name);
}

} // namespace

void AppCore::ExecFileCopy(shared::Order order)
{
    CopyOrder(*this, std::move(order)).Run();
}

} // namespace helper

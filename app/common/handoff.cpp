#include "app/common/handoff.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "rt/files/copyengine.h"
#include "rt/files/posixpath.h"
#include "rt/files/specialfolders.h"

namespace shared {

namespace {

// A name taken by an order not read yet gets a suffix; past this many the
// order is given up (an Error) rather than searched for ever. And as many
// tries at a placeholder that a helper removed before it was locked.
constexpr int MAX_NAME_SUFFIX = 1000;

// The kind of hidden name an order file takes while the run that claimed it
// reads it (rt::engine::TemporaryPath).
constexpr const char* CLAIMED_KIND = "claimed";

bool isClaimedName(const std::string& name)
{
    const std::string prefix = std::string(".tovarin-") + CLAIMED_KIND + "-";
    return rt::engine::IsTemporaryName(name) && name.starts_with(prefix);
}

bool isFolderOfOurs(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && rt::ownedByThisUser(st);
}

// A placeholder of ours in `folder`, locked: its lock is held for as long as
// it stands under that name, so that a helper knows a placeholder whose lock
// is free for one whose writer has ended, and removes it. A placeholder
// removed so before it was locked is found without a name once locked, and
// another is made.
rt::Result<std::pair<std::string, rt::File>> makePlaceholder(const rt::Folder& folder)
{
    for (int attempt = 0; attempt < MAX_NAME_SUFFIX; ++attempt) {
        auto made = folder.makeUniqueFile(PLACEHOLDER_PREFIX, PLACEHOLDER_LETTERS);
        if (!made)
            return made.error();
        const rt::File& file = made.value().second;
        const rt::Result<void> locked = file.lock();
        const auto seen = locked ? file.look() : rt::Result<struct stat>(locked.error());
        if (!seen) {
            (void)folder.remove(made.value().first);
            return seen.error();
        }
        if (seen.value().st_nlink > 0)
            return made;
    }
    return rt::osError(folder.pathOf(PLACEHOLDER_PREFIX), EAGAIN);
}

// Links the item `from` of `folder` under `name`, or `name` + "-1", "-2", ...
// when taken: a link never replaces, so an order not read yet keeps its
// name. Answers the name taken.
rt::Result<std::string> linkUnderFreeName(const rt::Folder& folder, const std::string& from,
                                          const std::string& name)
{
    for (int suffix = 0; suffix <= MAX_NAME_SUFFIX; ++suffix) {
        const std::string target = name + (suffix == 0 ? "" : "-" + std::to_string(suffix));
        const rt::Result<void> linked = folder.link(folder, from, target);
        if (linked)
            return target;
        if (linked.error().code != EEXIST)
            return linked.error();
    }
    return rt::Error{folder.pathOf(name) + ": every name is taken", EEXIST};
}

} // namespace

rt::FolderItem HandOffFolder()
{
    const rt::FolderItem temporary = rt::TemporaryFolder();
    if (temporary.IsNil())
        return {};
    rt::FolderItem folder = temporary.TrueChild(HAND_OFF_FOLDER_NAME);
    if (folder.IsNil())
        return {};
    const auto parent = rt::Folder::open(temporary.posixPath());
    if (!parent)
        return {};
    const auto seen = parent.value().look(HAND_OFF_FOLDER_NAME);
    if (!seen)
        return folder; // missing: Tovarin creates it
    if (!isFolderOfOurs(seen.value()))
        return {};
    return folder;
}

rt::Result<rt::Folder> OpenHandOffFolder(const rt::FolderItem& handOff, bool make)
{
    if (handOff.IsNil())
        return rt::Error{"hand-off folder: not a private folder of this user", EACCES};
    const std::string path = handOff.ShellPath();
    auto parent = rt::Folder::open(rt::parentPath(path));
    if (!parent)
        return parent.error();
    const std::string name = rt::baseName(path);
    if (make) {
        const rt::Result<void> made = parent.value().makeFolder(name, 0700);
        if (!made && made.error().code != EEXIST)
            return made.error();
    }
    auto folder = parent.value().enter(name);
    if (!folder)
        return folder.error();
    const auto seen = folder.value().look();
    if (!seen)
        return seen.error();
    if (!isFolderOfOurs(seen.value()))
        return rt::Error{path + ": not a folder of this user", ENOTDIR};
    return folder;
}

rt::Result<std::string> SocketPath()
{
    auto folder = rt::privateRuntimeFolder();
    if (!folder)
        return folder.error();
    return folder.value() + "/" + SOCKET_NAME;
}

bool IsOrderFileName(const std::string& name)
{
    return name.rfind(ORDER_FILE_PREFIX, 0) == 0;
}

bool IsPlaceholderName(const std::string& name)
{
    const std::string_view prefix(PLACEHOLDER_PREFIX);
    return name.size() == prefix.size() + PLACEHOLDER_LETTERS && name.starts_with(prefix)
           && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool HoldsOrderFiles(const rt::Folder& handOff)
{
    const auto listing = handOff.list();
    return listing && std::any_of(listing.value().begin(), listing.value().end(), [](const rt::FolderEntry& entry) {
               return IsOrderFileName(entry.name);
           });
}

rt::Result<std::string> OrderWriter::Write(std::shared_ptr<const rt::Folder> handOff, const std::string& name,
                                           const std::string& text)
{
    const rt::Folder& folder = *handOff;
    auto placeholder = makePlaceholder(folder);
    if (!placeholder)
        return placeholder.error();
    auto& [temporary, file] = placeholder.value();
    // Kept to know the order again when it is to be withdrawn; it shares
    // the placeholder's lock, which stays held after the close.
    const rt::Result<void> written = file.write(text);
    rt::Result<rt::File> pin = written ? file.duplicate() : rt::Result<rt::File>(written.error());
    const rt::Result<void> closed = file.close();
    if (!pin || !closed) {
        (void)folder.remove(temporary);
        return !pin ? pin.error() : closed.error();
    }
    const rt::Result<std::string> linked = linkUnderFreeName(folder, temporary, name);
    // Let go of the lock as soon as the order stands under its name, so
    // that a helper can claim it; the placeholder is then no longer the
    // order's only name, and a helper removes only a placeholder of one.
    pin.value().unlock();
    (void)folder.remove(temporary);
    if (!linked)
        return linked.error();
    forgetRemoved();
    m_written.push_back({std::move(handOff), linked.value(), std::move(pin.value())});
    return folder.pathOf(linked.value());
}

// Drops the remembered orders that have left the file system (claimed and
// removed by a helper, or emptied away with the hand-off folder).
void OrderWriter::forgetRemoved()
{
    std::erase_if(m_written, [](const Written& order) {
        const auto seen = order.pin.look();
        return !seen || seen.value().st_nlink == 0;
    });
}

// The order's name is renamed onto a hidden placeholder of ours, which is
// what a helper's claim does too (docs/order-file.md): the kernel lets one of
// the two renames have the file and the other finds nothing, so no helper can
// run an order once it is withdrawn. Only then is it looked at: a file that is
// not ours (ours was claimed and another order took its name) goes back.
OrderWriter::Withdrawal OrderWriter::withdraw(const Written& order)
{
    const rt::Folder& folder = *order.folder;
    const auto ours = order.pin.look();
    if (!ours || ours.value().st_nlink == 0)
        return Withdrawal::Gone;
    auto placeholder = makePlaceholder(folder);
    if (!placeholder)
        return Withdrawal::Failed;
    const std::string aside = placeholder.value().first;
    (void)placeholder.value().second.close();
    // Once renamed onto the placeholder's name, the order file stands there
    // in its place: it is locked as the placeholder was, through the
    // descriptor that keeps it, until it is gone or back. A helper that
    // holds its lock is claiming it, and its claim decides.
    const bool locked = order.pin.tryLock();
    const auto unlock = [&] {
        if (locked)
            order.pin.unlock();
    };
    if (const rt::Result<void> renamed = folder.replace(order.name, folder, aside); !renamed) {
        (void)folder.remove(aside);
        unlock();
        return renamed.error().code == ENOENT ? Withdrawal::Gone : Withdrawal::Failed;
    }
    const auto taken = folder.look(aside);
    if (taken && rt::idOf(taken.value()) == rt::idOf(ours.value())) {
        (void)folder.remove(aside);
        unlock();
        return Withdrawal::Withdrawn;
    }
    if (linkUnderFreeName(folder, aside, order.name))
        (void)folder.remove(aside);
    unlock();
    return Withdrawal::Gone;
}

// Takes back each written order at `path` (every one when none); answers how
// many were withdrawn. One that could not be taken back stays listed, still
// ours.
int OrderWriter::withdrawWhere(const std::string* path)
{
    int withdrawn = 0;
    std::erase_if(m_written, [&](const Written& order) {
        if (path != nullptr && order.folder->pathOf(order.name) != *path)
            return false;
        const Withdrawal result = withdraw(order);
        if (result == Withdrawal::Failed)
            return false;
        if (result == Withdrawal::Withdrawn)
            ++withdrawn;
        return true;
    });
    return withdrawn;
}

int OrderWriter::WithdrawAll()
{
    return withdrawWhere(nullptr);
}

bool OrderWriter::Withdraw(const std::string& path)
{
    return withdrawWhere(&path) > 0;
}

OrderFile::OrderFile(const rt::Folder& folder, const std::string& name)
{
    auto opened = folder.openItem(name, rt::OpenAs::Read);
    if (!opened)
        return;
    const auto seen = opened.value().look();
    if (!seen || !S_ISREG(seen.value().st_mode) || !rt::ownedByThisUser(seen.value())
        || static_cast<std::size_t>(seen.value().st_size) > ORDER_SIZE_LIMIT)
        return;
    m_id = rt::idOf(seen.value());
    m_names = static_cast<unsigned long>(seen.value().st_nlink);
    m_file = std::move(opened.value());
}

bool OrderFile::HasOneName() const
{
    return IsOpen() && m_names == 1;
}

bool OrderFile::Lock() const
{
    return IsOpen() && m_file.tryLock();
}

bool OrderFile::StandsAs(const rt::Folder& folder, const std::string& name) const
{
    const auto seen = folder.look(name);
    return IsOpen() && seen && rt::idOf(seen.value()) == m_id;
}

std::optional<std::string> OrderFile::Text() const
{
    if (!IsOpen())
        return std::nullopt;
    auto text = m_file.readAll(ORDER_SIZE_LIMIT);
    if (!text)
        return std::nullopt;
    return std::move(text.value());
}

void RemoveEndedPlaceholders(const rt::Folder& folder, const std::vector<rt::FolderEntry>& entries)
{
    for (const rt::FolderEntry& entry : entries) {
        if (!IsPlaceholderName(entry.name))
            continue;
        const OrderFile file(folder, entry.name);
        if (file.HasOneName() && file.Lock() && file.StandsAs(folder, entry.name))
            (void)folder.remove(entry.name);
    }
}

std::vector<std::string> BringBackClaimedOrders(const rt::Folder& folder,
                                                const std::vector<rt::FolderEntry>& entries)
{
    std::vector<std::string> broughtBack;
    for (const rt::FolderEntry& entry : entries) {
        const std::string& name = entry.name;
        if (!isClaimedName(name))
            continue;
        const OrderFile file(folder, name);
        if (!file.Lock() || !file.StandsAs(folder, name))
            continue;
        const std::string digits = name.substr(name.rfind('-') + 1);
        std::string back = std::string(ORDER_FILE_PREFIX) + digits;
        for (int n = 1;; ++n) {
            const auto renamed = folder.renameNoReplace(name, folder, back);
            if (renamed) {
                broughtBack.push_back(back);
                break;
            }
            if (renamed.error().code != EEXIST || n > 100)
                break;
            back = std::string(ORDER_FILE_PREFIX) + digits + "-" + std::to_string(n);
        }
    }
    return broughtBack;
}

Claim ClaimOrder(const rt::Folder& folder, const std::string& name, const OrderFile& seen)
{
    Claim result;
    if (!seen.Lock() || !seen.StandsAs(folder, name))
        return result;
    const std::string claimed = rt::baseName(rt::engine::TemporaryPath(folder.path(), CLAIMED_KIND));
    if (!folder.renameNoReplace(name, folder, claimed))
        return result;
    // Another order may have taken the name between the look and the
    // claim: the run reads what it took, once that is locked as its own
    // (held, as the first one's, until the file is gone).
    std::optional<OrderFile> taken;
    if (seen.StandsAs(folder, claimed)) {
        result.text = seen.Text();
    } else {
        taken.emplace(folder, claimed);
        if (taken->Lock() && taken->StandsAs(folder, claimed))
            result.text = taken->Text();
    }
    // Removed only once read: an order that could not be read stays under
    // its claimed name, its lock free once this returns, and a later pass
    // brings it back.
    if (!result.text)
        return result;
    result.claimed = true;
    (void)folder.remove(claimed);
    return result;
}

} // namespace shared

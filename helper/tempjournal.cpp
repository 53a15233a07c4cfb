#include "helper/tempjournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "rt/files/file.h"
#include "rt/files/posixpath.h"
#include "rt/io/process.h"

namespace helper {

using namespace journal;
using rt::engine::HiddenItem;

TemporaryJournal::TemporaryJournal(const std::string& folder, const std::string& formerFolder)
{
    if (!folder.empty()) {
        cleanUp(folder, {}, [this](const Unsettled& item) { m_toldAtStart.push_back(item); });
        m_folder = folder;
        m_name = FileName(rt::Process::OwnID());
        m_path = folder + "/" + m_name;
        if (auto opened = rt::Folder::open(folder))
            m_journalFolder = std::move(opened.value());
    }
    // A run that cleans up meanwhile may take the new file for an ended
    // run's (it is not locked yet) and remove it: then make it again.
    for (int attempt = 0; m_journalFolder && attempt < 3 && !m_file.isOpen(); ++attempt) {
        auto opened = m_journalFolder->openItem(m_name, rt::OpenAs::OpenOrMake, 0600);
        if (!opened || !opened.value().lock())
            break;
        const auto seen = opened.value().look();
        if (!seen || !S_ISREG(seen.value().st_mode) || !rt::ownedByThisUser(seen.value())
            || seen.value().st_size > journal::SIZE_LIMIT)
            break;
        if (seen.value().st_nlink == 0)
            continue;
        // Private to the user, whatever made it.
        if ((seen.value().st_mode & 077) != 0 && !opened.value().setMode(0600))
            break;
        m_file = std::move(opened.value());
        // An ended run with this process id left entries that must be tried
        // again: this run takes them over rather than lose them.
        m_size = static_cast<long>(seen.value().st_size);
        for (auto& [path, entries] : listedItems(m_file.readRest()))
            m_live[path] = std::move(entries);
    }
    if (formerFolder.empty() || formerFolder == folder)
        return;
    // Journals kept where the system empties them at logout: read once, and
    // what is still to do there moves into this run's journal.
    TakeOver takeOver;
    if (IsOpen())
        takeOver = [this](const std::string& kept) {
            if (!append(kept, true))
                return false;
            for (auto& [path, entries] : listedItems(kept))
                for (Entry& entry : entries)
                    m_live[path].push_back(std::move(entry));
            return true;
        };
    cleanUp(formerFolder, takeOver, [this](const Unsettled& item) { m_toldAtStart.push_back(item); });
}

TemporaryJournal::~TemporaryJournal()
{
    if (!IsOpen())
        return;
    if (!m_finished)
        settleUsers(tellUnsettled);
    if (m_live.empty()) {
        (void)m_journalFolder->remove(m_name);
    } else {
        std::string text;
        for (const auto& [path, entries] : m_live)
            text += records(path, entries);
        (void)rewrite(*m_journalFolder, m_name, text);
    }
}

std::vector<TemporaryJournal::Unsettled> TemporaryJournal::Finish()
{
    std::vector<Unsettled> left;
    if (m_finished)
        return left;
    m_finished = true;
    // What ended runs left hidden that could not be found or brought back
    // when this run started is told with this run's own.
    left = std::move(m_toldAtStart);
    // An ended run of this process id hands its records over twice (its
    // clean-up and this journal's own file): each is told once.
    // Without a journal nothing is kept for a later run, and the reason
    // says so.
    const Tell tell = [&left, this](Unsettled item) {
        if (!IsOpen() && item.reason.ends_with(TRIED_AGAIN))
            item.reason = item.reason.substr(0, item.reason.size() - std::string(TRIED_AGAIN).size())
                          + "; no journal of hidden items is kept, so no later run will try again";
        if (std::none_of(left.begin(), left.end(), [&item](const Unsettled& told) {
                return told.name == item.name && told.reason == item.reason;
            }))
            left.push_back(item);
    };
    settleUsers(tell);
    // Nothing of the run is built any more: a temporary of its own still
    // listed is one its order could not remove (a folder that lets nothing
    // go, chattr +a). It is tried once more, and what stays is told with
    // its path and keeps its record for the next run.
    for (auto it = m_live.begin(); it != m_live.end();) {
        const bool settled = std::none_of(it->second.begin(), it->second.end(), isUsers)
                             && settle(it->first, it->second, tell, tell);
        it = settled ? m_live.erase(it) : std::next(it);
    }
    return left;
}

void TemporaryJournal::settleUsers(const Tell& unsettled)
{
    // Nothing of this run moves or replaces anything any more: an item of
    // the user's still hidden is dealt with as the next run would (an old
    // item that cannot be removed comes back under a numbered name). A
    // temporary item of the run's own that is still listed stays so, for
    // the next run; so does what must be tried again.
    for (auto it = m_live.begin(); it != m_live.end();) {
        const bool settled = std::any_of(it->second.begin(), it->second.end(), isUsers)
                             && settle(it->first, it->second, unsettled, m_finished ? unsettled : Tell());
        it = settled ? m_live.erase(it) : std::next(it);
    }
}

void TemporaryJournal::Note(const std::string& path, bool made)
{
    // Without a journal file the run's temporaries are still listed in
    // memory, so that one it could not remove is told at its end.
    if (made) {
        m_live[path].push_back(Entry{});
        // A temporary the record misses leaves no more than a hidden half
        // item after a kill; it is not worth a flush.
        if (IsOpen())
            (void)append(record(path, Entry{}), false);
        return;
    }
    const auto listed = m_live.find(path);
    if (listed == m_live.end())
        return;
    // Its end is told once the engine has renamed or removed the item
    // through the folder it was made in, whatever the path leads to by now
    // (that folder renamed, or put aside for a link to another): the
    // record goes, and nothing of it is told again.
    m_live.erase(listed);
    if (!IsOpen())
        return;
    // The journal grows by a record per item and per end, and is rewritten
    // only now and then, so that an item costs one write.
    Entry gone;
    gone.kind = GONE;
    if (m_size < COMPACT_SIZE || !compact())
        (void)append(record(path, gone), false);
}

bool TemporaryJournal::NoteHidden(const HiddenItem& item)
{
    Entry entry;
    entry.home = item.home;
    entry.device = item.device;
    entry.inode = item.inode;
    switch (item.kind) {
    case HiddenItem::Kind::Temporary:
        entry.kind = TEMPORARY;
        break;
    case HiddenItem::Kind::Old:
        entry.kind = OLD;
        break;
    case HiddenItem::Kind::Moving: {
        entry.kind = MOVING;
        entry.target = item.target;
        // The folder it leaves, to go back to only while it is that folder.
        if (const auto seen = rt::lookAt(rt::parentPath(item.home))) {
            entry.folderDevice = static_cast<unsigned long long>(seen.value().st_dev);
            entry.folderInode = static_cast<unsigned long long>(seen.value().st_ino);
        }
        break;
    }
    }
    const bool users = isUsers(entry);
    // Its type, size and time, which tell it again should its file system
    // come back under another device number. It stands at its home until it
    // takes the hidden name; anything else there now gives no details.
    if (const auto seen = users ? rt::lookAt(item.home) : rt::Result<struct stat>(rt::Error{});
        seen && sameIdentity(entry, seen.value()))
        takeDetails(entry, seen.value());
    // The item the replace would have put out of the way.
    const std::string replaced = entry.kind == MOVING ? item.target : item.home;
    if (!IsOpen()) {
        // A temporary is known by its identity in memory, for Finish.
        if (!users)
            m_live[item.path].push_back(entry);
        m_refusal = "no journal of hidden items is kept";
        if (users)
            report(replaced + " is not replaced: " + m_refusal);
        return false;
    }
    // An item of the user's hidden with no record on the disk would stay
    // hidden after a crash: its record is flushed before it moves.
    // A record told to be followed at once goes to the disk with the next.
    if (!append(record(item.path, entry), users && !item.followed)) {
        m_refusal = "the journal " + m_path + " cannot record it: " + std::strerror(errno);
        if (users)
            report(replaced + " is not replaced: " + m_refusal);
        return false;
    }
    m_live[item.path].push_back(entry);
    return true;
}

std::string TemporaryJournal::FileName(int pid)
{
    return journal::FileName(pid);
}

bool TemporaryJournal::append(const std::string& text, bool durable)
{
    if (!IsOpen() || m_broken) {
        errno = EIO;
        return false;
    }
    // One write of a small record set to a file opened to write at its end
    // lands whole, or fails.
    const rt::Result<std::size_t> written = m_file.writeOnce(text);
    if (!written || written.value() != text.size()) {
        const int error = written ? ENOSPC : written.error().code;
        // A piece of a record would hide every record after it from the
        // next run: it goes again, or nothing more is recorded.
        if (written && written.value() > 0 && !m_file.truncate(m_size))
            m_broken = true;
        errno = error;
        return false;
    }
    m_size += static_cast<long>(text.size());
    if (!durable)
        return true;
    if (const rt::Result<void> synced = m_file.syncData(); !synced) {
        errno = synced.error().code;
        return false;
    }
    // The journal's own name, once, so that a crash cannot lose the file.
    if (!m_folderFlushed) {
        if (const rt::Result<void> synced = m_journalFolder->sync(); !synced) {
            errno = synced.error().code;
            return false;
        }
        m_folderFlushed = true;
    }
    return true;
}

// Rewrites the journal with only the items still listed. With none it is
// emptied in place; else a new file, locked before it takes the journal's
// name in one rename, holds them. False when the journal stays as it was.
bool TemporaryJournal::compact()
{
    if (m_live.empty()) {
        if (!m_file.truncate(0))
            return false;
        m_size = 0;
        return true;
    }
    std::string text;
    for (const auto& [path, entries] : m_live)
        text += records(path, entries);
    auto fresh = rewrite(*m_journalFolder, m_name, text);
    if (!fresh)
        return false;
    m_file = std::move(fresh.value());
    m_size = static_cast<long>(text.size());
    return true;
}

} // namespace helper

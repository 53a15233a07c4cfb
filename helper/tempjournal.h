#pragma once

// The journal of TovarinHelper's hidden items: a small file in the user's
// state folder (it outlives a logout and a reboot, docs/platform.md) that
// lists the items standing under hidden names that a run has made and not
// yet renamed or removed, so that the next run can deal with what a run
// killed without warning (SIGKILL, a crash, a power loss) left behind.
//
// It lists two sorts of hidden items: temporary items the run built (a
// copy, an alias, an archive), which are removed, and items of the user's
// that a replace hid for a moment (rt::engine::HiddenItem): a moved item on
// its way, which is put back where it came from (or, when that folder is
// gone, under the name it was going to, numbered beside the item there),
// and an old item on its way out, which is removed, or put back when its
// name is free (the replace never completed). Every record acts only on
// the very item it recorded, told by its identity (device and inode),
// since a replace's exchange hands one hidden name from the moved item to
// the old one, and only inside the folders of its operation; a record that
// fails these checks is left alone and reported on the standard error. An
// old item that cannot be removed (a folder that cannot be emptied) is
// brought back under a visible numbered name at the end of the run (or by
// the next run, after a kill), whoever owns it; an entry is dropped only
// once its item is dealt with, so what can be neither removed nor brought
// back stays listed, is told, and is tried again by every run.
//
// An item of the user's is looked for where it may have gone: when its
// folder, or a folder above it, was renamed, in the folders beside the
// renamed one, by the same path below it (by the item's identity); when its
// file system was mounted again under another device number (which may
// number its items anew too), under its hidden name by its type, size and
// modification time. An item not found so, or not matched safely, keeps its
// record, and the standard error says where it was hidden; so does the
// run's Finish, for the run to tell it in its progress messages. A link in
// a recorded folder's place is never followed.
//
// A temporary's end is told once the engine has renamed or removed the
// item through the folder it was made in, whatever that folder's path
// leads to by then: its record goes. A record left by an ended run is
// looked for where it was made, and by its identity beside that folder.
//
// An item of the user's takes its hidden name only once its record is on
// the disk (written and flushed); NoteHidden answers false when it is not,
// and the engine then leaves the item where it is.
//
// The journal is in three parts: its record format (helper/journalrecords.h),
// the recovery of what ended runs left (helper/journalrecovery.h), and this
// run's live journal (TemporaryJournal, below).
//
// Each run writes a journal of its own ("tovarin-helper-<pid>.journal"),
// holding an exclusive lock on it for as long as it runs; the kernel drops
// the lock when the run ends, however it ends. Opening a journal deals, for
// every journal of the folder whose lock is free (its run has ended), with
// each listed item that still exists, and then removes that journal, or
// rewrites it with the items still to deal with. Another run's journal,
// locked, is left alone. A journal is rewritten under the name
// "<journal>-new" and renamed over the old one; such a file left unlocked
// (its run was killed before the rename) is only removed.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helper/journalrecords.h"
#include "helper/journalrecovery.h"
#include "rt/files/copyengine.h"
#include "rt/files/file.h"
#include "rt/files/posixio.h"

namespace helper {

class TemporaryJournal final {
public:
    // Cleans up after ended runs in `folder`, and in `formerFolder` (where
    // journals were kept before, the private runtime folder) when it holds
    // any: what cannot be dealt with there yet is taken over by this run's
    // journal, so the former place is read once. Then starts this run's
    // journal in `folder`. Without a usable folder it keeps no journal:
    // it writes nothing and refuses every item of the user's; the run's
    // temporaries are listed in memory only, so that Finish still tells
    // one left behind (saying that no later run will try again).
    explicit TemporaryJournal(const std::string& folder, const std::string& formerFolder = {});
    // The end of the run: deals with every item of the user's still listed
    // as the next run would (an old item that still cannot be removed comes
    // back under a numbered name), then removes the journal file, or keeps
    // it with what is still listed.
    ~TemporaryJournal();
    TemporaryJournal(const TemporaryJournal&) = delete;
    TemporaryJournal& operator=(const TemporaryJournal&) = delete;

    bool IsOpen() const { return m_file.isOpen(); }

    // Records a temporary item before it is made (`made`), or its end. Once
    // the journal file holds COMPACT_SIZE bytes or more, an end rewrites it
    // with only the items still listed (empty when none is).
    void Note(const std::string& path, bool made);
    // Records a hidden item: a temporary once it exists, or an item of the
    // user's before it takes its hidden name, written and flushed to the
    // disk. False when the record could not be kept whole on the disk (a
    // full file system, no journal): the item of the user's must then stay
    // where it is; the reason is written to the standard error.
    bool NoteHidden(const rt::engine::HiddenItem& item);
    static constexpr long COMPACT_SIZE = 64 * 1024;
    // Why NoteHidden last refused an item of the user's.
    const std::string& Refusal() const { return m_refusal; }

    // The journals' folder in the user's state folder.
    static constexpr const char* FOLDER_NAME = "com.varnoke.tovarin";
    // The journal file's name of the run with this process id.
    static std::string FileName(int pid);

    // What the journal knows of one hidden name (helper/journalrecords.h).
    using Entry = journal::Entry;
    using Entries = journal::Entries;

    // An item of the user's that the run could not bring back from its
    // hidden name: its name and why.
    using Unsettled = journal::Unsettled;
    // The end of the run's work, before its end message: deals with every
    // item of the user's still listed, as the destructor would, and answers
    // those that could not be brought back, for the run to report (they
    // stay listed, for the next run), and those of ended runs that the
    // clean-up at the start could not bring back. A temporary of the run's
    // own still listed (one its order could not remove) is tried once more;
    // what stays is answered by its path, and so is one of an ended run that
    // the clean-up could not remove: each keeps its record, for the next run.
    // Once only; the destructor then deals with nothing more.
    std::vector<Unsettled> Finish();
    using Tell = journal::Tell;

private:
    // Deals with every item of the user's still listed; what could not be
    // brought back is handed to `unsettled` and stays listed.
    void settleUsers(const Tell& unsettled);
    // Appends whole records; `durable`: flushed to the disk too. False when
    // they are not all there (nothing of them stays in the file).
    bool append(const std::string& text, bool durable);
    bool compact();

    std::string m_folder;
    std::string m_name; // the journal file's name in m_folder
    std::string m_path;
    // The journals' folder, opened once; the journal file, locked.
    std::optional<rt::Folder> m_journalFolder;
    rt::File m_file;
    long m_size = 0;              // what this run has written to the journal file
    bool m_folderFlushed = false; // the journal's name is on the disk
    bool m_broken = false;        // a record could not be taken back out
    bool m_finished = false;      // Finish has dealt with the user's items
    std::map<std::string, Entries> m_live;
    std::string m_refusal;
    // The items of the user's that ended runs left hidden and that the
    // clean-up at the start could not bring back: Finish answers them.
    std::vector<Unsettled> m_toldAtStart;
};

} // namespace helper

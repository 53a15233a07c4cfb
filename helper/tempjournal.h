#pragma once

// The journal of TovarinHelper's temporary items: a small file in the
// private runtime folder that lists the hidden items a run has made and not
// yet renamed or removed, so that the next run can deal with what a run
// killed without warning (SIGKILL, a crash) left behind.
//
// It lists two sorts of hidden items: temporary items the run built (a
// copy, an alias, an archive), which are removed, and items of the user's
// that a replace hid for a moment (rt::engine::HiddenItem): a moved item on its
// way, which is put back where it came from, and an old item on its way
// out, which is removed, or put back when its name is free (the replace
// never completed). Which of them stands under a hidden name is told by its
// identity (device and inode), since a replace's exchange hands one hidden
// name from the moved item to the old one. An old item that cannot be
// removed (a folder that cannot be emptied) is brought back under a visible
// numbered name at the end of the run (or by the next run, after a kill);
// an entry is dropped only once its item is dealt with, so what can be
// neither removed nor brought back stays listed and is tried again by every
// run.
//
// Each run writes a journal of its own ("tovarin-helper-<pid>.journal"),
// holding an exclusive lock on it for as long as it runs; the kernel drops
// the lock when the run ends, however it ends. Opening a journal deals, for
// every journal of the folder whose lock is free (its run has ended), with
// each listed item that still exists, is owned by this user and has the
// name form of a temporary item, and then removes that journal, or rewrites
// it with the items still to deal with. Another run's journal, locked, is
// left alone. A journal is rewritten under the name "<journal>-new" and
// renamed over the old one; such a file left unlocked (its run was killed
// before the rename) is only removed.

#include <map>
#include <string>
#include <vector>

#include "rt/files/copyengine.h"

namespace helper {

class TemporaryJournal final {
public:
    // Cleans up after ended runs, then starts this run's journal in
    // `folder`. Without a usable folder it keeps no journal and records
    // nothing (the run goes on as before).
    explicit TemporaryJournal(const std::string& folder);
    // The end of the run: deals with every item still listed as the next
    // run would (an old item that still cannot be removed comes back under
    // a numbered name), then removes the journal file, or keeps it with what
    // is still listed.
    ~TemporaryJournal();
    TemporaryJournal(const TemporaryJournal&) = delete;
    TemporaryJournal& operator=(const TemporaryJournal&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Records a temporary item before it is made (`made`), or its end. Once
    // the journal file holds COMPACT_SIZE bytes or more, an end rewrites it
    // with only the items still listed (empty when none is).
    void Note(const std::string& path, bool made);
    // Records an item of the user's before it takes a hidden name; its end
    // comes through Note.
    void NoteHidden(const rt::engine::HiddenItem& item);
    static constexpr long COMPACT_SIZE = 64 * 1024;

    // The journal file's name of the run with this process id.
    static std::string FileName(int pid);

    // What the journal knows of one hidden name: '+' a temporary item built
    // there, 'm' a moved item, 'o' an old item (these two with where they
    // belong and which item they are).
    struct Entry {
        char kind = '+';
        std::string home;
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    using Entries = std::vector<Entry>;

private:
    // Deals with what the journals of ended runs in `folder` list.
    static void cleanUp(const std::string& folder);
    void append(const std::string& text);
    bool compact();

    std::string m_path;
    int m_fd = -1;
    long m_size = 0; // what this run has written to the journal file
    std::map<std::string, Entries> m_live;
};

} // namespace helper

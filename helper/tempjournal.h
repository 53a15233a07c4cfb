#pragma once

// The journal of TovarinHelper's temporary items: a small file in the
// private runtime folder that lists the hidden items a run has made and not
// yet renamed or removed, so that the next run can remove what a run killed
// without warning (SIGKILL, a crash) left behind.
//
// Each run writes a journal of its own ("tovarin-helper-<pid>.journal"),
// holding an exclusive lock on it for as long as it runs; the kernel drops
// the lock when the run ends, however it ends. Opening a journal removes,
// for every journal of the folder whose lock is free (its run has ended),
// each listed item that still exists, is owned by this user and has the
// name form of a temporary item, and then the journal itself. Another run's
// journal, locked, is left alone. A journal is rewritten under the name
// "<journal>-new" and renamed over the old one; such a file left unlocked
// (its run was killed before the rename) is only removed.

#include <set>
#include <string>

namespace helper {

class TemporaryJournal final {
public:
    // Cleans up after ended runs, then starts this run's journal in
    // `folder`. Without a usable folder it keeps no journal and records
    // nothing (the run goes on as before).
    explicit TemporaryJournal(const std::string& folder);
    // Removes this run's journal file: every item it listed is gone by
    // then, or is an old item left on purpose (see the file engine).
    ~TemporaryJournal();
    TemporaryJournal(const TemporaryJournal&) = delete;
    TemporaryJournal& operator=(const TemporaryJournal&) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Records a temporary item before it is made (`made`), or its end. Once
    // the journal file holds COMPACT_SIZE bytes or more, an end rewrites it
    // with only the items still listed (empty when none is).
    void Note(const std::string& path, bool made);
    static constexpr long COMPACT_SIZE = 64 * 1024;

    // The journal file's name of the run with this process id.
    static std::string FileName(int pid);

private:
    // Removes what the journals of ended runs in `folder` list, and them.
    static void cleanUp(const std::string& folder);
    void append(char kind, const std::string& path);
    bool compact();

    std::string m_path;
    int m_fd = -1;
    long m_size = 0; // what this run has written to the journal file
    std::set<std::string> m_live;
};

} // namespace helper

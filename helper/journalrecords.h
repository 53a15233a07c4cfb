#pragma once

// The record format of TovarinHelper's journal of hidden items
// (helper/tempjournal.h), and the file steps every part of the journal
// shares: a journal is a file of records, each a kind byte, numbers and
// NUL-ended paths, appended whole and read back until the first record
// that is cut short or not one of ours.

#include <string>
#include <utility>
#include <vector>

#include "rt/core/result.h"
#include "rt/files/file.h"
#include "rt/files/posixio.h"

namespace helper::journal {

// What the journal knows of one hidden name: MADE a temporary item about to
// be made there, TEMPORARY the temporary made, MOVING a moved item, OLD an
// old item. All but MADE with the identity of the item.
inline constexpr char MADE = '+';
inline constexpr char TEMPORARY = 't';
inline constexpr char GONE = '-'; // the end of every record of a hidden name
inline constexpr char MOVING = 'M';
inline constexpr char OLD = 'o';

struct Entry {
    char kind = MADE;
    std::string home;   // where an item of the user's belongs
    std::string target; // MOVING: the name it was on its way to
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // MOVING: the identity of its home's folder, where it may go back.
    unsigned long long folderDevice = 0;
    unsigned long long folderInode = 0;
    // MOVING and OLD, when known as the item took its hidden name: its type,
    // size and modification time, which tell it again once its file system
    // is mounted anew under another device number (and numbers its items
    // anew).
    bool detailed = false;
    unsigned long long type = 0; // st_mode & S_IFMT
    unsigned long long size = 0;
    unsigned long long modifiedSeconds = 0; // the time_t's bits
    unsigned long long modifiedNanoseconds = 0;
};
using Entries = std::vector<Entry>;

// A journal lists a handful of items at a time; a larger file is no journal
// of ours and is left alone.
inline constexpr long long SIZE_LIMIT = 1 << 20;

// True for an item of the user's (MOVING, OLD).
bool isUsers(const Entry& entry);

// The record of `entry` under the hidden name `path`, and of several.
std::string record(const std::string& path, const Entry& entry);
std::string records(const std::string& path, const Entries& entries);
// The items a journal's records leave listed, in the order they were first
// made, each with what is known of it. Reading stops at the first record
// that is not one of ours or is cut short (by a kill).
std::vector<std::pair<std::string, Entries>> listedItems(const std::string& text);

// The journal file's name of the run with this process id, and whether a
// name is exactly of that form (a journal, or one being rewritten).
std::string FileName(int pid);
bool isJournalName(const std::string& name);
bool isFreshJournalName(const std::string& name);

bool sameIdentity(const Entry& entry, const struct stat& st);
// The type, size and modification time of the item, as a detailed record
// holds them; and whether an entry has them all as `st` does.
void takeDetails(Entry& entry, const struct stat& st);
bool sameDetails(const Entry& entry, const struct stat& st);

// Writes `text` to "<name>-new" in the open folder `folder`, locked and
// flushed, and renames it over `name`, so that a kill or a crash at any
// moment leaves one whole journal. Answers the new file, still locked, or
// an Error when the journal stays as it was.
rt::Result<rt::File> rewrite(const rt::Folder& folder, const std::string& name, const std::string& text);

// What the helper tells the person of the journal: one line on the
// standard error, which Tovarin's session keeps.
void report(const std::string& text);

} // namespace helper::journal

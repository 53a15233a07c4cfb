#pragma once

// The recovery of TovarinHelper's journal of hidden items
// (helper/tempjournal.h): what a run that has ended left listed is dealt
// with, each record acting only on the very item it recorded (by its
// identity), only inside the folders of its operation, and only through
// folders opened without following a link in their place (rt::Folder).

#include <functional>
#include <string>

#include "helper/journalrecords.h"

namespace helper::journal {

// An item of the user's that could not be brought back from its hidden
// name: its name and why.
struct Unsettled {
    std::string name;
    std::string reason;
};
using Tell = std::function<void(const Unsettled& item)>;
// How the reason told for a temporary that cannot be removed ends.
inline constexpr const char* TRIED_AGAIN = "; the journal keeps its record and the next run tries again";

// Deals with one listed item: true once nothing is left to do for it (it is
// gone, was dealt with, or is left alone and reported), false when it must
// stay listed for a later try; an item of the user's that could be neither
// removed nor brought back is then told to `unsettled`. An item of the
// user's that may still lie hidden keeps its record: where it could not be
// found, or what stands under its hidden name does not match it safely, the
// person is told where it was hidden (on the standard error, and to `kept`
// when given, for the run to tell in its progress messages); so is a
// temporary that cannot be removed, named by its path, which keeps its
// record until a later try removes it.
bool settle(const std::string& path, const Entries& entries, const Tell& unsettled, const Tell& kept = {});

// Tells an unsettled item on the standard error.
void tellUnsettled(const Unsettled& item);

// Deals with what the journals of ended runs in the folder `folderPath`
// list (those whose lock is free; a rewrite left unlocked is only
// removed). What must be tried again is handed to `takeOver` when given and
// it takes it (true), and the ended journal goes; else the journal keeps
// it. What stays hidden is told to `told` too.
using TakeOver = std::function<bool(const std::string& records)>;
void cleanUp(const std::string& folderPath, const TakeOver& takeOver, const Tell& told);

} // namespace helper::journal

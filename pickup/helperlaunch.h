#pragma once

// Tovarin's side of handing a file operation to TovarinHelper, apart from the
// window: the order file's name, the destination check, the writing of the
// order file into the hand-off folder (through the hand-off module both
// programs share, app/common/handoff.h), and the one TovarinHelper process
// that Tovarin launched (docs/order-file.md). The run of an operation
// (pickup/operationrun.h) holds what it wrote and decides what the user
// sees; these functions only report.

#include <string>
#include <vector>

#include "app/common/handoff.h"
#include "rt/core/clock.h"
#include "rt/core/result.h"
#include "rt/files/folderitem.h"
#include "rt/files/paths.h"

namespace rt {
class Process;
}

namespace tovarin::pickup {

// How long a cancelled TovarinHelper may take to end on its own (it looks at
// the socket about every 20 ms and removes what it was building) before it
// is killed.
inline constexpr int HELPER_STOP_WAIT_MS = 500;

// The order file's name for the moment `when`: the prefix, then year, month,
// day, hour, minute and second in decimal without leading zeros.
std::string OrderFileName(const rt::Date& when);

// True when the order must be refused: `destination` (a colon path) equals
// or lies inside one of the non-empty `entries`, by the text of the paths
// (the destination begins with the entry) or with links and ".." resolved on
// disk. An empty destination is refused too: it names no folder.
bool DestinationRefused(const rt::ColonPath& destination, const std::vector<std::string>& entries);

// Writes `text` as a new order file named `name` in `handOff`, creating that
// folder (mode 0700) when missing. The text is written under a hidden
// temporary name and renamed into place only when complete, never over an
// existing file: when `name` is taken, `name` + "-1", "-2", ... is used.
// Returns the file's path, or an Error naming the path and the OS reason
// (nothing is left behind then). The order is remembered in `orders`, held
// open, until a helper has claimed it or `orders` takes it back
// (shared::OrderWriter::WithdrawAll: only the unclaimed orders it wrote; a
// helper claims an order by renaming it out of its name, and the withdrawal
// does the same, so an order is claimed and run, or withdrawn, never both).
rt::Result<std::string> WriteOrderFile(shared::OrderWriter& orders, const rt::FolderItem& handOff,
                                       const std::string& name, const std::string& text);

// True when `handOff` holds an order file (a name with the order prefix).
bool HasOrderFiles(const rt::FolderItem& handOff);

// The executable inside a TovarinHelper bundle.
std::string HelperExecutable(const rt::FolderItem& bundle);

// The TovarinHelper that Tovarin launched (one at a time, for the program's
// life). Its process id is the only one Tovarin ever signals, and the only
// peer the socket accepts.
rt::Process& HelperProcess();

// Starts the helper of `bundle` without arguments. An Error when one
// launched earlier still runs, or when the bundle's program is missing or
// cannot be run.
rt::Result<void> LaunchHelper(const rt::FolderItem& bundle);

// Stops the helper Tovarin launched: waits up to `waitMs` for it to end on
// its own (after a cancel message), then kills that process id and reaps it.
// True when it was running.
bool StopHelper(int waitMs = HELPER_STOP_WAIT_MS);

} // namespace tovarin::pickup

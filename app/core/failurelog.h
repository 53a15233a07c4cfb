#pragma once

// Tovarin's log of the failures it meets: an order that could not be
// written, a helper that could not be launched or installed, an item the
// helper could not carry out whole. Each failure is one line with its time,
// the item and the reason, written to standard error and appended to
// failures.log in Tovarin's own folder of the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state; rt::privateStateFolder), so that a
// person who saw できません can learn why. The log is bounded: a line that
// would take it past FAILURE_LOG_LIMIT bytes first turns it into the one old
// log (failures.log.1, the one before that dropped), and a new one begins
// (docs/decisions.md, "Every reason kept").

#include <cstdint>
#include <string>

#include "rt/core/result.h"

namespace rt {
class Folder;
}

namespace tovarin {

// Tovarin's folder in the user's state folder (shared with the helper's
// journal of hidden items, helper/tempjournal.h).
inline constexpr const char* FAILURE_LOG_FOLDER = "com.varnoke.tovarin";
inline constexpr const char* FAILURE_LOG_NAME = "failures.log";
inline constexpr const char* FAILURE_LOG_OLD_NAME = "failures.log.1";
// The most bytes the log holds; the old log holds as much again.
inline constexpr std::int64_t FAILURE_LOG_LIMIT = 256 * 1024;

// The log's line of a failure, its line end included: the time
// ("YYYY-MM-DD HH:MM:SS"), the item, ": " and the reason. A line end or a
// backslash inside the item or the reason is written \n, \r or \\, so that
// no name can make a line of its own.
std::string FailureLine(const std::string& item, const std::string& reason);

// Appends `line` to the log in `folder`, turning the log into the old one
// first when the line would take it past `limit` bytes. Everything through
// `folder`: the log is a regular file of ours or nothing is written (an
// Error naming the file and the OS reason).
rt::Result<void> AppendFailureLine(const rt::Folder& folder, const std::string& line,
                                   std::int64_t limit = FAILURE_LOG_LIMIT);

// Tells a failure: "Tovarin: <item>: <reason>" on standard error, and the
// line in the log of the user's state folder. A log that cannot be reached
// or written is told on standard error too.
void LogFailure(const std::string& item, const std::string& reason);

} // namespace tovarin

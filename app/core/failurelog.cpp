/*
 * Builds timestamped failure lines and appends them to a size-bounded log. LogFailure prints to
 * standard error first, then finds the state folder, opens it, formats the line with FailureLine
 * and hands it to AppendFailureLine. A failure at any of those steps is carried as one Result and
 * reported on standard error. AppendFailureLine opens or creates the log with mode 0600, and
 * before a write that would overflow the limit it renames the log to the old name and opens a
 * fresh one.
 */
#include "app/core/failurelog.h"

#include <cstdio>

#include "rt/core/clock.h"
#include "rt/files/file.h"
#include "rt/files/posixio.h"
#include "rt/files/specialfolders.h"

namespace tovarin {

namespace {

std::string twoDigits(int value)
{
    // Pads single digits so every time field has two characters: 7 becomes "07", 12 stays "12".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string FailureLine(const std::string& item, const std::string& reason)
{
    const rt::Date now = rt::Date::Now();
    return std::to_string(now.Year) + "-" + twoDigits(now.Month) + "-" + twoDigits(now.Day) + " "
           + twoDigits(now.Hour) + ":" + twoDigits(now.Minute) + ":" + twoDigits(now.Second) + " " + escaped(item)
           + ": " + escaped(reason) + "\n";
}

rt::Result<void> AppendFailureLine(const rt::Folder& folder, const std::string& line, std::int64_t limit)
{
    auto log = folder.openItem(FAILURE_LOG_NAME, rt::OpenAs::OpenOrMake, 0600);
    if (!log)
        return log.error();
    const auto seen = log.value().look();
    if (!seen)
        return seen.error();
    // An empty log takes the line whatever its size, so an oversized line never turns an empty log
    // into the old one. With a limit of 100 and 90 bytes logged, a 20-byte line rotates first.
    if (seen.value().st_size > 0 && seen.value().st_size + static_cast<std::int64_t>(line.size()) > limit) {
        // Both names are the program's own: the old log gives way.
        if (const rt::Result<void> turned = folder.replace(FAILURE_LOG_NAME, folder, FAILURE_LOG_OLD_NAME); !turned)
            return turned;
        log = folder.openItem(FAILURE_LOG_NAME, rt::OpenAs::OpenOrMake, 0600);
        if (!log)
            return log.error();
    }
    return log.value().write(line);
}

void LogFailure(const std::string& item, const std::string& reason)
{
    std::fprintf(stderr, "Tovarin: %s: %s\n", item.c_str(), reason.c_str());
    const rt::Result<std::string> state = rt::privateStateFolder(FAILURE_LOG_FOLDER);
    rt::Result<void> written = state ? rt::Result<void>() : rt::Result<void>(state.error());
    if (state) {
        const auto folder = rt::Folder::open(state.value());
        written = folder ? AppendFailureLine(folder.value(), FailureLine(item, reason))
                         : rt::Result<void>(folder.error());
    }
    if (!written)
        std::fprintf(stderr, "Tovarin: the failure could not be logged: %s\n", written.error().message.c_str());
}

} // namespace tovarin

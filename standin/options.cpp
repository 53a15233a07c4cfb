#include "standin/options.h"

#include <charconv>

namespace standin {
namespace {

// Reads the whole text as a decimal int. "42" and "-7" pass; "", " 42", "+42", "4x" and values
// beyond int's range give nothing, since from_chars must use every character without error.
std::optional<int> parseInt(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Bounds> ParseBounds(const std::string& text)
{
    std::vector<int> edges;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // When no comma is left, comma is npos and substr takes the rest, so "1,2,3,4" yields four
        // fields; an empty field, as in "1,,3,4", fails parseInt and the whole text is refused.
        const std::optional<int> value = parseInt(text.substr(start, comma - start));
        if (!value)
            return std::nullopt;
        edges.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Example: "0,0,800,600" becomes Bounds{0,0,800,600}; "800,0,0,600" (left not below right) and
    // "0,0,800" (three edges) give nothing.
    if (edges.size() != 4 || edges[0] >= edges[2] || edges[1] >= edges[3])
        return std::nullopt;
    return Bounds{edges[0], edges[1], edges[2], edges[3]};
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    Options& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Every flag takes a value, so a last argument standing alone is an error: "--window" at
        // the end needs a value, while a bare "x" is an unexpected argument.
        if (i + 1 >= arguments.size()) {
            parsed.error = flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unexpected argument: " + flag;
            return parsed;
        }
        const std::string& value = arguments[++i];
        if (flag == "--socket-folder") {
            options.socketFolder = value;
        } else if (flag == "--owner-pid") {
            options.ownerPid = parseInt(value);
            if (!options.ownerPid || *options.ownerPid <= 0) {
                parsed.error = "--owner-pid wants a process id above 0: " + value;
                return parsed;
            }
        } else if (flag == "--window") {
            // Each --window appends, so the order on the line is the window order; a second
            // --bounds or --sidebar replaces the earlier one of the same window.
            options.windows.push_back(WindowOption{value, std::nullopt, std::nullopt});
        } else if (flag == "--bounds" || flag == "--sidebar") {
            if (options.windows.empty()) {
                parsed.error = flag + " must follow a --window";
                return parsed;
            }
            WindowOption& window = options.windows.back();
            if (flag == "--bounds") {
                window.bounds = ParseBounds(value);
                if (!window.bounds) {
                    parsed.error = "--bounds wants L,T,R,B with L < R and T < B: " + value;
                    return parsed;
                }
            } else {
                window.sidebarWidth = parseInt(value);
                if (!window.sidebarWidth || *window.sidebarWidth < 0) {
                    parsed.error = "--sidebar wants a width of 0 or more: " + value;
                    return parsed;
                }
            }
        } else {
            parsed.error = "unknown option: " + flag;
            return parsed;
        }
    }
    return parsed;
}

std::string UsageText()
{
    return "usage: TovarinStandin [--socket-folder DIR] [--owner-pid PID]\n"
           "                      [--window FOLDER [--bounds L,T,R,B] [--sidebar W]]...\n"
           "FOLDER is an absolute path or a colon path; \"\" opens the computer window.\n"
           "The first window given is in front; without --window one opens on the home folder.\n"
           "With --owner-pid it quits once that process has ended, unless a window opened\n"
           "with Ctrl+N is still open.\n";
}

} // namespace standin

#pragma once

// The messages on TovarinHelper's socket, in one place for both programs,
// the tests and the benchmark: their text, their NUL ending, and the reading
// of a stream of them (docs/order-file.md, "The socket"). A reader keeps the
// bytes after the last NUL in its own buffer, so several messages in one read
// are all seen and one split over two reads waits for its end.

#include <string>
#include <vector>

namespace shared {

// What ends every message on the socket.
inline constexpr char MESSAGE_END = '\0';
// Tovarin's order to stop, sent to TovarinHelper.
inline constexpr const char* CANCEL_MESSAGE = "cancel";
// TovarinHelper's last message of a run: TAB TAB "end".
inline constexpr const char* END_MESSAGE = "\t\tend";
// TovarinHelper's word that an item was not carried out whole: TAB TAB
// "failed" TAB, the item's display name with its backslashes and TABs
// escaped (\\, \t), then TAB and the reason as it stands. A reader of the
// older form (the name alone) takes all that follows the prefix for the
// name and only counts the failure, so it reads this form too; one older
// still takes it for a progress report with total 0 (a busy bar), which the
// next report ends.
inline constexpr const char* FAILURE_PREFIX = "\t\tfailed\t";
// A text Tovarin's reader passes over without a change to its display.
inline constexpr const char* ORDER_TEXT = "order";
// How many items' copies may still be under way when TovarinHelper reports
// the next item: it copies several small files at once, and reports each
// as it hands it over.
inline constexpr int REPORTS_AHEAD = 16;

// The progress message: total, TAB, current, TAB, name (unchanged, TABs
// included), without its ending.
std::string ProgressMessage(int total, int current, const std::string& name);

// The failure message of the item named `name` for `reason`, without its
// ending.
std::string FailureMessage(const std::string& name, const std::string& reason);

// `message` with its NUL ending, ready for one write.
std::string Frame(const std::string& message);

// Appends `data` to `buffer` and takes every complete message off its front,
// in order, without their endings. What follows the last NUL stays in
// `buffer` for the next read.
std::vector<std::string> TakeMessages(std::string& buffer, const std::string& data);

// One message from TovarinHelper as Tovarin reads it.
struct ProgressReport {
    // Only the exact end message ends a run; a progress message whose item is
    // named "end" does not.
    bool end = false;
    // Total and current, each the decimal number at the start of its field
    // (0 when there is none), clamped to what a bar can show: total to
    // 0..INT_MAX, current to 0..total. Total 0 asks for a busy bar.
    int total = 0;
    int current = 0;
    // The item's display name: everything after the second TAB.
    std::string name;
    // A failure message: the item `name` was not carried out whole, for
    // `reason` ("" in the older form, which names the item alone).
    bool failed = false;
    std::string reason;

    friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

// Reads one message (without its ending).
ProgressReport ReadProgressMessage(const std::string& message);

} // namespace shared

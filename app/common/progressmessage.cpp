#include "app/common/progressmessage.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace shared {

namespace {

// The decimal number at the start of `field`, 0 when there is none; a sign
// is taken, and a number past the int range stops at its edge.
std::int64_t leadingNumber(const std::string& field)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Past INT_MAX nothing changes the clamped result; stop before overflow.
        if (value > INT_MAX) {
            value = static_cast<std::int64_t>(INT_MAX) + 1;
            break;
        }
    }
    return negative ? -value : value;
}

int clamp(std::int64_t value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return static_cast<int>(value);
}

// The name (unescaped) up to the first TAB, the reason after it; without a
// TAB (the older form) the whole text is the name.
void readFailure(const std::string& text, ProgressReport& report)
{
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '\t'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 't')) {
            report.name += text[i + 1] == 't' ? '\t' : '\\';
            ++i;
        } else {
            report.name += text[i];
        }
    }
    if (i < text.size())
        report.reason = text.substr(i + 1);
}

} // namespace

std::string ProgressMessage(int total, int current, const std::string& name)
{
    // Made once for every item of an order: the numbers are written in
    // place and the text grows once.
    char numbers[2 * 12];
    char* end = std::to_chars(numbers, numbers + 11, total).ptr;
    *end++ = '\t';
    end = std::to_chars(end, end + 11, current).ptr;
    *end++ = '\t';
    std::string message;
    message.reserve(static_cast<std::size_t>(end - numbers) + name.size());
    message.append(numbers, end);
    message += name;
    return message;
}

std::string FailureMessage(const std::string& name, const std::string& reason)
{
    std::string message = FAILURE_PREFIX;
    for (const char c : name) {
        if (c == '\\')
            message += "\\\\";
        else if (c == '\t')
            message += "\\t";
        else
            message += c;
    }
    return message + '\t' + reason;
}

std::string Frame(const std::string& message)
{
    std::string framed = message;
    framed += MESSAGE_END;
    return framed;
}

std::vector<std::string> TakeMessages(std::string& buffer, const std::string& data)
{
    buffer += data;
    std::vector<std::string> messages;
    std::size_t start = 0;
    std::size_t end;
    while ((end = buffer.find(MESSAGE_END, start)) != std::string::npos) {
        messages.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    buffer.erase(0, start);
    return messages;
}

ProgressReport ReadProgressMessage(const std::string& message)
{
    ProgressReport report;
    if (message == END_MESSAGE) {
        report.end = true;
        return report;
    }
    if (message.starts_with(FAILURE_PREFIX)) {
        report.failed = true;
        readFailure(message.substr(std::string_view(FAILURE_PREFIX).size()), report);
        return report;
    }
    const std::size_t tab1 = message.find('\t');
    const std::string field1 = message.substr(0, tab1);
    std::string field2;
    if (tab1 != std::string::npos) {
        const std::size_t tab2 = message.find('\t', tab1 + 1);
        field2 = message.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        if (tab2 != std::string::npos)
            report.name = message.substr(tab2 + 1);
    }
    report.total = clamp(leadingNumber(field1), 0, INT_MAX);
    report.current = clamp(leadingNumber(field2), 0, report.total);
    return report;
}

} // namespace shared

#include "app/common/order.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "finder/tagtext.h"
#include "rt/text/strings.h"

namespace shared {

namespace {

constexpr char CR = '\r';
// The Dialog value that asks for the helper's own progress window.
constexpr const char* OWN_WINDOW = "YES";

// The characters tag text escapes in a value (finder/tagtext.h).
constexpr const char* ESCAPED = "&<>\r";

} // namespace

ClashPolicy ClashPolicyOf(std::int32_t value)
{
    switch (value) {
    case static_cast<std::int32_t>(ClashPolicy::NumberedName):
        return ClashPolicy::NumberedName;
    case static_cast<std::int32_t>(ClashPolicy::Replace):
        return ClashPolicy::Replace;
    default:
        return ClashPolicy::Skip;
    }
}

std::string MakeOrderText(const Order& order)
{
    using finder::TagText::makeTag;
    std::string text;
    text += makeTag("Dialog", order.ownProgressWindow ? OWN_WINDOW : "NO") + CR;
    text += makeTag("Mode", rt::Str(static_cast<std::int32_t>(order.Mode))) + CR;
    text += makeTag("SelectedFileListsPath", order.SelectedFileListsPath) + CR;
    text += makeTag("ToPath", order.ToPath) + CR;
    text += makeTag("FileCopyExecType", rt::Str(static_cast<std::int32_t>(order.FileCopyExecType))) + CR;
    text += "<List>";
    text += CR;
    std::size_t listSize = 0;
    for (const std::string& path : order.List)
        listSize += path.size() + 1;
    text.reserve(text.size() + listSize + 16);
    for (const std::string& path : order.List) {
        if (path.empty())
            continue;
        // Most paths hold nothing to escape: those are copied as they are,
        // with no string of their own made for each. (A path holds no NUL;
        // should one, the search stops there and the path is escaped whole.)
        if (std::strcspn(path.c_str(), ESCAPED) == path.size())
            text += path;
        else
            text += finder::TagText::escapeTagValue(path);
        text += CR;
    }
    text += "</List>";
    text += CR;
    return text;
}

std::int32_t OrderNumber(const std::string& text)
{
    const std::int64_t value = rt::Val(text);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool ReadOwnProgressWindow(const std::string& text)
{
    return finder::TagText::getTagData("Dialog", text) == OWN_WINDOW;
}

Order ReadOrderText(const std::string& text)
{
    using finder::TagText::getTagData;
    Order order;
    order.ownProgressWindow = ReadOwnProgressWindow(text);
    order.Mode = OperationOf(OrderNumber(getTagData("Mode", text)));
    order.SelectedFileListsPath = getTagData("SelectedFileListsPath", text);
    order.ToPath = getTagData("ToPath", text);
    // The list's lines are single values each: split first, then unescape,
    // so a CR inside a name (written "&#13;") stays inside its path.
    const std::string list = finder::TagText::getTagText("List", text);
    const std::string_view lines(list);
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find(CR, start);
        if (end == std::string_view::npos)
            end = lines.size();
        const std::string_view line = lines.substr(start, end - start);
        // An empty line names no item; a line without "&" holds no escape
        // and is taken as it is.
        if (!line.empty() && line.find('&') == std::string_view::npos)
            order.List.emplace_back(line);
        else if (!line.empty())
            order.List.push_back(finder::TagText::unescapeTagValue(std::string(line)));
        start = end + 1;
    }
    order.FileCopyExecType = ClashPolicyOf(OrderNumber(getTagData("FileCopyExecType", text)));
    return order;
}

} // namespace shared

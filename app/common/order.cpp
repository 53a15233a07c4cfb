#include "app/common/order.h"

#include <algorithm>
#include <limits>

#include "finder/tagtext.h"
#include "rt/text/strings.h"

namespace shared {

namespace {

constexpr char CR = '\r';
// The Dialog value that asks for the helper's own progress window.
constexpr const char* OWN_WINDOW = "YES";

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
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(CR, start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            order.List.push_back(finder::TagText::unescapeTagValue(list.substr(start, end - start)));
        start = end + 1;
    }
    order.FileCopyExecType = ClashPolicyOf(OrderNumber(getTagData("FileCopyExecType", text)));
    return order;
}

} // namespace shared

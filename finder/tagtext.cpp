#include "finder/tagtext.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace finder::TagText {

namespace {

struct Entity {
    std::string_view escaped;
    char plain;
};

constexpr Entity ENTITIES[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'}};

} // namespace

std::string escapeTagValue(const std::string& value)
{
    // Runs without a character to escape are copied whole: an order file
    // holds thousands of paths, most with none.
    std::string out;
    out.reserve(value.size());
    std::size_t from = 0;
    for (;;) {
        std::size_t at = from;
        while (at < value.size() && value[at] != '&' && value[at] != '<' && value[at] != '>' && value[at] != '\r')
            ++at;
        out.append(value, from, at - from);
        if (at == value.size())
            return out;
        switch (value[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += "&#13;";
            break;
        }
        from = at + 1;
    }
}

std::string unescapeTagValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const std::string_view rest(text);
    std::size_t i = 0;
    while (i < rest.size()) {
        // Up to the next "&" nothing changes.
        const std::size_t amp = rest.find('&', i);
        out.append(rest.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos)
            break;
        i = amp;
        const auto match = std::find_if(std::begin(ENTITIES), std::end(ENTITIES), [&](const Entity& e) {
            return rest.substr(i, e.escaped.size()) == e.escaped;
        });
        if (match != std::end(ENTITIES)) {
            out += match->plain;
            i += match->escaped.size();
            continue;
        }
        out += rest[i];
        ++i;
    }
    return out;
}

std::string makeTag(const std::string& tag, const std::string& value)
{
    return wrapTagText(tag, escapeTagValue(value));
}

std::string wrapTagText(const std::string& tag, const std::string& tagText)
{
    return "<" + tag + ">" + tagText + "</" + tag + ">";
}

std::string getTagText(const std::string& tag, const std::string& text)
{
    const std::string opening = "<" + tag + ">";
    const std::size_t start = text.find(opening);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + opening.size();
    // The element ends at its closing tag, or at the next opening tag of the
    // same name when the closing one is missing. Only the element is copied,
    // never the rest of the text (an order's list is half a megabyte): a
    // closing tag that begins before the next opening tag also ends before
    // it, since no character of it is the "<" that opening tag begins with.
    const std::size_t next = text.find(opening, from);
    const std::size_t end = next == std::string::npos ? text.size() : next;
    const std::size_t closing = text.find("</" + tag + ">", from);
    return text.substr(from, (closing < end ? closing : end) - from);
}

std::string getTagData(const std::string& tag, const std::string& text)
{
    return unescapeTagValue(getTagText(tag, text));
}

} // namespace finder::TagText

#include "finder/stringutility.h"

#include <algorithm>
#include <vector>

#include "rt/core/internal.h"
#include "rt/text/strings.h"

namespace finder::utility {

namespace {

// Lets the other cooperative threads and the event loop run between two
// steps of a long loop; outside a thread there is nothing to yield to.
void yieldToBackgroundTasks()
{
    if (rt::detail::InCooperativeThread())
        rt::detail::YieldCurrentThread();
}

} // namespace

std::string ThruFields(const std::string& text, const std::string& separator, std::int64_t first, std::int64_t last)
{
    const std::vector<std::string> fields = rt::Split(text, separator);
    const auto count = static_cast<std::int64_t>(fields.size());
    const std::int64_t through = last < 0 ? count + last : std::min(last, count);
    std::string result;
    // Fields below 1 are empty and add nothing, so the walk starts at 1 at
    // the latest; a very negative first must not turn into a long loop.
    for (std::int64_t i = std::max<std::int64_t>(first, 1); i <= through; ++i) {
        if (!result.empty())
            result += separator;
        result += fields[static_cast<std::size_t>(i - 1)];
        yieldToBackgroundTasks();
    }
    return result;
}

bool StrCompare(const std::string& a, const std::string& b)
{
    return rt::TextEquals(a, b);
}

bool StrCompareStartWith(const std::string& text, const std::string& prefix)
{
    // The first characters of `text` are some of its first bytes, and the
    // equality is exact: unless `text` begins with the bytes of `prefix`
    // they cannot equal it. Only such a text is counted in characters (the
    // destination check asks this of every item of an order).
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    return rt::TextEquals(rt::Left(text, rt::Len(prefix)), prefix);
}

} // namespace finder::utility

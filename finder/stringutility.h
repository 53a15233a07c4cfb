#pragma once

// Cutting runs of fields out of separated texts (colon paths) and comparing
// paths. Comparisons use the system's one text equality, exact and
// case-sensitive, on the UTF-8 texts themselves: two names that differ in any
// character are different paths (docs/platform.md, "Text").

#include <cstdint>
#include <string>

namespace finder::utility {

// Fields `first` through `last` of text at separator, joined again by the
// separator. A negative `last` counts back from the field count (-1 leaves
// out the last field); a `last` past the count means through the last field.
// A separator goes before a field only when the result so far is not empty,
// so empty leading fields leave nothing. Fields below 1 are empty. Inside a
// cooperative thread it yields once per field taken.
std::string ThruFields(const std::string& text, const std::string& separator, std::int64_t first,
                       std::int64_t last);

// True when the two texts are equal.
bool StrCompare(const std::string& a, const std::string& b);

// True when the text begins with the prefix: its first Len(prefix)
// characters equal the prefix. An empty prefix always matches.
bool StrCompareStartWith(const std::string& text, const std::string& prefix);

} // namespace finder::utility

#pragma once

// Tag text, the form of the preferences file, the tab list, the view-setting
// sets and the order file: "<tag>value</tag>". Single values are escaped, so
// that no name can add or end an element: "&", "<", ">" and CR are written
// "&amp;", "&lt;", "&gt;" and "&#13;" and read back. A value that is itself
// tag text (a list of records) is wrapped and read as it stands; only the
// single values at its leaves are escaped. Both programs link this, so the
// order file is read and written by the same code (docs/order-file.md).

#include <string>

namespace finder::TagText {

// "<" + tag + ">" + the escaped value + "</" + tag + ">".
std::string makeTag(const std::string& tag, const std::string& value);

// The same wrapping for a value that is tag text already, taken as it stands.
std::string wrapTagText(const std::string& tag, const std::string& tagText);

// The text of the first element named tag, as it stands: the part of text
// after the first "<tag>" and before the next "<tag>" (or the end), cut at
// the first "</tag>" in it (or all of it). "" when "<tag>" does not occur.
std::string getTagText(const std::string& tag, const std::string& text);

// The single value of the first element named tag: getTagText, unescaped.
std::string getTagData(const std::string& tag, const std::string& text);

// The escaping of single values and its inverse. Unescaping reads each
// "&...;" once, left to right, and leaves unknown ones as they stand.
std::string escapeTagValue(const std::string& value);
std::string unescapeTagValue(const std::string& text);

} // namespace finder::TagText

#pragma once

// Conversions between the programs' UTF-8 texts and the forms used on the
// way to and from scripts: UTF-16 (little-endian, no byte-order mark) and
// Shift_JIS. Each call makes its own converter; nothing is kept. What
// becomes of characters or bytes a form cannot hold: rt/text/textconverter.h.

#include <string>

namespace finder::TextEncodModule {

std::string UTF8toUTF16(const std::string& text);
std::string UTF16toUTF8(const std::string& text);
std::string UTF8toSJIS(const std::string& text);

} // namespace finder::TextEncodModule

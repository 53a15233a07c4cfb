/*
 * Converts the programs' UTF-8 text to UTF-16 or Shift_JIS, and UTF-16 back to UTF-8, through rt's
 * converter for each encoding pair.
 */
#include "finder/textencodmodule.h"

#include "rt/text/textconverter.h"

namespace finder::TextEncodModule {

std::string UTF8toUTF16(const std::string& text)
{
    return rt::GetTextConverter(rt::Encodings::UTF8, rt::Encodings::UTF16).convert(text);
}

std::string UTF16toUTF8(const std::string& text)
{
    return rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8).convert(text);
}

// Shift_JIS goes one way only: nothing here converts it back to UTF-8.
std::string UTF8toSJIS(const std::string& text)
{
    return rt::GetTextConverter(rt::Encodings::UTF8, rt::Encodings::ShiftJIS).convert(text);
}

} // namespace finder::TextEncodModule

#pragma once

// The order file: one file operation handed from Tovarin to TovarinHelper.
// Its text is tag text with CR (13) ending each line; single values and each
// picked path are escaped (finder/tagtext.h), so no name can change the
// structure. The format is described in docs/order-file.md.

#include <cstdint>
#include <string>
#include <vector>

namespace shared {

// File-operation modes.
inline constexpr int MODE_COPY = 0;
inline constexpr int MODE_MOVE = 1;
inline constexpr int MODE_ALIAS = 2;
inline constexpr int MODE_ZIP = 3;

// Name-clash policies of copy and move.
inline constexpr int CLASH_SKIP = 0;
inline constexpr int CLASH_NUMBER = 1;
inline constexpr int CLASH_REPLACE = 2;

struct Order {
    // "YES": TovarinHelper shows its own progress window; anything else
    // reports over the socket. Tovarin writes "NO".
    std::string Dialog;
    std::int32_t Mode = 0;
    // Colon path of the folder the items were picked from, or "".
    std::string SelectedFileListsPath;
    // Colon path of the destination folder, or "".
    std::string ToPath;
    std::int32_t FileCopyExecType = 0;
    // Colon paths of the picked items, in order.
    std::vector<std::string> List;

    bool operator==(const Order&) const = default;
};

// The order's text: the lines "<Dialog>", "<Mode>",
// "<SelectedFileListsPath>", "<ToPath>", "<FileCopyExecType>", "<List>",
// one line per non-empty picked path, "</List>", each ended by CR.
std::string MakeOrderText(const Order& order);

// Reads an order's text: each value is the text after the first opening
// tag, cut at the next opening tag of that name or its closing tag, then
// unescaped; a missing tag gives "" (or 0). The list is split at CR, each
// non-empty line unescaped, in order. Numbers are the decimal number at the
// start of the value, 0 when there is none, held to the 32-bit range.
Order ReadOrderText(const std::string& text);

// The 32-bit number at the start of a text, as ReadOrderText reads them.
std::int32_t OrderNumber(const std::string& text);

} // namespace shared

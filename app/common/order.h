#pragma once

// The order file: one file operation handed from Tovarin to TovarinHelper.
// Its text is tag text with CR (13) ending each line; single values and each
// picked path are escaped (finder/tagtext.h), so no name can change the
// structure. The format is described in docs/order-file.md. Inside the
// programs an order is the typed value `Order`: its text is made and read
// only here.

#include <cstdint>
#include <string>
#include <vector>

namespace shared {

// The file operation of an order (the tag `Mode`: 0 copy, 1 move, 2 alias,
// 3 zip). A value read from a file keeps its number whatever it is: the
// helper reports the items of a value below 3 that names no operation and
// does nothing, and does nothing for one above 3 (docs/order-file.md).
enum class Operation : std::int32_t {
    Copy = 0,
    Move = 1,
    Alias = 2,
    Zip = 3,
};

// The name-clash policy of copy and move (the tag `FileCopyExecType`).
enum class ClashPolicy : std::int32_t {
    Skip = 0,
    NumberedName = 1,
    Replace = 2,
};

// The policy of the number `value`: any number that names none counts as
// Skip.
ClashPolicy ClashPolicyOf(std::int32_t value);

// The operation of a toolbar button's number (its index less 2: copy, move,
// alias, zip), unchecked, as the order file carries it.
constexpr Operation OperationOf(std::int32_t value)
{
    return static_cast<Operation>(value);
}

struct Order {
    // The tag `Dialog`: "YES" (true) makes TovarinHelper show its own
    // progress window for the order; anything else (Tovarin writes "NO")
    // reports over the socket.
    bool ownProgressWindow = false;
    Operation Mode = Operation::Copy;
    // Colon path of the folder the items were picked from, or "".
    std::string SelectedFileListsPath;
    // Colon path of the destination folder, or "".
    std::string ToPath;
    ClashPolicy FileCopyExecType = ClashPolicy::Skip;
    // Colon paths of the picked items, in order.
    std::vector<std::string> List;

    bool operator==(const Order&) const = default;
};

// The order's text: the lines "<Dialog>" (YES or NO), "<Mode>",
// "<SelectedFileListsPath>", "<ToPath>", "<FileCopyExecType>", "<List>",
// one line per non-empty picked path, "</List>", each ended by CR.
std::string MakeOrderText(const Order& order);

// Reads an order's text: each value is the text after the first opening
// tag, cut at the next opening tag of that name or its closing tag, then
// unescaped; a missing tag gives "" (or 0). The list is split at CR, each
// non-empty line unescaped, in order. Numbers are the decimal number at the
// start of the value, 0 when there is none, held to the 32-bit range; the
// clash policy is ClashPolicyOf that number, `Dialog` is true only for the
// exact text "YES".
Order ReadOrderText(const std::string& text);

// The Dialog value alone, as ReadOrderText reads it: true for "YES".
bool ReadOwnProgressWindow(const std::string& text);

// The 32-bit number at the start of a text, as ReadOrderText reads them.
std::int32_t OrderNumber(const std::string& text);

} // namespace shared

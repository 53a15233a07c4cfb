#pragma once

// The two script items that both programs carry, with the scripts behind
// them: `getShellPath` (an item's POSIX path, quoted for a shell) and
// `makealiasAS` (an alias, which is a symbolic link here). Tovarin runs them
// as scripts 183 and 184, TovarinHelper as 169 and 168; each program's
// registration (RegisterTovarinScripts in finder/scriptitems.h,
// RegisterHelperScripts here) binds the numbers and points the items at
// them. This library (`finder_scripts_shared`) holds nothing else, so
// TovarinHelper links none of Tovarin's other scripts.

#include <optional>
#include <string>

#include "finder/shared/scriptitem.h"

namespace finder {

// Script numbers of the running program's table.
inline constexpr int TOVARIN_GET_SHELL_PATH = 183;
inline constexpr int TOVARIN_MAKE_ALIAS = 184;
inline constexpr int HELPER_MAKE_ALIAS = 168;
inline constexpr int HELPER_GET_SHELL_PATH = 169;

// Items. getShellPath: element 0 is a colon path in UTF-16; answers, in
// UTF-16, the item's POSIX path quoted as one shell word ("'" + path + "'",
// a folder's with a final "/", each "'" inside written as '\''), or "" for
// a path that names no place. makealiasAS: the source item's colon path,
// the destination folder's colon path and the alias's name, all UTF-8;
// answers "OK" when the alias was made, "NG" when not.
std::string getShellPath(const ScriptParams& params);
std::string makealiasAS(const ScriptParams& params);

// Binds TovarinHelper's table: 168 makes an alias, 169 gives a shell path.
void RegisterHelperScripts();

// Points the two items at their numbers (RegisterTovarinScripts and
// RegisterHelperScripts call it; the defaults are Tovarin's).
void SetSharedScriptNumbers(int getShellPathNumber, int makeAliasNumber);

namespace scripts {

// The scripts themselves, as the runner calls them.
std::optional<std::string> ShellPathScript(const ScriptParams& params);
std::optional<std::string> MakeAliasScript(const ScriptParams& params);

// `text` as one word for /bin/sh: in single quotes, each "'" inside written
// as '\'' (close, escaped quote, open again). Nothing else needs escaping
// between single quotes.
std::string ShellQuote(const std::string& text);

// The POSIX path of an item's colon path, the item itself (an alias is not
// followed): a folder's path (ending in ":") gets a final "/". "" when the
// path names no place.
std::string PosixPathOf(const std::string& colonPath);

// The text of parameter `index` ("" when the list is shorter).
std::string TextParam(const ScriptParams& params, std::size_t index);

} // namespace scripts

} // namespace finder

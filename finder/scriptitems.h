#pragma once

// Tovarin's script items: free functions named after the scripts they run,
// each bound to one number of Tovarin's script table. An item hands its
// parameter list to the script runner unchanged (finder/shared/scriptitem.h)
// and answers the script's text, or nothing for a procedure. Callers convert
// paths to UTF-16 and text results back themselves, except where noted.
//
// RegisterTovarinScripts binds the numbers to our scripts
// (finder/finderscripts.h) and to the two shared ones
// (finder/shared/sharedscripts.h); Tovarin calls it once at start-up.

#include "finder/shared/scriptitem.h"
#include "finder/shared/sharedscripts.h"

namespace finder {

// Numbers of Tovarin's script table (getShellPath 183 and makealiasAS 184:
// finder/shared/sharedscripts.h).
inline constexpr int FILE_OPEN = 168;
inline constexpr int FILE_OPEN_2 = 169;
inline constexpr int SELECT_PATH = 170;
inline constexpr int CK_FINDER_WINDOW_WID = 178;
inline constexpr int EJECT_DISK = 179;
inline constexpr int OPEN_NEW_WINDOW = 180;
inline constexpr int SHOW_INFO = 181;
inline constexpr int FINDER_SORT = 182;
inline constexpr int REVEAL_FILE = 185;
inline constexpr int GET_FINDER_SELECTION = 186;
inline constexpr int ACTIVATE_SYSTEM_EVENTS = 187;

// 0 window id (text, "" for the front window), 1 folder path (UTF-16),
// 2 view mode "0" (default view) or "1" (keep the window's view).
std::string fileOpenAS(const ScriptParams& params);
// 0 window id, 1 folder path (UTF-16, "" keeps the folder), 2 view kind,
// 3 preview, 4 icon size, 5 text size, 6 arrangement, 7 grid, 8 info,
// 9 label, 10-12 background red, green, blue ("" each for none).
std::string fileOpen2AS(const ScriptParams& params);
// No parameters: the colon path (UTF-16) of the folder the tree is to show,
// the front window's folder; "" when the file manager does not answer.
std::string selectPathAS(const ScriptParams& params);
// 0 window id: "YES" when a window with that id exists, "NO" when not, "NG"
// when the file manager does not answer.
std::string ckFinderWindowWIDAS(const ScriptParams& params);
// 0 volume name (UTF-16): unmounts that volume; "OK" or "NG".
std::string ejectDiskAS(const ScriptParams& params);
// 0 folder path (UTF-16), 1 view mode "0", "1" or "2": a new window on the
// folder; "OK" or "NG".
std::string openNewWindow(const ScriptParams& params);
// 0 item path (UTF-16): the item's information window; "OK" or "NG".
std::string showinfoAS(const ScriptParams& params);
// 0 sort key "0" to "5" (name, modification, creation, size, kind, label).
void FinderSortAS(const ScriptParams& params);
// 0 item path, unconverted (UTF-8): selects the item in the front window;
// "OK" or "NG".
std::string revealFileAS(const ScriptParams& params);
// 0 the integer 200: the selection's colon paths joined by CR, in UTF-16.
std::string getFinderSelectionAS(const ScriptParams& params);
// No parameters: starts the stand-in's event service when it does not run.
void activateSystemEventsAS(const ScriptParams& params);

// Binds Tovarin's script table: the twelve numbers above, 183 and 184.
void RegisterTovarinScripts();

} // namespace finder

#pragma once

// The module `preference`: every setting of Tovarin as a module variable that
// the windows and workers read and write in place, and the only code that
// touches the preferences file. `readPrefs` runs once at start-up (App's open
// event), `savePrefs` once when the companion window closes. The file's form
// is described in docs/preferences-file.md.
//
// Every variable starts at its type's zero value (0, "", false, black);
// `readPrefs` then sets them from the file, or the no-file defaults. Each
// setting is declared once, in one table in preference.cpp (element, variable,
// start value, form and line), which drives reading, writing and resetting.

#include <string>

#include "finder/tagtext.h"
#include "rt/core/color.h"
#include "rt/core/result.h"
#include "rt/core/screen.h"
#include "rt/files/folderitem.h"

namespace tovarin::preference {

// The companion window's bounds in screen pixels; readPrefs clamps the
// position into the main screen.
extern int WinLeft;
extern int WinTop;
extern int WinWidth;
extern int WinHeight;
// The separator bar's distance from the companion window's bottom edge;
// stored as -1 while AutoSeparatePosMode is 0.
extern int SeparaterPos;
// 0 or 1, set by the separator bar's move; never stored.
extern int AutoSeparatePosMode;
// The companion window's custom colour, "r,g,b" in decimal bytes.
extern std::string BaseWinColor;
// Read from the file and written back unchanged.
extern std::string BaseTextColor;
// 0 the default colour, 3 the custom colour in BaseWinColor.
extern int WinColorMode;
// The companion window's background colour in force; never stored, set to
// RGB(214, 221, 229) by every readPrefs.
extern rt::Color WindowBaseColor;
// The target lock; stored as "YES" / "NO".
extern bool targetrock;
// Following the file manager: "NO" switches it off, any other text leaves it on.
extern std::string SyncFinderState;
extern std::string ShareTabAllWin;
// The name-clash policy: 0 skip, 1 numbered name, 2 replace.
extern int FileCopyExecType;
// "ON" / "OFF": the directory and stack sections are open.
extern std::string Part1Mode;
extern std::string Part2Mode;
// Where a new tab's folder comes from: 0 the front window, 1 home, 2 the start-up volume.
extern int NewTabPathMode;
// Read from the file and written back unchanged.
extern std::string ViewTabTargetMode;
// The view mode for opened folders: 0, 1 or 2; stored as "ViewTakeOver".
extern int ViewTakeOverFlg;

// The preferences' own file-manager view settings (used in view mode 2),
// stored inside "FinderParams". Numbers and colour bytes are text.
extern std::string FNDRwindowView;
extern std::string FNDRpreview;
extern std::string FNDRiconSizeA;
extern std::string FNDRiconSizeB;
extern std::string FNDRtextSize;
extern std::string FNDRargmnt;
extern std::string FNDRfGrid;
extern std::string FNDRfInfo;
extern std::string FNDRfLabel;
extern std::string FNDRbackColor;
extern std::string FNDRwcR;
extern std::string FNDRwcG;
extern std::string FNDRwcB;

// The view-setting sets, "<ROW>" + row + "</ROW>" + CR each; changed only
// through FinderViewSetRecord.
extern std::string ViewModeList;
// The stack list's tab-list text.
extern std::string TabList;

// Height of the target window's title bar and toolbar, and the toolbar size
// flag; never stored. readPrefs sets 44 and 0, the toolbar query may change them.
extern int TopLine;
extern int TopModeSize;

// The header lines of the file: set by prefFileRef and getVersion.
extern std::string AppName;
extern std::string CorpName;
extern std::string myVersion;

// The tag-text form (docs/preferences-file.md): single values escaped, tag
// text wrapped as it stands. One implementation, shared with the order file.
using finder::TagText::escapeTagValue;
using finder::TagText::getTagData;
using finder::TagText::getTagText;
using finder::TagText::makeTag;
using finder::TagText::unescapeTagValue;
using finder::TagText::wrapTagText;

// The margins of a screen that the companion window's position keeps free,
// and its position held on a screen, its size unchanged: a
// left below 5 becomes 5, then a right edge past the screen's width - 7
// moves the left to width - window width - 7; a top below 45 becomes 45,
// then a bottom edge past its height - 5 moves the top up. The right and
// bottom rules run last, so a window larger than the screen ends up with a
// negative left or top. readPrefs applies it with the stored size.
inline constexpr int SCREEN_MARGIN_LEFT = 5;
inline constexpr int SCREEN_MARGIN_RIGHT = 7;
inline constexpr int SCREEN_MARGIN_TOP = 45;
inline constexpr int SCREEN_MARGIN_BOTTOM = 5;
struct ScreenPosition {
    int left = 0;
    int top = 0;
};
ScreenPosition clampToScreen(int left, int top, int width, int height, const rt::ScreenInfo& screen);

// Sets myVersion from App.LongVersion V: field 1 of V, ".", field 2, "(v", V, ")".
void getVersion();

// The preferences file, which need not exist: "tovarin.prefs" in the folder
// "com.varnoke.preferences" of the preferences folder, which is created when
// missing. Sets AppName and CorpName. Nil when there is no preferences folder.
rt::FolderItem prefFileRef();

// Reads the file into the variables and rebuilds the view-setting sets. A
// file that is missing, cannot be read or holds no "<prop>" counts as no
// file: the stored variables keep their values (the start values at
// start-up) and targetrock is true. In every case TopLine becomes 44,
// TopModeSize 0 and WindowBaseColor RGB(214, 221, 229). Never throws.
void readPrefs();

// Writes the variables into the file, through a temporary file in the same
// folder renamed over the old one: on failure the file saved before stays
// whole, and the error names the file and the reason.
rt::Result<void> savePrefs();

// Every variable back to its program-start value (tests).
void resetToStartValues();

} // namespace tovarin::preference

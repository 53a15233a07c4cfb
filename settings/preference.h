#pragma once

// The module `preference`: every setting of Tovarin as a module variable that
// the windows and workers read and write in place, and the only code that
// touches the preferences file. `readPrefs` runs once at start-up (App's open
// event), `savePrefs` once when the companion window closes. The file's form
// is described in docs/preferences-file.md.
//
// Every variable starts at its type's zero value (0, "", false, black);
// `readPrefs` then sets them from the file, or the no-file defaults. Each
// setting is declared once, in the list TOVARIN_PREFERENCE_SETTINGS below.

#include <string>

#include "finder/tagtext.h"
#include "rt/core/color.h"
#include "rt/core/result.h"
#include "rt/core/screen.h"
#include "rt/files/folderitem.h"

namespace tovarin::preference {

// Every setting, declared once in this list, which makes the variables'
// declarations below and, in preference.cpp, their definitions and the table
// that drives reading, writing and resetting. A stored setting is
// STORED(type, variable, element, form, place, line[, written]): its element's
// name, how its value stands in the file and where (Form and Place in
// preference.cpp), its line, and the function whose number is written in
// place of the variable's. UNSTORED(type, variable) is never stored. The
// stored settings stand in the order of the file (docs/preferences-file.md).
#define TOVARIN_PREFERENCE_SETTINGS(STORED, UNSTORED)                                                              \
    /* The header lines of the file: set by prefFileRef and getVersion. */                                         \
    STORED(std::string, AppName, "appname", Text, Header, 1)                                                       \
    STORED(std::string, myVersion, "version", Text, Header, 2)                                                     \
    STORED(std::string, CorpName, "constructor", Text, Header, 3)                                                  \
    /* The companion window's bounds in screen pixels; readPrefs clamps the                                        \
       position into the main screen. */                                                                           \
    STORED(int, WinLeft, "left", Number, Prop, 5)                                                                  \
    STORED(int, WinTop, "top", Number, Prop, 5)                                                                    \
    STORED(int, WinWidth, "width", Number, Prop, 5)                                                                \
    STORED(int, WinHeight, "height", Number, Prop, 5)                                                              \
    /* The separator bar's distance from the companion window's bottom edge;                                       \
       stored as -1 while AutoSeparatePosMode is 0. */                                                             \
    STORED(int, SeparaterPos, "SeparaterPos", Number, Prop, 6, separatorPosToWrite)                                \
    /* 0 or 1, set by the separator bar's move; never stored. */                                                   \
    UNSTORED(int, AutoSeparatePosMode)                                                                             \
    /* The companion window's custom colour, "r,g,b" in decimal bytes. */                                          \
    STORED(std::string, BaseWinColor, "WinColor", Text, Prop, 7)                                                   \
    /* Read from the file and written back unchanged. */                                                           \
    STORED(std::string, BaseTextColor, "TextColor", Text, Prop, 7)                                                 \
    /* 0 the default colour, 3 the custom colour in BaseWinColor. */                                               \
    STORED(int, WinColorMode, "WinColorMode", Number, Prop, 7)                                                     \
    /* The companion window's background colour in force; never stored, set                                        \
       to RGB(214, 221, 229) by every readPrefs. */                                                                \
    UNSTORED(rt::Color, WindowBaseColor)                                                                           \
    /* The target lock; stored as "YES" / "NO". */                                                                 \
    STORED(bool, targetrock, "targetrock", YesNo, Prop, 8)                                                         \
    /* Following the file manager: "NO" switches it off, any other text                                            \
       leaves it on. */                                                                                            \
    STORED(std::string, SyncFinderState, "SyncFinderState", Text, Prop, 8)                                         \
    STORED(std::string, ShareTabAllWin, "ShareTabAllWin", Text, Prop, 8)                                           \
    /* The name-clash policy: 0 skip, 1 numbered name, 2 replace. */                                               \
    STORED(int, FileCopyExecType, "FileCopyExecType", Number, Prop, 9)                                             \
    /* "ON" / "OFF": the directory and stack sections are open. */                                                 \
    STORED(std::string, Part1Mode, "Part1Mode", Text, Prop, 9)                                                     \
    STORED(std::string, Part2Mode, "Part2Mode", Text, Prop, 9)                                                     \
    /* Where a new tab's folder comes from: 0 the front window, 1 home, 2 the                                      \
       start-up volume. */                                                                                         \
    STORED(int, NewTabPathMode, "NewTabPathMode", Number, Prop, 10)                                                \
    /* Read from the file and written back unchanged. */                                                           \
    STORED(std::string, ViewTabTargetMode, "ViewTabTargetMode", Text, Prop, 10)                                    \
    /* The view mode for opened folders: 0, 1 or 2. */                                                             \
    STORED(int, ViewTakeOverFlg, "ViewTakeOver", Number, Prop, 10)                                                 \
    /* The preferences' own file-manager view settings (used in view mode 2),                                      \
       stored inside "FinderParams". Numbers and colour bytes are text. */                                         \
    STORED(std::string, FNDRwindowView, "windowView", Text, FinderParams, 11)                                      \
    STORED(std::string, FNDRpreview, "preview", Text, FinderParams, 11)                                            \
    STORED(std::string, FNDRiconSizeA, "iconSizeA", Text, FinderParams, 11)                                        \
    STORED(std::string, FNDRiconSizeB, "iconSizeB", Text, FinderParams, 11)                                        \
    STORED(std::string, FNDRtextSize, "textSize", Text, FinderParams, 11)                                          \
    STORED(std::string, FNDRargmnt, "argmnt", Text, FinderParams, 11)                                              \
    STORED(std::string, FNDRfGrid, "fGrid", Text, FinderParams, 11)                                                \
    STORED(std::string, FNDRfInfo, "fInfo", Text, FinderParams, 11)                                                \
    STORED(std::string, FNDRfLabel, "fLabel", Text, FinderParams, 11)                                              \
    STORED(std::string, FNDRbackColor, "wColor", Text, FinderParams, 11)                                           \
    STORED(std::string, FNDRwcR, "wcR", Text, FinderParams, 11)                                                    \
    STORED(std::string, FNDRwcG, "wcG", Text, FinderParams, 11)                                                    \
    STORED(std::string, FNDRwcB, "wcB", Text, FinderParams, 11)                                                    \
    /* The view-setting sets, "<ROW>" + row + "</ROW>" + CR each; changed                                          \
       only through FinderViewSetRecord. */                                                                        \
    STORED(std::string, ViewModeList, "FinderParaSet", TagText, Prop, 12)                                          \
    /* The stack list's tab-list text: lines 13 and 14, the fixed field list,                                      \
       then the records. */                                                                                        \
    STORED(std::string, TabList, "RECORD", TagText, TabList, 13)                                                   \
    /* Height of the target window's title bar and toolbar, and the toolbar                                        \
       size flag; never stored. readPrefs sets 44 and 0, the toolbar query                                         \
       may change them. */                                                                                         \
    UNSTORED(int, TopLine)                                                                                         \
    UNSTORED(int, TopModeSize)

#define TOVARIN_PREFERENCE_DECLARE(type, variable, ...) extern type variable;
TOVARIN_PREFERENCE_SETTINGS(TOVARIN_PREFERENCE_DECLARE, TOVARIN_PREFERENCE_DECLARE)
#undef TOVARIN_PREFERENCE_DECLARE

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
// start-up) and targetrock is true; savePrefs sets such a file aside. In
// every case TopLine becomes 44, TopModeSize 0 and WindowBaseColor
// RGB(214, 221, 229), and what stood at the name (rt::FileState, or
// nothing) is remembered for savePrefs. Never throws.
void readPrefs();

// What a save did besides writing the file.
struct SaveReport {
    // A file that stood at the preferences file's name but could not be read
    // as preferences (unreadable, too large, not preferences at all, or an
    // alias to such a file) is never written over: it now stands under this
    // name beside it ("tovarin.prefs.unreadable-YYYYMMDD-HHMMSS"), and the
    // settings were saved anew. "" when nothing was set aside.
    std::string setAsidePath;
    // Why it could not be read; "" when nothing was set aside.
    std::string reason;
};

// Writes the variables into the file, through a temporary file in the same
// folder renamed over the old one: on failure the file saved before stays
// whole, and the error names the file and the reason. Only the file the last
// readPrefs found, or the last save wrote, unchanged, is written over: any
// other regular file there (changed since, or where nothing stood) is left
// as it stands and nothing is saved. A file there that cannot be read as
// preferences is set aside first (docs/preferences-file.md); when it cannot
// be, nothing is saved and the error says why. An alias to a file of
// preferences is written through. A file over 64 MiB, which the reader would
// refuse, is never written.
rt::Result<SaveReport> savePrefs();

// Every variable back to its program-start value, and nothing counted as
// read (tests).
void resetToStartValues();

} // namespace tovarin::preference

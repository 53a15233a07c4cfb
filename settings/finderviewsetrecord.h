#pragma once

// The module `FinderViewSetRecord`: the saved view-setting sets. Their stored
// form is the list text preference::ViewModeList ("<ROW>" + row + "</ROW>" +
// CR per set); `type` and `param` mirror it, one display name and one row per
// set, and are rebuilt after every change. One set at a time is loaded into
// the FX variables (for the preferences window) and can be applied to the
// target file-manager window. Everything runs on the main thread.

#include <string>
#include <vector>

namespace tovarin::FinderViewSetRecord {

// The display name of each set (its view kind's name) and its row, by set
// number from 0; always of the same length.
extern std::vector<std::string> type;
extern std::vector<std::string> param;

// The values of the set loaded last by GetFinderViewParam, each declared
// once in this list, which makes their declarations below and, in
// finderviewsetrecord.cpp, their definitions and resetting; "" at start.
#define TOVARIN_VIEW_SET_VALUES(VALUE)                                                                             \
    VALUE(FXwindowView)                                                                                            \
    VALUE(FXpreview)                                                                                               \
    /* "iconSizeA" when FXwindowView is "0", else "iconSizeB". */                                                  \
    VALUE(FXiconSize)                                                                                              \
    VALUE(FXtextSize)                                                                                              \
    VALUE(FXargmnt)                                                                                                \
    VALUE(FXfGrid)                                                                                                 \
    VALUE(FXfInfo)                                                                                                 \
    VALUE(FXfLabel)                                                                                                \
    /* "wColor": "ON" or "OFF". */                                                                                 \
    VALUE(FXbackColor)                                                                                             \
    /* The colour bytes "0".."255"; loaded only for a set whose FXbackColor                                        \
       is "ON". */                                                                                                 \
    VALUE(FXwcR)                                                                                                   \
    VALUE(FXwcG)                                                                                                   \
    VALUE(FXwcB)                                                                                                   \
    /* The colour on the 16-bit scale (byte × 256) with "ON", else "". */                                         \
    VALUE(FXwR)                                                                                                    \
    VALUE(FXwG)                                                                                                    \
    VALUE(FXwB)

#define TOVARIN_VIEW_SET_DECLARE(variable) extern std::string variable;
TOVARIN_VIEW_SET_VALUES(TOVARIN_VIEW_SET_DECLARE)
#undef TOVARIN_VIEW_SET_DECLARE

// The names of the view kinds "0" to "3", and the name of a row whose view
// kind lies outside them (only an edited file holds one).
std::string viewKindName(long long viewKind);

// The same operation as preference::getTagData.
std::string getTagData(const std::string& tag, const std::string& text);

// Rebuilds `type` and `param` from preference::ViewModeList: one entry per
// non-empty row, named by its "windowView" (a missing or non-numeric one
// counts as "0"). Yields to the cooperative threads once per record. Never throws.
void MenuSetting();

// index -1 appends row as a new last set (stored as it stands, even empty);
// index 0 or more deletes that set, counted as MenuSetting lists the sets,
// and writes the list again (dropping empty rows and any text after the last
// record); an index past the last set deletes none. Any other index changes
// nothing. Always ends with MenuSetting.
void SaveViewModeList(int index, const std::string& row);

// Moves set `from` by `delta` places. Only when both `from` and
// `from + delta` are sets does anything change; always ends with MenuSetting.
void changeViewModeListOrder(int from, int delta);

// Loads set n into the FX variables; an n that is no set changes nothing.
void GetFinderViewParam(int n);

// Loads set n (as GetFinderViewParam) and applies the loaded values to the
// target file-manager window through the script item fileOpen2AS, keeping
// the window's folder. The script's answer is not used.
void ExecFienderView(int n);

// Every variable back to its program-start value (tests).
void resetToStartValues();

} // namespace tovarin::FinderViewSetRecord

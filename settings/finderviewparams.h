#pragma once

// The view settings that fileOpen2AS gives a file-manager window, from either
// source: the preferences' own (the FNDR variables, used in view mode 2) or
// the view-setting set loaded last (the FX variables). One builder puts them
// into the script's parameter list, in its order (finder/scriptitems.h).

#include <string>

#include "finder/shared/scriptitem.h"

namespace tovarin {

// The texts of fileOpen2AS's parameters 2 to 12, as the script takes them.
struct FinderViewParams {
    std::string windowView;
    std::string preview;
    // The icon size of the view kind windowView.
    std::string iconSize;
    std::string textSize;
    std::string argmnt;
    std::string fGrid;
    std::string fInfo;
    std::string fLabel;
    // The background colour on the 16-bit scale; "" each for none.
    std::string red;
    std::string green;
    std::string blue;
};

// The preferences' own view settings: FNDRiconSizeA for the view kind "0",
// else FNDRiconSizeB; the colour bytes FNDRwcR, FNDRwcG, FNDRwcB times 257
// (255 gives 65535) when FNDRbackColor is "ON", else "".
FinderViewParams viewParamsFromPreferences();

// The set loaded last by FinderViewSetRecord::GetFinderViewParam, as loaded:
// FXiconSize and the scaled colour FXwR, FXwG, FXwB.
FinderViewParams viewParamsFromLoadedSet();

// fileOpen2AS's parameter list: the window id ("" for the front window), the
// folder path in UTF-16 ("" keeps the folder the window shows), then `view`.
finder::ScriptParams fileOpen2Params(const std::string& windowId, const std::string& folder,
                                     const FinderViewParams& view);

} // namespace tovarin

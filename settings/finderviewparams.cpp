#include "settings/finderviewparams.h"

#include <algorithm>
#include <cstdint>

#include "rt/text/strings.h"
#include "settings/finderviewsetrecord.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// 257 scales an 8-bit colour component to 16 bits (255 gives 65535).
constexpr std::int64_t COMPONENT_SCALE = 257;

// A colour component of the preferences' background colour, or "" when that
// colour is off.
std::string backgroundComponent(const std::string& component)
{
    if (preference::FNDRbackColor != "ON")
        return "";
    // A byte, held to 0..255 before it is scaled: the text is the file's,
    // and a number past the byte's range would overflow the product.
    return rt::Str(std::clamp<std::int64_t>(rt::Val(component), 0, 255) * COMPONENT_SCALE);
}

} // namespace

FinderViewParams viewParamsFromPreferences()
{
    using namespace preference;
    return {FNDRwindowView,
            FNDRpreview,
            FNDRwindowView == "0" ? FNDRiconSizeA : FNDRiconSizeB,
            FNDRtextSize,
            FNDRargmnt,
            FNDRfGrid,
            FNDRfInfo,
            FNDRfLabel,
            backgroundComponent(FNDRwcR),
            backgroundComponent(FNDRwcG),
            backgroundComponent(FNDRwcB)};
}

FinderViewParams viewParamsFromLoadedSet()
{
    using namespace FinderViewSetRecord;
    return {FXwindowView, FXpreview, FXiconSize, FXtextSize, FXargmnt, FXfGrid,
            FXfInfo,      FXfLabel,  FXwR,       FXwG,       FXwB};
}

finder::ScriptParams fileOpen2Params(const std::string& windowId, const std::string& folder,
                                     const FinderViewParams& view)
{
    return {windowId,   folder,     view.windowView, view.preview, view.iconSize, view.textSize, view.argmnt,
            view.fGrid, view.fInfo, view.fLabel,     view.red,     view.green,    view.blue};
}

} // namespace tovarin

#include "settings/finderviewsetrecord.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "finder/scriptitems.h"
#include "rt/core/thread.h"
#include "rt/text/strings.h"
#include "rt/text/variant.h"
#include "settings/applink.h"
#include "settings/finderviewparams.h"
#include "settings/preference.h"

namespace tovarin::FinderViewSetRecord {

std::vector<std::string> type;
std::vector<std::string> param;
#define TOVARIN_VIEW_SET_DEFINE(variable) std::string variable;
TOVARIN_VIEW_SET_VALUES(TOVARIN_VIEW_SET_DEFINE)
#undef TOVARIN_VIEW_SET_DEFINE

namespace {

const std::string CR = "\r";
const std::array<std::string, 4> VIEW_KIND_NAMES = {"アイコン", "リスト", "カラム", "Cover Flow"};
// A view kind outside 0..3 (only an edited file holds one) is listed under
// this name rather than ending the rebuild (docs/decisions.md, "View kind
// names").
const std::string UNKNOWN_VIEW_KIND_NAME = "不明";

// The non-empty rows of a list text, in order: each record is the text after
// "<ROW>" in a piece of the list split at "</ROW>"; the piece after the last
// "</ROW>" is no record. Yields once per piece.
std::vector<std::string> parseRows(const std::string& list)
{
    std::vector<std::string> rows;
    const std::vector<std::string> pieces = rt::Split(list, "</ROW>");
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        std::string row = preference::getTagText("ROW", pieces[i]);
        if (!row.empty())
            rows.push_back(std::move(row));
        rt::Yield();
    }
    return rows;
}

std::string joinRows(const std::vector<std::string>& rows)
{
    std::string list;
    for (const std::string& row : rows)
        list += "<ROW>" + row + "</ROW>" + CR;
    return list;
}

std::string colourOn16BitScale(const std::string& byteText)
{
    // Held to a byte first: the row is the file's, and a number past the
    // byte's range would overflow the product.
    return rt::Str(std::clamp<std::int64_t>(rt::Val(byteText), 0, 255) * 256);
}

} // namespace

std::string viewKindName(long long viewKind)
{
    if (viewKind < 0 || viewKind >= static_cast<long long>(VIEW_KIND_NAMES.size()))
        return UNKNOWN_VIEW_KIND_NAME;
    return VIEW_KIND_NAMES[static_cast<std::size_t>(viewKind)];
}

std::string getTagData(const std::string& tag, const std::string& text)
{
    return preference::getTagData(tag, text);
}

void MenuSetting()
{
    type.clear();
    param.clear();
    for (std::string& row : parseRows(preference::ViewModeList)) {
        type.push_back(viewKindName(rt::Val(getTagData("windowView", row))));
        param.push_back(std::move(row));
    }
}

void SaveViewModeList(int index, const std::string& row)
{
    if (index == -1) {
        preference::ViewModeList += "<ROW>" + row + "</ROW>" + CR;
    } else if (index >= 0) {
        // Counted on the parsed records, as the menus number the sets: an
        // empty row in an edited list must not shift the set deleted
        // (docs/decisions.md, "Deleting and moving view-setting sets").
        std::vector<std::string> rows = parseRows(preference::ViewModeList);
        if (static_cast<std::size_t>(index) < rows.size())
            rows.erase(rows.begin() + index);
        preference::ViewModeList = joinRows(rows);
    }
    MenuSetting();
}

void changeViewModeListOrder(int from, int delta)
{
    std::vector<std::string> rows = parseRows(preference::ViewModeList);
    const long long last = static_cast<long long>(rows.size()) - 1;
    const long long to = static_cast<long long>(from) + delta;
    if (from >= 0 && from <= last && to >= 0 && to <= last && to != from) {
        std::string moved = std::move(rows[static_cast<std::size_t>(from)]);
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, std::move(moved));
        preference::ViewModeList = joinRows(rows);
    }
    MenuSetting();
}

void GetFinderViewParam(int n)
{
    if (n < 0 || static_cast<std::size_t>(n) >= param.size())
        return;
    const std::string& row = param[static_cast<std::size_t>(n)];
    FXwindowView = getTagData("windowView", row);
    FXiconSize = getTagData(FXwindowView == "0" ? "iconSizeA" : "iconSizeB", row);
    FXpreview = getTagData("preview", row);
    FXtextSize = getTagData("textSize", row);
    FXargmnt = getTagData("argmnt", row);
    FXfGrid = getTagData("fGrid", row);
    FXfInfo = getTagData("fInfo", row);
    FXfLabel = getTagData("fLabel", row);
    FXbackColor = getTagData("wColor", row);
    if (FXbackColor == "ON") {
        FXwcR = getTagData("wcR", row);
        FXwcG = getTagData("wcG", row);
        FXwcB = getTagData("wcB", row);
        FXwR = colourOn16BitScale(FXwcR);
        FXwG = colourOn16BitScale(FXwcG);
        FXwB = colourOn16BitScale(FXwcB);
    } else {
        // The byte texts keep the set loaded before; only the scaled colour
        // is cleared, which is what the file manager receives.
        FXwR.clear();
        FXwG.clear();
        FXwB.clear();
    }
}

void ExecFienderView(int n)
{
    GetFinderViewParam(n);
    // "" as the folder: the window keeps the folder it shows.
    (void)finder::fileOpen2AS(fileOpen2Params(AppLink::targetWindowID(), "", viewParamsFromLoadedSet()));
}

void resetToStartValues()
{
    type.clear();
    param.clear();
#define TOVARIN_VIEW_SET_CLEAR(variable) variable.clear();
    TOVARIN_VIEW_SET_VALUES(TOVARIN_VIEW_SET_CLEAR)
#undef TOVARIN_VIEW_SET_CLEAR
}

} // namespace tovarin::FinderViewSetRecord

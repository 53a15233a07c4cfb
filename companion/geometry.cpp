#include "companion/geometry.h"

#include <algorithm>

#include "rt/text/strings.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

// Offsets of the companion window against the target window.
constexpr int BESIDE_GAP = 1;      // between the companion window and a target beside it
constexpr int BESIDE_MIN_LEFT = 5; // the leftmost left edge beside the target
constexpr int BESIDE_TOP = 12;     // a target without sidebar: its title bar
constexpr int BOTTOM_STRIP = 24;   // the target's status bar under the sidebar
constexpr int OLDER_LEFT = 6;      // the older file manager's sidebar inset
constexpr int OLDER_WIDTH = 2;     // ... and its narrower sidebar
constexpr int LOWEST_TOP = 24;     // a top above this is taken down to TOP_FALLBACK
constexpr int TOP_FALLBACK = 50;

// One decimal integer, the whole text: an optional "-" and at least one digit.
bool isInteger(const std::string& text)
{
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() > start + 9)
        return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

} // namespace

std::optional<FinderBounds> ParseFinderBounds(const std::string& text)
{
    if (rt::CountFields(text, ",") != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::string field = rt::NthField(text, ",", i + 1);
        if (!isInteger(field))
            return std::nullopt;
        values[i] = static_cast<int>(rt::Val(field));
    }
    const FinderBounds bounds{values[0], values[1], values[2], values[3]};
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom)
        return std::nullopt;
    return bounds;
}

CompanionPlacement PlaceCompanion(const FinderBounds& finder, int sidebarWidth, int topLine, bool older,
                                  const rt::ScreenInfo& screen)
{
    CompanionPlacement p;
    p.finderLeft = finder.left;
    p.finderBottom = finder.bottom;
    p.screenHeight = screen.Height;
    p.older = older;
    if (sidebarWidth == 0) {
        p.positionMode = 1;
    } else {
        p.positionMode = 0;
        if (sidebarWidth < screen.Width)
            p.width = older ? sidebarWidth - OLDER_WIDTH : sidebarWidth;
    }
    const int y = p.positionMode == 0 ? finder.top + topLine : finder.top + BESIDE_TOP;
    p.top = y < LOWEST_TOP ? TOP_FALLBACK : y;
    return p;
}

int CompanionPlacement::leftFor(int widthInForce) const
{
    if (positionMode == 0) {
        if (older)
            return finderLeft < 0 ? OLDER_LEFT : finderLeft + OLDER_LEFT;
        return finderLeft < 0 ? 0 : finderLeft;
    }
    const int x = finderLeft - widthInForce - BESIDE_GAP;
    return x < BESIDE_MIN_LEFT ? BESIDE_MIN_LEFT : x;
}

std::optional<int> CompanionPlacement::heightFor(int topInForce) const
{
    if (positionMode == 1) {
        const int h = finderBottom - topInForce;
        return h < screenHeight ? std::optional<int>(h) : std::nullopt;
    }
    // The older file manager tests the current height and sets one less.
    const int h = finderBottom - topInForce - BOTTOM_STRIP;
    if (h >= screenHeight)
        return std::nullopt;
    return older ? h - 1 : h;
}

CompanionRect StoredCompanionBounds(const CompanionRect& stored, const SizeLimits& limits,
                                    const rt::ScreenInfo& screen)
{
    // std::max last: the window's minimum wins over a screen too small for it.
    const int maxWidth =
        std::min(limits.maxWidth, screen.Width - preference::SCREEN_MARGIN_LEFT - preference::SCREEN_MARGIN_RIGHT);
    const int maxHeight = std::min(limits.maxHeight, screen.Height - preference::SCREEN_MARGIN_TOP
                                                         - preference::SCREEN_MARGIN_BOTTOM);
    CompanionRect r;
    r.width = std::max(std::min(stored.width, maxWidth), limits.minWidth);
    r.height = std::max(std::min(stored.height, maxHeight), limits.minHeight);
    const preference::ScreenPosition position =
        preference::clampToScreen(stored.left, stored.top, r.width, r.height, screen);
    r.left = position.left;
    r.top = position.top;
    return r;
}

std::optional<FinderCommand> FollowCompanion(const CompanionRect& c, int finderRight, int topLine, bool older,
                                             int positionMode)
{
    FinderCommand command;
    if (positionMode == 0) {
        command.bounds = {older ? c.left - OLDER_LEFT : c.left, c.top - topLine, finderRight,
                          c.top + c.height + BOTTOM_STRIP + (older ? 1 : 0)};
        command.sidebarWidth = older ? c.width + OLDER_WIDTH : c.width;
    } else if (positionMode == 1) {
        command.bounds = {c.left + c.width + BESIDE_GAP, c.top - BESIDE_TOP, finderRight, c.top + c.height};
        command.sidebarWidth = 0;
    } else {
        command.send = false;
        return command;
    }
    if (command.bounds.left >= command.bounds.right || command.bounds.top >= command.bounds.bottom)
        return std::nullopt;
    return command;
}

} // namespace tovarin

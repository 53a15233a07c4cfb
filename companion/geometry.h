#pragma once

// The docking geometry of the companion window against the target window,
// as plain values: parsing the target's bounds text, where the companion
// window goes when it follows the target, and what the target is sent when
// it follows the companion window. Window1's docking methods apply these;
// the tables are in docs/companion.md, "Docking".

#include <optional>
#include <string>

#include "rt/core/screen.h"

namespace tovarin {

// The target window's whole rectangle in screen pixels.
struct FinderBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const FinderBounds&, const FinderBounds&) = default;
};

// The bounds text "left,top,right,bottom": exactly four decimal integers
// (an optional "-" and digits each) with left < right and top < bottom.
// Anything else, the failure value "" included, is no rectangle: nullopt.
std::optional<FinderBounds> ParseFinderBounds(const std::string& text);

// Where the companion window goes when it follows the target window.
struct CompanionPlacement {
    // 0 over the sidebar, 1 left of the target window (no sidebar).
    int positionMode = 0;
    // The new width; none keeps the width in force.
    std::optional<int> width;
    // The top edge.
    int top = 0;

    // The left edge for the width in force once `width` was applied (the
    // window's size limits may have changed it).
    int leftFor(int widthInForce) const;
    // The height for the top edge in force; none keeps the height.
    std::optional<int> heightFor(int topInForce) const;

    int finderLeft = 0;
    int finderBottom = 0;
    int screenHeight = 0;
    bool older = false;
};

// The placement for the target's bounds and sidebar width sw (0: no
// sidebar); `older` selects the offsets of the older file manager (10.3,
// 10.4); topLine is the height of the target's title bar and toolbar.
CompanionPlacement PlaceCompanion(const FinderBounds& finder, int sidebarWidth, int topLine, bool older,
                                  const rt::ScreenInfo& screen);

// The companion window's content rectangle.
struct CompanionRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The smallest and largest content size a window may take.
struct SizeLimits {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};

// The companion window's own limits, which Window1 sets on itself.
inline constexpr SizeLimits COMPANION_SIZE_LIMITS{135, 178, 400, 1100};

// The bounds the companion window opens with while following the file
// manager is off, from the stored ones: the size held within `limits`, and
// within the room the screen leaves inside the position rules (never below
// the minimum), first; then the position held on the screen with that size
// (preference::clampToScreen). Clamping the position with a stored size
// that the window then refuses would leave it off the screen.
CompanionRect StoredCompanionBounds(const CompanionRect& stored, const SizeLimits& limits,
                                    const rt::ScreenInfo& screen);

// What the target window is sent when it follows the companion window.
struct FinderCommand {
    // False for a position mode other than 0 and 1: nothing is sent.
    bool send = true;
    FinderBounds bounds;
    int sidebarWidth = 0;
};

// The command for the companion window's rectangle, the target's own right
// edge and the position mode of the last docking. nullopt when the bounds it
// would send are no rectangle (left >= right or top >= bottom): a target
// window is never sent such bounds.
std::optional<FinderCommand> FollowCompanion(const CompanionRect& companion, int finderRight, int topLine,
                                             bool older, int positionMode);

} // namespace tovarin

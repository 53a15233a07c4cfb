#pragma once

#include "rt/core/color.h"

// The colours rt draws its own controls in (rt/ui/controls.cpp), each named
// once by its role. The programs' colours are in pictures/palette.h.
namespace rt::palette {

// A disclosure triangle's mark, and the up-down arrows' arrows.
inline constexpr Color MARK = RGB(90, 90, 90);
inline constexpr Color MARK_DISABLED = RGB(170, 170, 170);
inline constexpr Color ARROW = RGB(70, 70, 70);
inline constexpr Color ARROW_DISABLED = RGB(175, 175, 175);
// A disabled label's text, a placard's shadowed edges, a tab panel's frame.
inline constexpr Color SHADOW = RGB(160, 160, 160);
// The dark half of an etched line, and the up-down arrows' frame.
inline constexpr Color ETCH_DARK = RGB(150, 150, 150);
// The light half of an etched line, and a placard's lit edges.
inline constexpr Color LIGHT = RGB(255, 255, 255);
inline constexpr Color PLACARD_FACE = RGB(232, 232, 232);
inline constexpr Color TAB_PANEL_FACE = RGB(236, 236, 236);

} // namespace rt::palette

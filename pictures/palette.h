#pragma once

#include "rt/core/color.h"

// The colours Tovarin's windows draw in, each defined once and named by its
// role: the companion window (companion/), the stack list (stack/), the
// picked-file list (pickup/) and the preferences window (prefswindow/).
// rt's own controls have theirs in rt/ui/palette.h.
namespace pictures::palette {

inline constexpr rt::Color BLACK = rt::RGB(0, 0, 0);
inline constexpr rt::Color WHITE = rt::RGB(255, 255, 255);

// The window's base colours by the preference's mode: 0 the design's own,
// 1 grey, 2 white.
inline constexpr rt::Color DESIGN_BACK = rt::RGB(214, 221, 229);
inline constexpr rt::Color GREY_BACK = rt::RGB(195, 195, 195);
// The section headers' text on a light and on a dark base colour.
inline constexpr rt::Color LIGHT_HEADER = rt::RGB(235, 235, 235);
inline constexpr rt::Color DARK_HEADER = rt::RGB(88, 88, 88);
// The separator's grip.
inline constexpr rt::Color GRIP = rt::RGB(180, 180, 185);

// The stack list: the ghost's highlight is slightly see-through; the dragged
// tab's own row while its ghost is elsewhere; the line along the top edge
// while the list is scrolled down.
inline constexpr rt::Color GHOST_HIGHLIGHT_LEVEL = rt::RGB(40, 40, 40);
inline constexpr rt::Color DRAGGED_ROW = rt::RGB(191, 191, 191);
inline constexpr rt::Color SCROLLED_EDGE = rt::RGB(158, 158, 158);

// The picked-file list.
inline constexpr rt::Color DIM_LEVEL = rt::RGB(80, 80, 80);
inline constexpr rt::Color BAR = rt::RGB(150, 150, 150);
inline constexpr rt::Color HOVER_FILL = rt::RGB(50, 50, 50);
inline constexpr rt::Color HOVER_TOP = rt::RGB(30, 30, 30);
inline constexpr rt::Color HOVER_BOTTOM = rt::RGB(80, 80, 80);
inline constexpr rt::Color NAME_TEXT = rt::RGB(250, 250, 250);

} // namespace pictures::palette

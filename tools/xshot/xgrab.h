#pragma once

// Reading the pixels of an X screen through xcb. This header and its source
// include nothing of rt (Xlib-era names clash with the framework's).

#include <cstdint>
#include <string>
#include <vector>

namespace xshot {

struct Grab {
    int width = 0;
    int height = 0;
    // Row by row, 0x00RRGGBB.
    std::vector<std::uint32_t> pixels;
    // "" when the grab worked.
    std::string error;
};

// The rectangle (left, top, width, height) of the first screen of `display`
// ("" for $DISPLAY); width or height 0 means to the screen's edge. A
// rectangle reaching past the screen is cut to it.
Grab GrabScreen(const std::string& display, int left, int top, int width, int height);

} // namespace xshot

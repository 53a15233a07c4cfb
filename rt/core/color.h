#pragma once

#include <algorithm>
#include <cstdint>

namespace rt {

// The framework's Color: 8-bit red, green and blue. A plain value; the
// default is black, the framework's zero colour.
struct Color {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;

    friend bool operator==(const Color&, const Color&) = default;
};

// The framework's RGB(r, g, b); each component is held to 0..255.
constexpr Color RGB(int red, int green, int blue)
{
    return Color{static_cast<std::uint8_t>(std::clamp(red, 0, 255)),
                 static_cast<std::uint8_t>(std::clamp(green, 0, 255)),
                 static_cast<std::uint8_t>(std::clamp(blue, 0, 255))};
}

} // namespace rt

#pragma once

#include <optional>
#include <string>

#include "rt/core/color.h"

namespace rt {

// The colour picker: a modal dialog given a starting colour and a prompt;
// answers the chosen colour, or nothing when the user cancels. The real one
// is Qt's colour dialog; tests replace it.
class ColorPicker {
public:
    virtual ~ColorPicker() = default;
    virtual std::optional<Color> Pick(Color start, const std::string& prompt) = 0;
};

// Installs a picker (not owned; nullptr restores the real one).
void SetColorPicker(ColorPicker* picker);

// The framework's SelectColor: shows the picker starting at `color` and waits;
// answers true when the user confirmed, and then `color` holds the choice.
bool SelectColor(Color& color, const std::string& prompt);

} // namespace rt

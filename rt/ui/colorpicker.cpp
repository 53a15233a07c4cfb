#include "rt/ui/colorpicker.h"

#include <QColorDialog>

#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// Qt's modal colour dialog; it runs its own loop until the user closes it.
class QtColorPicker final : public ColorPicker {
public:
    std::optional<Color> Pick(Color start, const std::string& prompt) override
    {
        const QColor chosen = QColorDialog::getColor(detail::toQColor(start), nullptr, detail::qstr(prompt));
        if (!chosen.isValid())
            return std::nullopt;
        return detail::fromQColor(chosen);
    }
};

ColorPicker* g_picker = nullptr;

} // namespace

void SetColorPicker(ColorPicker* picker)
{
    g_picker = picker;
}

bool SelectColor(Color& color, const std::string& prompt)
{
    static QtColorPicker real;
    ColorPicker& picker = g_picker ? *g_picker : real;
    const std::optional<Color> chosen = picker.Pick(color, prompt);
    if (!chosen)
        return false;
    color = *chosen;
    return true;
}

} // namespace rt

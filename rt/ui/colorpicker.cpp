#include "rt/ui/colorpicker.h"

#include <QColorDialog>

#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// Qt's modal colour dialog; it runs its own loop until the user closes it.
// It belongs to the window on screen that was made last (the window whose
// well was clicked) and floats as that one does: a window manager keeps a
// dialog over its window and in the top layer, and without one rt raises it
// over its floating windows (keepabove.cpp). Without an owner and above
// flag it opened beneath a floating window, which hid its colours.
class QtColorPicker final : public ColorPicker {
public:
    std::optional<Color> Pick(Color start, const std::string& prompt) override
    {
        QColorDialog dialog(detail::dialogParent());
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setWindowTitle(detail::qstr(prompt));
        dialog.setCurrentColor(detail::toQColor(start));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QColor chosen = dialog.selectedColor();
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

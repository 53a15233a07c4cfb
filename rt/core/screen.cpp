/*
 * Answers screen queries from an installed ScreenSource, or by default from Qt's screen list,
 * reporting each screen's full and available geometry.
 */
#include "rt/core/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace rt {
namespace {

class QtScreens final : public ScreenSource {
public:
    // Without a QGuiApplication there are no screens.
    int ScreenCount() const override { return qGuiApp ? static_cast<int>(QGuiApplication::screens().size()) : 0; }
    ScreenInfo Screen(int index) const override
    {
        // No application or no screens answers an all-zero ScreenInfo.
        if (!qGuiApp)
            return {};
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty())
            return {};
        // Any index outside the list, negatives included, answers the first screen: index 3 with
        // two screens gives screens[0].
        const QScreen* s = (index >= 0 && index < screens.size()) ? screens[index] : screens[0];
        const QRect all = s->geometry();
        const QRect avail = s->availableGeometry();
        return {all.x(), all.y(), all.width(), all.height(), avail.x(), avail.y(), avail.width(), avail.height()};
    }
};

const ScreenSource* g_source = nullptr;

const ScreenSource& source()
{
    static const QtScreens real;
    return g_source ? *g_source : real;
}

} // namespace

ScreenInfo Screen(int index)
{
    return source().Screen(index);
}

int ScreenCount()
{
    return source().ScreenCount();
}

void SetScreenSource(const ScreenSource* s)
{
    g_source = s;
}

} // namespace rt

// Opening the preferences window (docs/app.md, "The preferences window").

#include "app/core/appcore.h"

#include <cmath>

#include "app/core/preferenceswindow.h"
#include "rt/core/screen.h"

namespace tovarin {

namespace {

// A remembered coordinate below this counts as none.
constexpr int REMEMBERED_MIN = 10;

} // namespace

void AppCore::ShowPrefWindow()
{
    preferenceMode = true;
    if (!m_preferences)
        return;
    PreferencesWindow& window = *m_preferences;
    const rt::ScreenInfo screen = rt::Screen(0);
    // Half pixels round away from zero (docs/decisions.md, "Rounding of the
    // preferences window's default place").
    if (prefWinTop < REMEMBERED_MIN)
        window.SetTop(static_cast<int>(std::lround(screen.Height / 5.0)));
    else
        window.SetTop(prefWinTop);
    if (prefWinLeft < REMEMBERED_MIN) {
        const double width = window.Width();
        window.SetLeft(static_cast<int>(std::lround((screen.Width - width) / 2.0 - width)));
    } else {
        window.SetLeft(prefWinLeft);
    }
    window.Show();
    window.initSettings();
}

} // namespace tovarin

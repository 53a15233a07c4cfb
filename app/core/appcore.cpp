#include "app/core/appcore.h"

#include <cassert>
#include <charconv>
#include <functional>
#include <vector>

#include "app/core/companionwindow.h"
#include "app/core/preferenceswindow.h"
#include "app/core/timers.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/changenotice.h"
#include "rt/core/dispatch.h"
#include "rt/text/strings.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

constexpr int START_PERIOD_MS = 500;

AppCore*& installedApp()
{
    static AppCore* app = nullptr;
    return app;
}

// One decimal integer, the whole text ("-" allowed in front).
bool readInteger(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

AppCore::AppCore(std::unique_ptr<CompanionWindow> companion, std::unique_ptr<PreferencesWindow> preferences)
    : m_companion(std::move(companion))
    , m_preferences(std::move(preferences))
{
    assert(m_companion);
    installedApp() = this;
    SetAppData(this);
    LinkAppFieldsToSettings();
}

AppCore::~AppCore()
{
    // The timers go before the fields that point at them.
    myTimer1 = nullptr;
    myMainTimer1 = nullptr;
    m_noticeTimer.reset();
    m_timer.reset();
    m_mainTimer.reset();
    if (installedApp() == this)
        installedApp() = nullptr;
    SetAppData(nullptr);
}

AppCore& TheApp()
{
    AppCore* app = installedApp();
    if (!app)
        throw rt::NilObjectException("App: there is no application object");
    return *app;
}

bool HasApp()
{
    return installedApp() != nullptr;
}

bool IsRealBounds(const std::string& bounds)
{
    const std::vector<std::string> fields = rt::Split(bounds, ",");
    if (fields.size() != 4)
        return false;
    long long edge[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!readInteger(fields[i], edge[i]))
            return false;
    }
    return edge[0] < edge[2] && edge[1] < edge[3];
}

void AppCore::Event_Open()
{
    // Each step through the dispatcher on its own: an error ends that step
    // (Event_UnhandledException accepts it) and the next one still runs, so
    // the timers always start (docs/decisions.md, "Start-up goes on").
    const std::vector<std::function<void()>> steps = {
        // 1. Make sure System Events runs.
        [] {
            if (!finder::FinderAE::CkAppActivateAE("System Events"))
                finder::activateSystemEventsAS({});
        },
        // 2. The hand-off folder.
        [this] { CleanupTempFolder(); },
        // 3. TovarinHelper.
        [this] { InitHelperApp(); },
        // 4. The timers, not started yet.
        [this] {
            m_mainTimer = std::make_unique<myMainTimer>();
            myMainTimer1 = m_mainTimer.get();
            m_timer = std::make_unique<myTimer>();
            myTimer1 = m_timer.get();
            m_noticeTimer = std::make_unique<NoticeTimer>();
        },
        // 5. The preferences.
        [] { preference::readPrefs(); },
        // 6, 7. The file manager's version; 10.3 and 10.4 use the older
        // docking and selection reading.
        [this] {
            finderVersion = finder::FinderAE::GetFinderVersionAE();
            const std::int64_t minor = rt::Val(rt::NthField(finderVersion, ".", 2));
            if (minor > 2 && minor < 5)
                Window1().SetpreviousOSMode(1);
        },
        // 8. The toolbar geometry.
        [this] { GetFinderToolbarViewSh(); },
        // 9. The first docking.
        [this] {
            if (preference::SyncFinderState != "NO")
                InitWindowParam();
        },
        // 10. Tracking may run.
        [this] { gFinderFrontFlg = true; },
        // 11. The slow timer, then the fast one.
        [this] {
            for (rt::Timer* timer :
                 {static_cast<rt::Timer*>(m_mainTimer.get()), static_cast<rt::Timer*>(m_timer.get())}) {
                if (!timer)
                    continue;
                timer->SetPeriod(START_PERIOD_MS);
                timer->SetMode(rt::Timer::ModeMultiple);
            }
        },
    };
    for (const auto& step : steps)
        rt::Dispatch(step);
}

bool AppCore::Event_HandleAppleEvent(const rt::AppleEvent&, const std::string& eventClass,
                                     const std::string& eventID)
{
    if (eventClass == rt::CHANGE_NOTICE_CLASS && eventID == rt::CHANGE_NOTICE_ID) {
        FinderChangeTold();
        return false;
    }
    if (eventClass != "aevt" || eventID != "rapp")
        return false;
    // An open preferences window comes back first, un-minimised and in
    // front of windows opened since: while it is open the companion window
    // stays hidden, so one minimised or covered would leave nothing of
    // Tovarin's to reach (docs/decisions.md, "A minimised preferences
    // window", "A covered preferences window").
    if (preferenceMode && m_preferences)
        m_preferences->BringToFront();
    // An empty target names no window; the script would take it for the
    // front one.
    if (!targetWindowID.empty() && finder::ckFinderWindowWIDAS({rt::Variant(targetWindowID)}) == "YES")
        return false;

    namespace ae = finder::FinderAE;
    const std::string id = ae::GetFinderWindowIdFrontAE();
    // A query that was not answered is no answer: what is known stays.
    if (ae::LastFinderWindowIdQueryAnswered())
        targetWindowID = id;
    if (std::string bounds = ae::GetFinderWindowBoundsAE(); IsRealBounds(bounds))
        finderWindowBounds = bounds;
    if (std::string width = ae::GetFinderWindowSideBarSizeAE(); !width.empty())
        finderSideBarWidth = width;
    if (IsRealBounds(finderWindowBounds))
        Window1().SetWindowBounds();
    // Preference mode keeps the companion window hidden (the slow timer
    // would hide it again at its next tick) and leaves the file manager
    // where it is: brought to the front, it would take the keyboard from the
    // preferences window brought forward above, and cover it where the
    // window manager keeps no window above (docs/decisions.md, "With the
    // preferences open").
    if (preferenceMode)
        return false;
    (void)ae::SetFinderActivateAE();
    Window1().Show();
    return false;
}

bool AppCore::Event_UnhandledException(const rt::RuntimeException&)
{
    return true;
}

void AppCore::Event_Close()
{
    CleanupTempFolder();
}

} // namespace tovarin

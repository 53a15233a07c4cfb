// Finder-window tracking: the fast timer's tick, the tracking pass, the
// one-off dockings and the toolbar geometry (docs/app.md, "Tracking").

#include "app/core/appcore.h"

#include <initializer_list>
#include <string>

#include "app/core/companionwindow.h"
#include "app/core/timers.h"
#include "finder/finderae.h"
#include "rt/io/shell.h"
#include "rt/text/strings.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

namespace ae = finder::FinderAE;

// Kinds of the front window's target.
bool isOneOf(const std::string& value, std::initializer_list<const char*> values)
{
    for (const char* candidate : values) {
        if (value == candidate)
            return true;
    }
    return false;
}

const std::initializer_list<const char*> FOLLOWED_KINDS = {"フォルダ", "folder", "ボリューム", "volume"};

constexpr const char* COMPUTER_CLASS = "ccmp";
constexpr const char* PASS_MARK = ":::pass:::";
constexpr const char* NEVER_TARGET_ID = "NG";
// The name query's failure value (finder/finderae.h).
constexpr const char* NAME_FAILED = "NG";

constexpr int BOUNDS_POLL_LIMIT = 10;
constexpr int SIDEBAR_POLL_LIMIT = 5;
constexpr int FOLDER_CHECK_LIMIT = 30;
constexpr int PERIOD_STEP_MS = 30;
constexpr int PERIOD_STEP_CEILING_MS = 2500;
constexpr int PERIOD_AFTER_CHANGE_MS = 500;
constexpr int PERIOD_PAST_LIMIT_MS = 1000;
constexpr int ROW_REFRESH_AFTER = 20;

// One poll of a value that stays put while nothing changes: asked while the
// counter is at or below the limit. A failed query (`valid` false) is no
// answer: the value and the counter stay. Answers whether the value changed.
template <class Query, class Valid>
bool poll(int& counter, int limit, std::string& value, Query query, Valid valid)
{
    if (counter > limit) {
        counter = limit;
        return false;
    }
    const std::string answer = query();
    if (!valid(answer))
        return false;
    if (answer == value) {
        ++counter;
        return false;
    }
    value = answer;
    counter = 0;
    return true;
}

bool answeredWidth(const std::string& width)
{
    return !width.empty();
}

// App.myTimer1, which start-up makes.
rt::Timer& fastTimer(myTimer* timer)
{
    if (!timer)
        throw rt::NilObjectException("App.myTimer1 does not exist");
    return *timer;
}

} // namespace

void AppCore::MyTimerAction(int tick)
{
    if (appQuitMode || !gFinderFrontFlg)
        return;
    if (preference::SyncFinderState != "NO") {
        if (setWindowBoundsMode == 1) {
            ForceVorelWindowBounds();
            setWindowBoundsMode = 0;
        }
        CkTargetWindowStatus(tick);
    } else {
        if (tick >= 2)
            CkVolumeList();
        Window1().SetVisible(true);
    }
}

void AppCore::FinderChangeTold()
{
    if (m_noticeTimer)
        m_noticeTimer->Told();
}

bool AppCore::ChangeCheckDue() const
{
    return m_noticeTimer && m_noticeTimer->CheckDue();
}

void AppCore::CkTargetWindowAtOnce()
{
    if (appQuitMode || !gFinderFrontFlg || preference::SyncFinderState == "NO")
        return;
    // What was told may have changed however long it stood still before.
    getFinderWindowBoundsAECount = 0;
    getFinderWindowSideBarSizeAECount = 0;
    getFinderWindowPathAECount = 0;
    m_toldPass = true;
    CkTargetWindowStatus(2);
    m_toldPass = false;
}

void AppCore::CkTargetWindowStatus(int tick)
{
    if (m_trackingPass)
        return;
    m_trackingPass = true;
    struct PassEnd {
        bool& running;
        ~PassEnd() { running = false; }
    } passEnd{m_trackingPass};

    // 1. The front window. An id query that was not answered tells nothing
    // about the window in front now (it gives the id kept from an earlier
    // one): the pass ends and every value stays (docs/decisions.md, "A failed
    // query is no answer").
    const std::string id = ae::GetFinderWindowIdFrontAE();
    if (!ae::LastFinderWindowIdQueryAnswered())
        return;

    // 2, 3. The target.
    if (targetWindowID.empty() && ae::IsTargetWindowClass(ae::GetFinderWindowClassAE()))
        targetWindowID = id;
    if (!preference::targetrock && id != NEVER_TARGET_ID)
        targetWindowID = id;

    // 4, 5. Hidden while another window is in front of a locked target, or
    // the target is collapsed.
    if (preference::targetrock && id != targetWindowID) {
        Window1().Hide();
        return;
    }
    if (ae::CkFinderFrontWindowCollapsedAE()) {
        Window1().Hide();
        return;
    }

    // 6. The volumes, every third tick.
    if (tick >= 2)
        CkVolumeList();

    // 7. The docking pass runs from tick 1 on, for the classes it knows.
    if (tick == 0)
        return;
    const std::string windowClass = ae::GetFinderWindowClassAE();
    if (!ae::IsDockingWindowClass(windowClass))
        return;

    // 8-10. Shown; the bounds and the sidebar width polled.
    CompanionWindow& window = Window1();
    window.Show();
    bool changed = false;
    changed |= poll(getFinderWindowBoundsAECount, BOUNDS_POLL_LIMIT, finderWindowBounds,
                    ae::GetFinderWindowBoundsAE, IsRealBounds);
    changed |= poll(getFinderWindowSideBarSizeAECount, SIDEBAR_POLL_LIMIT, finderSideBarWidth,
                    ae::GetFinderWindowSideBarSizeAE, answeredWidth);

    // 11, 12. Who follows whom.
    const bool moved = window.Top() != myWinTopVal || window.Left() != myWinLeftVal;
    // Before the first docking pass the window in front at start-up counts
    // as this one: a target that moved since start-up's docking is followed
    // (docs/decisions.md, "The first docking pass").
    const bool sameWindow = myWinPosID == id || myWinPosID.empty();
    bool docked = false;
    if (moved && myWinPosID == id) {
        // The user moved the companion window while this window stayed in front.
        window.SetFinderWindowBounds();
    } else if ((changed && sameWindow) || !preference::targetrock) {
        if (window.changeVorelPoundsFlg()) {
            // The user is resizing the companion window: the target follows
            // it once the resize is done, so nothing docks now.
            getFinderWindowBoundsAECount = 0;
            getFinderWindowSideBarSizeAECount = 0;
            // A told pass leaves the mark to the fast timer: told passes
            // may come closer together than the resize takes to settle, and
            // a second one would dock the window back to its old size.
            if (!m_toldPass)
                window.SetchangeVorelPoundsFlg(false);
        } else if (IsRealBounds(finderWindowBounds)) {
            window.SetWindowBounds();
            docked = true;
        }
    }

    // 13. Where the companion window stands now. A docking has recorded
    // where it put the window before it let events run: a move by the user
    // delivered meanwhile stands apart from it, so the next pass lets the
    // target follow that move instead of docking the window back
    // (docs/decisions.md, "The target follows the companion window").
    if (!docked) {
        myWinTopVal = window.Top();
        myWinLeftVal = window.Left();
    }
    myWinPosID = id;

    // 14. The folder check.
    if (tick >= 2 && !serchPassFlg) {
        [&] {
            const std::string name = ae::GetFinderWindowNameAE();
            if (ae::IsTrashWindowName(name))
                return;
            if (getFinderWindowPathAECount > FOLDER_CHECK_LIMIT) {
                getFinderWindowPathAECount = FOLDER_CHECK_LIMIT;
                fastTimer(myTimer1).SetPeriod(PERIOD_PAST_LIMIT_MS);
                return;
            }
            std::string path = name;
            if (windowClass != COMPUTER_CLASS) {
                path =
                    isOneOf(ae::GetFinderWindowKindAE(), FOLLOWED_KINDS) ? ae::GetFinderWindowPathAE() : PASS_MARK;
            } else if (name == NAME_FAILED) {
                // A failed name query is no folder: the last one stays.
                return;
            }
            if (path == PASS_MARK)
                return;
            // A failed folder query ("") is no change of folder either.
            if (path.empty())
                return;
            if (path == finderWindowPath) {
                ++getFinderWindowPathAECount;
                rt::Timer& timer = fastTimer(myTimer1);
                if (timer.Period() < PERIOD_STEP_CEILING_MS)
                    timer.SetPeriod(timer.Period() + PERIOD_STEP_MS);
                return;
            }
            finderWindowPath = path;
            window.ModifyList(path);
            window.RestartTreeLoader(path);
            getFinderWindowPathAECount = 0;
            fastTimer(myTimer1).SetPeriod(PERIOD_AFTER_CHANGE_MS);
        }();
    }

    // 15, 16.
    serchPassFlg = false;
    if (listboxModifyCounter > ROW_REFRESH_AFTER) {
        window.RegularListModify();
        listboxModifyCounter = 0;
    }
    ++listboxModifyCounter;
}

void AppCore::InitWindowParam()
{
    if (std::string bounds = ae::GetFinderWindowBoundsAE(); IsRealBounds(bounds))
        finderWindowBounds = bounds;
    if (std::string width = ae::GetFinderWindowSideBarSizeAE(); answeredWidth(width))
        finderSideBarWidth = width;
    CompanionWindow& window = Window1();
    if (IsRealBounds(finderWindowBounds))
        window.SetWindowBounds();
    myWinTopVal = window.Top();
    myWinLeftVal = window.Left();
}

void AppCore::ForceVorelWindowBounds()
{
    if (!ae::IsFolderWindowClass(ae::GetFinderWindowClassAE()))
        return;
    if (std::string width = ae::GetFinderWindowSideBarSizeAE(); answeredWidth(width))
        finderSideBarWidth = width;
    if (std::string bounds = ae::GetFinderWindowBoundsAE(); IsRealBounds(bounds))
        finderWindowBounds = bounds;
    if (IsRealBounds(finderWindowBounds))
        Window1().SetWindowBounds();
}

void AppCore::GetFinderToolbarViewSh()
{
    // Fixed command lines: nothing from outside goes into them. A command
    // that does not end within the time-out counts as failed.
    constexpr int DEFAULTS_TIMEOUT_MS = 5000;
    rt::Shell shell;
    shell.SetTimeOut(DEFAULTS_TIMEOUT_MS);
    if (shell.Execute("defaults read com.apple.finder toolbar-view-size").ok() && shell.ErrorCode() == 0)
        preference::TopModeSize = rt::Val(shell.Result()) == 1 ? 1 : 0;
    if (shell.Execute("defaults read com.apple.finder toolbar-view-style").ok() && shell.ErrorCode() == 0) {
        const std::int64_t style = rt::Val(shell.Result());
        const bool large = preference::TopModeSize == 1;
        if (style == 1)
            preference::TopLine = large ? 68 : 59;
        else if (style == 2)
            preference::TopLine = large ? 52 : 44;
        else
            preference::TopLine = large ? 32 : 31;
    }
}

} // namespace tovarin

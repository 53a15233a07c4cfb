// Docking: the companion window over the target window's sidebar (taking its
// width) or just left of a target window without sidebar, and the target
// window following the companion window. The two directions are inverses.
// The tables are in docs/companion.md, "Docking".

#include "companion/window1.h"

#include "app/core/appfields.h"
#include "app/core/timers.h"
#include "companion/geometry.h"
#include "finder/finderae.h"
#include "rt/core/application.h"
#include "rt/core/screen.h"
#include "rt/text/strings.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"

namespace tovarin {

namespace {

// Both directions rest while the program quits or following is off.
bool dockingOff()
{
    return AppData().appQuitMode || preference::SyncFinderState == "NO";
}

int integerValue(const std::string& text)
{
    return static_cast<int>(rt::Val(text));
}

} // namespace

void Window1::SetWindowBounds()
{
    if (dockingOff())
        return;
    // A failed query is no answer: never dock from bounds that are not a
    // real rectangle (docs/decisions.md, "Docking from failed answers").
    if (!ParseFinderBounds(AppData().finderWindowBounds))
        return;
    if (previousOSMode == 1) {
        SetWindowBoundsOldOS();
    } else {
        const FinderBounds finder = *ParseFinderBounds(AppData().finderWindowBounds);
        const CompanionPlacement p = PlaceCompanion(finder, integerValue(AppData().finderSideBarWidth),
                                                    preference::TopLine, false, rt::Screen(0));
        ApplyPlacement(p);
    }
    // Above the window docked to by X's own relation, which every window
    // manager honours (docs/decisions.md, "Above the file-manager window").
    const FinderBounds docked = *ParseFinderBounds(AppData().finderWindowBounds);
    KeepAboveWindowAt(docked.left, docked.top, docked.right - docked.left, docked.bottom - docked.top);
    // Where the docking put the window is where the tracking's next pass
    // expects it. A move by the user that the events below deliver is then
    // a move that pass lets the target follow, not the docked place
    // (docs/decisions.md, "The target follows the companion window").
    AppData().myWinTopVal = Top();
    AppData().myWinLeftVal = Left();
    // Let the window's own Resized (which sends the target its bounds back)
    // and other pending events run once, then refit the stack list.
    if (rt::Application* app = rt::Application::Instance())
        app->DoEvents(-1);
    myContainerControl1->SetScrollBar();
}

void Window1::DockBeforeShowing()
{
    if (dockingOff())
        return;
    namespace ae = finder::FinderAE;
    const std::string bounds = ae::GetFinderWindowBoundsAE();
    const std::optional<FinderBounds> finder = ParseFinderBounds(bounds);
    if (!finder)
        return;
    AppData().finderWindowBounds = bounds;
    if (std::string width = ae::GetFinderWindowSideBarSizeAE(); !width.empty())
        AppData().finderSideBarWidth = width;
    ApplyPlacement(PlaceCompanion(*finder, integerValue(AppData().finderSideBarWidth), preference::TopLine,
                                  previousOSMode == 1, rt::Screen(0)));
}

void Window1::SetWindowBoundsOldOS()
{
    const std::optional<FinderBounds> finder = ParseFinderBounds(AppData().finderWindowBounds);
    if (dockingOff() || !finder)
        return;
    const CompanionPlacement p = PlaceCompanion(*finder, integerValue(AppData().finderSideBarWidth),
                                                preference::TopLine, true, rt::Screen(0));
    ApplyPlacement(p);
}

void Window1::ApplyPlacement(const CompanionPlacement& p)
{
    windowPositionMode = p.positionMode;
    // The order is fixed: beside the target, the left edge follows from the
    // width in force and the height from the top just set.
    if (p.width)
        SetWidth(*p.width);
    SetLeft(p.leftFor(Width()));
    // A title bar that the window manager draws all the same (twm) stands
    // within the docked place, over the sidebar, never over the target's
    // own title and toolbar strip (its close box and menu): the content
    // starts below it and the height from that top ends where it would
    // (docs/decisions.md, "twm's title bar within the docked place").
    SetTop(p.top + TitleBarHeight());
    if (const std::optional<int> height = p.heightFor(Top()))
        SetHeight(*height);
}

void Window1::Event_FrameChanged()
{
    // Only a window that docks: one placed where it was stored stays there.
    if (!dockingOff() && ParseFinderBounds(AppData().finderWindowBounds))
        SetWindowBounds();
}

void Window1::SetFinderWindowBounds()
{
    if (dockingOff())
        return;
    // Only the target window, and only while it is the front window, is ever
    // moved. A query that was not answered names no window: the id it keeps
    // from an earlier answer may belong to a window no longer in front.
    const std::string id = finder::FinderAE::GetFinderWindowIdFrontAE();
    if (!finder::FinderAE::LastFinderWindowIdQueryAnswered() || id.empty() || id != AppData().targetWindowID)
        return;
    const std::optional<FinderBounds> finder = ParseFinderBounds(AppData().finderWindowBounds);
    if (!finder)
        return;
    // The docked place holds the window and a title bar drawn above it.
    const int titleBar = TitleBarHeight();
    const std::optional<FinderCommand> command =
        FollowCompanion({Left(), Top() - titleBar, Width(), Height() + titleBar}, finder->right,
                        preference::TopLine, previousOSMode != 0, windowPositionMode);
    if (!command)
        return;
    if (command->send) {
        (void)finder::FinderAE::SetFinderWindowBoundsAE(command->bounds.left, command->bounds.top,
                                                        command->bounds.right, command->bounds.bottom);
        (void)finder::FinderAE::SetFinderWindowSidebarWidthAE(command->sidebarWidth);
        // The tracking takes what was sent as the target's bounds and width,
        // and asks again on its next passes what the file manager made of
        // them. Without this, a pass whose bounds poll rests (every second
        // pass once they are steady) would dock the companion window back to
        // the bounds from before the move (docs/decisions.md, "The target
        // follows the companion window").
        AppFields& app = AppData();
        app.finderWindowBounds = rt::Str(command->bounds.left) + "," + rt::Str(command->bounds.top) + ","
                                 + rt::Str(command->bounds.right) + "," + rt::Str(command->bounds.bottom);
        app.finderSideBarWidth = rt::Str(command->sidebarWidth);
        app.getFinderWindowBoundsAECount = 0;
        app.getFinderWindowSideBarSizeAECount = 0;
    }
    if (AppData().myTimer1)
        AppData().myTimer1->SetPeriod(500);
}

} // namespace tovarin

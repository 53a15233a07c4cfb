#pragma once

// FinderAE: the one set of single inter-application events to the file
// manager ("MACS"), to the system-events process ("sevs") and to the program
// itself. Each operation builds one event afresh, sends it once, waits up to
// its fixed time-out, and turns the answer into a text or a Boolean. A send
// that fails (target not running, no answer in time) yields the operation's
// fixed failure value and raises nothing; nothing is retried or shown.
//
// Every window query addresses the front window (class "cwin", index 1),
// never a window by its id. Paths come back in UTF-8 with every character
// kept (docs/decisions.md, "The Finder bridge").

#include <cstdint>
#include <string>
#include <string_view>

namespace finder::FinderAE {

// The front window's id as the last successful id query read it; "" until
// one succeeded. Written only by GetFinderWindowIdFrontAE.
extern std::string finderFrontWindowId;

// Time-outs in seconds.
inline constexpr int QUERY_TIMEOUT = 3;
inline constexpr int SELECTION_TIMEOUT = 10;
inline constexpr int SET_TIMEOUT = 5;

// System events: whether the process of that name is visible (exists);
// false for "" without sending anything, and when not answered.
bool CkAppActivateAE(const std::string& processName);
// System events: whether the file manager is the frontmost process; false
// when not answered.
bool CkFinderFrontAE();

// The front window's id (decimal text). Not answered: the kept id.
std::string GetFinderWindowIdFrontAE();
// True when the latest GetFinderWindowIdFrontAE was answered, so that its
// result names the window in front now and not the kept id of an earlier
// query; false before the first query. Moving the front window on the
// strength of a kept id would move whatever window is in front now.
bool LastFinderWindowIdQueryAnswered();

// The selected items' colon paths, one per line, joined by CR (13) with none
// at either end; "" when nothing is selected or not answered. An item whose
// path holds CR is left out, since the joined text could not tell it apart.
// An answer without a list raises rt::NilObjectException.
std::string GetFinderItemSelectionPathAE();
// The file manager's version text; "10.5.NG" when not answered.
std::string GetFinderVersionAE();
// The front window's whole outer rectangle as "left,top,right,bottom";
// "" when not answered or when the answer holds fewer than 8 bytes.
std::string GetFinderWindowBoundsAE();
// The class code of the front window's target ("cfol", "cdis", "hdsk",
// "ccmp"); "Err" when not answered.
std::string GetFinderWindowClassAE();
// The front window's name; "NG" when not answered.
std::string GetFinderWindowNameAE();

// The sets of class codes and names that the tracking (docs/app.md,
// "Tracking") and the tree's GetFinderState tell the front window by; each
// caller keeps its own steps around them.
// A window that can become the target: "cfol", "cdis", "ccmp".
bool IsTargetWindowClass(std::string_view windowClass);
// A window the docking pass follows: "cfol", "cdis", "hdsk", "ccmp".
bool IsDockingWindowClass(std::string_view windowClass);
// A window showing a folder or a disk, not the computer: "cfol", "cdis",
// "hdsk". It is docked at once when asked, and the tree takes its folder.
bool IsFolderWindowClass(std::string_view windowClass);
// The Trash's window, whose folder is never followed: "ゴミ箱" or "Trash".
bool IsTrashWindowName(std::string_view name);

// The colon path of the front window's target; "" when not answered.
std::string GetFinderWindowPathAE();
// The front window's sidebar width in decimal digits; "" when not answered.
std::string GetFinderWindowSideBarSizeAE();
// The kind text of the front window's target; "NG" when not answered.
std::string GetFinderWindowKindAE();
// Whether the front window is collapsed; false when not answered.
bool CkFinderFrontWindowCollapsedAE();

// Commands: "OK" when the event was answered, "NG" when not.
std::string SetFinderWindowBoundsAE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
std::string SetFinderWindowSidebarWidthAE(std::int32_t width);
std::string SetFinderActivateAE();
std::string SetActivateMeAE();

// The bounds text of a rectangle answer: four 16-bit signed integers top,
// left, bottom, right in the processor's order; "" when fewer than 8 bytes.
std::string DecodeBounds(std::string_view rectangle);

} // namespace finder::FinderAE

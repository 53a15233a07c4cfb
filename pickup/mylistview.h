#pragma once

// myListView: the picked-file list, a canvas that overlays the companion
// window (its `Canvas4`) and shows the pick-up box (Window1.selectedFileList,
// declared in pickup/window1pickup.h):
// a header with the item count, a close box, one row per entry (icon and
// name, the hovered entry with a remove mark) and a small scroll bar with two
// arrows. The control paints itself and takes the wheel; its press, release,
// move, enter and exit events are the window's (pickup/listview.cpp), which
// also shows and hides it. Hidden until the toolbar shows it.

#include <functional>
#include <optional>
#include <string>

#include "rt/ui/canvas.h"

namespace rt {
class Graphics;
}

namespace tovarin {

class Window1Pickup;

// The scroll bar's thumb for a list of `lastIndex` + 1 entries, `height`
// pixels high, scrolled to `scrollPoint`; none while the entries do not
// overflow the track (or the list has fewer than two entries). Every division
// is made on reals and truncated toward zero. `length` may be 0 or below for
// long lists: that is the position arithmetic, not what is drawn.
struct ListThumb {
    // Pixels the thumb moves per entry scrolled.
    int unit = 0;
    int steps = 0;
    // The thumb's top within the track (0 at the track's top) and its length.
    int top = 0;
    int length = 0;
    // The thumb reached the bottom of the track and was cut there.
    bool atEnd = false;
};
std::optional<ListThumb> PickedListThumb(int lastIndex, int height, int scrollPoint);

// The largest scroll position the wheel reaches for `lastIndex` + 1 entries
// in a list `height` pixels high; nullopt when every entry fits, for which
// the wheel goes back to the top.
std::optional<int> PickedListWheelLimit(int lastIndex, int height);

class myListView : public rt::Canvas {
public:
    myListView(rt::ControlHolder& holder, std::string name, int index = -1);
    ~myListView() override;

    // Scroll position: the index in the pick-up box of the first entry drawn.
    // The toolbar sets it to 0 when it shows the list and when it replaces or
    // clears the box; removing entries leaves it alone, so it may lie past
    // the last entry, which then draws no row.
    int stackListViewPoint = 0;
    // The entry under the pointer, drawn with a remove mark; -1 for none.
    int selectedFileListRowPos = 0;
    // The hovered entry when a button last went down on the list.
    int selectedFileListDeletePos = 0;
    // The last paint found the thumb at the bottom of its track; while set,
    // the down arrow does not scroll. Written only by ShowScrollBar.
    bool endOfScroll = false;

    // Declared for the framework's class; nothing raises it.
    std::function<void()> Change;

    // Paints the whole list: the dimmed background, the header, close box and
    // rule, the scroll bar, then the rows from the scroll position on.
    void Event_Paint(rt::Graphics& g);
    // Scrolls by the vertical step within the wheel's limit, or back to the
    // top when everything fits; always takes the wheel.
    bool Event_MouseWheel(int x, int y, int deltaX, int deltaY);
    // Scrolls by `d` entries for the arrows: -1 up (never above the top, and
    // no repaint at the top), 1 down (only while the entries do not fit, and
    // not once the last paint put the thumb at the end).
    void ListScrollArrow(int d);
    // Draws the frame, track, arrows and thumb, and updates endOfScroll.
    void ShowScrollBar(rt::Graphics& g);

private:
    Window1Pickup& window() const;
    int lastIndex() const;
};

} // namespace tovarin

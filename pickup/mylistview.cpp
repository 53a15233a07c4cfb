#include "pickup/mylistview.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <vector>

#include "pickup/window1pickup.h"
#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/files/folderitem.h"
#include "rt/text/strings.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "pictures/palette.h"
#include "rt/ui/window.h"
#include "tree/window1tree.h"

namespace tovarin {

namespace {

constexpr int ROW_HEIGHT = 18;
// The header ends at y 20; the first row's baseline is 38.
constexpr int HEADER_BOTTOM = 20;
constexpr int TEXT_SIZE = 10;
// The scroll bar's column starts 15 pixels short of the right edge; its track
// leaves 76 pixels of the list's height for the header and the arrows.
constexpr int BAR_FROM_RIGHT = 15;
constexpr int TRACK_MARGIN = 76;
// The thumb's top lies 38 pixels below the list's top at scroll position 0,
// and it may reach down to 18 pixels above the list's bottom.
constexpr int THUMB_OFFSET = 38;
constexpr int THUMB_BOTTOM_MARGIN = 18;
// A thumb is drawn at least this long (its corners' size), however many
// entries the list holds (docs/decisions.md, "A thumb is always visible").
constexpr int MIN_THUMB_LENGTH = 8;

// Pictures come from the bundle's resources; a missing one is left out
// rather than stopping the paint.
void drawIfAny(rt::Graphics& g, const std::shared_ptr<rt::Picture>& picture, int x, int y)
{
    if (picture)
        g.DrawPicture(picture, x, y);
}

} // namespace

std::optional<ListThumb> PickedListThumb(int lastIndex, int height, int scrollPoint)
{
    const int track = height - TRACK_MARGIN;
    const int over = ROW_HEIGHT * lastIndex - track;
    // With the list at its least height (152) an overflow needs at least six
    // entries; a shorter list could overflow with one, whose thumb has no
    // unit (a division by zero), so it gets none.
    if (over <= 0 || lastIndex < 1)
        return std::nullopt;
    ListThumb thumb;
    thumb.steps = static_cast<int>(over / static_cast<double>(ROW_HEIGHT) + 1);
    thumb.unit = static_cast<int>(track / static_cast<double>(lastIndex) + 2);
    thumb.length = track - thumb.unit * thumb.steps + 24;
    thumb.top = scrollPoint * thumb.unit;
    const int room = height - 56;
    if (thumb.top + thumb.length > room) {
        thumb.length = room - thumb.top;
        thumb.atEnd = true;
    }
    return thumb;
}

std::optional<int> PickedListWheelLimit(int lastIndex, int height)
{
    const int over = (lastIndex + 2) * ROW_HEIGHT - (height - 10);
    if (over < 1)
        return std::nullopt;
    return static_cast<int>(over / static_cast<double>(ROW_HEIGHT) + 2);
}

myListView::myListView(rt::ControlHolder& holder, std::string name, int index)
    : rt::Canvas(holder, std::move(name), index)
{
    Paint = [this](rt::Graphics& g) { Event_Paint(g); };
    MouseWheel = [this](int x, int y, int deltaX, int deltaY) { return Event_MouseWheel(x, y, deltaX, deltaY); };
}

myListView::~myListView() = default;

void myListView::Event_Paint(rt::Graphics& g)
{
    const int w = Width();
    const int h = Height();

    // Black at 175/255 over the whole list: a small picture whose mask holds
    // the level, stretched over the list.
    const std::shared_ptr<rt::Picture> level = rt::Picture::Create(10, 10, 32);
    level->Graphics().SetForeColor(pictures::palette::DIM_LEVEL);
    level->Graphics().FillRect(0, 0, 10, 10);
    const std::shared_ptr<rt::Picture> shade = rt::Picture::Create(10, 10, 32);
    shade->Graphics().SetForeColor(pictures::palette::BLACK);
    shade->Graphics().FillRect(0, 0, 10, 10);
    shade->Mask()->Graphics().DrawPicture(level, 0, 0);
    g.DrawPicture(shade, 0, 0, w, h, 0, 0, 10, 10);

    const std::vector<std::string>& box = window().selectedFileList;
    const int last = lastIndex();

    g.SetForeColor(pictures::palette::WHITE);
    g.SetTextSize(TEXT_SIZE);
    g.DrawString("ピックアップ  : " + rt::Str(last + 1) + " 項目", 6, 17);
    drawIfAny(g, pictures::listremoveicon3(), w - BAR_FROM_RIGHT, 5);
    g.SetForeColor(pictures::palette::BAR);
    g.DrawLine(0, HEADER_BOTTOM, w, HEADER_BOTTOM);

    ShowScrollBar(g);

    int k = 0;
    for (int i = std::max(stackListViewPoint, 0); i <= last; ++i) {
        const std::string& entry = box[static_cast<std::size_t>(i)];
        if (entry.empty())
            continue;
        ++k;
        const int y = ROW_HEIGHT * k + HEADER_BOTTOM;
        // Rows past the bottom edge would be clipped whole; stopping there
        // spares resolving every folder entry of a long box on each paint
        // (docs/decisions.md, "Rows below the list's bottom edge are not
        // drawn").
        if (y - 13 >= h)
            break;

        std::string name;
        std::shared_ptr<rt::Picture> icon;
        if (entry.back() == ':') {
            name = rt::NthField(entry, ":", rt::CountFields(entry, ":") - 1);
            icon =
                window().treeSection().ShowFolderIcon(rt::GetFolderItem(entry, rt::FolderItem::PathModeAbsolute));
        } else {
            name = rt::NthField(entry, ":", rt::CountFields(entry, ":"));
            icon = pictures::fileicon();
        }
        drawIfAny(g, icon, 5, y - 12);

        if (i == selectedFileListRowPos) {
            g.SetForeColor(pictures::palette::HOVER_FILL);
            g.FillRect(1, y - 13, w - 18, 19);
            drawIfAny(g, pictures::listremoveicon3(), 8, y - 10);
            g.SetForeColor(pictures::palette::HOVER_TOP);
            g.DrawLine(0, y - 13, w - 20, y - 13);
            g.SetForeColor(pictures::palette::HOVER_BOTTOM);
            g.DrawLine(0, y + 5, w - 20, y + 5);
        }

        g.SetForeColor(pictures::palette::NAME_TEXT);
        g.DrawString(name, 25, y, w - 45, true);
    }
}

bool myListView::Event_MouseWheel(int, int, int, int deltaY)
{
    const std::optional<int> limit = PickedListWheelLimit(lastIndex(), Height());
    if (!limit) {
        stackListViewPoint = 0;
        Refresh();
        return true;
    }
    const int p = stackListViewPoint + deltaY;
    if (p >= 0 && p <= *limit) {
        stackListViewPoint = p;
        Refresh();
    }
    return true;
}

void myListView::ListScrollArrow(int d)
{
    const int p = stackListViewPoint + d;
    if (d < 0) {
        if (p < 0) {
            stackListViewPoint = 0;
        } else {
            stackListViewPoint = p;
            Refresh();
        }
    } else if (d > 0) {
        // Only while the entries do not fit; the last paint decides whether
        // the thumb has reached the end.
        if (Height() - HEADER_BOTTOM < (lastIndex() + 1) * ROW_HEIGHT) {
            if (!endOfScroll)
                stackListViewPoint = p;
            Refresh();
        }
    }
}

void myListView::ShowScrollBar(rt::Graphics& g)
{
    const int w = Width();
    const int h = Height();
    g.SetForeColor(pictures::palette::BAR);
    g.DrawRect(w - BAR_FROM_RIGHT, 24, 11, h - 28);
    g.DrawRoundRect(w - BAR_FROM_RIGHT, 36, 11, h - 52, 10, 10);
    g.FillPolygon({{w - 9, 27}, {w - 13, 32}, {w - 6, 32}});
    g.FillPolygon({{w - 9, h - 7}, {w - 13, h - 12}, {w - 6, h - 12}});

    const std::optional<ListThumb> thumb = PickedListThumb(lastIndex(), h, stackListViewPoint);
    if (!thumb)
        return;
    endOfScroll = thumb->atEnd;
    // Long lists compute lengths of 0 or below, and tops past the track's
    // end: the thumb keeps a least length and stays inside the track, while
    // the scrolling itself follows the arithmetic above.
    const int length = std::max(thumb->length, MIN_THUMB_LENGTH);
    const int top = std::min(thumb->top + THUMB_OFFSET, h - THUMB_BOTTOM_MARGIN - length);
    g.FillRoundRect(w - 13, top, 7, length, 8, 8);
}

Window1Pickup& myListView::window() const
{
    // The list is only ever the companion window's Canvas4.
    auto* box = dynamic_cast<Window1Pickup*>(&TrueWindow());
    assert(box);
    return *box;
}

int myListView::lastIndex() const
{
    return static_cast<int>(window().selectedFileList.size()) - 1;
}

} // namespace tovarin

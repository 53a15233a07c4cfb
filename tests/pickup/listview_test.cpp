// The picked-file list over the companion window: the thumb and wheel
// arithmetic at its boundaries, scrolling with the wheel and the arrows (the
// down arrow stopping where a paint cut the thumb), hover tracking and its
// repaints, removing the entry hovered at the press and the close box with
// their exclusive bounds, the repaint after a resize, and grabbed images of
// the shade, the header rule, the hovered row, the thumb and a shortened name.

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/core/timer.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "tests/companion/fixture.h"

namespace rt {
// Colours read as RGB(r, g, b) in failure messages.
static void PrintTo(const Color& c, std::ostream* out)
{
    *out << "RGB(" << int(c.Red) << ", " << int(c.Green) << ", " << int(c.Blue) << ")";
}
} // namespace rt

namespace {

// The list at its least height: the companion window's least height less
// the toolbar strip.
constexpr int LIST_HEIGHT = 152;

class PickedListTest : public companiontest::CompanionTest {
protected:
    void TearDown() override
    {
        m_harness.reset();
        CompanionTest::TearDown();
    }

    tovarin::myListView& list() { return *window().Canvas4; }
    int W() { return list().Width(); }
    int H() { return list().Height(); }

    // Shows the list as the toolbar does, over the top of the window, with
    // `height` pixels; counts its paints from then on.
    void show(int height = LIST_HEIGHT)
    {
        tovarin::myListView& l = list();
        l.selectedFileListRowPos = -1;
        l.stackListViewPoint = 0;
        l.SetBounds(0, 0, window().Width(), height);
        l.SetVisible(true);
        const auto paint = l.Paint;
        l.Paint = [this, paint](rt::Graphics& g) {
            ++paints;
            paint(g);
        };
        harness();
        rt::testing::ProcessEvents(3);
        paints = 0;
    }

    // `n` files Disk:Work:f0.txt ... in the pick-up box.
    void fill(int n)
    {
        std::vector<std::string>& box = window().selectedFileList;
        box.clear();
        for (int i = 0; i < n; ++i)
            box.push_back("Disk:Work:f" + std::to_string(i) + ".txt");
    }

    // Paints the list now (a grab paints) and answers the picture.
    rt::testing::GrabbedImage grab() { return harness().grab(); }

    // The paints that the events so far have asked for.
    int paintsAfterEvents()
    {
        rt::testing::ProcessEvents(3);
        return paints;
    }

    rt::testing::WindowHarness& harness()
    {
        if (!m_harness)
            m_harness = std::make_unique<rt::testing::WindowHarness>(window());
        return *m_harness;
    }

    int paints = 0;
    std::unique_ptr<rt::testing::WindowHarness> m_harness;
};

bool near(rt::Color a, rt::Color b, int tolerance = 2)
{
    return std::abs(a.Red - b.Red) <= tolerance && std::abs(a.Green - b.Green) <= tolerance
           && std::abs(a.Blue - b.Blue) <= tolerance;
}

// ---- The arithmetic, checked on hand-worked numbers ----

struct ThumbRow {
    const char* name;
    int lastIndex;
    int height;
    int point;
    std::optional<tovarin::ListThumb> expected;
};

std::ostream& operator<<(std::ostream& out, const ThumbRow& row)
{
    return out << row.name;
}

class PickedListThumbTable : public ::testing::TestWithParam<ThumbRow> {};

TEST_P(PickedListThumbTable, ThumbFollowsTheEntriesTheHeightAndThePosition)
{
    const ThumbRow& row = GetParam();
    const std::optional<tovarin::ListThumb> thumb = tovarin::PickedListThumb(row.lastIndex, row.height, row.point);
    ASSERT_EQ(thumb.has_value(), row.expected.has_value());
    if (!thumb)
        return;
    EXPECT_EQ(thumb->unit, row.expected->unit);
    EXPECT_EQ(thumb->steps, row.expected->steps);
    EXPECT_EQ(thumb->top, row.expected->top);
    EXPECT_EQ(thumb->length, row.expected->length);
    EXPECT_EQ(thumb->atEnd, row.expected->atEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PickedListThumbTable,
    ::testing::Values(
        // Ten entries in 152 pixels: track 76, unit 10, steps 5, length 50.
        ThumbRow{"ten_at_top", 9, 152, 0, tovarin::ListThumb{10, 5, 0, 50, false}},
        ThumbRow{"ten_last_uncut_4", 9, 152, 4, tovarin::ListThumb{10, 5, 40, 50, false}},
        ThumbRow{"ten_cut_at_5", 9, 152, 5, tovarin::ListThumb{10, 5, 50, 46, true}},
        // Five entries fit the track; six overflow it.
        ThumbRow{"five_fit", 4, 152, 0, std::nullopt},
        ThumbRow{"six_overflow", 5, 152, 0, tovarin::ListThumb{17, 1, 0, 83, false}},
        // Overflow 0 (18 * 5 = 166 - 76) draws none; overflow 1 does.
        ThumbRow{"overflow_0", 5, 166, 0, std::nullopt},
        ThumbRow{"overflow_1", 5, 165, 0, tovarin::ListThumb{19, 1, 0, 94, false}},
        // Thirty entries: length 0; the end comes strictly past the room.
        ThumbRow{"thirty_length_0", 29, 152, 0, tovarin::ListThumb{4, 25, 0, 0, false}},
        ThumbRow{"thirty_reaches_room_24", 29, 152, 24, tovarin::ListThumb{4, 25, 96, 0, false}},
        ThumbRow{"thirty_past_room_25", 29, 152, 25, tovarin::ListThumb{4, 25, 100, -4, true}},
        ThumbRow{"hundred_length_minus_90", 99, 152, 0, tovarin::ListThumb{2, 95, 0, -90, false}},
        // A list too short for its track with a single entry: no unit to
        // divide by, so no thumb.
        ThumbRow{"one_entry_short_list", 0, 60, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<ThumbRow>& info) { return std::string(info.param.name); });

TEST(PickedListWheelLimit, LimitFromTheOverflowAndNoneWhenAllFit)
{
    // Ten entries in 152 pixels stop at 5, as the down arrow does.
    EXPECT_EQ(tovarin::PickedListWheelLimit(9, 152), 5);
    // Six entries fit 152 pixels, seven do not.
    EXPECT_EQ(tovarin::PickedListWheelLimit(5, 152), std::nullopt);
    EXPECT_EQ(tovarin::PickedListWheelLimit(6, 152), 2);
    // Overflow 0 fits, overflow 1 does not.
    EXPECT_EQ(tovarin::PickedListWheelLimit(5, 136), std::nullopt);
    EXPECT_EQ(tovarin::PickedListWheelLimit(5, 135), 2);
    EXPECT_EQ(tovarin::PickedListWheelLimit(-1, 152), std::nullopt);
}

// ---- Wheel ----

TEST_F(PickedListTest, WheelScrollsWithinItsLimitAndIgnoresStepsPastIt)
{
    fill(10);
    show();
    for (int step = 1; step <= 5; ++step) {
        harness().wheel(50, 60, 0, 1);
        EXPECT_EQ(list().stackListViewPoint, step);
    }
    paints = 0;
    harness().wheel(50, 60, 0, 1);
    EXPECT_EQ(list().stackListViewPoint, 5);
    EXPECT_EQ(paintsAfterEvents(), 0);
    // Two steps at once go by whole steps, and only within the limit.
    harness().wheel(50, 60, 0, -2);
    EXPECT_EQ(list().stackListViewPoint, 3);
    harness().wheel(50, 60, 0, -4);
    EXPECT_EQ(list().stackListViewPoint, 3);
    harness().wheel(50, 60, 0, -3);
    EXPECT_EQ(list().stackListViewPoint, 0);
    // The event is taken even when it changes nothing.
    EXPECT_TRUE(list().Event_MouseWheel(50, 60, 0, -1));
    EXPECT_EQ(list().stackListViewPoint, 0);
}

TEST_F(PickedListTest, WheelGoesBackToTheTopWhenEverythingFits)
{
    fill(6);
    show();
    // Left past the end by removals: any wheel step comes back to 0 and repaints.
    list().stackListViewPoint = 4;
    harness().wheel(50, 60, 0, 1);
    EXPECT_EQ(list().stackListViewPoint, 0);
    EXPECT_GE(paintsAfterEvents(), 1);
}

// ---- Arrows ----

TEST_F(PickedListTest, DownArrowStopsAtThePositionWhosePaintCutsTheThumb)
{
    fill(10);
    show();
    grab();
    std::vector<int> positions;
    for (int click = 0; click < 7; ++click) {
        harness().click(W() - 10, H() - 8);
        grab();
        positions.push_back(list().stackListViewPoint);
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 5, 5}));
    EXPECT_TRUE(list().endOfScroll);

    // The up arrow goes back one entry and the thumb leaves the end.
    harness().click(W() - 10, 32);
    grab();
    EXPECT_EQ(list().stackListViewPoint, 4);
    EXPECT_FALSE(list().endOfScroll);
}

TEST_F(PickedListTest, ArrowsDoNothingAtTheTopOrWhenEverythingFits)
{
    fill(10);
    show();
    list().ListScrollArrow(-1);
    EXPECT_EQ(list().stackListViewPoint, 0);
    EXPECT_EQ(paintsAfterEvents(), 0);

    // Seven entries need 126 pixels: H - 20 = 132 is not below, so they fit.
    fill(7);
    list().ListScrollArrow(1);
    EXPECT_EQ(list().stackListViewPoint, 0);
    EXPECT_EQ(paintsAfterEvents(), 0);
    // Eight need 144: the down arrow scrolls.
    fill(8);
    list().ListScrollArrow(1);
    EXPECT_EQ(list().stackListViewPoint, 1);
}

TEST_F(PickedListTest, EndOfScrollKeepsItsValueOnceEverythingFits)
{
    fill(10);
    show();
    list().stackListViewPoint = 5;
    grab();
    ASSERT_TRUE(list().endOfScroll);
    fill(4);
    grab();
    EXPECT_TRUE(list().endOfScroll);
}

// ---- Hover ----

TEST_F(PickedListTest, HoverFollowsTheRowsWithExclusiveBounds)
{
    fill(3);
    show();
    const int w = W();
    struct Case {
        int x;
        int y;
        int hovered;
    };
    const std::vector<Case> cases = {
        {100, 20, -1}, {100, 21, 0}, {100, 26, 0},  {100, 44, 0},    {100, 45, 1},     {100, 62, 1},
        {100, 63, 2},  {100, 80, 2}, {100, 81, -1}, {w - 19, 30, 0}, {w - 18, 30, -1}, {100, 5, -1},
    };
    for (const Case& c : cases) {
        list().selectedFileListRowPos = -1;
        tovarin::Window1::Instance().Canvas4_MouseMove(c.x, c.y);
        EXPECT_EQ(list().selectedFileListRowPos, c.hovered) << "at " << c.x << ", " << c.y;
    }
    // Rows count from the scroll position.
    list().stackListViewPoint = 1;
    window().Canvas4_MouseMove(100, 50);
    EXPECT_EQ(list().selectedFileListRowPos, 2);
}

TEST_F(PickedListTest, HoverRepaintsOnlyWhenTheHighlightChanges)
{
    fill(3);
    show();
    harness().moveTo(100, 30);
    EXPECT_EQ(list().selectedFileListRowPos, 0);
    EXPECT_EQ(paintsAfterEvents(), 1);
    // The same row again: nothing.
    harness().moveTo(120, 40);
    EXPECT_EQ(paintsAfterEvents(), 1);
    // Below the last entry: the highlight goes with one repaint, then none.
    harness().moveTo(100, 100);
    EXPECT_EQ(list().selectedFileListRowPos, -1);
    EXPECT_EQ(paintsAfterEvents(), 2);
    harness().moveTo(100, 120);
    harness().moveTo(100, 10);
    EXPECT_EQ(paintsAfterEvents(), 2);
}

TEST_F(PickedListTest, ExitClearsTheHighlightAndEnterWaitsForTheNextMove)
{
    fill(3);
    show();
    harness().moveTo(100, 30);
    ASSERT_EQ(list().selectedFileListRowPos, 0);
    window().Canvas4_MouseExit();
    EXPECT_EQ(list().selectedFileListRowPos, -1);
    EXPECT_TRUE(list().Visible());
    const int afterExit = paintsAfterEvents();
    EXPECT_GE(afterExit, 2);
    window().Canvas4_MouseEnter();
    EXPECT_EQ(paintsAfterEvents(), afterExit);
    window().Canvas4_MouseMove(100, 50);
    EXPECT_EQ(list().selectedFileListRowPos, 1);
    EXPECT_EQ(paintsAfterEvents(), afterExit + 1);
}

// ---- Removal, close box and arrows: the release zones ----

TEST_F(PickedListTest, ClickOnTheRemoveMarkRemovesTheHoveredEntryAndTheNextOneMovesUnder)
{
    fill(3);
    window().SyncPickupFaces();
    show();
    harness().moveTo(10, 50);
    ASSERT_EQ(list().selectedFileListRowPos, 1);
    harness().click(10, 50);
    EXPECT_EQ(window().selectedFileList, (std::vector<std::string>{"Disk:Work:f0.txt", "Disk:Work:f2.txt"}));
    // The entry that moved up is hovered at once; a second click removes it.
    EXPECT_EQ(list().selectedFileListRowPos, 1);
    EXPECT_GE(paintsAfterEvents(), 1);
    harness().click(10, 50);
    EXPECT_EQ(window().selectedFileList, (std::vector<std::string>{"Disk:Work:f0.txt"}));
    // Nothing left at the recorded entry: a third click removes nothing.
    harness().click(10, 50);
    EXPECT_EQ(window().selectedFileList.size(), 1U);
    EXPECT_EQ(list().stackListViewPoint, 0);
}

TEST_F(PickedListTest, RemovingTheLastEntryGivesTheToolbarAnEmptyBox)
{
    fill(1);
    window().selectedFileListsPath = "Disk:Work:";
    window().SyncPickupFaces();
    ASSERT_EQ(window().Canvas3[1]->Backdrop(), pictures::catchbtn());
    show();
    harness().moveTo(10, 30);
    harness().click(10, 30);
    EXPECT_TRUE(window().selectedFileList.empty());
    EXPECT_EQ(window().Canvas3[1]->Backdrop(), pictures::boxbtn());
    EXPECT_EQ(window().StaticText3->Text(), "0項目");
    EXPECT_EQ(window().selectedFileListsPath, "Disk:Work:");
}

TEST_F(PickedListTest, ReleaseActsOnlyWhenTheHoverIsTheOneOfThePress)
{
    fill(3);
    show();
    // Pressed with nothing hovered (the header), released on the mark column.
    harness().moveTo(10, 10);
    harness().click(10, 10);
    EXPECT_EQ(window().selectedFileList.size(), 3U);
    // Pressed on an entry, the pointer left and came back before the release.
    window().Canvas4_MouseMove(10, 30);
    EXPECT_TRUE(window().Canvas4_MouseDown(10, 30));
    window().Canvas4_MouseExit();
    window().Canvas4_MouseUp(10, 30);
    EXPECT_EQ(window().selectedFileList.size(), 3U);
}

enum class Effect { None, Removed, Hidden, Up, Down };

struct ZoneRow {
    const char* name;
    // Negative x counts from the right edge (W + x), negative y from the bottom.
    int x;
    int y;
    Effect effect;
};

std::ostream& operator<<(std::ostream& out, const ZoneRow& row)
{
    return out << row.name;
}

class PickedListZoneTable : public PickedListTest, public ::testing::WithParamInterface<ZoneRow> {};

TEST_P(PickedListZoneTable, ReleaseZonesHaveExclusiveBounds)
{
    const ZoneRow& row = GetParam();
    fill(10);
    show();
    tovarin::myListView& l = list();
    l.stackListViewPoint = 2;
    l.endOfScroll = false;
    // The hover at the press matches the hover now: entry 0 for the remove
    // mark, none elsewhere (the close box and arrows act either way).
    const int hovered = row.effect == Effect::Removed || (row.x > 0 && row.x < 40) ? 0 : -1;
    l.selectedFileListRowPos = hovered;
    l.selectedFileListDeletePos = hovered;
    const int x = row.x < 0 ? W() + row.x : row.x;
    const int y = row.y < 0 ? H() + row.y : row.y;
    window().Canvas4_MouseUp(x, y);

    EXPECT_EQ(window().selectedFileList.size(), row.effect == Effect::Removed ? 9U : 10U);
    EXPECT_EQ(l.Visible(), row.effect != Effect::Hidden);
    const int point = row.effect == Effect::Up ? 1 : row.effect == Effect::Down ? 3 : 2;
    EXPECT_EQ(l.stackListViewPoint, point);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PickedListZoneTable,
    ::testing::Values(ZoneRow{"mark_x7", 7, 60, Effect::None}, ZoneRow{"mark_x8", 8, 60, Effect::Removed},
                      ZoneRow{"mark_x18", 18, 60, Effect::Removed}, ZoneRow{"mark_x19", 19, 60, Effect::None},
                      ZoneRow{"mark_any_y", 10, 2, Effect::Removed}, ZoneRow{"close_x_w15", -15, 12, Effect::None},
                      ZoneRow{"close_x_w14", -14, 12, Effect::Hidden},
                      ZoneRow{"close_x_w4", -4, 12, Effect::Hidden}, ZoneRow{"close_x_w3", -3, 12, Effect::None},
                      ZoneRow{"close_y5", -10, 5, Effect::None}, ZoneRow{"close_y6", -10, 6, Effect::Hidden},
                      ZoneRow{"close_y20", -10, 20, Effect::Hidden}, ZoneRow{"close_y21", -10, 21, Effect::None},
                      ZoneRow{"up_y26", -10, 26, Effect::None}, ZoneRow{"up_y27", -10, 27, Effect::Up},
                      ZoneRow{"up_y38", -10, 38, Effect::Up}, ZoneRow{"up_y39", -10, 39, Effect::None},
                      ZoneRow{"up_x_w15", -15, 30, Effect::None}, ZoneRow{"up_x_w14", -14, 30, Effect::Up},
                      ZoneRow{"up_x_w5", -5, 30, Effect::Up}, ZoneRow{"up_x_w4", -4, 30, Effect::None},
                      ZoneRow{"down_y_h16", -10, -16, Effect::None}, ZoneRow{"down_y_h15", -10, -15, Effect::Down},
                      ZoneRow{"down_y_h3", -10, -3, Effect::Down}, ZoneRow{"down_y_h2", -10, -2, Effect::None},
                      ZoneRow{"elsewhere", 100, 80, Effect::None}),
    [](const ::testing::TestParamInfo<ZoneRow>& info) { return std::string(info.param.name); });

TEST_F(PickedListTest, CloseBoxHidesTheListAndKeepsTheBoxAndPosition)
{
    fill(10);
    show();
    list().stackListViewPoint = 3;
    harness().moveTo(W() - 10, 12);
    harness().click(W() - 10, 12);
    EXPECT_FALSE(list().Visible());
    EXPECT_EQ(window().selectedFileList.size(), 10U);
    EXPECT_EQ(list().stackListViewPoint, 3);
}

// ---- Repaint after a resize ----

TEST_F(PickedListTest, ResizeRepaintsTheShownListOnce200msLater)
{
    fill(3);
    show();
    window().SetHeight(window().Height() + 40);
    rt::testing::ProcessEvents(3);
    ASSERT_EQ(window().Timer1->Mode(), rt::Timer::ModeSingle);
    paints = 0;
    clock.advanceMs(199);
    EXPECT_EQ(paintsAfterEvents(), 0);
    clock.advanceMs(1);
    EXPECT_EQ(paintsAfterEvents(), 1);
    EXPECT_EQ(window().Timer1->Mode(), rt::Timer::ModeOff);

    list().SetVisible(false);
    window().SetHeight(window().Height() - 40);
    rt::testing::ProcessEvents(3);
    EXPECT_EQ(window().Timer1->Mode(), rt::Timer::ModeOff);
}

// ---- Grabbed images ----

const rt::Color RULE = rt::RGB(150, 150, 150);
const rt::Color HOVER_FILL = rt::RGB(50, 50, 50);
const rt::Color HOVER_TOP = rt::RGB(30, 30, 30);
const rt::Color HOVER_BOTTOM = rt::RGB(80, 80, 80);

TEST_F(PickedListTest, ShadeHeaderRuleAndScrollBarOfAnEmptyBox)
{
    fill(0);
    const rt::testing::GrabbedImage before = grab();
    show();
    const rt::testing::GrabbedImage image = grab();
    const int w = W();
    // The shade: black at 175/255 over what lies beneath.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{40, 60}, {150, 120}, {w / 2, 140}}) {
        const rt::Color under = before.pixel(x, y);
        const rt::Color expected = rt::RGB(under.Red * 80 / 255, under.Green * 80 / 255, under.Blue * 80 / 255);
        EXPECT_TRUE(near(image.pixel(x, y), expected)) << "at " << x << ", " << y;
    }
    EXPECT_EQ(image.pixel(0, 20), RULE);
    EXPECT_EQ(image.pixel(w - 1, 20), RULE);
    // The frame's left edge, and no thumb in the track.
    EXPECT_EQ(image.pixel(w - 15, 60), RULE);
    EXPECT_NE(image.pixel(w - 10, 60), RULE);
}

TEST_F(PickedListTest, HoveredRowBarAndLinesEndWhereTheyShould)
{
    fill(3);
    show();
    harness().moveTo(100, 30);
    const rt::testing::GrabbedImage image = grab();
    const int w = W();
    // First row: baseline 38, bar from y 25 to 43 and x 1 to W - 18.
    EXPECT_EQ(image.pixel(w - 25, 34), HOVER_FILL);
    EXPECT_EQ(image.pixel(w - 18, 34), HOVER_FILL);
    EXPECT_NE(image.pixel(w - 17, 34), HOVER_FILL);
    EXPECT_EQ(image.pixel(w - 20, 25), HOVER_TOP);
    EXPECT_EQ(image.pixel(w - 19, 25), HOVER_FILL);
    EXPECT_EQ(image.pixel(w - 20, 43), HOVER_BOTTOM);
    // The second row is not highlighted.
    EXPECT_NE(image.pixel(w - 25, 52), HOVER_FILL);
}

TEST_F(PickedListTest, ThumbLiesInTheTrackAndIsCutAtItsEnd)
{
    fill(10);
    show();
    const int w = W();
    rt::testing::GrabbedImage image = grab();
    // At 0: y 38 to 87.
    EXPECT_EQ(image.pixel(w - 10, 60), RULE);
    EXPECT_NE(image.pixel(w - 10, 95), RULE);
    EXPECT_FALSE(list().endOfScroll);
    list().stackListViewPoint = 5;
    image = grab();
    // At 5: cut to 46, y 88 to 133 (ending 18 above the bottom).
    EXPECT_NE(image.pixel(w - 10, 80), RULE);
    EXPECT_EQ(image.pixel(w - 10, 110), RULE);
    EXPECT_TRUE(list().endOfScroll);
}

TEST_F(PickedListTest, LongThumbArithmeticStillDrawsAThumbInsideTheTrack)
{
    fill(100);
    show();
    list().stackListViewPoint = 90;
    const rt::testing::GrabbedImage image = grab();
    const int w = W();
    // Somewhere in the track the thumb shows, and nothing of it below the track.
    bool shown = false;
    for (int y = 38; y < H() - 18; ++y)
        shown = shown || image.pixel(w - 10, y) == RULE;
    EXPECT_TRUE(shown);
    EXPECT_NE(image.pixel(w - 10, H() - 17), RULE);
}

TEST_F(PickedListTest, LongNameIsShortenedBeforeTheScrollBar)
{
    std::vector<std::string>& box = window().selectedFileList;
    box = {"Disk:Work:a.txt", "Disk:Work:b.txt"};
    show();
    const rt::testing::GrabbedImage shortName = grab();
    box[1] = "Disk:Work:" + std::string(200, 'W') + ".txt";
    const rt::testing::GrabbedImage longName = grab();
    const int w = W();
    // The name's room ends at x W - 20: past it the long name's row looks as
    // the short name's does.
    for (int x = w - 19; x < w - 15; ++x) {
        for (int y = 45; y <= 58; ++y)
            EXPECT_EQ(longName.pixel(x, y), shortName.pixel(x, y)) << "at " << x << ", " << y;
    }
    // And the long name does reach across most of its room.
    bool drawn = false;
    for (int x = w - 60; x < w - 20; ++x)
        drawn = drawn || longName.pixel(x, 52) != shortName.pixel(x, 52);
    EXPECT_TRUE(drawn);
}

TEST_F(PickedListTest, PositionPastTheLastEntryDrawsNoRow)
{
    fill(3);
    show();
    const rt::testing::GrabbedImage rows = grab();
    list().stackListViewPoint = 5;
    const rt::testing::GrabbedImage none = grab();
    window().selectedFileList.clear();
    list().stackListViewPoint = 0;
    const rt::testing::GrabbedImage empty = grab();
    bool differs = false;
    for (int y = 22; y < 80; ++y) {
        for (int x = 1; x < 100; ++x) {
            EXPECT_EQ(none.pixel(x, y), empty.pixel(x, y));
            differs = differs || rows.pixel(x, y) != empty.pixel(x, y);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_TRUE(differs);
}

} // namespace

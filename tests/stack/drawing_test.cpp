// The stack list's drawing in the companion window: its height and scroll
// bar for the tabs and the offered height, the rows at their scrolled
// places, and grabbed images of the highlight, the marks, the delete
// buttons' faces, the names' colours and the drag ghost under a light and a
// dark window colour.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/core/color.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "tests/companion/fixture.h"

namespace {

constexpr int ROW = 22;
// A point of a row's background clear of its icon, name and delete button.
constexpr int PLAIN_X = 100;
// Every icon cell lies at x 12, 3 pixels below its row's top (for all marks
// with the catalogue's pictures); every delete button 6 below it.
constexpr int ICON_X = 12;
constexpr int ICON_DY = 3;
constexpr int FACE_DY = 6;

const rt::Color LIGHT = rt::RGB(214, 221, 229);
const rt::Color DARK = rt::RGB(60, 60, 60);
const rt::Color DRAGGED_ROW = rt::RGB(191, 191, 191);
const rt::Color EDGE_LINE = rt::RGB(158, 158, 158);

namespace pref = tovarin::preference;

class StackDrawingTest : public companiontest::CompanionTest {
protected:
    void TearDown() override
    {
        m_harness.reset();
        CompanionTest::TearDown();
    }

    tovarin::myContainerControl& stack() { return *window().myContainerControl1; }

    // Tabs top first (path, mark), laid out by the window; none highlighted.
    void setTabs(const std::vector<std::pair<std::string, int>>& tabs)
    {
        tovarin::myContainerControl& s = stack();
        s.FileNameList.clear();
        s.PathList.clear();
        s.RowTypeMode.clear();
        s.FinderWindowIDList.clear();
        for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
            s.AddList(it->first, it->second, "");
        s.ButtonDownIdx = -1;
        s.Action = nullptr;
        window().SetmyContainerControlPos();
        harness();
    }

    void setNumberedTabs(int n)
    {
        std::vector<std::pair<std::string, int>> tabs;
        for (int i = 0; i < n; ++i)
            tabs.emplace_back("Disk:T" + std::to_string(i) + ":", 0);
        setTabs(tabs);
    }

    rt::testing::WindowHarness& harness()
    {
        if (!m_harness)
            m_harness = std::make_unique<rt::testing::WindowHarness>(window());
        return *m_harness;
    }

    rt::testing::GrabbedImage grab() { return harness().grab(); }

    // The window colour for the rows; the window is opened first, since its
    // opening sets the colour from the settings.
    void useColour(rt::Color base)
    {
        window();
        pref::WindowBaseColor = base;
    }

    // A pixel of the rows, in their own coordinates.
    rt::Color at(const rt::testing::GrabbedImage& image, int x, int y)
    {
        return image.pixel(stack().Left() + x, stack().Top() + y);
    }

    std::vector<rt::Color> area(const rt::testing::GrabbedImage& image, int x, int y, int width, int height)
    {
        std::vector<rt::Color> pixels;
        for (int dy = 0; dy < height; ++dy) {
            for (int dx = 0; dx < width; ++dx)
                pixels.push_back(at(image, x + dx, y + dy));
        }
        return pixels;
    }

    std::vector<rt::Color> icon(const rt::testing::GrabbedImage& image, int row)
    {
        return area(image, ICON_X, row * ROW + ICON_DY, 16, 15);
    }

    std::vector<rt::Color> face(const rt::testing::GrabbedImage& image, int row)
    {
        return area(image, stack().Canvas1->Width() - 14, row * ROW + FACE_DY, 11, 11);
    }

    // Pixels of a row's name area that are near white, or near black.
    int ink(const rt::testing::GrabbedImage& image, int row, bool white)
    {
        int count = 0;
        for (const rt::Color& c : area(image, 32, row * ROW, 60, ROW)) {
            const bool hit = white ? (c.Red >= 235 && c.Green >= 235 && c.Blue >= 235)
                                   : (c.Red <= 40 && c.Green <= 40 && c.Blue <= 40);
            count += hit ? 1 : 0;
        }
        return count;
    }

    static bool bluish(rt::Color c) { return c.Blue > c.Red + 40; }

    std::unique_ptr<rt::testing::WindowHarness> m_harness;
};

// ---- Height and scroll bar ----

TEST_F(StackDrawingTest, HeightAndScrollBarFollowTheTabsAndTheOfferedHeight)
{
    struct Case {
        const char* name;
        int tabs;
        int width;
        int offered;
        int height;
        int mode;
        int rowsWidth;
        int maximum; // -1: the bar is hidden
    };
    const Case cases[] = {
        {"three tabs below the offer", 3, 300, 67, 66, 0, 300, -1},
        {"three tabs that fit exactly scroll", 3, 300, 66, 66, 1, 285, 0},
        {"three tabs one pixel over", 3, 300, 65, 65, 1, 285, 1},
        {"ten tabs in a narrow list", 10, 200, 100, 100, 1, 185, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNumberedTabs(c.tabs);
        tovarin::myContainerControl& s = stack();
        s.SetWidth(c.width);
        s.SetCanvasView(c.offered);
        EXPECT_EQ(s.Height(), c.height);
        EXPECT_EQ(s.setScrollBarMode, c.mode);
        EXPECT_EQ(s.Canvas1->Width(), c.rowsWidth);
        EXPECT_EQ(s.Canvas1->Height(), c.height);
        EXPECT_EQ(s.ScrollBar1->Visible(), c.maximum >= 0);
        if (c.maximum >= 0) {
            EXPECT_EQ(s.ScrollBar1->Maximum(), c.maximum);
            // One pixel past the right and bottom edges.
            EXPECT_EQ(s.ScrollBar1->Left(), c.width - 15);
            EXPECT_EQ(s.ScrollBar1->Top(), 0);
            EXPECT_EQ(s.ScrollBar1->Width(), 16);
            EXPECT_EQ(s.ScrollBar1->Height(), c.height + 1);
        }
    }
}

TEST_F(StackDrawingTest, NoTabsGiveNoHeightAndKeepTheScrollMode)
{
    setNumberedTabs(0);
    tovarin::myContainerControl& s = stack();
    for (const int mode : {0, 1}) {
        s.setScrollBarMode = mode;
        s.SetCanvasView(200);
        EXPECT_EQ(s.Height(), 0);
        EXPECT_EQ(s.setScrollBarMode, mode);
    }
}

TEST_F(StackDrawingTest, ScrollOffsetFollowsTheBarAndOutlivesAnAllFitLayout)
{
    setNumberedTabs(10);
    tovarin::myContainerControl& s = stack();
    s.SetCanvasView(100);
    s.ScrollBar1->SetValue(30);
    EXPECT_EQ(s.ScrollLine, 30);
    s.SetCanvasView(400);
    EXPECT_EQ(s.setScrollBarMode, 0);
    EXPECT_FALSE(s.ScrollBar1->Visible());
    EXPECT_EQ(s.ScrollLine, 30);
}

// A list scrolled to its end that loses a tab: while it still scrolls, the
// bar's smaller range moves its value and the rows follow it, so the last
// row ends on the list's bottom edge and the wheel goes on from there; once
// every tab fits, the offset stays as it was.
TEST_F(StackDrawingTest, AListScrolledToItsEndFollowsTheBarWhenItLosesATab)
{
    struct Case {
        const char* name;
        int tabs; // before the bottom tab goes; the window offers 300 pixels
        int mode; // after
        int scrollLine;
    };
    const Case cases[] = {
        {"20 tabs to 19: the bar stays", 20, 1, 19 * ROW - 300},
        {"15 tabs to 14: the last that still scroll", 15, 1, 14 * ROW - 300},
        {"14 tabs to 13: every tab fits", 14, 0, 14 * ROW - 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNumberedTabs(c.tabs);
        tovarin::myContainerControl& s = stack();
        ASSERT_EQ(s.Height(), 300);
        s.ScrollBar1->SetValue(s.ScrollBar1->Maximum());
        ASSERT_EQ(s.ScrollLine, c.tabs * ROW - 300);

        s.DeleteRow(c.tabs - 1);
        EXPECT_EQ(s.setScrollBarMode, c.mode);
        EXPECT_EQ(s.ScrollLine, c.scrollLine);
        if (c.mode == 1) {
            EXPECT_EQ(s.ScrollLine, s.ScrollBar1->Value()) << "the rows are where the thumb shows them";
            EXPECT_EQ(s.ScrollBar1->Value(), s.ScrollBar1->Maximum());
            EXPECT_EQ((c.tabs - 1) * ROW - s.ScrollLine, s.Canvas1->Height()) << "no band under the last row";
            harness().wheel(s.Left() + PLAIN_X, s.Top() + 50, 0, 1);
            EXPECT_EQ(s.ScrollLine, c.scrollLine) << "already at the end";
            harness().wheel(s.Left() + PLAIN_X, s.Top() + 50, 0, -1);
            EXPECT_EQ(s.ScrollLine, c.scrollLine - 5) << "one line step up from the end";
        }
    }
}

// ---- Rows ----

TEST_F(StackDrawingTest, ScrolledRowsSitAtTheirOffsetsUnderAnEdgeLine)
{
    setNumberedTabs(10);
    tovarin::myContainerControl& s = stack();
    s.SetCanvasView(100);
    s.ButtonDownIdx = 2;
    s.ScrollBar1->SetValue(30);

    // Tab 1 spans -8 to 13, tab 2 (highlighted) begins at 14.
    rt::testing::GrabbedImage image = grab();
    EXPECT_EQ(at(image, PLAIN_X, 13), LIGHT);
    EXPECT_TRUE(bluish(at(image, PLAIN_X, 14)));
    EXPECT_EQ(at(image, PLAIN_X, 0), EDGE_LINE);
    EXPECT_EQ(at(image, 1, 0), EDGE_LINE);

    // At the top there is no line; nor while all rows fit.
    s.ScrollBar1->SetValue(0);
    image = grab();
    EXPECT_EQ(at(image, PLAIN_X, 0), LIGHT);
    s.ScrollBar1->SetValue(30);
    s.SetCanvasView(400);
    image = grab();
    EXPECT_EQ(at(image, PLAIN_X, 0), LIGHT);
}

TEST_F(StackDrawingTest, ARowScrolledAboveTheTopPlacesItsIconByTruncationTowardZero)
{
    setNumberedTabs(6);
    tovarin::myContainerControl& s = stack();
    s.SetCanvasView(100);
    const rt::testing::GrabbedImage top = grab();
    // Row 0 at y -5: its icon's top is (-5 + 5.5 - 2) = -1.5, truncated to
    // -1, so the icon shows one row lower than rounding down would put it.
    s.ScrollBar1->SetValue(5);
    const rt::testing::GrabbedImage scrolled = grab();
    bool shiftOfOneDiffers = false;
    for (int j = 1; j < 13; ++j) {
        for (int x = ICON_X; x < ICON_X + 16; ++x) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(j));
            EXPECT_EQ(at(scrolled, x, j), at(top, x, j + ICON_DY + 1));
            shiftOfOneDiffers = shiftOfOneDiffers || at(scrolled, x, j) != at(top, x, j + ICON_DY + 2);
        }
    }
    EXPECT_TRUE(shiftOfOneDiffers) << "the icon must differ from row to row for this test to tell";
}

TEST_F(StackDrawingTest, RowsShowTheHighlightMarksAndDeleteFacesUnderLightAndDarkColours)
{
    for (const rt::Color base : {LIGHT, DARK}) {
        SCOPED_TRACE(base == LIGHT ? "light window" : "dark window");
        useColour(base);
        // 0 plain, 1 marked, 2 fixed, 3 hovered, 4 pressed, 5 highlighted:
        // all the same folder, so their icons differ only by the mark.
        setTabs({{"Disk:Work:", 0},
                 {"Disk:Work:", 2},
                 {"Disk:Work:", 1},
                 {"Disk:Work:", 0},
                 {"Disk:Work:", 0},
                 {"Disk:Work:", 0}});
        tovarin::myContainerControl& s = stack();
        s.ButtonDownIdx = 5;
        s.MouseClosePos = 3;
        s.RmRowIdx = 4;

        rt::testing::GrabbedImage image = grab();

        EXPECT_EQ(at(image, PLAIN_X, 10), base);
        EXPECT_TRUE(bluish(at(image, PLAIN_X, 5 * ROW + 10))) << "the highlight";
        // A folder icon in every row; the badge only on the marked tab.
        const std::vector<rt::Color> plainIcon = icon(image, 0);
        EXPECT_NE(plainIcon, std::vector<rt::Color>(plainIcon.size(), base));
        EXPECT_NE(icon(image, 1), plainIcon);
        EXPECT_EQ(icon(image, 2), plainIcon);
        // Plain, hover and pressed faces differ; the pressed one shows once.
        EXPECT_NE(face(image, 3), face(image, 0));
        EXPECT_NE(face(image, 4), face(image, 0));
        EXPECT_NE(face(image, 4), face(image, 3));
        EXPECT_EQ(s.RmRowIdx, -1);
        // Names: black on a light window, white on a dark one; the
        // highlighted tab's always white.
        const bool light = base == LIGHT;
        EXPECT_GT(ink(image, 0, !light), 0);
        EXPECT_EQ(ink(image, 0, light), 0);
        EXPECT_GT(ink(image, 5, true), 0);
        EXPECT_EQ(ink(image, 5, false), 0);

        image = grab();
        EXPECT_EQ(face(image, 4), face(image, 0));
        EXPECT_NE(face(image, 3), face(image, 0));
    }
}

TEST_F(StackDrawingTest, NameColourSwitchesAtHalfTheComponentSumOf280)
{
    struct Case {
        const char* name;
        rt::Color base;
        bool white;
    };
    const Case cases[] = {
        {"sum 559", rt::RGB(186, 186, 187), true},
        {"sum 560", rt::RGB(187, 187, 186), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useColour(c.base);
        setNumberedTabs(3);
        stack().ButtonDownIdx = 1;
        const rt::testing::GrabbedImage image = grab();
        for (const int row : {0, 2}) {
            EXPECT_GT(ink(image, row, c.white), 0);
            EXPECT_EQ(ink(image, row, !c.white), 0);
        }
        EXPECT_GT(ink(image, 1, true), 0);
    }
}

TEST_F(StackDrawingTest, DragGhostShowsTheTabSeeThroughOverAGreyRowUnderLightAndDarkColours)
{
    for (const rt::Color base : {LIGHT, DARK}) {
        SCOPED_TRACE(base == LIGHT ? "light window" : "dark window");
        useColour(base);
        setTabs({{"Disk:Work:", 2}, {"Disk:Work:", 0}, {"Disk:Work:", 0}, {"Disk:Work:", 0}});
        tovarin::myContainerControl& s = stack();
        s.ButtonDownIdx = 0;
        rt::testing::GrabbedImage image = grab();
        const rt::Color opaque = at(image, PLAIN_X, 10);
        const std::vector<rt::Color> highlightedIcon = icon(image, 0);
        ASSERT_TRUE(bluish(opaque));

        // Pressed on tab 0 and dragged to lie exactly over tab 2.
        const int left = s.Left();
        const int top = s.Top();
        harness().press(left + 80, top + 11);
        for (int y = 21; y <= 55; y += 10)
            harness().drag(left + 80, top + y);
        harness().drag(left + 80, top + 55);
        ASSERT_TRUE(s.MoveRecordMode);
        ASSERT_EQ(s.Canvas2->Top(), 2 * ROW);
        s.Canvas1->Refresh();
        image = grab();

        // The tab's own row is grey, with its icon and name still there.
        EXPECT_EQ(at(image, PLAIN_X, 10), DRAGGED_ROW);
        EXPECT_NE(icon(image, 0), std::vector<rt::Color>(16 * 15, DRAGGED_ROW));
        // The ghost: the highlight, a little see-through, with the marked
        // tab's icon and its name.
        const rt::Color ghost = at(image, PLAIN_X, 2 * ROW + 10);
        EXPECT_TRUE(bluish(ghost));
        EXPECT_NE(ghost, opaque);
        EXPECT_NE(icon(image, 2), icon(image, 1));
        EXPECT_GT(ink(image, 2, true), 0);

        harness().release(left + 80, top + 55);
        ASSERT_EQ(s.ButtonDownIdx, 2);
        image = grab();
        // Dropped: opaque again at its new place, and no ghost left.
        EXPECT_EQ(at(image, PLAIN_X, 2 * ROW + 10), opaque);
        EXPECT_EQ(icon(image, 2), highlightedIcon);
        EXPECT_EQ(at(image, PLAIN_X, 10), base);
    }
}

} // namespace

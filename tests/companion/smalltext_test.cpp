// The companion window's names are drawn small (10 pixels): in the fonts
// the folder tree, the stack list and the picked-file list draw them in, a
// "." must read apart from a ",", or "Notes.md" reads "Notes,md".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/window1.h"
#include "pickup/mylistview.h"
#include "rt/core/color.h"
#include "rt/ui/graphics.h"
#include "rt/ui/listbox.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "stack/mycontainercontrol.h"
#include "tests/companion/fixture.h"

namespace {

struct Font {
    std::string family;
    int size = 0;
    bool bold = false;
};

// A glyph drawn black on white with its baseline at BASELINE: its pixels as
// ink or not, and the lowest row that carries visible ink (-1 for none).
struct Ink {
    std::vector<bool> pixels;
    int bottom = -1;
};

constexpr int CELL = 32;
constexpr int BASELINE = 20;
// Anti-aliased pixels lighter than this are not seen as ink by a reader.
constexpr int VISIBLE = 160;

Ink drawn(const std::string& glyph, const Font& font)
{
    const std::shared_ptr<rt::Picture> picture = rt::Picture::Create(CELL, CELL, 32);
    rt::Graphics& g = picture->Graphics();
    g.SetForeColor(rt::RGB(0, 0, 0));
    g.SetTextFont(font.family);
    g.SetTextSize(font.size);
    g.SetBold(font.bold);
    g.DrawString(glyph, 8, BASELINE);
    Ink ink;
    for (int y = 0; y < CELL; ++y) {
        for (int x = 0; x < CELL; ++x) {
            const rt::Color c = rt::PicturePixel(*picture, x, y);
            const bool seen = (c.Red + c.Green + c.Blue) / 3 < VISIBLE;
            ink.pixels.push_back(seen);
            if (seen)
                ink.bottom = y;
        }
    }
    return ink;
}

Font fontOf(const rt::Graphics& g)
{
    return {g.TextFont(), g.TextSize(), g.Bold()};
}

class SmallTextTest : public companiontest::CompanionTest {};

TEST_F(SmallTextTest, PeriodSitsOnTheBaselineAndCommaHangsBelowItInEveryListsFont)
{
    struct Case {
        const char* name;
        std::function<Font(tovarin::Window1&)> font;
    };
    const Case cases[] = {
        {"folder tree",
         [](tovarin::Window1& w) {
             return Font{w.ListBox1->TextFont(), w.ListBox1->TextSize(), w.ListBox1->Bold()};
         }},
        {"stack list",
         [](tovarin::Window1& w) {
             w.myContainerControl1->AddList("Disk:Work:", 0, "");
             const std::shared_ptr<rt::Picture> row = rt::Picture::Create(200, 22, 32);
             w.myContainerControl1->DrawRecord(0, 0, 0, row->Graphics());
             return fontOf(row->Graphics());
         }},
        {"picked-file list",
         [](tovarin::Window1& w) {
             w.selectedFileList = {"Disk:Work:Notes.md"};
             const std::shared_ptr<rt::Picture> list = rt::Picture::Create(200, 200, 32);
             w.Canvas4->Event_Paint(list->Graphics());
             return fontOf(list->Graphics());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Font font = c.font(window());
        ASSERT_EQ(font.size, 10) << "the names' size";
        const Ink period = drawn(".", font);
        const Ink comma = drawn(",", font);
        const Ink letter = drawn("n", font);
        ASSERT_GE(letter.bottom, 0);
        ASSERT_GE(period.bottom, 0);
        EXPECT_NE(period.pixels, comma.pixels);
        // The letters stand on the baseline; so does the period, while the
        // comma's tail reaches below it.
        EXPECT_EQ(period.bottom, letter.bottom) << "the period hangs below the letters";
        EXPECT_GT(comma.bottom, period.bottom) << "the comma draws no lower than the period";
    }
}

} // namespace

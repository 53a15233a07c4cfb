/*
 * Checks drawing by grabbing the pixels of an opened window: picture masks, DrawPicture sizes and
 * source rectangles, Japanese text and its measures, pictures read from a resource folder, and the
 * colour picker hook. The Drawing fixture makes a white 200 x 100 window with two 80 x 80 canvases
 * at x 10 and 110. Tests set backdrops or Paint handlers and then call grab, which opens the
 * window before the harness captures it. filled makes a one-colour picture, near compares colours
 * within 2 per channel, and ink turns a box of the image into a dark-pixel map.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/ui/canvas.h"
#include "rt/ui/colorpicker.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/resourcefork.h"
#include "uitest.h"

namespace {

const rt::Color WHITE = rt::RGB(255, 255, 255);
const rt::Color RED = rt::RGB(220, 0, 0);
const rt::Color BLUE = rt::RGB(0, 0, 200);

std::shared_ptr<rt::Picture> filled(int width, int height, rt::Color color)
{
    auto picture = rt::Picture::Create(width, height);
    picture->Graphics().SetForeColor(color);
    picture->Graphics().FillRect(0, 0, width, height);
    return picture;
}

int near(rt::Color a, rt::Color b)
{
    return std::abs(a.Red - b.Red) <= 2 && std::abs(a.Green - b.Green) <= 2 && std::abs(a.Blue - b.Blue) <= 2;
}

// A white window of 200 x 100 with two canvases.
class Drawing : public ::testing::Test {
protected:
    Drawing()
    {
        window.SetWidth(200);
        window.SetHeight(100);
        window.SetBackColor(WHITE);
        left.SetBounds(10, 10, 80, 80);
        right.SetBounds(110, 10, 80, 80);
    }

    // Only the first grab in a test goes through here; later ones call harness.grab on the window
    // that is already open.
    rt::testing::GrabbedImage grab()
    {
        window.Open();
        return harness.grab();
    }

    uitest::RecordingWindow window;
    rt::Canvas& left = window.AddControl<rt::Canvas>("Canvas2");
    rt::Canvas& right = window.AddControl<rt::Canvas>("Canvas5");
    rt::testing::WindowHarness harness{window};
};

// Both canvases show the same picture, so a change made through Mask() reaches both, and Mask()
// returns the same object each time. A white mask hides the picture; a grey one of 128 lets about
// half of it through, so red over the white window reads near (237, 127, 127).
TEST_F(Drawing, APicturesMaskIsSharedByEveryUser)
{
    auto face = filled(20, 20, RED);
    left.SetBackdrop(face);
    right.SetBackdrop(face);
    ASSERT_TRUE(near(grab().pixel(15, 15), RED));

    // One user darkens the mask to hide the face: both users show it hidden.
    auto& mask = *face->Mask();
    mask.Graphics().SetForeColor(WHITE);
    mask.Graphics().FillRect(0, 0, 20, 20);
    auto image = harness.grab();
    EXPECT_TRUE(near(image.pixel(15, 15), WHITE));
    EXPECT_TRUE(near(image.pixel(115, 15), WHITE));

    // A grey mask lets part of the picture through.
    std::shared_ptr<rt::Picture> half = filled(20, 20, rt::RGB(128, 128, 128));
    face->Mask()->Graphics().DrawPicture(half, 0, 0);
    image = harness.grab();
    EXPECT_TRUE(near(image.pixel(115, 15), rt::RGB(237, 127, 127))) << int(image.pixel(115, 15).Green);
    EXPECT_EQ(face->Mask().get(), &mask);
}

TEST_F(Drawing, ANewMaskShowsThePictureWhole)
{
    auto face = filled(20, 20, BLUE);
    EXPECT_FALSE(face->HasMask());
    face->Mask();
    EXPECT_TRUE(face->HasMask());
    left.SetBackdrop(face);
    EXPECT_TRUE(near(grab().pixel(20, 20), BLUE));
}

// Drawn at the canvas origin, the 8 x 6 picture covers x 0 to 7, so (8, 1) is white. Scaled to 16
// x 12 at y 20, the blue half ends at x 8, so (6, 30) is blue and (14, 30) red. The red half taken
// from source x 4 is 6 high, so y 46 lies below it.
TEST_F(Drawing, DrawPictureTakesNaturalSizesAndSourceRectangles)
{
    auto picture = filled(8, 6, BLUE);
    picture->Graphics().SetForeColor(RED);
    picture->Graphics().FillRect(4, 0, 4, 6); // left half blue, right half red
    left.Paint = [&](rt::Graphics& g) {
        g.DrawPicture(picture, 0, 0);                                   // natural size
        g.DrawPicture(picture, 0, 20, 16, 12);                          // scaled twice
        g.DrawPicture(picture, 0, 40, -10000, -10000, 4, 0, 4, -10000); // the red half, natural height
    };
    const auto image = grab();
    auto at = [&](int x, int y) { return image.pixel(10 + x, 10 + y); };
    EXPECT_TRUE(near(at(1, 1), BLUE));
    EXPECT_TRUE(near(at(6, 5), RED));
    EXPECT_TRUE(near(at(8, 1), WHITE));
    EXPECT_TRUE(near(at(6, 20 + 10), BLUE));
    EXPECT_TRUE(near(at(14, 20 + 10), RED));
    EXPECT_TRUE(near(at(16, 20 + 1), WHITE));
    EXPECT_TRUE(near(at(1, 41), RED));
    EXPECT_TRUE(near(at(1, 40 + 6), WHITE));
}

// A null picture passed to DrawPicture throws NilObjectException, and a picture of zero width is
// not created at all.
TEST_F(Drawing, DrawingANilPictureRaisesNilObject)
{
    auto target = rt::Picture::Create(4, 4);
    EXPECT_THROW(target->Graphics().DrawPicture(nullptr, 0, 0), rt::NilObjectException);
    EXPECT_EQ(rt::Picture::Create(0, 5), nullptr);
}

// Counts the dark pixels of a box of the image and keeps where they are.
std::vector<bool> ink(const rt::testing::GrabbedImage& image, int x0, int y0, int w, int h, int& count)
{
    // Pixels are stored row by row, and a pixel is dark when its channels sum below 300. count is
    // reset first, so the caller's old value never carries over.
    std::vector<bool> out;
    count = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const rt::Color c = image.pixel(x, y);
            const bool dark = c.Red + c.Green + c.Blue < 300;
            out.push_back(dark);
            count += dark ? 1 : 0;
        }
    }
    return out;
}

// Each canvas draws the icon at (2, 2) and one glyph with baseline 60. The 28 x 30 boxes starting
// at canvas y 36 hold the glyphs; each must have more than 20 dark pixels, and the two maps must
// differ.
TEST_F(Drawing, AGrabbedWindowShowsTheDrawnPictureAndJapaneseText)
{
    auto icon = filled(16, 15, BLUE);
    auto text = [&](const char* word) {
        return [&icon, word](rt::Graphics& g) {
            g.DrawPicture(icon, 2, 2);
            g.SetForeColor(rt::RGB(0, 0, 0));
            g.SetTextFont("Osaka"); // not installed: the system font (IPA Gothic)
            g.SetTextSize(24);
            g.DrawString(word, 4, 60);
        };
    };
    left.Paint = text("ア");
    right.Paint = text("イ");
    const auto image = grab();

    EXPECT_TRUE(near(image.pixel(10 + 5, 10 + 5), BLUE));
    int leftInk = 0;
    int rightInk = 0;
    const auto leftGlyph = ink(image, 10 + 4, 10 + 36, 28, 30, leftInk);
    const auto rightGlyph = ink(image, 110 + 4, 10 + 36, 28, 30, rightInk);
    EXPECT_GT(leftInk, 20);
    EXPECT_GT(rightInk, 20);
    // Two different glyphs, not two equal boxes of a font without them.
    EXPECT_NE(leftGlyph, rightGlyph);

    rt::testing::TempDir dir;
    const auto file = dir.path() / "window.png";
    ASSERT_TRUE(image.savePng(file).ok());
    EXPECT_GT(std::filesystem::file_size(file), 100u);
}

TEST_F(Drawing, TextIsMeasuredInTheResolvedFont)
{
    window.Open();
    auto picture = rt::Picture::Create(10, 10);
    rt::Graphics& g = picture->Graphics();
    g.SetTextFont("Osaka");
    g.SetTextSize(10);
    const int narrow = g.StringWidth("スタック");
    g.SetTextSize(20);
    // Doubling the size at least doubles the width, less 2 for rounding, and the four characters
    // at size 10 take at least 9 pixels each.
    EXPECT_GE(g.StringWidth("スタック"), 2 * narrow - 2);
    EXPECT_GE(narrow, 4 * 9);
    g.SetBold(true);
    EXPECT_GT(g.TextHeight(), g.TextAscent());
}

// A 10 x 8 picture saved as 168.png is found by GetPicture(168), while 169 has no file and gives
// null. As a backdrop it shows at window (12, 12), which is canvas (2, 2).
TEST_F(Drawing, ResourcePicturesAreReadByNumber)
{
    rt::testing::TempDir dir;
    rt::testing::GrabbedImage png;
    png.width = 10;
    png.height = 8;
    png.pixels.assign(80, 0xff0000c8u);
    ASSERT_TRUE(png.savePng(dir.path() / "168.png").ok());

    rt::SetAppResourceFolder(dir.path());
    auto fork = rt::AppResourceFork();
    ASSERT_NE(fork, nullptr);
    auto picture = fork->GetPicture(168);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 10);
    EXPECT_EQ(picture->Height(), 8);
    EXPECT_EQ(fork->GetPicture(169), nullptr);
    left.SetBackdrop(picture);
    EXPECT_TRUE(near(grab().pixel(12, 12), BLUE));

    // Resetting the folder leaves the program with no resource fork.
    rt::SetAppResourceFolder({});
    // The test program lies in no bundle: it has no resources.
    EXPECT_EQ(rt::AppResourceFork(), nullptr);
}

class FakePicker final : public rt::ColorPicker {
public:
    // Records the start colour and the prompt and returns answer; an empty answer makes
    // SelectColor report no choice.
    std::optional<rt::Color> Pick(rt::Color start, const std::string& prompt) override
    {
        seen = start;
        this->prompt = prompt;
        return answer;
    }
    std::optional<rt::Color> answer;
    rt::Color seen;
    std::string prompt;
};

// With no answer SelectColor returns false and leaves the colour as it was; with an answer it
// returns true and writes it back, while the picker saw the old colour as its start. The local
// picker is unregistered at the end, so the registration does not outlive it.
TEST(ColorPicker, SelectColorAnswersTheChoiceOrLeavesTheColour)
{
    FakePicker picker;
    rt::SetColorPicker(&picker);
    rt::Color color = rt::RGB(214, 221, 229);
    EXPECT_FALSE(rt::SelectColor(color, "バックカラーを選択"));
    EXPECT_EQ(color, rt::RGB(214, 221, 229));
    EXPECT_EQ(picker.prompt, "バックカラーを選択");
    picker.answer = rt::RGB(1, 2, 3);
    EXPECT_TRUE(rt::SelectColor(color, ""));
    EXPECT_EQ(color, rt::RGB(1, 2, 3));
    EXPECT_EQ(picker.seen, rt::RGB(214, 221, 229));
    rt::SetColorPicker(nullptr);
}

} // namespace

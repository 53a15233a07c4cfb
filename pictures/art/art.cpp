/*
 * Draws the program's pictures in code rather than loading them: a static table maps each picture
 * name to a function that paints into a Graphics. DrawCataloguePicture looks up a catalogue
 * entry's name, makes a picture of the entry's width and height and runs the matching drawing on
 * it. WriteResources makes the target folder, then draws each entry and saves it as a PNG named
 * after its resource number, stopping at the first failure. Many faces have a matching mask
 * drawing, where black shows a pixel, white hides it and grey lets part of it show.
 */
#include "pictures/art/art.h"

#include <functional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rt/core/color.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"

namespace pictures::art {
namespace {

using rt::Color;
using rt::Graphics;
using rt::RGB;
using Points = std::vector<std::pair<int, int>>;

// Mask levels: black shows a pixel, white hides it. The resting look of a
// toolbar face lets about half of it show, the active look all of it.
constexpr Color SHOW = RGB(0, 0, 0);
constexpr Color HIDE = RGB(255, 255, 255);
// Used only by the resting toolbar masks (the btnmaskG entries); the active masks (btnmaskB) use
// SHOW.
constexpr Color RESTING = RGB(120, 120, 120);

// Same value as HIDE, but used for paint in faces, while HIDE is used only in masks.
constexpr Color WHITE = RGB(255, 255, 255);

// Every shape helper sets the fore colour itself, so no drawing depends on the colour a previous
// call left in the Graphics.
void fill(Graphics& g, Color c, int x, int y, int w, int h)
{
    g.SetForeColor(c);
    g.FillRect(x, y, w, h);
}

void line(Graphics& g, Color c, int x1, int y1, int x2, int y2)
{
    g.SetForeColor(c);
    g.DrawLine(x1, y1, x2, y2);
}

void polygon(Graphics& g, Color c, const Points& points)
{
    g.SetForeColor(c);
    g.FillPolygon(points);
}

void oval(Graphics& g, Color c, int x, int y, int w, int h)
{
    g.SetForeColor(c);
    g.FillOval(x, y, w, h);
}

void ring(Graphics& g, Color c, int x, int y, int w, int h)
{
    g.SetForeColor(c);
    g.DrawOval(x, y, w, h);
}

void outline(Graphics& g, Color c, int x, int y, int w, int h)
{
    g.SetForeColor(c);
    g.DrawRect(x, y, w, h);
}

void roundRect(Graphics& g, Color c, int x, int y, int w, int h, int arc)
{
    g.SetForeColor(c);
    g.FillRoundRect(x, y, w, h, arc, arc);
}

// Blends each channel linearly with integer division: step 0 gives `a`, step equal to `steps`
// gives `b`. For example, a red of 0 and 255 with step 1 of 2 gives 0 + 255 * 1 / 2 = 127.
Color mix(Color a, Color b, int step, int steps)
{
    // Guards the division when a one-row gradient passes steps 0, so such a gradient is just
    // `top`.
    if (steps <= 0)
        return a;
    auto part = [&](int from, int to) { return from + (to - from) * step / steps; };
    return RGB(part(a.Red, b.Red), part(a.Green, b.Green), part(a.Blue, b.Blue));
}

// Rows from `top` at y to `bottom` at y + h - 1.
void gradient(Graphics& g, int x, int y, int w, int h, Color top, Color bottom)
{
    // Using h - 1 as the step count makes the last row exactly `bottom`: with h 8, row 7 mixes at
    // 7 / 7.
    for (int row = 0; row < h; ++row)
        fill(g, mix(top, bottom, row, h - 1), x, y + row, w, 1);
}

// --- Folders (16 x 15) ------------------------------------------------------
// Every folder face shares one silhouette, foldermask6: a tab at the top left
// over a body with rounded corners. A special folder carries its glyph on the
// front flap, inside x 4..11, y 7..12.

struct FolderColors {
    Color edge;
    Color back;
    Color lip;
    Color frontTop;
    Color frontBottom;
    Color glyph;
};

// The fields are given in declaration order: edge, back, lip, frontTop, frontBottom, glyph.
constexpr FolderColors BLUE_FOLDER{RGB(46, 104, 170),  RGB(112, 166, 222), RGB(206, 230, 252),
                                   RGB(166, 208, 246), RGB(110, 168, 228), RGB(34, 84, 146)};
constexpr FolderColors GREY_FOLDER{RGB(118, 120, 124), RGB(170, 172, 176), RGB(232, 233, 235),
                                   RGB(210, 211, 214), RGB(176, 178, 182), RGB(96, 98, 102)};

void folderSilhouette(Graphics& g)
{
    // Hides the whole 16 x 15 area first, then shows the tab (x 1..7, y 1..3) and the rounded body
    // from row 3 to the bottom row 14.
    fill(g, HIDE, 0, 0, 16, 15);
    polygon(g, SHOW, {{1, 3}, {2, 1}, {6, 1}, {7, 3}});
    roundRect(g, SHOW, 0, 3, 16, 12, 4);
}

// The face is the edge colour wherever the silhouette's soft rim lets it
// show, so no light fringe appears around the icon.
void folder(Graphics& g, const FolderColors& c)
{
    // The back is inset one pixel from the edge colour, the lip is a single light row at y 5, and
    // the front gradient covers rows 6 to 13.
    fill(g, c.edge, 0, 0, 16, 15);
    fill(g, c.back, 2, 2, 4, 2);
    fill(g, c.back, 1, 4, 14, 10);
    fill(g, c.lip, 1, 5, 14, 1);
    gradient(g, 1, 6, 14, 8, c.frontTop, c.frontBottom);
}

using Glyph = std::function<void(Graphics&, Color glyph, Color light)>;

// The glyph gets the blue folder's glyph colour as ink and its front's top colour as the light
// colour, which glyphs use for cut-outs in their own shape.
std::function<void(Graphics&)> specialFolder(Glyph glyph)
{
    return [glyph = std::move(glyph)](Graphics& g) {
        folder(g, BLUE_FOLDER);
        glyph(g, BLUE_FOLDER.glyph, BLUE_FOLDER.frontTop);
    };
}

void applicationsGlyph(Graphics& g, Color c, Color)
{
    line(g, c, 5, 12, 8, 6);
    line(g, c, 8, 6, 11, 12);
    line(g, c, 6, 12, 8, 8);
    line(g, c, 6, 10, 10, 10);
}

void utilitiesGlyph(Graphics& g, Color c, Color light)
{
    oval(g, c, 8, 6, 5, 5);
    fill(g, light, 10, 6, 1, 2);
    line(g, c, 4, 12, 9, 7);
    line(g, c, 5, 12, 9, 8);
}

void systemGlyph(Graphics& g, Color c, Color light)
{
    // Four small teeth around the gear at top, bottom, left and right, then the disc and a light
    // hole in its middle.
    fill(g, c, 7, 6, 2, 1);
    fill(g, c, 7, 13, 2, 1);
    fill(g, c, 4, 9, 1, 2);
    fill(g, c, 11, 9, 1, 2);
    oval(g, c, 5, 7, 6, 6);
    oval(g, light, 7, 9, 2, 2);
}

void usersGlyph(Graphics& g, Color c, Color)
{
    oval(g, c, 4, 7, 3, 3);
    oval(g, c, 9, 7, 3, 3);
    roundRect(g, c, 3, 10, 5, 3, 2);
    roundRect(g, c, 8, 10, 5, 3, 2);
}

void libraryGlyph(Graphics& g, Color c, Color light)
{
    fill(g, c, 4, 7, 2, 6);
    fill(g, c, 7, 8, 2, 5);
    polygon(g, c, {{10, 8}, {11, 7}, {13, 12}, {12, 13}});
    fill(g, light, 4, 9, 2, 1);
    fill(g, light, 7, 10, 2, 1);
}

void developerGlyph(Graphics& g, Color c, Color)
{
    fill(g, c, 5, 7, 7, 2);
    fill(g, c, 4, 7, 1, 1);
    fill(g, c, 8, 9, 2, 4);
}

void sitesGlyph(Graphics& g, Color c, Color)
{
    ring(g, c, 5, 7, 6, 6);
    line(g, c, 8, 7, 8, 12);
    line(g, c, 5, 10, 10, 10);
}

void downloadsGlyph(Graphics& g, Color c, Color)
{
    fill(g, c, 7, 6, 2, 4);
    polygon(g, c, {{4, 10}, {11, 10}, {8, 13}, {7, 13}});
}

void desktopGlyph(Graphics& g, Color c, Color)
{
    outline(g, c, 4, 7, 8, 5);
    // The screen is white whatever colours are passed, so it stands out from the folder's front.
    fill(g, WHITE, 5, 8, 6, 3);
    fill(g, c, 7, 12, 2, 1);
}

void publicGlyph(Graphics& g, Color c, Color)
{
    line(g, c, 5, 10, 10, 7);
    line(g, c, 5, 10, 10, 12);
    oval(g, c, 4, 9, 3, 3);
    oval(g, c, 9, 6, 3, 3);
    oval(g, c, 9, 11, 3, 3);
}

void picturesGlyph(Graphics& g, Color c, Color)
{
    fill(g, WHITE, 4, 7, 8, 6);
    outline(g, c, 4, 7, 8, 6);
    polygon(g, c, {{5, 11}, {7, 9}, {9, 11}, {10, 10}, {11, 11}});
    fill(g, c, 9, 8, 1, 1);
}

void musicGlyph(Graphics& g, Color c, Color)
{
    oval(g, c, 4, 11, 3, 2);
    oval(g, c, 9, 10, 3, 2);
    fill(g, c, 6, 7, 1, 5);
    fill(g, c, 11, 6, 1, 5);
    polygon(g, c, {{6, 7}, {11, 6}, {11, 7}, {6, 8}});
}

void moviesGlyph(Graphics& g, Color c, Color light)
{
    fill(g, c, 4, 7, 8, 6);
    for (int y : {8, 11}) {
        fill(g, light, 5, y, 1, 1);
        fill(g, light, 10, y, 1, 1);
    }
    fill(g, light, 7, 8, 2, 4);
}

void documentsGlyph(Graphics& g, Color c, Color)
{
    fill(g, WHITE, 5, 7, 6, 6);
    outline(g, c, 5, 7, 6, 6);
    fill(g, c, 6, 9, 4, 1);
    fill(g, c, 6, 11, 3, 1);
}

// An alias: a small white card with a bent arrow, at the lower left.
void aliasGlyph(Graphics& g, Color, Color)
{
    // Ignores both passed colours and draws in a fixed dark ink; the card covers x 2..8, left of
    // the glyph band the other special folders keep to.
    const Color ink = RGB(30, 30, 30);
    fill(g, WHITE, 2, 8, 7, 6);
    outline(g, ink, 2, 8, 7, 6);
    line(g, ink, 4, 12, 6, 10);
    polygon(g, ink, {{5, 9}, {7, 9}, {7, 11}});
}

void padlockGlyph(Graphics& g, Color c, Color light)
{
    g.SetForeColor(c);
    // The shackle is an outlined round rect; the filled body starting at y 9 covers its lower
    // half.
    g.DrawRoundRect(6, 6, 4, 6, 4, 4);
    fill(g, c, 5, 9, 6, 4);
    fill(g, light, 7, 10, 2, 1);
}

// The home folder has a silhouette of its own: a house.
void homeSilhouette(Graphics& g)
{
    fill(g, HIDE, 0, 0, 16, 15);
    // The roof triangle runs from (0,7) up to a two-pixel peak at x 7..8, and the walls fill rows
    // 7 to 14.
    polygon(g, SHOW, {{0, 7}, {7, 0}, {8, 0}, {15, 7}});
    fill(g, SHOW, 2, 7, 12, 8);
}

void home(Graphics& g)
{
    const FolderColors& c = BLUE_FOLDER;
    fill(g, c.edge, 0, 0, 16, 15);
    polygon(g, RGB(86, 140, 205), {{2, 7}, {7, 2}, {8, 2}, {13, 7}});
    gradient(g, 3, 8, 10, 6, c.frontTop, c.frontBottom);
    // The door is drawn in the edge colour over the front gradient; the two white squares are
    // windows.
    fill(g, c.edge, 7, 10, 2, 4);
    fill(g, WHITE, 4, 9, 2, 2);
    fill(g, WHITE, 10, 9, 2, 2);
}

// The badge of a tab with mark 2: a red ribbon hanging over the folder's
// top right corner; its mask leaves only the ribbon.
const Points RIBBON = {{10, 0}, {14, 0}, {14, 10}, {12, 8}, {10, 10}};

void ribbon(Graphics& g)
{
    // Fills the whole picture dark red; only the ribbon shape comes through, as the ribbon mask
    // hides the rest.
    fill(g, RGB(168, 30, 30), 0, 0, 16, 15);
    // The brighter ribbon sits one pixel inside the RIBBON outline, so the dark red remains as its
    // border.
    polygon(g, RGB(214, 52, 48), {{11, 0}, {13, 0}, {13, 8}, {12, 7}, {11, 8}});
    fill(g, RGB(240, 120, 110), 11, 0, 1, 7);
}

void ribbonSilhouette(Graphics& g)
{
    fill(g, HIDE, 0, 0, 16, 15);
    polygon(g, SHOW, RIBBON);
}

// --- Volume (16 x 16) -------------------------------------------------------

void diskSilhouette(Graphics& g)
{
    fill(g, HIDE, 0, 0, 16, 16);
    // The disk shows only on rows 3 to 12 of its 16 x 16 square.
    roundRect(g, SHOW, 0, 3, 16, 10, 4);
}

void disk(Graphics& g)
{
    fill(g, RGB(86, 88, 94), 0, 0, 16, 16);
    gradient(g, 1, 4, 14, 8, RGB(236, 237, 240), RGB(166, 168, 174));
    fill(g, RGB(132, 134, 140), 1, 9, 14, 1);
    fill(g, RGB(110, 112, 118), 3, 10, 5, 1);
    // A small green light at the lower right of the drive.
    fill(g, RGB(56, 196, 92), 12, 10, 2, 1);
}

// --- File (16 x 16) ---------------------------------------------------------

const Points PAGE = {{2, 0}, {10, 0}, {14, 4}, {14, 15}, {2, 15}};

void fileSilhouette(Graphics& g)
{
    fill(g, HIDE, 0, 0, 16, 16);
    polygon(g, SHOW, PAGE);
}

void file(Graphics& g)
{
    fill(g, RGB(118, 118, 122), 0, 0, 16, 16);
    // The white page is one pixel inside PAGE, so the grey fill remains as the page's border.
    polygon(g, WHITE, {{3, 1}, {9, 1}, {13, 5}, {13, 14}, {3, 14}});
    // The folded corner: a light triangle with grey lines along its two inner edges.
    polygon(g, RGB(214, 214, 218), {{9, 1}, {9, 5}, {13, 5}});
    line(g, RGB(118, 118, 122), 9, 1, 9, 5);
    line(g, RGB(118, 118, 122), 9, 5, 13, 5);
    for (int y : {7, 9, 11})
        fill(g, RGB(168, 168, 174), 5, y, y == 11 ? 4 : 6, 1);
}

// --- List buttons (11 x 11, round) ------------------------------------------

void listButtonSilhouette(Graphics& g)
{
    // A round mask; the square faces below show only inside this 11 x 11 circle.
    fill(g, HIDE, 0, 0, 11, 11);
    oval(g, SHOW, 0, 0, 11, 11);
}

// The table makes three faces of each list button from this one shape, differing only in the face
// colour passed in.
std::function<void(Graphics&)> addButton(Color face)
{
    return [face](Graphics& g) {
        fill(g, face, 0, 0, 11, 11);
        fill(g, WHITE, 2, 5, 7, 1);
        fill(g, WHITE, 5, 2, 1, 7);
    };
}

std::function<void(Graphics&)> removeButton(Color face)
{
    return [face](Graphics& g) {
        fill(g, face, 0, 0, 11, 11);
        line(g, WHITE, 3, 3, 7, 7);
        line(g, WHITE, 7, 3, 3, 7);
    };
}

// --- The highlight behind a tab (32 x 22, stretched over the row) -----------

void selectRow(Graphics& g)
{
    // Drawn 32 wide; the top and bottom rows are one-pixel edge lines over the gradient.
    gradient(g, 0, 0, 32, 22, RGB(116, 164, 230), RGB(54, 106, 190));
    fill(g, RGB(92, 142, 214), 0, 0, 32, 1);
    fill(g, RGB(40, 86, 160), 0, 21, 32, 1);
}

// --- The pair of set buttons (36 x 17): delete left, add right --------------

void setButton(Graphics& g, int x, bool pressed)
{
    // Each button is 18 wide at `x`; the pressed look uses a darker gradient that lightens toward
    // the bottom, the raised look a near-white one.
    roundRect(g, RGB(138, 138, 140), x, 0, 18, 17, 6);
    if (pressed)
        gradient(g, x + 1, 1, 16, 15, RGB(168, 170, 174), RGB(202, 204, 208));
    else
        gradient(g, x + 1, 1, 16, 15, RGB(253, 253, 253), RGB(222, 222, 224));
}

// The parameters are add first, delete second, but delete is drawn on the left (x 0) and add on
// the right (x 18): adddellB2 is add pressed, adddellC2 delete pressed.
std::function<void(Graphics&)> setButtons(bool addPressed, bool deletePressed)
{
    return [=](Graphics& g) {
        const Color ink = RGB(58, 58, 60);
        fill(g, RGB(236, 236, 236), 0, 0, 36, 17);
        setButton(g, 0, deletePressed);
        setButton(g, 18, addPressed);
        // A minus on the left button, then a plus on the right from a horizontal bar and a
        // vertical one crossing at x 26.
        fill(g, ink, 5, 8, 7, 1);
        fill(g, ink, 23, 8, 7, 1);
        fill(g, ink, 26, 5, 1, 7);
    };
}

// --- Toolbar faces and masks (15 x 15) --------------------------------------
// Buttons 0 and 1 stand alone; buttons 2 to 5 touch and form one group, so
// copy is rounded on the left, move and alias are square and zip is rounded
// on the right. Each segment draws its left edge as the divider.

enum class Segment { Alone, First, Middle, Last };

// First rounds every corner, then squares its right half by filling x 7..14; Last squares its left
// half x 0..7. Only the outer corners of the group stay round.
void segmentShape(Graphics& g, Segment segment, Color level)
{
    fill(g, HIDE, 0, 0, 15, 15);
    switch (segment) {
    case Segment::Alone:
        roundRect(g, level, 0, 0, 15, 15, 6);
        break;
    case Segment::First:
        roundRect(g, level, 0, 0, 15, 15, 6);
        fill(g, level, 7, 0, 8, 15);
        break;
    case Segment::Middle:
        fill(g, level, 0, 0, 15, 15);
        break;
    case Segment::Last:
        roundRect(g, level, 0, 0, 15, 15, 6);
        fill(g, level, 0, 0, 8, 15);
        break;
    }
}

// `level` sets how much of the face shows: SHOW for the active masks, RESTING for the resting
// ones.
std::function<void(Graphics&)> buttonMask(Segment segment, Color level)
{
    return [=](Graphics& g) { segmentShape(g, segment, level); };
}

constexpr Color INK = RGB(52, 52, 56);
constexpr Color ACCENT = RGB(36, 100, 190);

using FaceGlyph = std::function<void(Graphics&)>;

std::function<void(Graphics&)> toolbarFace(Segment segment, FaceGlyph glyph)
{
    return [segment, glyph = std::move(glyph)](Graphics& g) {
        fill(g, RGB(126, 126, 130), 0, 0, 15, 15);
        // Column 0 stays grey as the divider. Alone and Last stop the gradient at x 13 to keep a
        // grey right border; First and Middle run to x 14, where the next segment's grey left
        // column borders them.
        const int right = segment == Segment::Alone || segment == Segment::Last ? 13 : 14;
        gradient(g, 1, 1, right, 13, RGB(252, 252, 252), RGB(206, 206, 210));
        glyph(g);
    };
}

void lockGlyph(Graphics& g)
{
    // A shackle outline, a filled body over its lower part, and a white keyhole.
    g.SetForeColor(INK);
    g.DrawRoundRect(5, 2, 5, 8, 4, 4);
    fill(g, INK, 4, 7, 7, 5);
    fill(g, WHITE, 7, 8, 1, 2);
}

void syncGlyph(Graphics& g)
{
    ring(g, ACCENT, 3, 3, 9, 9);
    // These two fills cut gaps in the ring in near-background greys, where the two arrowheads are
    // then drawn.
    fill(g, RGB(236, 236, 238), 10, 6, 3, 3);
    fill(g, RGB(226, 226, 228), 2, 6, 3, 3);
    polygon(g, ACCENT, {{9, 6}, {13, 6}, {11, 9}});
    polygon(g, ACCENT, {{2, 8}, {6, 8}, {4, 5}});
}

void trayGlyph(Graphics& g, Color c)
{
    line(g, c, 3, 8, 3, 11);
    line(g, c, 3, 11, 11, 11);
    line(g, c, 11, 8, 11, 11);
    line(g, c, 5, 9, 9, 9);
}

void emptyBoxGlyph(Graphics& g)
{
    // The empty box is a tray with a down arrow over it.
    trayGlyph(g, INK);
    fill(g, INK, 7, 2, 1, 4);
    polygon(g, INK, {{5, 5}, {9, 5}, {7, 7}});
}

void fullBoxGlyph(Graphics& g)
{
    // The full box is a white sheet drawn in the accent colour over a tray in the same colour.
    fill(g, WHITE, 5, 3, 5, 6);
    outline(g, ACCENT, 5, 3, 5, 6);
    fill(g, ACCENT, 6, 5, 3, 1);
    trayGlyph(g, ACCENT);
}

void copyGlyph(Graphics& g)
{
    fill(g, WHITE, 3, 2, 6, 8);
    outline(g, INK, 3, 2, 6, 8);
    fill(g, WHITE, 6, 5, 6, 8);
    outline(g, INK, 6, 5, 6, 8);
}

void moveGlyph(Graphics& g)
{
    fill(g, INK, 2, 6, 6, 3);
    polygon(g, INK, {{8, 3}, {12, 7}, {8, 11}});
}

void aliasArrowGlyph(Graphics& g)
{
    fill(g, INK, 3, 6, 2, 6);
    fill(g, INK, 3, 6, 6, 2);
    polygon(g, INK, {{9, 3}, {12, 6}, {12, 7}, {9, 10}});
}

void zipGlyph(Graphics& g)
{
    fill(g, WHITE, 3, 2, 9, 11);
    outline(g, INK, 3, 2, 9, 11);
    for (int y = 3; y <= 8; ++y)
        fill(g, INK, y % 2 == 0 ? 6 : 8, y, 1, 1);
    fill(g, INK, 6, 9, 3, 3);
    fill(g, WHITE, 7, 10, 1, 1);
}

// --- TovarinHelper ----------------------------------------------------------

void cancelIcon(Graphics& g)
{
    fill(g, WHITE, 0, 0, 14, 14);
    oval(g, RGB(146, 146, 150), 0, 0, 14, 14);
    // A cross two pixels thick.
    line(g, WHITE, 4, 4, 9, 9);
    // Each stroke is paired with one shifted a pixel down, which thickens the cross.
    line(g, WHITE, 4, 5, 8, 9);
    line(g, WHITE, 9, 4, 4, 9);
    line(g, WHITE, 9, 5, 5, 9);
}

void appIcon(Graphics& g)
{
    // A 32 x 32 icon: a blue rounded square framing a white list page with a small blue folder on
    // it.
    fill(g, WHITE, 0, 0, 32, 32);
    roundRect(g, RGB(30, 78, 150), 1, 1, 30, 30, 10);
    roundRect(g, RGB(58, 118, 200), 2, 2, 28, 28, 8);
    fill(g, RGB(20, 60, 120), 5, 6, 22, 20);
    fill(g, WHITE, 6, 7, 20, 18);
    fill(g, RGB(204, 222, 246), 6, 7, 7, 18);
    for (int y : {10, 14, 18})
        fill(g, RGB(58, 118, 200), 8, y, 3, 2);
    polygon(g, RGB(46, 104, 170), {{15, 12}, {16, 11}, {19, 11}, {20, 12}});
    roundRect(g, RGB(46, 104, 170), 15, 12, 9, 8, 2);
    gradient(g, 16, 14, 7, 5, RGB(166, 208, 246), RGB(110, 168, 228));
}

using Drawing = std::function<void(Graphics&)>;

// The table is a function-local static, built once on the first call. Its string_view keys point
// at string literals, which last for the whole program. Lookup is exact and case-sensitive.
const std::unordered_map<std::string_view, Drawing>& drawings()
{
    static const std::unordered_map<std::string_view, Drawing> table = {
        {"foldericon2", [](Graphics& g) { folder(g, BLUE_FOLDER); }},
        {"aliasfoldericon", specialFolder(aliasGlyph)},
        {"foldericon4", [](Graphics& g) { folder(g, GREY_FOLDER); }},
        {"folderrockicon2", specialFolder(padlockGlyph)},
        {"foldermask6", folderSilhouette},
        {"folderbookmarkicon3", ribbon},
        {"folderbookmarkiconmask4", ribbonSilhouette},
        {"diskicon2", disk},
        {"diskmask7", diskSilhouette},
        {"Applicationfoldericon", specialFolder(applicationsGlyph)},
        {"listaddicon4", addButton(RGB(150, 152, 158))},
        {"listaddicondown", addButton(RGB(78, 136, 214))},
        {"listaddicondownx", addButton(RGB(38, 80, 148))},
        {"listremoveicon3", removeButton(RGB(160, 160, 166))},
        {"listremoveicondown", removeButton(RGB(214, 78, 68))},
        {"listremoveicondownx", removeButton(RGB(146, 38, 32))},
        {"listbtniconmask", listButtonSilhouette},
        {"selectrowimage", selectRow},
        {"adddellA2", setButtons(false, false)},
        {"adddellB2", setButtons(true, false)},
        {"adddellC2", setButtons(false, true)},
        {"rockbtn", toolbarFace(Segment::Alone, lockGlyph)},
        {"Downloadsfoldericon", specialFolder(downloadsGlyph)},
        {"Usersfoldericon", specialFolder(usersGlyph)},
        {"Documentsfoldericon", specialFolder(documentsGlyph)},
        {"Picturesfoldericon", specialFolder(picturesGlyph)},
        {"UserHomefoldericon", home},
        {"UserHomefoldericonmask", homeSilhouette},
        {"Musicfoldericon", specialFolder(musicGlyph)},
        {"Desktopfoldericon", specialFolder(desktopGlyph)},
        {"Libraryfoldericon", specialFolder(libraryGlyph)},
        {"Moviesfoldericon", specialFolder(moviesGlyph)},
        {"Publicfoldericon", specialFolder(publicGlyph)},
        {"Sitesfoldericon", specialFolder(sitesGlyph)},
        {"Systemfoldericon", specialFolder(systemGlyph)},
        {"Developerfoldericon", specialFolder(developerGlyph)},
        {"boxbtn", toolbarFace(Segment::Alone, emptyBoxGlyph)},
        {"catchbtn", toolbarFace(Segment::Alone, fullBoxGlyph)},
        {"btnmaskG1", buttonMask(Segment::Alone, RESTING)},
        {"btnmaskB1", buttonMask(Segment::Alone, SHOW)},
        {"copybtn", toolbarFace(Segment::First, copyGlyph)},
        {"btnmaskG2", buttonMask(Segment::First, RESTING)},
        {"btnmaskB2", buttonMask(Segment::First, SHOW)},
        {"movebtn", toolbarFace(Segment::Middle, moveGlyph)},
        {"aliasbtn", toolbarFace(Segment::Middle, aliasArrowGlyph)},
        {"btnmaskG3", buttonMask(Segment::Middle, RESTING)},
        {"btnmaskB3", buttonMask(Segment::Middle, SHOW)},
        {"zipbtn", toolbarFace(Segment::Last, zipGlyph)},
        {"btnmaskB4", buttonMask(Segment::Last, SHOW)},
        {"btnmaskG4", buttonMask(Segment::Last, RESTING)},
        {"syncicon2", toolbarFace(Segment::Alone, syncGlyph)},
        {"Utilityfoldericon", specialFolder(utilitiesGlyph)},
        {"fileicon", file},
        {"fileiconmask3", fileSilhouette},
        {"cancelicon", cancelIcon},
        {"appicon2", appIcon},
    };
    return table;
}

} // namespace

std::shared_ptr<rt::Picture> DrawCataloguePicture(const CatalogueEntry& entry)
{
    // An unknown name returns null without making a picture.
    const auto found = drawings().find(entry.name);
    if (found == drawings().end())
        return nullptr;
    // The size comes from the entry, not the drawing; drawings paint at fixed coordinates and do
    // not scale to it.
    std::shared_ptr<rt::Picture> picture = rt::Picture::Create(entry.width, entry.height);
    // A failed Create also returns null, so WriteResources reports it the same way as an unknown
    // name.
    if (picture)
        found->second(picture->Graphics());
    return picture;
}

rt::Result<void> WriteResources(std::span<const CatalogueEntry> entries, const std::filesystem::path& folder)
{
    std::error_code error;
    // The error_code form does not throw, and a folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return rt::Error{"cannot create " + folder.string() + ": " + error.message(), error.value()};
    for (const CatalogueEntry& entry : entries) {
        const std::shared_ptr<rt::Picture> picture = DrawCataloguePicture(entry);
        if (!picture)
            return rt::Error{"no drawing for picture " + std::string(entry.name)};
        // The file is named by the entry's resource number, e.g. resource 128 becomes "128.png".
        // Files saved for earlier entries stay when a later one fails.
        rt::Result<void> saved = rt::SavePicture(*picture, folder / (std::to_string(entry.resource) + ".png"));
        if (!saved)
            return saved;
    }
    // An empty result means every entry was drawn and saved.
    return {};
}

} // namespace pictures::art

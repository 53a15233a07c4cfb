// Draws one PNG sheet of every picture in the programs' resources, so the
// art can be looked at: each picture with its resource number, name and
// size, as stored (three times its size), and faces with a mask also as the
// programs show them, over the companion window's colour. Toolbar faces show
// their resting and their active look.
//   picture_sheet OUTPUT.png TOVARIN_RESOURCES HELPER_RESOURCES
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "pictures/catalogue.h"
#include "rt/core/application.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "rt/ui/resourcefork.h"

namespace {

using pictures::CatalogueEntry;

// Each picture is drawn at SCALE times its catalogue size. A 15 x 15 toolbar face with three looks
// and 12-pixel gaps ends at 8 + 45 + 12 + 45 + 12 + 45 = 167 pixels into its cell's 272-pixel box.
// appicon2, at 96 pixels tall from y offset 44, ends at 140 of the box's 142.
constexpr int SCALE = 3;
constexpr int COLUMNS = 4;
// Each cell draws its frame 8 pixels smaller than its step, leaving a gap between neighbours. The
// sheet is 2 * 16 + 4 * 280 = 1152 pixels wide.
constexpr int CELL_WIDTH = 280;
constexpr int CELL_HEIGHT = 150;
constexpr int MARGIN = 16;
constexpr int HEADING = 40;
// Same values as palette::DESIGN_BACK. It fills behind each masked look so that the parts the mask
// hides show this colour rather than the cell's near-white.
constexpr rt::Color WINDOW_COLOR = rt::RGB(214, 221, 229);

// The active mask of each toolbar face; the resting one is its catalogue mask.
const std::map<std::string_view, std::string_view> ACTIVE_MASK = {
    {"rockbtn", "btnmaskB1"}, {"syncicon2", "btnmaskB1"}, {"boxbtn", "btnmaskB1"},   {"catchbtn", "btnmaskB1"},
    {"copybtn", "btnmaskB2"}, {"movebtn", "btnmaskB3"},   {"aliasbtn", "btnmaskB3"}, {"zipbtn", "btnmaskB4"},
};

// One program's catalogue with the resource folder its pictures are read from; the title heads
// that program's part of the sheet.
struct Section {
    std::string title;
    std::span<const CatalogueEntry> entries;
    rt::ResourceFork resources;
};

// Linear search by name. It returns nullptr when no entry has the name, which drawMasked treats as
// nothing to draw.
const CatalogueEntry* findEntry(std::span<const CatalogueEntry> entries, std::string_view name)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// The face as the programs show it with `maskName`'s picture in its mask,
// over the window colour, three times its size.
void drawMasked(rt::Graphics& g, const Section& section, const CatalogueEntry& entry, std::string_view maskName,
                int x, int y)
{
    // A mask name outside this section's catalogue gives no mask picture, so the masked look is
    // skipped and its spot left blank.
    const CatalogueEntry* maskEntry = findEntry(section.entries, maskName);
    std::shared_ptr<rt::Picture> face = section.resources.GetPicture(entry.resource);
    std::shared_ptr<rt::Picture> mask = maskEntry ? section.resources.GetPicture(maskEntry->resource) : nullptr;
    if (!face || !mask)
        return;
    // The mask picture goes into the face's Mask at 0,0, as PictureCatalogue::Get does when it
    // loads a face, so this look matches what the program shows.
    face->Mask()->Graphics().DrawPicture(mask, 0, 0);
    g.SetForeColor(WINDOW_COLOR);
    g.FillRect(x, y, entry.width * SCALE, entry.height * SCALE);
    g.DrawPicture(face, x, y, entry.width * SCALE, entry.height * SCALE);
}

// For example, copybtn gets the title "211  copybtn" and the detail "15 x 15, mask btnmaskG2",
// then its stored look, its look with btnmaskG2 and its look with btnmaskB2.
void drawCell(rt::Graphics& g, const Section& section, const CatalogueEntry& entry, int left, int top)
{
    g.SetForeColor(rt::RGB(250, 250, 250));
    g.FillRect(left, top, CELL_WIDTH - 8, CELL_HEIGHT - 8);
    g.SetForeColor(rt::RGB(200, 200, 204));
    g.DrawRect(left, top, CELL_WIDTH - 8, CELL_HEIGHT - 8);

    const std::shared_ptr<rt::Picture> picture = section.resources.GetPicture(entry.resource);
    g.SetBold(true);
    g.SetTextSize(13);
    g.SetForeColor(rt::RGB(20, 20, 20));
    g.DrawString(std::to_string(entry.resource) + "  " + std::string(entry.name), left + 8, top + 18);
    g.SetBold(false);
    g.SetTextSize(11);
    std::string detail = std::to_string(entry.width) + " x " + std::to_string(entry.height);
    detail += entry.mask.empty() ? ", no mask" : ", mask " + std::string(entry.mask);
    // A picture that is missing, or whose read size differs from the catalogue's, is reported in
    // red. A 16 x 16 read for a 16 x 15 folder icon shows "SIZE 16 x 16, wants 16 x 15, mask
    // foldermask6".
    if (!picture) {
        g.SetForeColor(rt::RGB(200, 0, 0));
        detail = "MISSING: " + detail;
    } else if (picture->Width() != entry.width || picture->Height() != entry.height) {
        g.SetForeColor(rt::RGB(200, 0, 0));
        detail = "SIZE " + std::to_string(picture->Width()) + " x " + std::to_string(picture->Height()) + ", wants "
                 + detail;
    } else {
        g.SetForeColor(rt::RGB(90, 90, 96));
    }
    g.DrawString(detail, left + 8, top + 34);
    // Without a picture there is nothing more to draw. A size mismatch still draws, into boxes
    // sized from the catalogue rather than from the picture.
    if (!picture)
        return;

    int x = left + 8;
    const int y = top + 44;
    g.DrawPicture(picture, x, y, entry.width * SCALE, entry.height * SCALE);
    x += entry.width * SCALE + 12;
    // Entries without a mask, the mask pictures themselves included, get only the stored look.
    if (!entry.mask.empty()) {
        drawMasked(g, section, entry, entry.mask, x, y);
        x += entry.width * SCALE + 12;
    }
    // Only the eight toolbar faces in ACTIVE_MASK get a third look; their resting look came from
    // entry.mask just above.
    if (const auto active = ACTIVE_MASK.find(entry.name); active != ACTIVE_MASK.end())
        drawMasked(g, section, entry, active->second, x, y);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: picture_sheet OUTPUT.png TOVARIN_RESOURCES HELPER_RESOURCES\n";
        return 2;
    }
    const std::filesystem::path output = argv[1];
    const std::vector<Section> sections = {
        {"Tovarin", pictures::TOVARIN_PICTURES, rt::ResourceFork(argv[2])},
        {"TovarinHelper", pictures::HELPER_PICTURES, rt::ResourceFork(argv[3])},
    };
    // Created before any Picture is made, since drawing needs the application object.
    rt::Application app(argc, argv);

    // Each section adds HEADING plus one CELL_HEIGHT per started row of COLUMNS. Tovarin's 54
    // entries take 14 rows and the helper's 2 take 1, so the height is 16 + 40 + 2100 + 40 + 150 =
    // 2346.
    int height = MARGIN;
    for (const Section& section : sections)
        height += HEADING + static_cast<int>((section.entries.size() + COLUMNS - 1) / COLUMNS) * CELL_HEIGHT;
    const std::shared_ptr<rt::Picture> sheet = rt::Picture::Create(2 * MARGIN + COLUMNS * CELL_WIDTH, height);
    rt::Graphics& g = sheet->Graphics();

    int top = MARGIN;
    int missing = 0;
    for (const Section& section : sections) {
        g.SetForeColor(rt::RGB(0, 0, 0));
        g.SetBold(true);
        g.SetTextSize(18);
        g.DrawString(section.title + " pictures (" + section.resources.Folder().string() + ")", MARGIN, top + 24);
        top += HEADING;
        // Cell i goes to column i % 4 and row i / 4, so entry 5 lands in column 1 of row 1.
        for (std::size_t i = 0; i < section.entries.size(); ++i) {
            const CatalogueEntry& entry = section.entries[i];
            // Missing pictures are counted but still given a cell, which then shows MISSING.
            if (!section.resources.GetPicture(entry.resource))
                ++missing;
            drawCell(g, section, entry, MARGIN + static_cast<int>(i % COLUMNS) * CELL_WIDTH,
                     top + static_cast<int>(i / COLUMNS) * CELL_HEIGHT);
        }
        top += static_cast<int>((section.entries.size() + COLUMNS - 1) / COLUMNS) * CELL_HEIGHT;
    }

    // The sheet is saved even when pictures are missing; the missing count only sets the exit
    // status to 1 afterwards.
    const rt::Result<void> saved = rt::SavePicture(*sheet, output);
    if (!saved) {
        std::cerr << "picture_sheet: " << saved.error().message << "\n";
        return 1;
    }
    std::cout << output.string() << "\n";
    if (missing > 0) {
        std::cerr << "picture_sheet: " << missing << " pictures missing\n";
        return 1;
    }
    return 0;
}

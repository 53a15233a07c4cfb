// tovarin-xshot: writes a PNG of the X screen named by $DISPLAY, or of a
// rectangle of it.
//   tovarin-xshot OUTPUT.png [LEFT TOP WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rt/core/application.h"
#include "rt/core/color.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/picturefile.h"
#include "xgrab.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 6) {
        std::fputs("usage: tovarin-xshot OUTPUT.png [LEFT TOP WIDTH HEIGHT]\n", stderr);
        return 2;
    }
    int rect[4] = {0, 0, 0, 0};
    for (int i = 0; argc == 6 && i < 4; ++i)
        rect[i] = std::atoi(argv[2 + i]);
    const char* display = std::getenv("DISPLAY");
    const xshot::Grab grab = xshot::GrabScreen(display ? display : "", rect[0], rect[1], rect[2], rect[3]);
    if (!grab.error.empty()) {
        std::fprintf(stderr, "tovarin-xshot: %s\n", grab.error.c_str());
        return 1;
    }

    // The picture is drawn off screen; the tool shows no window.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int appArgc = 1;
    rt::Application app(appArgc, argv);
    const std::shared_ptr<rt::Picture> picture = rt::Picture::Create(grab.width, grab.height);
    rt::Graphics& g = picture->Graphics();
    // Runs of one colour in a row as one rectangle: screens are mostly flat.
    for (int y = 0; y < grab.height; ++y) {
        const std::uint32_t* row = grab.pixels.data() + static_cast<std::size_t>(y) * grab.width;
        int x = 0;
        while (x < grab.width) {
            int end = x + 1;
            while (end < grab.width && row[end] == row[x])
                ++end;
            g.SetForeColor(rt::RGB((row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF, row[x] & 0xFF));
            g.FillRect(x, y, end - x, 1);
            x = end;
        }
    }
    if (rt::Result<void> saved = rt::SavePicture(*picture, argv[1]); !saved) {
        std::fprintf(stderr, "tovarin-xshot: %s\n", saved.error().message.c_str());
        return 1;
    }
    return 0;
}

#pragma once

// TovarinHelper's Window1 (namespace helper), its progress window; Tovarin's
// Window1 is the companion window (companion/window1.h). Shown only for an
// order whose Dialog is "YES", it shows the running order's progress bar and
// item name in place of the socket messages, and a cancel icon that ends the
// run with exit code 0. It never closes itself; it goes when the program quits. The
// application object owns it and makes it on first use.

#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/window.h"

namespace helper {

class AppCore;

class Window1 final : public rt::Window {
public:
    static constexpr int WIDTH = 398;
    static constexpr int HEIGHT = 68;

    // Makes the window and its controls, then opens it (shown at once).
    explicit Window1(AppCore& app);

    rt::ProgressBar& ProgressBar1() const { return *m_progressBar1; }
    rt::Canvas& Canvas1() const { return *m_canvas1; }
    rt::Canvas& Canvas2() const { return *m_canvas2; }
    rt::StaticText& StaticText1() const { return *m_staticText1; }

    // The opening step: an empty item name; a quarter of the main screen's
    // height down, centred across it.
    void Event_Open() override;

    // The cancel icon: a press is taken, so its release comes wherever the
    // pointer then is; the release ends the run.
    bool Canvas2_MouseDown(int x, int y);
    void Canvas2_MouseUp(int x, int y);

private:
    AppCore& m_app;
    rt::ProgressBar* m_progressBar1 = nullptr;
    rt::Canvas* m_canvas1 = nullptr;
    rt::Canvas* m_canvas2 = nullptr;
    rt::StaticText* m_staticText1 = nullptr;
};

} // namespace helper

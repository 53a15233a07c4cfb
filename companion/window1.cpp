#include "companion/window1.h"

#include "companion/geometry.h"
#include "rt/core/color.h"
#include "pictures/palette.h"

namespace tovarin {

namespace {

// The single companion window. A closed window stays here: closing it quits
// the program, and code that still reaches for it meanwhile (a timer tick
// before the loop ends) must find the same object, not a new window.
std::unique_ptr<Window1> g_window;

constexpr int DESIGN_WIDTH = 300;
constexpr int DESIGN_HEIGHT = 433;

} // namespace

Window1& Window1::Instance()
{
    if (!g_window) {
        // Stored before Open, so that the window's own Open handlers (and
        // whatever they call) reach this window through the accessor.
        g_window.reset(new Window1());
        g_window->Open();
    }
    return *g_window;
}

bool Window1::Exists()
{
    return g_window != nullptr;
}

void Window1::DestroyInstance()
{
    g_window.reset();
}

Window1::Window1()
{
    Layout();
    CreateControls();
}

Window1::~Window1()
{
    // The workers', timers' and socket's handlers use the window's fields
    // and controls: stop them first. The sections keep them until the
    // window's bases go, after the controls.
    killTreeWorkers();
    stopTimersAndSocket();
    // Controls go before the members they might reach.
    DestroyControls();
}

void Window1::Layout()
{
    SetFrame(FrameGlobalFloating);
    SetTitle("");
    SetBackColor(pictures::palette::DESIGN_BACK);
    SetCloseButton(true);
    SetResizeable(true);
    SetMaximizeButton(false);
    SetMinimizeButton(false);
    SetMinimumSize(COMPANION_SIZE_LIMITS.minWidth, COMPANION_SIZE_LIMITS.minHeight);
    SetMaximumSize(COMPANION_SIZE_LIMITS.maxWidth, COMPANION_SIZE_LIMITS.maxHeight);
    SetWidth(DESIGN_WIDTH);
    SetHeight(DESIGN_HEIGHT);
    SetVisible(true);
}

} // namespace tovarin

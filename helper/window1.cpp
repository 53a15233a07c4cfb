/*
 * Builds the helper's progress window at a fixed size in its constructor: an icon, a status line
 * over a progress bar, and a cancel picture beside the bar. It has no close, resize or maximize
 * button, and it opens at once. On opening it clears the status text and places itself a quarter
 * of the way down the first screen, centred across it. Releasing the mouse on the cancel picture
 * ends the run through the app object.
 */
#include "helper/window1.h"

#include "app/common/menubar1.h"
#include "helper/appcore.h"
#include "pictures/helperpictures.h"
#include "rt/core/screen.h"

namespace helper {

Window1::Window1(AppCore& app)
    : m_app(app)
{
    SetFrame(FrameDocument);
    SetTitle("");
    SetBackColor(rt::RGB(255, 255, 255));
    SetCloseButton(false);
    SetResizeable(false);
    SetMinimizeButton(true);
    SetMaximizeButton(false);
    SetWidth(WIDTH);
    SetHeight(HEIGHT);
    SetMenuBar(&shared::MenuBar1Instance());

    m_progressBar1 = &AddControl<rt::ProgressBar>("ProgressBar1");
    m_progressBar1->SetBounds(62, 27, 298, 16);
    m_progressBar1->SetMaximum(0);
    m_progressBar1->SetValue(0);

    m_canvas1 = &AddControl<rt::Canvas>("Canvas1");
    m_canvas1->SetBounds(14, 18, 32, 32);
    // The picture items load the window's two pictures on its first creation.
    m_canvas1->SetBackdrop(pictures::appicon2());

    m_canvas2 = &AddControl<rt::Canvas>("Canvas2");
    m_canvas2->SetBounds(370, 26, 14, 14);
    m_canvas2->SetBackdrop(pictures::cancelicon());
    m_canvas2->MouseDown = [this](int x, int y) { return Canvas2_MouseDown(x, y); };
    m_canvas2->MouseUp = [this](int x, int y) { Canvas2_MouseUp(x, y); };

    m_staticText1 = &AddControl<rt::StaticText>("StaticText1");
    m_staticText1->SetBounds(62, 9, 295, 16);
    m_staticText1->SetTextFont("System");
    m_staticText1->SetTextSize(11);
    m_staticText1->SetTextColor(rt::RGB(0, 0, 0));
    m_staticText1->SetTextAlign(rt::StaticText::AlignLeft);

    // Opened from the constructor, so the window shows as soon as it is built.
    Open();
}

void Window1::Event_Open()
{
    StaticText1().SetText("");
    const rt::ScreenInfo screen = rt::Screen(0);
    SetTop(screen.Height / 4);
    // Half of the width the screen leaves beside the window goes to its left, which centres it
    // across the screen.
    SetLeft((screen.Width - WIDTH) / 2);
}

bool Window1::Canvas2_MouseDown(int, int)
{
    return true;
}

void Window1::Canvas2_MouseUp(int, int)
{
    // Straight to the quit, without App.cancelFlg: the order in hand stops
    // all the same, since the engines stop on any quit.
    m_app.CancelExecute();
}

} // namespace helper

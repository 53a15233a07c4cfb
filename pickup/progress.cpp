// The progress display of the toolbar row, the view of the section's run
// (pickup/operationrun.h): the progress bar and the cancel button take the
// status text's place while an operation runs. The socket's events go to
// the run, which reads TovarinHelper's messages (app/common/progressmessage.h).

#include "pickup/window1pickup.h"

#include <algorithm>

#include "app/core/workers.h"
#include "rt/core/timer.h"
#include "rt/io/ipcsocket.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/window.h"

namespace tovarin {

namespace {

// The design places of the toolbar's progress display, held to the window's
// left edge: the bar from x 117, 60 wide, then a 4-pixel gap and the
// 11-pixel cancel button at x 181, which ends on the right edge of a window
// 192 wide.
constexpr int BAR_LEFT = 117;
constexpr int BAR_WIDTH = 60;
constexpr int CANCEL_LEFT = 181;
constexpr int CANCEL_SIZE = 11;
constexpr int BAR_TO_CANCEL = CANCEL_LEFT - (BAR_LEFT + BAR_WIDTH);

} // namespace

void Window1Pickup::PlaceProgressDisplay()
{
    // In a narrower window (down to its least width, 135) the cancel button
    // keeps to the right edge inside it and the bar gives up the width, so
    // an operation can always be cancelled; from 192 on both keep their
    // design places (docs/decisions.md, "The cancel button stays inside a
    // narrow window").
    const int cancelLeft = std::min(CANCEL_LEFT, sectionWindow().Width() - CANCEL_SIZE);
    Canvas5->SetLeft(cancelLeft);
    ProgressBar1->SetLeft(BAR_LEFT);
    ProgressBar1->SetWidth(std::clamp(cancelLeft - BAR_TO_CANCEL - BAR_LEFT, 0, BAR_WIDTH));
}

void Window1Pickup::myIPCSocket1_Connected()
{
    m_run.Connected();
}

void Window1Pickup::myIPCSocket1_DataAvailable()
{
    m_run.DataAvailable();
}

void Window1Pickup::myIPCSocket1_Error()
{
    m_run.SocketError();
}

void Window1Pickup::ShowHandingOver()
{
    StaticText3->SetVisible(false);
    ProgressBar1->SetMaximum(0);
    ProgressBar1->SetVisible(true);
    ProgressBar1->Refresh();
}

void Window1Pickup::ShowProgressDisplay()
{
    Canvas5->SetVisible(true);
    ProgressBar1->SetVisible(true);
    StaticText3->SetVisible(false);
}

void Window1Pickup::ShowProgress(int total, int current)
{
    Canvas5->SetVisible(true);
    ProgressBar1->SetVisible(true);
    // Maximum first, so the value always lies within the range it is set in.
    ProgressBar1->SetMaximum(total);
    ProgressBar1->SetValue(current);
    StaticText3->SetVisible(false);
    // Re-arms the watchdog: it turns the bar busy once messages stop.
    Timer2->SetMode(rt::Timer::ModeSingle);
}

void Window1Pickup::HideProgressControls()
{
    ProgressBar1->SetVisible(false);
    Canvas5->SetVisible(false);
}

// The watchdog keeps running; with the bar hidden it does nothing.
void Window1Pickup::ShowEnd(bool cannot)
{
    ProgressBar1->SetMaximum(0);
    ProgressBar1->SetValue(0);
    Canvas5->SetVisible(false);
    ProgressBar1->SetVisible(false);
    if (cannot)
        StaticText3->SetText(CANNOT_TEXT);
    StaticText3->SetVisible(true);
}

myIPCSocket& Window1Pickup::RunSocket()
{
    return *myIPCSocket1;
}

} // namespace tovarin

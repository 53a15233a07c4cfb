// The progress display of the toolbar row, fed by TovarinHelper's messages
// on myIPCSocket1: the progress bar and the cancel button take the status
// text's place while an operation runs. Messages end with a NUL
// (app/common/progressmessage.h): a read may hold several, applied in order
// (of a run of progress reports only the last, which sets all the others
// would), or part of one, kept in `ipcReceived` until its end arrives.

#include "pickup/window1pickup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/common/progressmessage.h"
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

void showProgress(Window1Pickup& w, bool shown)
{
    w.Canvas5->SetVisible(shown);
    w.ProgressBar1->SetVisible(shown);
    w.StaticText3->SetVisible(!shown);
}

// The end of an operation: the bar back to 0/0 and hidden, the status text
// shown again with what it held. The watchdog keeps running; with the bar
// hidden it does nothing.
void resetProgress(Window1Pickup& w)
{
    w.ProgressBar1->SetMaximum(0);
    w.ProgressBar1->SetValue(0);
    showProgress(w, false);
}

// Neither the end message, nor a failure, nor the text that applyMessage
// ignores.
bool isProgressReport(const std::string& message)
{
    return message != shared::END_MESSAGE && message != shared::ORDER_TEXT
           && !message.starts_with(shared::FAILURE_PREFIX);
}

void applyMessage(Window1Pickup& w, const std::string& message)
{
    if (message == shared::ORDER_TEXT)
        return;
    const shared::ProgressReport report = shared::ReadProgressMessage(message);
    if (report.failed) {
        w.ipcItemFailed = true;
        return;
    }
    if (report.end) {
        w.helperRunSettled = true;
        resetProgress(w);
        // An item that was not carried out whole is told as a refusal is.
        if (w.ipcItemFailed)
            w.StaticText3->SetText(CANNOT_TEXT);
        w.ipcItemFailed = false;
        return;
    }
    w.Canvas5->SetVisible(true);
    w.ProgressBar1->SetVisible(true);
    // Maximum first, so the value always lies within the range it is set in.
    w.ProgressBar1->SetMaximum(report.total);
    w.ProgressBar1->SetValue(report.current);
    w.StaticText3->SetVisible(false);
    // Re-arms the watchdog: it turns the bar busy once messages stop.
    w.Timer2->SetMode(rt::Timer::ModeSingle);
}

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
    // A new connection starts with a new message.
    ipcReceived.clear();
    ipcItemFailed = false;
    showProgress(*this, true);
}

void Window1Pickup::myIPCSocket1_DataAvailable()
{
    const std::vector<std::string> messages = shared::TakeMessages(ipcReceived, myIPCSocket1->ReadAll());
    // A progress message that another one follows in the same read sets
    // nothing that the later one does not set again, and no event is
    // handled between them, so the user sees only the last: of a run of
    // them only that one is applied. TovarinHelper sends its reports in
    // batches, hundreds in one read.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i + 1 < messages.size() && isProgressReport(messages[i]) && isProgressReport(messages[i + 1]))
            continue;
        applyMessage(*this, messages[i]);
    }
}

void Window1Pickup::myIPCSocket1_Error()
{
    // An unfinished message of a connection that ended never completes.
    ipcReceived.clear();
    resetProgress(*this);
    // The helper's connection went before its end message came.
    if (!helperRunSettled && myIPCSocket1->LastErrorCode() == rt::IPCSocket::LostConnection)
        EndSilentRun();
}

} // namespace tovarin

// The pick-up box's controls, timers and socket: made here with their start
// properties and bound to the section's handlers. The controls live in the
// window's holder; the socket and the two timers, which are not controls,
// are kept here. Positions are those of the 300 x 433 design size; the
// window's layout places the section when it opens.

#include "pickup/window1pickup.h"

#include <array>
#include <memory>
#include <utility>

#include "app/common/handoff.h"
#include "app/core/workers.h"
#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/core/color.h"
#include "rt/core/timer.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/window.h"

namespace tovarin {

namespace {

constexpr rt::Color STATUS_TEXT = rt::RGB(101, 101, 101);

// The toolbar buttons' left edges, by index.
constexpr std::array<int, 6> TOOLBAR_LEFTS = {6, 32, 49, 64, 79, 94};

} // namespace

struct Window1Pickup::OwnedParts {
    std::unique_ptr<myIPCSocket> socket;
    std::unique_ptr<rt::Timer> listRepaint;
    std::unique_ptr<rt::Timer> watchdog;
};

void Window1Pickup::OwnedPartsDeleter::operator()(OwnedParts* parts) const
{
    delete parts;
}

void Window1Pickup::createPickupControls(rt::Window& window)
{
    createTimersAndSocket();
    // The toolbar buttons, one control array; each handler learns the raising
    // button's index.
    const std::array<std::shared_ptr<rt::Picture>, 6> faces = {
        pictures::rockbtn(), pictures::boxbtn(),   pictures::copybtn(),
        pictures::movebtn(), pictures::aliasbtn(), pictures::zipbtn(),
    };
    for (int i = 0; i < 6; ++i) {
        auto& c = window.AddControl<rt::Canvas>("Canvas3", i);
        c.SetBackdrop(faces[i]);
        c.SetBounds(TOOLBAR_LEFTS[i], 413, 15, 15);
        c.SetLocks(true, false, false, true);
        c.MouseDown = [this, i](int x, int y) { return Canvas3_MouseDown(i, x, y); };
        c.MouseUp = [this, i](int x, int y) { Canvas3_MouseUp(i, x, y); };
        c.Open = [this, i] { Canvas3_Open(i); };
        c.MouseEnter = [this, i] { Canvas3_MouseEnter(i); };
        c.MouseExit = [this, i] { Canvas3_MouseExit(i); };
        Canvas3[i] = &c;
    }
    {
        auto& c = window.AddControl<rt::StaticText>("StaticText3");
        c.SetBounds(114, 416, 176, 16);
        c.SetLocks(true, false, false, true);
        c.SetText("");
        c.SetTextAlign(rt::StaticText::AlignLeft);
        c.SetTextColor(STATUS_TEXT);
        c.SetTextFont("System");
        c.SetTextSize(10);
        StaticText3 = &c;
    }
    // Made after the controls it covers, so that it lies above them.
    {
        auto& c = window.AddControl<myListView>("Canvas4");
        c.SetBounds(508, 341, 100, 100);
        c.SetLocks(true, true, true, true);
        c.SetVisible(false);
        c.endOfScroll = false;
        c.MouseDown = [this](int x, int y) { return Canvas4_MouseDown(x, y); };
        c.MouseUp = [this](int x, int y) { Canvas4_MouseUp(x, y); };
        c.MouseMove = [this](int x, int y) { Canvas4_MouseMove(x, y); };
        c.MouseEnter = [this] { Canvas4_MouseEnter(); };
        c.MouseExit = [this] { Canvas4_MouseExit(); };
        Canvas4 = &c;
    }
    {
        auto& c = window.AddControl<rt::Canvas>("Canvas5");
        c.SetBackdrop(pictures::listremoveicon3());
        c.SetBounds(181, 415, 11, 11);
        c.SetLocks(true, false, false, true);
        c.SetVisible(false);
        c.MouseDown = [this](int x, int y) { return Canvas5_MouseDown(x, y); };
        c.MouseUp = [this](int x, int y) { Canvas5_MouseUp(x, y); };
        Canvas5 = &c;
    }
    {
        auto& c = window.AddControl<rt::ProgressBar>("ProgressBar1");
        c.SetBounds(117, 415, 60, 15);
        c.SetLocks(true, false, false, true);
        c.SetVisible(false);
        c.SetValue(0);
        c.SetMaximum(100);
        ProgressBar1 = &c;
    }
}

void Window1Pickup::createTimersAndSocket()
{
    m_owned.reset(new OwnedParts);
    {
        // The local socket to TovarinHelper, in the private runtime folder.
        auto socket = std::make_unique<myIPCSocket>();
        if (const rt::Result<std::string> path = shared::SocketPath(); path.ok())
            socket->SetPath(path.value());
        socket->SetDataAvailableHandler([this] { myIPCSocket1_DataAvailable(); });
        socket->SetErrorHandler([this] { myIPCSocket1_Error(); });
        socket->SetConnectedHandler([this] { myIPCSocket1_Connected(); });
        myIPCSocket1 = socket.get();
        m_owned->socket = std::move(socket);
    }
    {
        auto timer = std::make_unique<rt::Timer>();
        timer->SetMode(rt::Timer::ModeOff);
        timer->SetPeriod(200);
        timer->SetActionHandler([this] { Timer1_Action(); });
        Timer1 = timer.get();
        m_owned->listRepaint = std::move(timer);
    }
    {
        auto timer = std::make_unique<rt::Timer>();
        timer->SetMode(rt::Timer::ModeOff);
        timer->SetPeriod(5000);
        timer->SetActionHandler([this] { Timer2_Action(); });
        Timer2 = timer.get();
        m_owned->watchdog = std::move(timer);
    }
}

void Window1Pickup::stopTimersAndSocket()
{
    if (!m_owned)
        return;
    for (rt::Timer* timer : {m_owned->listRepaint.get(), m_owned->watchdog.get()}) {
        if (timer)
            timer->SetMode(rt::Timer::ModeOff);
    }
    if (m_owned->socket)
        m_owned->socket->Close();
}

} // namespace tovarin

#pragma once

// Tells when X shows one of the program's windows elsewhere or at another
// size, shows it at all (mapped), a window manager frames it anew, or holds
// it iconic or brings it back: a window manager may place, tile or resize a
// window whatever it asked for, and tell it only by a ConfigureNotify that
// Qt does not always follow (a request a tiling manager refuses leaves Qt
// believing the size asked for), or by none at all (a new frame). The watch
// sees the X events before Qt does and calls `changed` on the next pass of
// the event loop, once Qt has taken them in. It does nothing off X. Its
// source includes no rt header (xcb's names, as in standin/xfocus.h).

#include <cstdint>
#include <functional>
#include <memory>

#include <optional>

#include <QAbstractNativeEventFilter>
#include <QRect>
#include <QWindow>

class QObject;

namespace standin {

// Where X shows `window` now: its place on the screen (translated to the
// root window, so a window manager's frame or border around it counts) and
// the size X gave it; none off X or when it cannot be read.
std::optional<QRect> ShownGeometry(WId window);
// Whether X shows `window` nowhere now: it is not viewable (not mapped yet,
// or inside a frame not mapped yet), so where it stands is no place on the
// screen (a window manager framing it may have it at the frame's first
// place, openbox: 0,0, until it moves the frame). False off X.
bool ShownNowhere(WId window);
// Has Qt take `shown` as the geometry of `window`, as it takes a window
// manager's report of a move (a synthetic ConfigureNotify sent to the
// window itself), without asking X to place the window anywhere; the
// widget, which paints `painted`, then paints the size shown.
void TakeShownGeometry(WId window, const QRect& shown, const QRect& painted);
// The width of the border X draws around `window` itself (a window manager
// that does not reparent, bspwm, sets it on the window): a position asked
// for is that of the border's outer corner, so the content lands this far
// right of and below it. 0 off X.
int BorderWidth(WId window);
// True when the window manager holds `window` iconic (ICCCM's WM_STATE):
// minimised as X shows it, whether or not Qt took it so (Qt does not where
// the manager lists _NET_WM_STATE_HIDDEN as supported and sets it not, as
// cwm does). False off X.
bool ShownIconic(WId window);

class FrameWatch final : public QAbstractNativeEventFilter {
public:
    // Installs itself on the application while it lives.
    explicit FrameWatch(std::function<void()> changed);
    ~FrameWatch() override;
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void schedule();

    std::function<void()> m_changed;
    std::unique_ptr<QObject> m_context; // owns the queued call
    std::uint32_t m_frameExtentsAtom = 0;
    std::uint32_t m_wmStateAtom = 0;
    bool m_pending = false;
    bool m_installed = false;
};

} // namespace standin

#pragma once

// Tells when a window manager frames one of the program's windows anew. Qt
// learns the new frame margins (from the reparenting, or from the
// _NET_FRAME_EXTENTS property) without raising any event, and the window
// itself stays where it was put, so a window whose bounds are its whole
// outer rectangle would keep its frame outside them. The watch sees the X
// events before Qt does and calls `changed` on the next pass of the event
// loop, once Qt has taken them in. It does nothing off X. Its source
// includes no rt header (xcb's names, as in standin/xfocus.h).

#include <cstdint>
#include <functional>
#include <memory>

#include <QAbstractNativeEventFilter>

class QObject;

namespace standin {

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
    bool m_pending = false;
    bool m_installed = false;
};

} // namespace standin

#pragma once

// The bridge as a program: joins the X watch, the bus side and the state,
// serves "MACS" and "sevs" over the per-user sockets from the state, and
// keeps the sidebar width from the file manager's own setting where it
// keeps one (read once and then followed by one `gsettings monitor`, never a
// process per event). Owned by main; everything on the event loop.

#include <memory>
#include <string>

#include "bridge/bridgestate.h"
#include "bridge/busside.h"
#include "bridge/filemanager.h"
#include "bridge/xwatch.h"
#include "rt/ae/appleeventserver.h"
#include "rt/core/result.h"

class QProcess;
class QSocketNotifier;

namespace bridge {

class BridgeProgram final : public Requests {
public:
    explicit BridgeProgram(const FileManagerTraits& traits);
    ~BridgeProgram() override;
    BridgeProgram(const BridgeProgram&) = delete;
    BridgeProgram& operator=(const BridgeProgram&) = delete;

    BridgeState& state() { return m_state; }

    // Connects to X and the session bus, and listens for the events. The
    // error names what is missing and what to do.
    rt::Result<void> Start();
    // Called when the X server has gone (the program ends).
    void SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // Requests
    bool OpenInWindow(XId xid, const std::string& objectPath, const std::string& uri) override;
    bool OpenNewWindow(const std::string& uri) override;
    bool Reveal(const std::string& uri) override;
    bool ShowInfo(const std::string& uri) override;
    bool Activate(XId xid) override;
    bool MoveWindow(XId xid, const standin::Bounds& bounds) override;

private:
    void followSidebarSetting();
    void takeSidebarLine(const std::string& line);

    FileManagerTraits m_traits;
    BridgeState m_state;
    std::unique_ptr<BusSide> m_bus;
    std::unique_ptr<XWatch> m_x;
    std::unique_ptr<QSocketNotifier> m_xNotifier;
    std::unique_ptr<rt::AppleEventServer> m_finderServer;
    std::unique_ptr<rt::AppleEventServer> m_systemEventsServer;
    std::unique_ptr<QProcess> m_sidebarRead;
    std::unique_ptr<QProcess> m_sidebarMonitor;
    std::function<void()> m_quit;
};

} // namespace bridge

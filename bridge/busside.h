#pragma once

// The bridge on the person's session bus (D-Bus): it owns
// com.varnoke.TovarinBridge and takes the extension's pushes there
// (Location, Selection, WindowClosed, SidePane: from the extension's current owner of
// com.varnoke.TovarinExtension.<fm> only, any other sender is refused with
// ...Error.NotTheExtension), follows org.freedesktop.FileManager1's
// OpenWindowsWithLocations and its PropertiesChanged, watches who owns the
// file manager's names (NameOwnerChanged), and carries the requests to the
// file manager. The protocol is docs/platform.md's, "The bridge".
//
// Nothing here waits for the file manager: a call whose answer matters
// (State, the property, OpenLocation) is asynchronous with a deadline, and a
// request whose answer does not (ShowFolders, which some file managers hold
// until a dialog closes) is sent without asking for one. Calls go to the
// file manager's own unique name and never start a program: a
// FileManager1 owned by another program is never asked.

#include <cstdint>
#include <memory>
#include <string>

#include <QDBusConnection>

#include "bridge/bridgestate.h"
#include "bridge/filemanager.h"
#include "rt/core/result.h"

namespace bridge {

inline constexpr const char* BRIDGE_NAME = "com.varnoke.TovarinBridge";
inline constexpr const char* BRIDGE_PATH = "/com/varnoke/TovarinBridge";
inline constexpr const char* BRIDGE_INTERFACE = "com.varnoke.TovarinBridge1";
inline constexpr const char* NOT_THE_EXTENSION = "com.varnoke.TovarinBridge1.Error.NotTheExtension";
inline constexpr const char* EXTENSION_NAME_PREFIX = "com.varnoke.TovarinExtension.";
inline constexpr const char* EXTENSION_PATH = "/com/varnoke/TovarinExtension";
inline constexpr const char* EXTENSION_INTERFACE = "com.varnoke.TovarinExtension1";
inline constexpr const char* FILE_MANAGER1 = "org.freedesktop.FileManager1";
inline constexpr const char* FILE_MANAGER1_PATH = "/org/freedesktop/FileManager1";

class BusSide final {
public:
    // How long an answer is waited for, in the background.
    struct Deadlines {
        int stateMs = 2000;
        int callMs = 1000;
    };

    BusSide(const FileManagerTraits& traits, QDBusConnection connection, Deadlines deadlines);
    ~BusSide();
    BusSide(const BusSide&) = delete;
    BusSide& operator=(const BusSide&) = delete;

    // Exports the bridge's object, owns its name and starts following the
    // file manager's names, telling `state` everything. Fails when the bus
    // cannot be reached or another bridge owns the name.
    rt::Result<void> Start(BridgeState& state);

    // The requests (Requests' bus half). False when the file manager is not
    // on the bus or offers no way.
    bool OpenInWindow(XId xid, const std::string& objectPath, const std::string& uri);
    bool OpenNewWindow(const std::string& uri);
    bool Reveal(const std::string& uri);
    bool ShowInfo(const std::string& uri);

    // The unique names that own the extension's name and the file manager's
    // own, "" when none.
    std::string ExtensionOwner() const;
    std::string FileManagerOwner() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace bridge

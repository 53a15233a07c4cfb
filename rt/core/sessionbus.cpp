/*
 * Decides whether a D-Bus session bus exists and otherwise disables libdbus autolaunch via the
 * environment.
 */
#include "rt/core/sessionbus.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace rt {

bool SessionBusKnown()
{
    // A non-empty address decides alone.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address) != NO_SESSION_BUS;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return false;
    struct stat st {};
    const std::string socket = std::string(runtime) + "/bus";
    // lstat, so a symlink does not count; the socket must belong to the effective user.
    return ::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

void KeepFromLaunchingSessionBus()
{
    if (!SessionBusKnown())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", NO_SESSION_BUS, 1);
}

} // namespace rt

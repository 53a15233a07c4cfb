#pragma once

// The D-Bus session bus, as far as a program of ours may start anything on
// it. libdbus, which Qt loads for its accessibility bridge, its probe for a
// global menu and its input methods, starts a session bus of its own when
// it knows none (X11 autolaunch: `dbus-launch --autolaunch` and a
// dbus-daemon left running after the program, and the bus's address written
// under ~/.dbus/session-bus in the person's home). None of our programs asks
// for that, so the application object keeps it from happening
// (KeepFromLaunchingSessionBus) before Qt starts; a session bus that is
// there is used as it is (docs/platform.md, "The session bus").

#include <string>

namespace rt {

// The address that tells libdbus (and GDBus) that there is no session bus:
// a connection to it fails at once, starting nothing.
inline constexpr const char* NO_SESSION_BUS = "disabled:";

// Whether a session bus is there to be used: DBUS_SESSION_BUS_ADDRESS names
// one (anything but NO_SESSION_BUS), or the user's bus socket
// $XDG_RUNTIME_DIR/bus is a socket owned by this user (libdbus finds it on
// its own). An X11 autolaunch bus is not one.
bool SessionBusKnown();

// Without a known session bus, sets DBUS_SESSION_BUS_ADDRESS to
// NO_SESSION_BUS for this process and the programs it starts; with one,
// changes nothing. Call before anything may connect (the application object
// does, before Qt starts).
void KeepFromLaunchingSessionBus();

} // namespace rt

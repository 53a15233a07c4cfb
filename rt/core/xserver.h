#pragma once

#include <string>

namespace rt {

// Why a program cannot open a connection to the X server named `display`
// (empty: the one $DISPLAY names), as one line saying what failed and what
// to do about it; empty when the server takes the connection. The lines:
// no DISPLAY set, a name that is no X display, a server that cannot be
// reached, a server that refuses the connection (its reason and the
// XAUTHORITY to set), a screen the server does not have.
std::string XServerProblem(const std::string& display = {});

// Whether Qt, started with these arguments and the environment as it is,
// takes the X platform (xcb): QT_QPA_PLATFORM or -platform name it alone, or
// neither names a platform outside a Wayland session. The display Qt then
// connects to (its -display argument, else $DISPLAY) goes to `display`.
bool StartsOnX(int argc, char** argv, std::string& display);

} // namespace rt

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

// XServerProblem's look, with the connection it made kept open until this
// goes (or release). A program's start holds it while its own connection
// is made: an X server started without -noreset starts itself again when
// its last client leaves and drops every connection it is still setting up
// then, so a probe that left before the program connected would hand the
// program's own connection to that reset. A connection that the server
// drops without a word (a reset in progress as the first client left) is
// tried again a few times before it counts as a server that is not there.
class XServerProbe final {
public:
    explicit XServerProbe(const std::string& display = {});
    ~XServerProbe();
    XServerProbe(const XServerProbe&) = delete;
    XServerProbe& operator=(const XServerProbe&) = delete;

    // Empty when the server took the connection, else XServerProblem's line.
    const std::string& problem() const { return m_problem; }
    // Closes the connection now.
    void release();

private:
    void* m_connection = nullptr; // the xcb connection held, when taken
    std::string m_problem;
};

// Whether Qt, started with these arguments and the environment as it is,
// takes the X platform (xcb): QT_QPA_PLATFORM or -platform name it alone, or
// neither names a platform outside a Wayland session. The display Qt then
// connects to (its -display argument, else $DISPLAY) goes to `display`.
bool StartsOnX(int argc, char** argv, std::string& display);

} // namespace rt

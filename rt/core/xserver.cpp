#include "rt/core/xserver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace rt {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// libxcb writes the server's reason for turning a connection away straight
// to descriptor 2. It is caught here, to become part of the one line the
// program says, and tells a refusal from a server that is not there.
xcb_connection_t* connectCatchingReason(const std::string& display, std::string& reason)
{
    int catcher[2];
    int saved = -1;
    if (::pipe2(catcher, O_CLOEXEC | O_NONBLOCK) == 0) {
        std::fflush(stderr);
        saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved < 0 || ::dup2(catcher[1], 2) < 0) {
            if (saved >= 0)
                ::close(saved);
            saved = -1;
        }
    } else {
        catcher[0] = catcher[1] = -1;
    }
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (saved >= 0) {
        ::dup2(saved, 2);
        ::close(saved);
    }
    if (catcher[1] >= 0)
        ::close(catcher[1]);
    if (catcher[0] >= 0) {
        char buffer[512];
        ssize_t got = 0;
        while ((got = ::read(catcher[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                reason.append(buffer, static_cast<std::size_t>(got));
        ::close(catcher[0]);
    }
    // One line: the reason's own line ends and spaces become one.
    std::string line;
    for (const char ch : reason) {
        const bool space = ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ';
        if (space && (line.empty() || line.back() == ' '))
            continue;
        line += space ? ' ' : ch;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    reason = line;
    return c;
}

} // namespace

XServerProbe::XServerProbe(const std::string& display)
{
    const std::string name = display.empty() ? environment("DISPLAY") : display;
    if (name.empty()) {
        m_problem = "no X display: DISPLAY is not set; run it inside an X session (in a Wayland session, "
                    "on its XWayland, whose DISPLAY and XAUTHORITY the session sets), or under a virtual one "
                    "with 'xvfb-run -a'";
        return;
    }
    // A server that resets drops the connections it is setting up without
    // a word, as one that is not there refuses them: a few tries, a short
    // wait apart, tell the two apart without keeping a missing server's
    // line waiting long.
    constexpr int TRIES = 5;
    constexpr long WAIT_NS = 50L * 1000 * 1000;
    std::string reason;
    int error = 0;
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        reason.clear();
        xcb_connection_t* c = connectCatchingReason(name, reason);
        error = xcb_connection_has_error(c);
        if (error == 0) {
            m_connection = c;
            return;
        }
        xcb_disconnect(c);
        if (error != XCB_CONN_ERROR || !reason.empty() || attempt == TRIES)
            break;
        timespec wait{0, WAIT_NS};
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
    }
    switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        m_problem =
            "DISPLAY is '" + name + "', which names no X display (such as :0): set DISPLAY to the session's";
        return;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        m_problem = "the X server at " + name + " has no such screen: set DISPLAY to the session's (such as :0)";
        return;
    case XCB_CONN_ERROR:
        break;
    default:
        m_problem =
            "the connection to the X server at " + name + " failed (xcb error " + std::to_string(error) + ")";
        return;
    }
    if (reason.empty()) {
        m_problem = "cannot reach the X server at " + name
                    + ": no server answers there; set DISPLAY to the running session's (such as :0)";
        return;
    }
    const std::string authority = environment("XAUTHORITY");
    m_problem =
        "the X server at " + name + " refused the connection (" + reason
        + "): set XAUTHORITY to the session's X authority file"
        + (authority.empty() ? std::string(" (XAUTHORITY is not set)") : " (XAUTHORITY is " + authority + ")")
        + "; in a Wayland session that is the file the session started XWayland with, "
          "such as $XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*";
}

XServerProbe::~XServerProbe()
{
    release();
}

void XServerProbe::release()
{
    if (m_connection)
        xcb_disconnect(static_cast<xcb_connection_t*>(m_connection));
    m_connection = nullptr;
}

std::string XServerProblem(const std::string& display)
{
    return XServerProbe(display).problem();
}

bool StartsOnX(int argc, char** argv, std::string& display)
{
    std::string platform = environment("QT_QPA_PLATFORM");
    display = environment("DISPLAY");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-platform" || option == "--platform")
            platform = argv[i + 1];
        else if (option == "-display" || option == "--display")
            display = argv[i + 1];
    }
    if (platform.empty()) {
        // Qt may take Wayland in a Wayland session; elsewhere its default is X.
        return environment("WAYLAND_DISPLAY").empty() && environment("XDG_SESSION_TYPE") != "wayland";
    }
    // "xcb" alone or with its options ("xcb:..."); a list of platforms
    // ("xcb;offscreen") falls back to the next one, so X is not a must.
    if (platform.find(';') != std::string::npos)
        return false;
    return platform.substr(0, platform.find(':')) == "xcb";
}

} // namespace rt

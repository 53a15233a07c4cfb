/*
 * Builds and tears down what the end-to-end tests run in: a private X server, an optional window
 * manager with a configuration written for it, per-test copies of the built programs, and their
 * runtime folders. XDisplay wraps an Xvfb server and its xcb connection. It answers questions
 * about windows with synchronous request-and-reply round trips, freeing each reply with std::free.
 * startWindowManager needs start() to have connected first, and close() undoes both in reverse.
 * ProgramFolders::lay() sends this process's inter-application events through its run/ folder
 * until the object is destroyed.
 */
#include "e2efixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <regex>
#include <sstream>

#include "finder/finderae.h"
#include "rt/ae/appleevent.h"

namespace e2etest {
namespace {

// Xvfb's screen form, width x height x depth: one 1280 by 800 screen at 24 bits per pixel.
constexpr const char* SCREEN = "1280x800x24";
// How long stopProgram waits after SIGTERM before it sends SIGKILL.
constexpr int STOP_TIMEOUT_MS = 30000;
constexpr const char* OPENBOX = "/usr/bin/openbox";
constexpr const char* OPENBOX_DEFAULTS = "/etc/xdg/openbox/rc.xml";
constexpr const char* FLUXBOX = "/usr/bin/fluxbox";
constexpr const char* JWM = "/usr/bin/jwm";
// jwm with a task bar (a tray holding a task list) at the bottom of the
// screen, where a person finds a minimised window, and click-to-focus.
constexpr const char* JWM_CONFIGURATION = R"(<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="-1" height="25" autohide="off"><TaskList maxwidth="256"/></Tray>
  <FocusModel>click</FocusModel>
</JWM>
)";
// Used when the system has no default configuration: a mouse section of
// its own, so that openbox adds none of its built-in bindings, and a click
// into a window focuses and raises it.
constexpr const char* OPENBOX_MINIMAL = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// `configuration` (rc.xml text) with every mouse binding that uses Alt
// ("A-Left", "C-A-Up", "A-S-Down") moved to Super ("W-Left", "C-W-Up",
// "W-S-Down"). Key bindings ("A-F4") stay as they are.
std::string withAltClicksOnSuper(const std::string& configuration)
{
    // Group 1 is everything from "<mousebind" up to and including the opening quote of button=,
    // and group 2 is the button's value. Because of [^>]*, the button attribute must sit in the
    // same tag.
    static const std::regex MOUSE_BUTTON(R"rx((<mousebind\s[^>]*\bbutton=")([^"]*)")rx");
    // Matches "A-" only as a whole modifier, at the start or after a dash; $1 keeps that dash. So
    // "C-A-Up" becomes "C-W-Up" and "A-Left" becomes "W-Left".
    static const std::regex ALT(R"rx((^|-)A-)rx");
    std::string result;
    auto last = configuration.cbegin();
    for (std::sregex_iterator it(configuration.begin(), configuration.end(), MOUSE_BUTTON), end; it != end; ++it) {
        const std::smatch& m = *it;
        // Text between matches, including every keybind, is copied unchanged.
        result.append(last, m[0].first);
        // The closing quote is added back because the match ended just before it.
        result += m[1].str() + std::regex_replace(m[2].str(), ALT, "$1W-") + '"';
        last = m[0].second;
    }
    // The text after the last mousebind, or the whole input when nothing matched.
    result.append(last, configuration.cend());
    return result;
}

} // namespace

SocketFolder::SocketFolder()
{
    // Replaces the mode outright with owner read, write and execute (0700), whatever the umask
    // left.
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

bool standinAnswers(int timeoutMs)
{
    return rt::testing::RunEventsUntil([] { return !finder::FinderAE::GetFinderWindowBoundsAE().empty(); },
                                       timeoutMs);
}

void copyBuiltPrograms(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path build = TOVARIN_BUILD_FOLDER;
    fs::create_directories(folder);
    fs::copy(build / "Tovarin.app", folder / "Tovarin.app", fs::copy_options::recursive);
    // Drops any agent the build put into the bundle, so each copy starts without an installed
    // helper.
    fs::remove_all(folder / "Tovarin.app/Contents/Agent");
    fs::copy(build / "helper", folder / "helper", fs::copy_options::recursive);
}

ProgramFolders::~ProgramFolders()
{
    // Undoes the socket folder set in lay(), so later events no longer go to a folder being
    // removed.
    rt::SetAppleEventSocketFolder("");
}

void ProgramFolders::lay() const
{
    // Tovarin installs its helper into its own bundle, so each test gets a
    // copy of the programs of its own.
    copyBuiltPrograms(app());
    std::filesystem::create_directories(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::filesystem::create_directories(config());
    // Set only after run/ exists with mode 0700, so sockets are made in a private folder.
    rt::SetAppleEventSocketFolder(runtime().string());
}

std::string ProgramFolders::tovarinProgram() const
{
    return (app() / "Tovarin.app/Contents/MacOS/Tovarin").string();
}

void stopProgram(rt::Process& process)
{
    // A program that never started or has already ended is left alone.
    if (!process.IsRunning())
        return;
    (void)process.Signal(SIGTERM);
    // After SIGKILL it does not wait again; the kill is sent and the call returns.
    if (!process.Wait(STOP_TIMEOUT_MS).ok())
        (void)process.Signal(SIGKILL);
}

XDisplay::~XDisplay()
{
    close();
}

bool XDisplay::start()
{
    return m_server.start(SCREEN);
}

bool XDisplay::windowManagerInstalled(WindowManagerKind kind)
{
    if (kind == WindowManagerKind::Jwm)
        return std::filesystem::exists(JWM);
    return std::filesystem::exists(kind == WindowManagerKind::Fluxbox ? FLUXBOX : OPENBOX);
}

bool XDisplay::startWindowManager(int timeoutMs, WindowManagerKind kind)
{
    // start() must have connected; without a connection there is nothing to check the announcement
    // on.
    if (!connection())
        return false;
    // Makes a fresh temporary folder, destroying one left from an earlier call along with its
    // files.
    m_windowManagerFolder.emplace();
    std::vector<std::string> command;
    // The window manager's home: fluxbox makes (and fills) ~/.fluxbox when
    // it is missing, overwriting the file given with -rc.
    std::optional<rt::testing::ScopedEnv> home;
    if (kind == WindowManagerKind::Fluxbox) {
        rt::testing::TempDir& folder = *m_windowManagerFolder;
        const std::string own = (folder.path() / ".fluxbox").string();
        // Empty key, menu and apps files give fluxbox no bindings and no menu, and the init file
        // below points it at all four.
        folder.write(".fluxbox/keys", "");
        folder.write(".fluxbox/menu", "");
        folder.write(".fluxbox/apps", "");
        folder.write(".fluxbox/style", "background: none\n");
        // The version keeps fluxbox from rewriting the file as an old one.
        const std::filesystem::path init = folder.write(".fluxbox/init", "session.configVersion: 13\n"
                                                                         "session.keyFile: "
                                                                             + own
                                                                             + "/keys\n"
                                                                               "session.menuFile: "
                                                                             + own
                                                                             + "/menu\n"
                                                                               "session.appsFile: "
                                                                             + own
                                                                             + "/apps\n"
                                                                               "session.styleFile: "
                                                                             + own
                                                                             + "/style\n"
                                                                               "session.styleOverlay: "
                                                                             + own + "/style\n");
        // HOME points at the temporary folder only while fluxbox starts, so it finds this
        // ~/.fluxbox rather than making its own.
        home.emplace("HOME", folder.path().string());
        command = {FLUXBOX, "-rc", init.string()};
    } else if (kind == WindowManagerKind::Jwm) {
        command = {JWM, "-f", m_windowManagerFolder->write("jwmrc", JWM_CONFIGURATION).string()};
    } else {
        // Starts from the system's defaults when present, otherwise from OPENBOX_MINIMAL; either
        // way, Alt mouse bindings move to Super.
        const std::string defaults =
            std::filesystem::exists(OPENBOX_DEFAULTS) ? rt::testing::readFile(OPENBOX_DEFAULTS) : OPENBOX_MINIMAL;
        const std::filesystem::path configuration =
            m_windowManagerFolder->write("rc.xml", withAltClicksOnSuper(defaults));
        command = {OPENBOX, "--config-file", configuration.string()};
    }
    {
        // The child takes DISPLAY when it starts; leaving this block puts this process's value
        // back.
        rt::testing::ScopedEnv display("DISPLAY", name());
        if (!m_windowManager.start(command))
            return false;
    }
    // HOME is restored right after the start, before the wait, because the child already has it.
    home.reset();
    // A running window manager names its check window on the root window.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    return rt::testing::RunEventsUntil(
        [&] {
            // The property must hold exactly one window id (4 bytes); until the manager sets it,
            // the reply's value is empty.
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection(), xcb_get_property(connection(), 0, root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool announced = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            return announced;
        },
        timeoutMs);
}

xcb_atom_t XDisplay::atom(const char* name) const
{
    // only_if_exists is 0, so the server makes the atom when it does not have it yet.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

std::string describe(const std::optional<Rect>& r)
{
    if (!r)
        return "(no window)";
    std::ostringstream text;
    text << *r;
    return text.str();
}

std::vector<xcb_window_t> XDisplay::windowsOf(int pid) const
{
    // A frame holds its client at most a level or two down.
    constexpr int FRAME_DEPTH = 3;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    std::vector<xcb_window_t> found;
    const std::function<void(xcb_window_t, int)> collect = [&](xcb_window_t parent, int depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), parent), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), w), nullptr);
            // Unmapped windows are skipped and not searched, so hidden frames contribute nothing.
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection(), xcb_get_property(connection(), 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool hasPid = property && xcb_get_property_value_length(property) == 4;
            // Only the first CARDINAL is read and compared with the pid.
            if (hasPid && *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid))
                found.push_back(w);
            std::free(property);
            // The search does not go below a window that has a pid of any process, since that
            // window is a client, not a frame.
            if (!hasPid && depth + 1 < FRAME_DEPTH)
                collect(w, depth + 1);
        }
        std::free(tree);
    };
    collect(root(), 0);
    return found;
}

std::vector<uint32_t> XDisplay::values(xcb_window_t window, const char* property, xcb_atom_t type) const
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(property), type, 0, 64), nullptr);
    std::vector<uint32_t> result;
    // A property of another type comes back with format 0 and no value, so the result stays empty.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes; 12 bytes give 3 values.
        result.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return result;
}

Rect XDisplay::geometryOf(xcb_window_t window) const
{
    Rect r;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
    // Translation gives the position relative to root; get_geometry's x and y would be relative to
    // a window manager's frame.
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), window, root(), 0, 0), nullptr);
    // When either request fails, the result is the zero rectangle.
    if (geometry && place)
        r = {place->dst_x, place->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(place);
    return r;
}

void XDisplay::moveWindow(xcb_window_t window, int left, int top) const
{
    // The mask bits go in order, X before Y, so the values follow that order.
    const uint32_t values[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top)};
    xcb_configure_window(connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // No reply is awaited, so the flush is what sends the request.
    xcb_flush(connection());
}

xcb_window_t XDisplay::topLevelOf(xcb_window_t window) const
{
    xcb_window_t current = window;
    while (true) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), current), nullptr);
        if (!tree)
            return current;
        // The walk stops at the window whose parent is root, or at the first window whose tree
        // query fails.
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root() || parent == XCB_WINDOW_NONE)
            return current;
        current = parent;
    }
}

void XDisplay::close()
{
    // The window manager stops first, while its server still runs, and its configuration folder
    // goes once it has ended.
    m_windowManager.stop();
    m_windowManagerFolder.reset();
    m_server.stop();
}

void XDisplay::endServer()
{
    m_server.endServer();
}

rt::Result<void> XDisplay::startProgram(rt::Process& process, const std::vector<std::string>& arguments,
                                        const Environment& environment) const
{
    // The child takes the environment at its start; ours is put back after.
    std::list<rt::testing::ScopedEnv> set;
    set.emplace_back("DISPLAY", name());
    set.emplace_back("QT_QPA_PLATFORM", "xcb");
    // Variables set here come after DISPLAY and QT_QPA_PLATFORM, so an entry in `environment` can
    // override them.
    for (const auto& [variable, value] : environment)
        set.emplace_back(variable, value);
    // Returns only after Start, while the variables are still set; they are restored when `set` is
    // destroyed.
    return process.Start(arguments);
}

} // namespace e2etest

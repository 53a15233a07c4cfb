#include "systemfixture.h"

#include <fstream>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <list>
#include <set>
#include <sstream>

#include <unistd.h>

#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/scriptrunner.h"

namespace e2etest {
namespace {

namespace fs = std::filesystem;
namespace ae = finder::FinderAE;

constexpr const char* PREFS_TITLE = "トヴァリン環境設定";
// The title bar and toolbar of a file-manager window, and its bottom strip.
constexpr int TOP_LINE = 44;
constexpr int BOTTOM_STRIP = 24;
// The folder tree's top in the companion window (below the path popup).
constexpr int TREE_TOP = 42;
// The path popup's top: it names the folder the tree follows, also while
// the tree has no row for it.
constexpr int POPUP_TOP = 18;
// How long the tree's picture holds still before it counts as settled.
constexpr int SETTLE_MS = 400;
constexpr int POLL_MS = 50;
// How long a click's effect is awaited before the click is made again; it
// doubles with each repeat.
constexpr int FIRST_RETRY_MS = 4000;

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool onPath(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<Rect> parseBounds(const std::string& text)
{
    std::istringstream in(text);
    int l = 0, t = 0, r = 0, b = 0;
    char c1 = 0, c2 = 0, c3 = 0;
    if (!(in >> l >> c1 >> t >> c2 >> r >> c3 >> b) || c1 != ',' || c2 != ',' || c3 != ',')
        return std::nullopt;
    return Rect{l, t, r - l, b - t};
}

} // namespace

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    const bool met = rt::testing::RunEventsUntil(
        [&] {
            if (Clock::now() < next)
                return false;
            next = Clock::now() + std::chrono::milliseconds(POLL_MS);
            return done();
        },
        timeoutMs);
    return met || done();
}

namespace {

// Waits until what `read` gives has stayed the same for a while, and leaves
// the last reading in `value`: false when it was still changing at the
// deadline.
template <typename T, typename Read>
bool waitStill(T& value, const Read& read)
{
    value = read();
    Clock::time_point since = Clock::now();
    return waitFor(
        [&] {
            T now = read();
            if (now != value) {
                value = std::move(now);
                since = Clock::now();
            }
            return Clock::now() - since >= std::chrono::milliseconds(SETTLE_MS);
        },
        DEADLINE_MS);
}

} // namespace

std::filesystem::path FolderTheTreeShows()
{
    static const std::set<std::string> systemFolders = {
        "bin", "boot", "dev",  "etc", "lib",  "lib32", "lib64", "libx32", "lost+found", "media", "mnt",
        "opt", "proc", "root", "run", "sbin", "snap",  "srv",   "sys",    "tmp",        "usr",   "var"};
    const auto listed = [&](const fs::path& folder) {
        if (folder.empty() || !folder.is_absolute() || ::access(folder.c_str(), W_OK) != 0)
            return false;
        bool top = true;
        for (const fs::path& part : folder.relative_path()) {
            const std::string name = part.string();
            if (name.starts_with('.') || (top && systemFolders.contains(name)))
                return false;
            top = false;
        }
        return true;
    };
    const char* home = std::getenv("HOME");
    for (const fs::path& candidate :
         {fs::path(TOVARIN_BUILD_FOLDER), home ? fs::path(home) : fs::path(), fs::path("/home")}) {
        if (listed(candidate))
            return candidate;
    }
    return TOVARIN_BUILD_FOLDER;
}

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

std::ostream& operator<<(std::ostream& os, WindowManager wm)
{
    switch (wm) {
    case WindowManager::Openbox:
        return os << "openbox";
    case WindowManager::Jwm:
        return os << "jwm";
    case WindowManager::None:
        break;
    }
    return os << "bare";
}

System::System(WindowManager wm)
    : m_wm(wm)
{
}

System::~System()
{
    stopPrograms();
    rt::SetAppleEventSocketFolder("");
    ae::finderFrontWindowId.clear();
    m_x.close();
}

std::string System::start()
{
    if (!rt::testing::XvfbServer::installed())
        return "Xvfb is not installed";
    if (!onPath("xdotool"))
        return "xdotool is not installed";
    if (m_wm == WindowManager::Openbox && !XDisplay::windowManagerInstalled())
        return "openbox is not installed (tools/setup installs it)";
    if (m_wm == WindowManager::Jwm && !XDisplay::windowManagerInstalled(WindowManagerKind::Jwm))
        return "jwm is not installed (tools/setup installs it)";
    if (!m_x.start())
        return "Xvfb cannot be started";
    if (m_wm == WindowManager::Openbox && !m_x.startWindowManager(DEADLINE_MS))
        return "openbox did not come up";
    if (m_wm == WindowManager::Jwm && !m_x.startWindowManager(DEADLINE_MS, WindowManagerKind::Jwm))
        return "jwm did not come up";
    m_nameAtom = m_x.atom("_NET_WM_NAME");
    m_utf8Atom = m_x.atom("UTF8_STRING");

    m_folders.lay();
    fs::create_directories(home());
    return "";
}

bool System::startProgram(rt::Process& process, const std::vector<std::string>& arguments)
{
    return m_x
        .startProgram(process, arguments,
                      {{"XDG_RUNTIME_DIR", runtime().string()},
                       {"XDG_CONFIG_HOME", config().string()},
                       {"HOME", home().string()}})
        .ok();
}

bool System::startStandin(const fs::path& folder, const std::string& bounds, int sidebar)
{
    return startProgram(m_standin, {TOVARIN_STANDIN_PROGRAM, "--window", folder.string(), "--bounds", bounds,
                                    "--sidebar", std::to_string(sidebar)})
           && standinAnswers(DEADLINE_MS);
}

bool System::startTovarin()
{
    ae::finderFrontWindowId.clear();
    return startProgram(m_tovarin, {m_folders.tovarinProgram()})
           && waitFor([&] { return companion().has_value(); }, DEADLINE_MS);
}

bool System::launchTovarin()
{
    ae::finderFrontWindowId.clear();
    return startProgram(m_tovarin, {m_folders.tovarinProgram()});
}

bool System::quitTovarin()
{
    if (!m_tovarin.IsRunning())
        return false;
    if (!m_tovarin.Signal(SIGTERM).ok() || !m_tovarin.Wait(DEADLINE_MS).ok())
        return false;
    return m_tovarin.TerminationSignal() == 0 && m_tovarin.ExitCode() == 0;
}

bool System::tovarinEnded(int timeoutMs)
{
    if (!m_tovarin.Wait(timeoutMs).ok() || m_tovarin.IsRunning())
        return false;
    return m_tovarin.TerminationSignal() == 0 && m_tovarin.ExitCode() == 0;
}

void System::endDisplay()
{
    m_x.endServer();
}

bool System::standinEnded(int timeoutMs)
{
    if (!m_standin.Wait(timeoutMs).ok() || m_standin.IsRunning())
        return false;
    return m_standin.TerminationSignal() == 0 && m_standin.ExitCode() == 0;
}

std::string System::tovarinEnding()
{
    if (m_tovarin.IsRunning())
        return "running";
    if (m_tovarin.TerminationSignal() != 0)
        return "signal " + std::to_string(m_tovarin.TerminationSignal());
    return "exit " + std::to_string(m_tovarin.ExitCode());
}

void System::stopPrograms()
{
    stopProgram(m_tovarin);
    stopProgram(m_standin);
}

std::string System::textProperty(xcb_window_t w, xcb_atom_t property)
{
    xcb_connection_t* c = m_x.connection();
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, m_utf8Atom, 0, 256), nullptr);
    std::string text;
    if (p)
        text.assign(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
    std::free(p);
    return text;
}

std::optional<Rect> System::windowOf(int pid, bool prefs)
{
    for (xcb_window_t w : m_x.windowsOf(pid))
        if ((textProperty(w, m_nameAtom) == PREFS_TITLE) == prefs)
            return m_x.geometryOf(w);
    return std::nullopt;
}

int System::stackingPlace(xcb_window_t window) const
{
    xcb_connection_t* c = m_x.connection();
    const xcb_window_t top = m_x.topLevelOf(window);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, m_x.root()), nullptr);
    int place = -1;
    if (tree) {
        // The root's children, bottom to top.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == top)
                place = i;
        }
    }
    std::free(tree);
    return place;
}

int System::tovarinPlace(const std::string& title)
{
    for (xcb_window_t w : m_x.windowsOf(m_tovarin.ProcessID()))
        if (textProperty(w, m_nameAtom) == title)
            return stackingPlace(w);
    return -1;
}

int System::standinPlace()
{
    int place = -1;
    for (xcb_window_t w : m_x.windowsOf(m_standin.ProcessID()))
        place = std::max(place, stackingPlace(w));
    return place;
}

bool System::standinFocused()
{
    xcb_connection_t* c = m_x.connection();
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focused = focus ? focus->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    std::free(focus);
    if (focused == XCB_WINDOW_NONE || focused == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    const xcb_window_t top = m_x.topLevelOf(focused);
    for (xcb_window_t w : m_x.windowsOf(m_standin.ProcessID()))
        if (w == focused || m_x.topLevelOf(w) == top)
            return true;
    return false;
}

std::optional<Rect> System::companion()
{
    return windowOf(m_tovarin.ProcessID(), false);
}

std::optional<Rect> System::prefsWindow()
{
    return windowOf(m_tovarin.ProcessID(), true);
}

xcb_window_t System::prefsClient()
{
    for (xcb_window_t w : m_x.windowsOf(m_tovarin.ProcessID()))
        if (textProperty(w, m_nameAtom) == PREFS_TITLE)
            return w;
    return XCB_WINDOW_NONE;
}

std::optional<Rect> System::dockedPlace()
{
    const std::optional<Rect> window = parseBounds(ae::GetFinderWindowBoundsAE());
    const int sidebar = std::atoi(ae::GetFinderWindowSideBarSizeAE().c_str());
    if (!window || sidebar <= 0)
        return std::nullopt;
    const int top = window->top + TOP_LINE;
    return Rect{window->left, top, sidebar, window->bottom() - top - BOTTOM_STRIP};
}

bool System::docked(int timeoutMs)
{
    return waitFor(
        [&] {
            const std::optional<Rect> place = dockedPlace();
            return place && companion() == place;
        },
        timeoutMs);
}

std::string System::frontPath() const
{
    return ae::GetFinderWindowPathAE();
}

std::string System::selection() const
{
    return ae::GetFinderItemSelectionPathAE();
}

std::string System::colonPath(const fs::path& path) const
{
    // The stand-in names the volume; the rest follows the POSIX path, with
    // a "/" inside a name written ":" (none of the test's names has one).
    const std::string posix = fs::weakly_canonical(path).string();
    const std::string root = ae::GetFinderWindowPathAE();
    const std::string volume = root.substr(0, root.find(':') + 1);
    std::string rest = posix.substr(1);
    for (char& ch : rest)
        if (ch == '/')
            ch = ':';
    std::string colon = volume + rest;
    if (fs::is_directory(path) && colon.back() != ':')
        colon += ':';
    return colon;
}

bool System::waitFrontPath(const std::string& colon, int timeoutMs) const
{
    return waitFor([&] { return frontPath() == colon; }, timeoutMs);
}

bool System::showFolder(const fs::path& path)
{
    const std::string colon = colonPath(path);
    rt::ScriptRunner::Clear();
    finder::RegisterTovarinScripts();
    (void)finder::fileOpenAS(
        {rt::Variant(""), rt::Variant(finder::TextEncodModule::UTF8toUTF16(colon)), rt::Variant("0")});
    return waitFrontPath(colon);
}

std::optional<Rect> System::directoryArea()
{
    const std::optional<Rect> tree = treeArea();
    if (!tree)
        return std::nullopt;
    return Rect{tree->left, tree->top - (TREE_TOP - POPUP_TOP), tree->width, tree->height + (TREE_TOP - POPUP_TOP)};
}

std::vector<Rgb> System::treePicture()
{
    const std::optional<Rect> area = directoryArea();
    return area ? pixels(*area) : std::vector<Rgb>{};
}

bool System::treeSettled(const std::optional<std::vector<Rgb>>& before)
{
    const std::optional<Rect> tree = directoryArea();
    if (!tree)
        return false;
    // The tree loader walks in steps, painting between them: the tree has
    // followed once its picture changed (when asked) and then held still.
    using Clock = std::chrono::steady_clock;
    std::vector<Rgb> last = before.value_or(pixels(*tree));
    auto lastChange = Clock::now();
    bool seenChange = !before;
    return waitFor(
        [&] {
            std::vector<Rgb> now = pixels(*tree);
            if (now != last) {
                last = std::move(now);
                lastChange = Clock::now();
                seenChange = true;
                return false;
            }
            // A followed folder's row may lie above the view (when the
            // scroll was skipped), so only the first picture needs one.
            return seenChange && Clock::now() - lastChange >= std::chrono::milliseconds(SETTLE_MS)
                   && (before || selectedTreeRow().has_value());
        },
        DEADLINE_MS);
}

bool System::showFolderAndFollow(const fs::path& path)
{
    const std::vector<Rgb> before = treePicture();
    return showFolder(path) && treeSettled(before);
}

bool System::clickAndWaitChange(int x, int y, const Rect& watch)
{
    // The area first stays as it is for a while: a paint still to come from
    // before the click (a window just shown, on a busy machine) would pass
    // for the click's effect.
    std::vector<Rgb> before;
    if (!waitStill(before, [&] { return pixels(watch); }))
        return false;
    // Made once: a second click on a mark or a "+" would undo or repeat it.
    return clickTovarin(x, y) && waitFor([&] { return pixels(watch) != before; }, DEADLINE_MS);
}

std::vector<xcb_window_t> System::topLevelsOf(int pid) const
{
    std::vector<xcb_window_t> tops;
    for (xcb_window_t w : m_x.windowsOf(pid))
        tops.push_back(m_x.topLevelOf(w));
    return tops;
}

bool System::pointerOver(int pid)
{
    xcb_connection_t* c = m_x.connection();
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x.root()), nullptr);
    const bool over = pointer && standsAt(pid, pointer->root_x, pointer->root_y);
    std::free(pointer);
    return over;
}

xcb_window_t System::topAt(int x, int y)
{
    xcb_connection_t* c = m_x.connection();
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, m_x.root(), m_x.root(), static_cast<int16_t>(x), static_cast<int16_t>(y)),
        nullptr);
    const xcb_window_t under = place ? place->child : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    std::free(place);
    return under;
}

std::string System::describeAt(int x, int y)
{
    const std::string text = describeRootChildren([&](const std::string&, const Rect& place, bool viewable) {
        return viewable && x >= place.left && y >= place.top && x < place.left + place.width
               && y < place.top + place.height;
    });
    return text.empty() ? "only the root" : text;
}

std::string System::describeNamed(const std::string& name)
{
    const std::string text =
        describeRootChildren([&](const std::string& named, const Rect&, bool) { return named == name; });
    return text.empty() ? "none" : text;
}

std::string System::describeRootChildren(const std::function<bool(const std::string&, const Rect&, bool)>& pick)
{
    xcb_connection_t* c = m_x.connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, m_x.root()), nullptr);
    if (!tree)
        return "no answer from X";
    const std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                             xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    std::free(tree);
    const std::vector<xcb_window_t> tovarin = topLevelsOf(m_tovarin.ProcessID());
    const std::vector<xcb_window_t> standin = topLevelsOf(m_standin.ProcessID());
    const auto among = [](const std::vector<xcb_window_t>& windows, xcb_window_t w) {
        return std::find(windows.begin(), windows.end(), w) != windows.end();
    };
    std::string text;
    for (std::size_t i = children.size(); i-- > 0;) {
        const xcb_window_t w = children[i];
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool overrideRedirect = a && a->override_redirect;
        std::free(a);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (!g)
            continue;
        const Rect place{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
        std::free(g);
        std::string name = textProperty(w, m_nameAtom);
        if (name.empty()) {
            // A manager's frame: its client's name.
            xcb_query_tree_reply_t* inner = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (inner) {
                const xcb_window_t* kids = xcb_query_tree_children(inner);
                for (int k = 0; k < xcb_query_tree_children_length(inner) && name.empty(); ++k)
                    name = textProperty(kids[k], m_nameAtom);
            }
            std::free(inner);
        }
        if (!pick(name, place, viewable))
            continue;
        if (!text.empty())
            text += "; ";
        text += "window " + std::to_string(w) + " stacked " + std::to_string(i) + " at " + describe(place)
                + " named \"" + name + "\"" + (viewable ? "" : ", not shown")
                + (overrideRedirect ? ", override-redirect" : "")
                + (among(tovarin, w)   ? ", Tovarin's"
                   : among(standin, w) ? ", the file manager's"
                                       : "");
    }
    return text;
}

bool System::standsAt(int pid, int x, int y)
{
    const xcb_window_t under = topAt(x, y);
    if (under == XCB_WINDOW_NONE)
        return false;
    const std::vector<xcb_window_t> tops = topLevelsOf(pid);
    return std::find(tops.begin(), tops.end(), under) != tops.end();
}

std::optional<Rect> System::tovarinPopup()
{
    xcb_connection_t* c = m_x.connection();
    for (xcb_window_t w : m_x.windowsOf(m_tovarin.ProcessID())) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool popup = attributes && attributes->override_redirect;
        std::free(attributes);
        if (popup)
            return m_x.geometryOf(w);
    }
    return std::nullopt;
}

bool System::keysReachTovarin()
{
    xcb_connection_t* c = m_x.connection();
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focused = focus ? focus->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    std::free(focus);
    if (focused == XCB_INPUT_FOCUS_POINTER_ROOT && pointerOver(m_tovarin.ProcessID()))
        return true;
    if (focused != XCB_WINDOW_NONE && focused != XCB_INPUT_FOCUS_POINTER_ROOT) {
        const std::vector<xcb_window_t> tops = topLevelsOf(m_tovarin.ProcessID());
        if (std::find(tops.begin(), tops.end(), m_x.topLevelOf(focused)) != tops.end())
            return true;
    }
    // A menu of a window without the focus (the companion window never
    // takes it) holds the keyboard by a grab. X tells no one who grabbed,
    // but a grab of ours then fails; one that succeeds is let go at once.
    if (!tovarinPopup())
        return false;
    xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, m_x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const uint8_t status = grab ? grab->status : static_cast<uint8_t>(XCB_GRAB_STATUS_INVALID_TIME);
    std::free(grab);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

bool System::clickTovarin(int x, int y, int button)
{
    // The pointer moves and clicks in one step, as a hand does: a pointer
    // resting there first would show hovers the click does not meet.
    const int pid = m_tovarin.ProcessID();
    return waitFor([&] { return standsAt(pid, x, y); }, DEADLINE_MS) && click(x, y, button);
}

bool System::clickUntil(int x, int y, const std::function<bool()>& effect, int button)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(DEADLINE_MS);
    for (int retryMs = FIRST_RETRY_MS; msLeft(deadline) > 0; retryMs *= 2) {
        if (effect())
            return true;
        if (!click(x, y, button))
            return false;
        if (waitFor(effect, std::min(retryMs, msLeft(deadline))))
            return true;
    }
    return effect();
}

bool System::clickTovarinUntil(int x, int y, const std::function<bool()>& effect, int button)
{
    const int pid = m_tovarin.ProcessID();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(DEADLINE_MS);
    int retryMs = FIRST_RETRY_MS;
    while (true) {
        // The effect may have come meanwhile (a window closed by the click
        // before leaves none of Tovarin's at the point).
        bool over = false;
        if (!waitFor([&] { return effect() || (over = standsAt(pid, x, y)); }, msLeft(deadline)))
            return false;
        if (!over || effect())
            return true;
        if (!click(x, y, button))
            return false;
        if (waitFor(effect, std::min(retryMs, msLeft(deadline))))
            return true;
        if (msLeft(deadline) == 0)
            return false;
        retryMs *= 2;
    }
}

bool System::selectAllItems(std::size_t count)
{
    const std::optional<Rect> window = parseBounds(ae::GetFinderWindowBoundsAE());
    if (!window)
        return false;
    // An empty spot of the item list, near its bottom right.
    if (!click(window->right() - 60, window->bottom() - BOTTOM_STRIP - 20))
        return false;
    // Each selected item's path starts with the folder's own.
    auto selected = [&] {
        const std::string text = selection();
        const std::string folder = frontPath();
        std::size_t items = 0;
        for (std::size_t at = text.find(folder); !folder.empty() && at != std::string::npos;
             at = text.find(folder, at + folder.size()))
            ++items;
        return items == count;
    };
    return waitFor([&] { return selected() || (key("ctrl+a") && selected()); }, DEADLINE_MS);
}

bool System::xdotool(const std::string& arguments) const
{
    return std::system(("DISPLAY=" + m_x.name() + " xdotool " + arguments).c_str()) == 0;
}

bool System::click(int x, int y, int button) const
{
    // No --sync: a pointer already in place sends no motion to wait for.
    return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

bool System::key(const std::string& keys) const
{
    return xdotool("key " + keys);
}

bool System::drag(int fromX, int fromY, int toX, int toY) const
{
    // Steps in between, as a hand moves: the drag handlers see each.
    std::string steps = "mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1";
    for (int i = 1; i <= 4; ++i)
        steps += " mousemove " + std::to_string(fromX + (toX - fromX) * i / 4) + " "
                 + std::to_string(fromY + (toY - fromY) * i / 4);
    steps += " mouseup 1";
    return xdotool(steps);
}

std::vector<Rgb> System::pixels(const Rect& area) const
{
    xcb_connection_t* c = m_x.connection();
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x.root(), static_cast<int16_t>(area.left),
                                          static_cast<int16_t>(area.top), static_cast<uint16_t>(area.width),
                                          static_cast<uint16_t>(area.height), ~0u),
                            nullptr);
    std::vector<Rgb> result;
    if (image) {
        // A 24-bit screen: four bytes a pixel, blue first.
        const uint8_t* data = xcb_get_image_data(image);
        const int length = xcb_get_image_data_length(image);
        for (int i = 0; i + 3 < length; i += 4)
            result.push_back({data[i + 2], data[i + 1], data[i]});
    }
    std::free(image);
    return result;
}

Rgb System::pixel(int x, int y) const
{
    const std::vector<Rgb> one = pixels({x, y, 1, 1});
    return one.empty() ? Rgb{-1, -1, -1} : one.front();
}

std::optional<Rect> System::treeArea()
{
    const std::optional<Rect> window = companion();
    if (!window)
        return std::nullopt;
    // The tree reaches down to the separator, whatever the stack section
    // takes; the scan stops at the window's toolbar strip.
    return Rect{window->left, window->top + TREE_TOP, window->width, window->height - TREE_TOP - 26};
}

std::optional<std::pair<int, int>> System::selectedTreeRow()
{
    const std::optional<Rect> tree = treeArea();
    if (!tree)
        return std::nullopt;
    // The selection highlight spans the row from the list's left edge; the
    // window's own colours (and a folder icon's blue) do not reach there.
    const std::vector<Rgb> column = pixels({tree->left + 2, tree->top, 1, tree->height});
    int first = -1;
    int last = -1;
    for (int y = 0; y < static_cast<int>(column.size()); ++y) {
        const Rgb& p = column[y];
        const bool highlight = p.b > 150 && p.b - p.r > 80;
        if (highlight && first < 0)
            first = y;
        if (highlight)
            last = y;
        if (!highlight && first >= 0)
            break;
    }
    if (first < 0)
        return std::nullopt;
    return std::make_pair(tree->top + first, last - first + 1);
}

bool System::helperRunning() const
{
    const fs::path helper = app() / "Tovarin.app/Contents/Agent/TovarinHelper.app/Contents/MacOS/TovarinHelper";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path() / "exe", ignored) == helper)
            return true;
    }
    return false;
}

std::optional<Rect> System::openPrefsWindow()
{
    // Where the companion window stands once it stays there: just started,
    // it may still move to dock (a window manager placed it first), and a
    // click at its first place would miss it.
    std::optional<Rect> window;
    waitStill(window, [&] { return companion(); });
    if (!window)
        return std::nullopt;
    // The status text in the toolbar strip has no menu of its own, so the
    // window's comes: its last entry is the preferences, chosen with the
    // mouse as a hand does. (The keys would need the menu to hold the
    // keyboard, which it does not get while a window manager holds a grab
    // of its own at the moment it opens.)
    // A menu that went before its entry was clicked (a loaded machine, a
    // manager moving the focus as the pointer comes) is opened again, as a
    // person clicks again; each round waits a third of the deadline.
    constexpr int ROUNDS = 3;
    std::optional<Rect> prefs;
    for (int round = 0; round < ROUNDS && !prefs; ++round) {
        const bool menuOpen = clickTovarinUntil(
            window->left + window->width - 30, window->bottom() - 6,
            [&] { return tovarinPopup().has_value() || prefsWindow().has_value(); }, 3);
        if (!menuOpen)
            return std::nullopt;
        if (!prefsWindow()) {
            const std::optional<Rect> menu = tovarinPopup();
            // The last entry's middle: entries stand at least 18 pixels high,
            // above the menu's frame of a few.
            if (menu && !click(menu->left + menu->width / 2, menu->bottom() - 10))
                return std::nullopt;
        }
        waitFor([&] { return (prefs = prefsWindow()).has_value(); }, DEADLINE_MS / ROUNDS);
    }
    return prefs;
}

bool System::applyPrefs(const Rect& prefs)
{
    // "設定": 68 x 18 at 169, 405 of the window. A list left open would
    // take the click for itself (and close): none may be.
    if (!waitFor([&] { return !tovarinPopup(); }))
        return false;
    return clickTovarinUntil(prefs.left + 169 + 34, prefs.top + 405 + 9, [&] { return !prefsWindow(); });
}

bool System::choosePopupEntry(int x, int y, int index)
{
    if (!clickTovarinUntil(x, y, [&] { return tovarinPopup().has_value(); }))
        return false;
    if (!waitFor([&] { return keysReachTovarin(); }))
        return false;
    // The open list starts on the chosen entry; Home goes to the first.
    std::string keys = "Home";
    for (int i = 0; i < index; ++i)
        keys += " Down";
    if (!key(keys + " Return"))
        return false;
    return waitFor([&] { return !tovarinPopup(); });
}

Rgb System::commonColour(const Rect& area) const
{
    std::vector<std::pair<Rgb, int>> counts;
    for (const Rgb& p : pixels(area)) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == p; });
        if (it == counts.end())
            counts.emplace_back(p, 1);
        else
            ++it->second;
    }
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? Rgb{-1, -1, -1} : most->first;
}

std::unique_ptr<System> SystemTest::s_system;
std::string SystemTest::s_broken;

bool System::reopenTovarin()
{
    rt::Process second;
    if (!startProgram(second, {m_folders.tovarinProgram()}))
        return false;
    if (!second.Wait(DEADLINE_MS).ok() || second.IsRunning()) {
        stopProgram(second);
        return false;
    }
    return second.TerminationSignal() == 0 && second.ExitCode() == 0;
}

bool System::focusedIn(xcb_window_t client) const
{
    xcb_connection_t* c = m_x.connection();
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focused = focus ? focus->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    std::free(focus);
    if (focused == XCB_WINDOW_NONE || focused == XCB_INPUT_FOCUS_POINTER_ROOT || client == XCB_WINDOW_NONE)
        return false;
    return focused == client || m_x.topLevelOf(focused) == m_x.topLevelOf(client);
}

void SystemTest::SetUp()
{
    if (s_system && s_system->windowManager() != GetParam()) {
        s_system.reset();
        s_broken.clear();
    }
    if (!s_system) {
        s_system = std::make_unique<System>(GetParam());
        if (const std::string skip = s_system->start(); !skip.empty()) {
            s_system.reset();
            GTEST_SKIP() << skip;
        }
        if (!launch(*s_system))
            s_broken = "the programs did not start";
    }
    // A suite whose programs did not come up fails each flow at once.
    ASSERT_TRUE(s_broken.empty()) << s_broken;
}

void SystemTest::TearDown()
{
    // Programs that never came up stay failed for the suite's other flows.
    if (HasFailure() && s_broken.empty())
        s_system.reset();
}

void SystemTest::TearDownTestSuite()
{
    s_system.reset();
    s_broken.clear();
}

void writeLarge(const std::filesystem::path& big)
{
    for (int folder = 0; folder < 40; ++folder) {
        const std::filesystem::path sub = big / std::to_string(folder);
        std::filesystem::create_directories(sub);
        for (int file = 0; file < 750; ++file)
            std::ofstream(sub / (std::to_string(file) + ".txt")) << "x";
    }
}

} // namespace e2etest

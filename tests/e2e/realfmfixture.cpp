/*
 * Runs a real file manager inside a private D-Bus session and watches it only from outside.
 * LoggedProgram spawns each helper with a merged environment and its output appended to a log,
 * then stops and reaps it by pid. FileManagerSession uses four long-lived LoggedPrograms in a
 * fixed order: startBus brings up dbus-daemon, installs the extension and starts dbus-monitor,
 * then startFileManager and startBridge follow, and stopAll ends them in reverse. Queries are
 * short gdbus and xdotool runs. state() calls the extension's State method and parseState reads
 * gdbus's printed answer, while pushed() searches the monitor's log; the socket, config, logs and
 * runtime folder all live in the session's temporary folder m_dir.
 */
#include "realfmfixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, which start() copies into each child before the given variables are
// set over it.
extern char** environ;

namespace e2etest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The extension's bus name is this prefix followed by keyOf, and state() calls State at this
// object path and interface.
constexpr const char* EXTENSION_NAME_PREFIX = "com.varnoke.TovarinExtension.";
constexpr const char* EXTENSION_PATH = "/com/varnoke/TovarinExtension";
constexpr const char* EXTENSION_INTERFACE = "com.varnoke.TovarinExtension1";
// A State question's own deadline, as the bridge gives it.
constexpr int STATE_TIMEOUT_S = 2;
// Ten seconds for a program to end after SIGTERM, and the same again after SIGKILL, before stop()
// gives up waiting.
constexpr int STOP_GRACE_MS = 10000;
// How long a folder typed into the location entry is given to show before
// it is typed again.
constexpr int RETYPE_MS = 8000;

// Whether an executable file named `program` is in one of PATH's folders. An unset or empty PATH
// answers false, and empty entries are skipped rather than taken as the current folder.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Scans dpkg's status file for a record that begins with the exact line "Package: NAME" and whose
// status is install ok installed. The trailing newline keeps "python3-caja" from matching a longer
// name such as "python3-caja-dbg", and each record of one name is checked in turn.
bool packageInstalled(const std::string& package)
{
    // dpkg's own record, as tools/setup reads it.
    const std::string status = rt::testing::readFile("/var/lib/dpkg/status");
    const std::string entry = "Package: " + package + "\n";
    for (std::size_t at = status.find(entry); at != std::string::npos; at = status.find(entry, at + 1)) {
        // A match counts only at the start of a line, so a field whose name merely ends in
        // "Package:" is passed over.
        if (at != 0 && status[at - 1] != '\n')
            continue;
        // The record runs to the next blank line, or to the end of the file for the last record.
        const std::size_t end = status.find("\n\n", at);
        const std::string record = status.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (record.find("Status: install ok installed") != std::string::npos)
            return true;
    }
    return false;
}

// Waits for `pid` to end up to `timeoutMs`, asking every 20 ms; answers
// whether it ended (and was reaped).
bool reaped(int pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        // A pid that is no longer a child of ours (ECHILD) also counts as ended.
        if (got == pid || (got < 0 && errno == ECHILD))
            return true;
        // A wait for a process's end, which no signal of ours tells sooner.
        ::usleep(20000);
    } while (Clock::now() < deadline);
    return false;
}

// The extension script in the source tree, e.g. .../bridge/extensions/tovarin_nemo.py for
// RealFileManager::Nemo.
std::string extensionSource(RealFileManager fm)
{
    return std::string(TOVARIN_SOURCE_DIR) + "/bridge/extensions/tovarin_" + keyOf(fm) + ".py";
}

// The folder, relative to the data home, where the file manager's Python loader looks, e.g.
// "caja-python/extensions"; startBus joins it to home/.local/share.
std::string extensionFolder(RealFileManager fm)
{
    return keyOf(fm) + "-python/extensions";
}

} // namespace

// Prints the enumerator's name for test names and messages; a value outside the three prints
// nothing.
std::ostream& operator<<(std::ostream& os, RealFileManager fm)
{
    switch (fm) {
    case RealFileManager::Nautilus:
        return os << "Nautilus";
    case RealFileManager::Caja:
        return os << "Caja";
    case RealFileManager::Nemo:
        return os << "Nemo";
    }
    return os;
}

// A value outside the three gives an empty key.
std::string keyOf(RealFileManager fm)
{
    switch (fm) {
    case RealFileManager::Nautilus:
        return "nautilus";
    case RealFileManager::Caja:
        return "caja";
    case RealFileManager::Nemo:
        return "nemo";
    }
    return "";
}

// Walks the text once, keeping depth as the number of brackets and parentheses open inside the
// outer list. A '(' at depth 0 starts a window, the first quoted string after it becomes its uri
// and every later one goes to its selection, and the ']' closing the outer list ends the parse.
// Traced on "([(uint64 1, 'u', ['a', 'b'])],)": one window with xid 1, uri "u" and selection {"a",
// "b"}; "([],)" gives an empty vector.
std::optional<std::vector<ExtensionWindow>> parseState(const std::string& printed)
{
    // gdbus prints a(tsas) as GVariant text: "([(uint64 1, 'u', ['a', 'b'])],)"
    // ("@as []" for an empty list, "[]" for no windows). Strings are quoted
    // with ' (or " when they hold a '), with backslash escapes.
    std::vector<ExtensionWindow> windows;
    std::size_t i = printed.find('[');
    // The text must open with '(' and hold a '['; the outer list starts at the first '['.
    if (printed.rfind("(", 0) != 0 || i == std::string::npos)
        return std::nullopt;
    int depth = 0; // brackets and parentheses inside the outer list
    int stringsInWindow = 0;
    for (++i; i < printed.size(); ++i) {
        const char c = printed[i];
        // A quoted string is read whole here, so brackets or parentheses inside it never change
        // depth; a backslash makes the next character plain text, the quote included.
        if (c == '\'' || c == '"') {
            std::string text;
            for (++i; i < printed.size() && printed[i] != c; ++i) {
                if (printed[i] == '\\' && i + 1 < printed.size())
                    ++i;
                text += printed[i];
            }
            // A string before any window means the text is not a State answer.
            if (windows.empty())
                return std::nullopt;
            if (stringsInWindow++ == 0)
                windows.back().uri = text;
            else
                windows.back().selection.push_back(text);
        } else if (c == '(' && depth == 0) {
            ++depth;
            std::size_t at = i + 1;
            // The number may carry its uint64 type word or not. strtoull stops at the comma, and
            // the loop then passes over the digits, since none is a bracket or quote.
            if (printed.compare(at, 7, "uint64 ") == 0)
                at += 7;
            windows.push_back({std::strtoull(printed.c_str() + at, nullptr, 10), {}, {}});
            stringsInWindow = 0;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // The ']' at depth 0 closes the outer list, so whatever follows is never read.
            if (depth == 0)
                return windows;
            --depth;
        }
    }
    // Text that ends before the outer list closes is not an answer.
    return std::nullopt;
}

std::string fileUri(const fs::path& path)
{
    static const char* const KEPT = "-._~!$&'()*+,;=:@/";
    std::string uri = "file://";
    for (const unsigned char c : path.string()) {
        // The c < 0x80 test keeps high bytes escaped even in a locale whose isalnum counts them as
        // letters.
        if (std::isalnum(c) && c < 0x80)
            uri += static_cast<char>(c);
        else if (c != 0 && std::strchr(KEPT, c))
            uri += static_cast<char>(c);
        else {
            // Room for '%', two hex digits and the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// --- LoggedProgram --------------------------------------------------------

LoggedProgram::~LoggedProgram()
{
    // Ends a program still running, as stop() does, so none outlives its object.
    stop();
}

// Refuses while a program of this object runs or when there is no command. Otherwise spawns
// argv[0], searched on PATH, and records its pid.
bool LoggedProgram::start(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment, const fs::path& log)
{
    if (m_pid > 0 || arguments.empty())
        return false;
    m_log = log;
    // Inherited variables whose name `environment` sets are dropped and the given pairs appended,
    // so each name appears once. With DISPLAY=:0 inherited and {"DISPLAY", ":5"} given, the child
    // sees only DISPLAY=:5. A pair with an empty value sets the variable empty rather than
    // removing it.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string variable(*e);
        const std::string name = variable.substr(0, variable.find('='));
        const bool replaced =
            std::any_of(environment.begin(), environment.end(), [&](const auto& set) { return set.first == name; });
        if (!replaced)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // argv and envp point into `arguments` and `variables`, which outlive the spawn call below.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads /dev/null and stdout appends to the log, created 0600 when absent. stderr goes
    // to the same file, so runs that share one log add to it in turn.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // None of the test's own descriptors (its X connection) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // When the spawn reports failure, m_pid stays 0, so stop() and kill() then do nothing.
    if (failed != 0)
        return false;
    m_pid = pid;
    return true;
}

// m_pid is cleared even when the program did not end within both waits, so the object then forgets
// it.
void LoggedProgram::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    if (!reaped(m_pid, STOP_GRACE_MS)) {
        ::kill(m_pid, SIGKILL);
        (void)reaped(m_pid, STOP_GRACE_MS);
    }
    m_pid = 0;
}

// Gives the program no chance to clean up, which is how killFileManager imitates a crash.
void LoggedProgram::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    (void)reaped(m_pid, STOP_GRACE_MS);
    m_pid = 0;
}

// Answers the raw wait status for WIFEXITED and WEXITSTATUS. m_pid is cleared only when this call
// reaps the program, so after a nullopt answer it is still left to stop() or the destructor.
std::optional<int> LoggedProgram::waitEnd(int timeoutMs)
{
    if (m_pid <= 0)
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            return status;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        // A wait for a process's end, which nothing of ours tells sooner.
        ::usleep(20000);
    }
}

// A waitpid answer of 0 means the child has not changed state. Any other answer, the child reaped
// now or an error, clears m_pid, and the wait status is discarded.
bool LoggedProgram::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    m_pid = 0;
    return false;
}

std::string LoggedProgram::tail() const
{
    // Keeps the last 2000 bytes, with "..." in front when cut, so a failing test's message stays
    // short.
    constexpr std::size_t TAIL = 2000;
    const std::string all = rt::testing::readFile(m_log);
    return all.size() > TAIL ? "..." + all.substr(all.size() - TAIL) : all;
}

// --- FileManagerSession ---------------------------------------------------

FileManagerSession::FileManagerSession(System& system, RealFileManager fm)
    : m_system(system)
    , m_fm(fm)
{
}

FileManagerSession::~FileManagerSession()
{
    stopAll();
}

// Checks in order and answers the first thing absent, so a message names one cause at a time; the
// file manager's program name is its key.
std::string FileManagerSession::missing(RealFileManager fm)
{
    const std::string key = keyOf(fm);
    if (!onPath(key))
        return key + " is not installed (tools/setup installs it)";
    // Debian names Nemo's loader nemo-python.
    const std::string loader = fm == RealFileManager::Nemo ? "nemo-python" : "python3-" + key;
    if (!packageInstalled(loader))
        return loader + ", which loads the extension, is not installed (tools/setup installs it)";
    // Only the Nautilus case also needs the GTK 4 introspection package beside its loader.
    if (fm == RealFileManager::Nautilus && !packageInstalled("gir1.2-gtk-4.0"))
        return "gir1.2-gtk-4.0 is not installed (tools/setup installs it)";
    // The tools the session itself runs: the bus, the monitor, State calls and input.
    for (const char* tool : {"dbus-daemon", "dbus-monitor", "gdbus", "xdotool"})
        if (!onPath(tool))
            return std::string(tool) + " is not installed (tools/setup installs it)";
    return "";
}

// Fixed at build time; an empty answer makes startBridge fail.
std::string FileManagerSession::bridgeProgram()
{
#ifdef TOVARIN_BRIDGE_PROGRAM
    return TOVARIN_BRIDGE_PROGRAM;
#else
    return "";
#endif
}

// Puts every per-user folder under the system's home, the runtime folder in the session's own
// folder and the session bus at the private socket. startBus must have created the run folder
// before a program starts with this.
std::vector<std::pair<std::string, std::string>> FileManagerSession::environment() const
{
    const fs::path home = m_system.home();
    return {
        {"DISPLAY", m_system.display().name()},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_RUNTIME_DIR", (m_dir.path() / "run").string()},
        // X, whatever session the test runs in; no accessibility bus, the
        // local file system alone and settings in memory (no daemon starts
        // on this bus, see startBus).
        {"GDK_BACKEND", "x11"},
        {"GIO_USE_VFS", "local"},
        {"GIO_USE_VOLUME_MONITOR", "unix"},
        {"GSETTINGS_BACKEND", "memory"},
        {"WAYLAND_DISPLAY", ""},
        {"NO_AT_BRIDGE", "1"},
        {"GTK_A11Y", "none"},
    };
}

// A socket in the session's folder, e.g. unix:path=<m_dir>/bus. The same string is the daemon's
// listen address in bus.conf and the address clients connect to.
std::string FileManagerSession::busAddress() const
{
    return "unix:path=" + (m_dir.path() / "bus").string();
}

// Must run before startFileManager and startBridge, which need the run folder, the installed
// extension and the bus. Each step answers false on failure, and the steps after it are skipped.
bool FileManagerSession::startBus()
{
    fs::create_directories(m_dir.path() / "run");
    // The runtime folder is made owner-only (0700), the mode XDG_RUNTIME_DIR is expected to have.
    fs::permissions(m_dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    // Our extension, where the file manager's Python loader looks in the home
    // it runs with; it loads only when the file manager starts.
    const fs::path folder = m_system.home() / ".local/share" / extensionFolder(m_fm);
    fs::create_directories(folder);
    std::error_code error;
    // overwrite_existing keeps a copy left in the same home by an earlier session from making
    // copy_file report an error.
    fs::copy_file(extensionSource(m_fm), folder / ("tovarin_" + keyOf(m_fm) + ".py"),
                  fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    // A session bus that starts no service on demand: no search indexer, no
    // virtual file system or settings daemon is started for the file manager,
    // each a load of its own that outlives the test (the file manager runs on
    // the local file system and settings in memory instead, see environment()).
    rt::testing::writeFile(m_dir.path() / "bus.conf",
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>"
                               + busAddress()
                               + "</listen>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n");
    // The config lets any connection own any name, which the extension's name needs, and allows
    // eavesdropping, which dbus-monitor needs to see calls sent to others. --nofork keeps the
    // daemon in the spawned process, so the recorded pid is the daemon's and stop() ends it.
    if (!m_bus.start(
            {"dbus-daemon", "--config-file=" + (m_dir.path() / "bus.conf").string(), "--nofork", "--nopidfile"}, {},
            m_dir.path() / "bus.log"))
        return false;
    // The socket file appears once the daemon listens; a client started before that could not
    // connect.
    if (!waitFor([&] { return fs::exists(m_dir.path() / "bus"); }))
        return false;
    // The monitor loses its own name as it becomes one: from then on it sees
    // every push.
    return m_monitor.start({"dbus-monitor", "--address", busAddress(), "interface='com.varnoke.TovarinBridge1'"},
                           {}, m_dir.path() / "monitor.log")
           && waitFor([&] { return pushes().find("member=NameLost") != std::string::npos; });
}

// Polls state() until the front window's URI equals fileUri(folder) and its xid is one of the X
// windows owned by the file manager's pid; each poll spawns one gdbus call.
bool FileManagerSession::startFileManager(const fs::path& folder)
{
    // The Nautilus case opens the folder in a new window, and the other two are given
    // --no-desktop.
    const std::vector<std::string> command =
        m_fm == RealFileManager::Nautilus ? std::vector<std::string>{"nautilus", "--new-window", folder.string()}
                                          : std::vector<std::string>{keyOf(m_fm), "--no-desktop", folder.string()};
    // The log is named after the key, e.g. caja.log in the session's folder.
    if (!m_fileManager.start(command, environment(), m_dir.path() / (keyOf(m_fm) + ".log")))
        return false;
    const std::string uri = fileUri(folder);
    return waitFor([&] {
        const std::optional<ExtensionWindow> w = front();
        if (!w || w->uri != uri)
            return false;
        const std::vector<xcb_window_t> own = m_system.display().windowsOf(m_fileManager.pid());
        return std::find(own.begin(), own.end(), w->xid) != own.end();
    });
}

// Done once state() has no answer, since the gdbus call fails once the extension's name is gone.
bool FileManagerSession::killFileManager()
{
    m_fileManager.kill();
    // Its name leaves the bus with its connection.
    return waitFor([&] { return !state().has_value(); });
}

bool FileManagerSession::startBridge()
{
    const std::string program = bridgeProgram();
    if (program.empty())
        return false;
    // The bridge gets the session's bus and display, but the system's runtime and config folders
    // in place of the session's. QT_QPA_PLATFORM=xcb puts it on X.
    std::vector<std::pair<std::string, std::string>> env = environment();
    for (auto& [name, value] : env) {
        if (name == "XDG_RUNTIME_DIR")
            value = m_system.runtime().string();
        if (name == "XDG_CONFIG_HOME")
            value = m_system.config().string();
    }
    env.emplace_back("QT_QPA_PLATFORM", "xcb");
    return m_bridge.start({program, "--file-manager", keyOf(m_fm)}, env, m_dir.path() / "bridge.log");
}

// Ends the programs in the reverse of their start order, the bus last after its clients. Each stop
// does nothing for a program never started.
void FileManagerSession::stopAll()
{
    m_bridge.stop();
    m_fileManager.stop();
    m_monitor.stop();
    m_bus.stop();
}

std::optional<std::vector<ExtensionWindow>> FileManagerSession::state() const
{
    // One counter shared by every session numbers the output files (state-1, state-2, ...), so a
    // call never reads another call's file.
    static int asked = 0;
    const fs::path out = m_dir.path() / ("state-" + std::to_string(++asked));
    LoggedProgram gdbus;
    if (!gdbus.start({"gdbus", "call", "--address", busAddress(), "--dest", EXTENSION_NAME_PREFIX + keyOf(m_fm),
                      "--object-path", EXTENSION_PATH, "--method", std::string(EXTENSION_INTERFACE) + ".State",
                      "--timeout", std::to_string(STATE_TIMEOUT_S)},
                     {}, out))
        return std::nullopt;
    // gdbus's own timeout is 2 s, and the wait allows 10 s in all for gdbus to start and end.
    const std::optional<int> status = gdbus.waitEnd((STATE_TIMEOUT_S + 8) * 1000);
    const std::string printed = rt::testing::readFile(out);
    std::error_code ignored;
    fs::remove(out, ignored);
    // A missing name, a timeout or an error answer makes gdbus end non-zero or not in time, and
    // each of these gives nullopt. So does a printed answer that parseState cannot read.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::nullopt;
    return parseState(printed);
}

// An empty window list and no answer both give nullopt.
std::optional<ExtensionWindow> FileManagerSession::front() const
{
    const std::optional<std::vector<ExtensionWindow>> windows = state();
    if (!windows || windows->empty())
        return std::nullopt;
    return windows->front();
}

// Only the front window counts: a window on `folder` behind another does not satisfy the wait.
bool FileManagerSession::waitFront(const fs::path& folder, int timeoutMs) const
{
    const std::string uri = fileUri(folder);
    return waitFor(
        [&] {
            const std::optional<ExtensionWindow> w = front();
            return w && w->uri == uri;
        },
        timeoutMs);
}

// Prefers the extension's front window when the file manager's process owns it. Otherwise takes
// the first window of that process, and XCB_WINDOW_NONE when it has none.
xcb_window_t FileManagerSession::window() const
{
    const std::optional<ExtensionWindow> w = front();
    const std::vector<xcb_window_t> own = m_system.display().windowsOf(m_fileManager.pid());
    if (w && std::find(own.begin(), own.end(), w->xid) != own.end())
        return static_cast<xcb_window_t>(w->xid);
    return own.empty() ? xcb_window_t{XCB_WINDOW_NONE} : own.front();
}

std::optional<Rect> FileManagerSession::windowRect() const
{
    const xcb_window_t w = window();
    if (w == XCB_WINDOW_NONE)
        return std::nullopt;
    return m_system.display().geometryOf(w);
}

// The whole monitor log, read afresh on each call; it grows as the monitor prints.
std::string FileManagerSession::pushes() const
{
    return rt::testing::readFile(m_dir.path() / "monitor.log");
}

bool FileManagerSession::pushed(const std::string& method, const std::vector<std::string>& texts) const
{
    // dbus-monitor prints each message as a head line ("method call ...
    // member=Location") and its arguments on indented lines below.
    const std::string all = pushes();
    // The newline after the name makes the member match whole: member=Location does not match
    // member=LocationX.
    const std::string head = "member=" + method + "\n";
    for (std::size_t at = all.find(head); at != std::string::npos; at = all.find(head, at + 1)) {
        std::size_t end = all.find("\nmethod call", at);
        const std::size_t signal = all.find("\nsignal", at);
        end = std::min(end, signal);
        const std::string message = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // With `texts` empty, any message of `method` counts.
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const std::string& t) { return message.find(t) != std::string::npos; }))
            return true;
    }
    return false;
}

bool FileManagerSession::xdotool(const std::vector<std::string>& arguments) const
{
    // Only DISPLAY is set over the test's environment, and every run appends to the one
    // xdotool.log. Success means exit status 0 within DEADLINE_MS.
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    LoggedProgram run;
    if (!run.start(command, {{"DISPLAY", m_system.display().name()}}, m_dir.path() / "xdotool.log"))
        return false;
    const std::optional<int> status = run.waitEnd(DEADLINE_MS);
    if (!status)
        return false;
    return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool FileManagerSession::activate() const
{
    const xcb_window_t w = window();
    // --sync makes xdotool wait until the window is active, so the keys sent next reach it.
    return w != XCB_WINDOW_NONE && xdotool({"windowactivate", "--sync", std::to_string(w)});
}

bool FileManagerSession::showFolder(const fs::path& folder)
{
    // Ctrl+L puts the focus into the location entry in both; Ctrl+A there
    // selects its text, which what is typed then replaces. Nautilus
    // completes a name in the entry while it is typed, and now and then a
    // completion lands among the typed letters: the folder is then not
    // found (a dialog says so, which Escape closes) and is typed again, as
    // a person would.
    const auto deadline = Clock::now() + std::chrono::milliseconds(DEADLINE_MS);
    // Each try waits up to RETYPE_MS for the folder to show. At least one try is made even if it
    // runs past DEADLINE_MS, and Escape is sent after each failed try before the next.
    do {
        // --clearmodifiers releases modifier keys still held so they do not join ctrl+l. The chain
        // stops at the first xdotool command that fails.
        if (activate() && xdotool({"key", "--clearmodifiers", "ctrl+l"}) && xdotool({"key", "ctrl+a"})
            && xdotool({"type", "--delay", "0", folder.string()}) && xdotool({"key", "Return"})
            && waitFront(folder, RETYPE_MS))
            return true;
        (void)xdotool({"key", "Escape"});
    } while (Clock::now() < deadline);
    return false;
}

bool FileManagerSession::selectAll(std::size_t count)
{
    // Needs the window's rectangle and its activation first. With right 900 and bottom 600, the
    // click lands at (820, 530).
    const std::optional<Rect> r = windowRect();
    if (!r || !activate())
        return false;
    // An empty spot of the item view, near its bottom right, clear of a
    // status bar.
    if (!xdotool({"mousemove", std::to_string(r->right() - 80), std::to_string(r->bottom() - 70), "click", "1"}))
        return false;
    // Ctrl+A is sent only while the count is not yet reached, then the count is checked again,
    // until waitFor's time runs out.
    auto selected = [&] {
        const std::optional<ExtensionWindow> w = front();
        return w && w->selection.size() == count;
    };
    return waitFor([&] { return selected() || (xdotool({"key", "ctrl+a"}) && selected()); });
}

} // namespace e2etest

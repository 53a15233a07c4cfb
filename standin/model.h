#pragma once

// The stand-in file manager's state, with no window and no socket in it: the
// program draws it and the event service (standin/service.h) answers from it,
// so tests use it in-process. Everything runs on one thread (the event loop
// and its cooperative threads).
//
// - Windows, front to back: id, name, class code ("cfol" folder, "cdis"
//   disk, "hdsk", "ccmp" computer), kind text, target folder as a colon path
//   ("" for the computer), bounds of the whole window, sidebar width,
//   collapsed flag and view settings. Ids are handed out from 100 upwards
//   and never reused.
// - The selection (colon paths), the version text ("10.5" by default), the
//   processes with their visible and frontmost flags, information windows.
// - The file manager's own process is "Finder". It counts as frontmost while
//   one of its windows is active, and while no window of any program holds
//   the focus; not while another program's window does. The focus comes from
//   a FocusSource: the model's own FakeFocus unless SetFocusSource installs
//   another.
// Every change raises the observer (SetObserver) after it is made, so the
// program can redraw; the observer must not change the model.
//
// Paths and names are data: the model stores and compares them, never runs
// or composes anything from them. The one thing it asks the file system is
// where an alias to a folder leads (OriginalFolder): every route that shows
// a folder shows the original, so what the window shows is a real folder.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "standin/focus.h"

namespace standin {

// The whole window's edges in screen pixels.
struct Bounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A window's view settings, as the show-folder request hands them over
// (each a text, as the scripts pass them).
struct ViewSettings {
    std::string viewKind = "0";  // "0" icon, "1" list, "2" column, "3" flow
    std::string preview = "OFF"; // "ON"/"OFF"
    std::string iconSize = "64"; // pixels for the icon view; "small"/"large" otherwise
    std::string textSize = "12"; // points
    std::string arrangement;     // "", "name", "modification", "creation", "size", "kind", "label"
    std::string grid = "OFF";    // snap to grid "ON"/"OFF"
    std::string info;
    std::string label;
    std::string backgroundRed; // 0..65535 as text, or "" for no custom background
    std::string backgroundGreen;
    std::string backgroundBlue;

    friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

struct Window {
    int id = 0;
    std::string name;
    std::string classCode = "cfol";
    std::string kind;
    std::string target; // colon path of the folder shown; "" for the computer
    Bounds bounds;
    int sidebarWidth = 0;
    bool collapsed = false;
    ViewSettings view;

    friend bool operator==(const Window&, const Window&) = default;
};

struct Process {
    std::string name;
    bool visible = true;
    bool frontmost = false; // ignored for the file manager's own process (see above)

    friend bool operator==(const Process&, const Process&) = default;
};

// The kind texts the model gives windows it makes (the file manager's own,
// localised words).
struct KindTexts {
    std::string folder = "フォルダ";
    std::string volume = "ボリューム";
    std::string computer = "コンピュータ";
};

// What changed; windowId is 0 where no one window is meant.
struct Change {
    enum class What {
        WindowAdded,
        WindowClosed,
        WindowOrder,
        WindowChanged,
        Selection,
        InfoWindow,
        Activated,
        Processes,
        Version,
    };
    What what = What::WindowChanged;
    int windowId = 0;

    friend bool operator==(const Change&, const Change&) = default;
};

// View modes of the show-folder and new-window requests.
inline constexpr int VIEW_MODE_DEFAULT = 0;   // the file manager's default view settings
inline constexpr int VIEW_MODE_TAKE_OVER = 1; // keep the window's view (a new window: the front one's)

class Model final {
public:
    static constexpr const char* OWN_PROCESS = "Finder";
    // The most windows open at once: each shows a folder's items, so a
    // program asking for windows without end would take memory without end.
    static constexpr std::size_t MAX_WINDOWS = 64;
    // The most information windows open at once, for the same reason.
    static constexpr std::size_t MAX_INFO_WINDOWS = 64;

    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // --- windows, front to back ---
    const std::vector<Window>& Windows() const { return m_windows; }
    // nullptr when there is no window / no window with that id.
    const Window* FrontWindow() const;
    const Window* FindWindow(int id) const;
    bool WindowExists(int id) const { return FindWindow(id) != nullptr; }

    // Puts the window in front. An id of 0 gets a new id; an id in use is
    // replaced by a new one. Answers the id.
    int AddWindow(Window window);
    bool CloseWindow(int id);
    bool BringToFront(int id);
    // Puts the window behind all others (a window another program shows
    // behind the front one, as the bridge learns of it).
    bool SendToBack(int id);
    bool SetWindowBounds(int id, const Bounds& bounds);
    // A negative width counts as 0 (the sidebar closed).
    bool SetSidebarWidth(int id, int width);
    bool SetCollapsed(int id, bool collapsed);
    // Any other change to one window (the id stays).
    bool UpdateWindow(int id, const std::function<void(Window&)>& change);

    // --- requests of the scripts ---
    // Shows `path` in the window `windowId` (0: the front window; when there
    // is none, a new window is opened). An empty path keeps the folder shown.
    // Answers the window's id, or 0 when no window has that id (nothing
    // changes then). Changing the front window's folder empties the selection.
    // Showing a folder never reorders the windows.
    int ShowFolder(int windowId, const std::string& path, int viewMode);
    int ShowFolderWithSettings(int windowId, const std::string& path, const ViewSettings& settings);
    // Shows the computer (the volumes) in that window, as ShowFolder does a
    // folder.
    int ShowComputer(int windowId, int viewMode);
    // Opens `path` ("" the computer) in a new front window placed 20 pixels
    // right of and below the front one. Answers its id, or 0 when
    // MAX_WINDOWS windows are open already (nothing opens then).
    int OpenNewWindow(const std::string& path, int viewMode);
    // Opens the information window of an item: its path joins InfoWindows()
    // once, at the end; asking again for one that is open moves it to the
    // end (the program raises that window). False, and nothing changes,
    // when MAX_INFO_WINDOWS others are open.
    bool OpenInfoWindow(const std::string& path);
    // Forgets the information window of `path` (the person or the program
    // closed it); false when none is open.
    bool CloseInfoWindow(const std::string& path);
    // The items whose information windows are open, the one asked for last
    // at the end.
    const std::vector<std::string>& InfoWindows() const { return m_infoWindows; }
    // How many times an information window was asked for, so the program
    // sees a request for one already open.
    std::size_t InfoWindowRequests() const { return m_infoRequests; }
    // Orders the front window by key 0 name, 1 modification, 2 creation,
    // 3 size, 4 kind, 5 label (its view's arrangement). False without a front
    // window or for another key.
    bool SortFrontWindow(int key);
    // Selects the item in the window that shows its container (a volume's
    // container is the computer), the frontmost such one, and brings that
    // window to the front. When no window shows it, the front window is made
    // to show it (a new window opens when there is none).
    void Reveal(const std::string& path);

    // --- selection ---
    const std::vector<std::string>& Selection() const { return m_selection; }
    void SetSelection(std::vector<std::string> paths);

    // --- the application ---
    const std::string& Version() const { return m_version; }
    void SetVersion(std::string version);
    // Brings the file manager to the front: counts, and calls the activate
    // hook (the program raises its front window there).
    void Activate();
    int ActivationCount() const { return m_activations; }
    void SetActivateHook(std::function<void()> hook) { m_activateHook = std::move(hook); }

    // --- processes ---
    // Every process, the file manager's own with its frontmost flag from the focus.
    std::vector<Process> Processes() const;
    std::optional<Process> FindProcess(const std::string& name) const;
    // Adds a process or replaces the one of the same name.
    void SetProcess(Process process);
    bool RemoveProcess(const std::string& name);
    // True while the file manager is frontmost (see the head of this file).
    bool IsFrontmost() const;

    // --- focus ---
    // Installs the focus reader (not owned); nullptr returns to the fake.
    void SetFocusSource(const FocusSource* source) { m_focusSource = source; }
    FakeFocus& Focus() { return m_fakeFocus; }

    // --- what new windows get ---
    const ViewSettings& DefaultViewSettings() const { return m_defaultView; }
    void SetDefaultViewSettings(const ViewSettings& settings) { m_defaultView = settings; }
    const KindTexts& Kinds() const { return m_kinds; }
    void SetKinds(const KindTexts& kinds) { m_kinds = kinds; }
    // The computer window's name.
    const std::string& ComputerName() const { return m_computerName; }
    void SetComputerName(std::string name) { m_computerName = std::move(name); }

    // --- the screen ---
    // The area that window bounds asked for by events are kept inside (the
    // screen's available area), read at each request; none by default, so
    // the in-process model takes any bounds. A person's own moves are not
    // held to it.
    void SetAvailableArea(std::function<std::optional<Bounds>()> area) { m_availableArea = std::move(area); }
    std::optional<Bounds> AvailableArea() const;

    // The observer of every change; an empty function removes it.
    void SetObserver(std::function<void(const Change&)> observer) { m_observer = std::move(observer); }

private:
    Window* findMutable(int id);
    void notify(Change::What what, int windowId = 0);
    // Name, class and kind of a window showing `path`.
    void describeTarget(Window& window, const std::string& path) const;
    void setTarget(Window& window, const std::string& path);
    // `target` nothing keeps the window's folder; "" is the computer.
    int showIn(int windowId, const std::optional<std::string>& target, const ViewSettings* settings, int viewMode);
    // Whether `window` shows `target` ("" the computer).
    static bool shows(const Window& window, const std::string& target);

    std::vector<Window> m_windows;
    std::vector<std::string> m_selection;
    std::vector<std::string> m_infoWindows;
    std::vector<Process> m_processes;
    std::string m_version = "10.5";
    std::string m_computerName = "Computer";
    ViewSettings m_defaultView;
    KindTexts m_kinds;
    FakeFocus m_fakeFocus;
    const FocusSource* m_focusSource = nullptr;
    std::function<void(const Change&)> m_observer;
    std::function<void()> m_activateHook;
    std::function<std::optional<Bounds>()> m_availableArea;
    std::size_t m_infoRequests = 0;
    int m_nextId = 100;
    int m_activations = 0;
};

// The container of an item's colon path: "HD:a:" for "HD:a:b:" and
// "HD:a:f"; "" (the computer) for a volume "HD:" and for "".
std::string ContainerPath(const std::string& path);

// `bounds` fitted to `area`: no wider or taller than it (the left and top
// edges kept; a bound beyond it gives the area's size, an edge before the
// opposite one nothing). Bounds with any part in the area then stay where
// they are, so a window left partly off the screen keeps its edges; only
// bounds wholly outside are moved, by as little as puts them inside.
Bounds FitBounds(const Bounds& bounds, const Bounds& area);

// The folder a window shows for `path`: when `path` names an alias to a
// folder, the folder it leads to (in folder form, ending in ":"), as a
// person's double click on the alias opens it; any other path as it stands
// (a folder, the computer "", an alias to nothing, a path that names no item
// on a known volume).
std::string OriginalFolder(const std::string& path);

} // namespace standin

#include "standin/model.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "rt/files/folderitem.h"

namespace standin {
namespace {

// Where the first window opens when no window is left to place it by.
constexpr Bounds FIRST_WINDOW_BOUNDS{80, 60, 880, 560};
// Wide enough for the whole toolbar strip of a companion window docked over
// it: its progress bar and cancel button end 192 pixels from its left edge.
constexpr int FIRST_SIDEBAR_WIDTH = 200;
// Each new window opens this far right of and below the front window.
constexpr int NEW_WINDOW_OFFSET = 20;

// SortFrontWindow takes indices 0 to 5 into this table.
constexpr std::array<const char*, 6> SORT_ARRANGEMENTS{"name", "modification", "creation", "size", "kind", "label"};

// "HD:" names a volume: one field before the only, final ":".
bool isVolumePath(const std::string& path)
{
    // "HD:" passes; "HD:a:" fails because its first colon is not its last; ":" fails because it is
    // too short.
    return path.size() > 1 && path.back() == ':' && path.find(':') == path.size() - 1;
}

} // namespace

// One trailing colon is dropped, then the path is cut just after the last colon: "HD:a:b:" gives
// "HD:a:", "HD:a" gives "HD:", and "HD:" gives "" (the computer).
std::string ContainerPath(const std::string& path)
{
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == ':')
        trimmed.pop_back();
    const std::size_t colon = trimmed.rfind(':');
    return colon == std::string::npos ? std::string() : trimmed.substr(0, colon + 1);
}

// Example: with area 0,0,1000,800 and bounds 1200,100,1500,400, the width is 300; left 1200 is
// past the area, so left is clamped into 0..700 and becomes 700, while top stays 100. The result
// is 700,100,1000,400. A negative size becomes 0, and a size larger than the area shrinks to the
// area.
Bounds FitBounds(const Bounds& bounds, const Bounds& area)
{
    // Wide arithmetic: the edges come from outside and may lie anywhere in
    // the int range.
    const std::int64_t areaWidth = std::max<std::int64_t>(0, std::int64_t{area.right} - area.left);
    const std::int64_t areaHeight = std::max<std::int64_t>(0, std::int64_t{area.bottom} - area.top);
    const std::int64_t width = std::clamp<std::int64_t>(std::int64_t{bounds.right} - bounds.left, 0, areaWidth);
    const std::int64_t height = std::clamp<std::int64_t>(std::int64_t{bounds.bottom} - bounds.top, 0, areaHeight);
    std::int64_t left = bounds.left;
    std::int64_t top = bounds.top;
    // A window partly on the screen stays where it is: a person may leave
    // one partly off, and the companion window docks to its edges. An empty
    // one counts by its corner.
    const bool onScreen = left < area.left + areaWidth && left + std::max<std::int64_t>(width, 1) > area.left
                          && top < area.top + areaHeight && top + std::max<std::int64_t>(height, 1) > area.top;
    if (!onScreen) {
        // Width never exceeds areaWidth, so the upper bound is never below area.left and the clamp
        // range is valid.
        left = std::clamp<std::int64_t>(left, area.left, area.left + areaWidth - width);
        top = std::clamp<std::int64_t>(top, area.top, area.top + areaHeight - height);
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
            static_cast<int>(top + height)};
}

// Only an alias that leads to a folder is replaced, and the result always ends in a colon; any
// other path, including a plain folder without a trailing colon, is returned unchanged.
std::string OriginalFolder(const std::string& path)
{
    if (path.empty())
        return path;
    const rt::FolderItem item = rt::GetTrueFolderItem(path);
    if (item.IsNil() || !item.Alias())
        return path;
    // The alias followed (a chain to its end); one to nothing, or to a
    // place on no volume, keeps its own path.
    const rt::FolderItem original = rt::GetFolderItem(path);
    if (original.IsNil() || !original.Directory())
        return path;
    std::string folder = original.AbsolutePath();
    if (folder.empty())
        return path;
    if (folder.back() != ':')
        folder += ':';
    return folder;
}

// The list starts with two processes, the model's own and System Events; SetProcess and
// RemoveProcess change it later.
Model::Model()
{
    m_processes.push_back(Process{OWN_PROCESS, true, false});
    m_processes.push_back(Process{"System Events", false, false});
}

const Window* Model::FrontWindow() const
{
    // Element 0 is the front window; null when there are no windows.
    return m_windows.empty() ? nullptr : &m_windows.front();
}

const Window* Model::FindWindow(int id) const
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [id](const Window& w) { return w.id == id; });
    return it == m_windows.end() ? nullptr : &*it;
}

Window* Model::findMutable(int id)
{
    // The cast is sound because this is only called on a non-const model.
    return const_cast<Window*>(FindWindow(id));
}

void Model::notify(Change::What what, int windowId)
{
    if (m_observer)
        m_observer(Change{what, windowId});
}

// A non-positive or taken id is replaced by m_nextId, which is kept above every id given out.
// Example: with m_nextId 3, a window asking for 7 keeps 7 and m_nextId becomes 8; a second 7 then
// gets 8. New windows go to the front.
int Model::AddWindow(Window window)
{
    if (window.id <= 0 || WindowExists(window.id))
        window.id = m_nextId;
    m_nextId = std::max(m_nextId, window.id + 1);
    const int id = window.id;
    m_windows.insert(m_windows.begin(), std::move(window));
    notify(Change::What::WindowAdded, id);
    return id;
}

bool Model::CloseWindow(int id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [id](const Window& w) { return w.id == id; });
    // An unknown id returns false and sends no notification.
    if (it == m_windows.end())
        return false;
    m_windows.erase(it);
    notify(Change::What::WindowClosed, id);
    return true;
}

bool Model::BringToFront(int id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [id](const Window& w) { return w.id == id; });
    if (it == m_windows.end())
        return false;
    if (it != m_windows.begin()) {
        // Rotating moves only this window to the front and keeps the others in order; a window
        // already at the front returns true without a notification.
        std::rotate(m_windows.begin(), it, it + 1);
        notify(Change::What::WindowOrder, id);
    }
    return true;
}

bool Model::SendToBack(int id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [id](const Window& w) { return w.id == id; });
    if (it == m_windows.end())
        return false;
    if (it + 1 != m_windows.end()) {
        // Moves the window to the back and keeps the others in order; a window already last sends
        // no notification.
        std::rotate(it, it + 1, m_windows.end());
        notify(Change::What::WindowOrder, id);
    }
    return true;
}

bool Model::SetWindowBounds(int id, const Bounds& bounds)
{
    return UpdateWindow(id, [&](Window& w) { w.bounds = bounds; });
}

bool Model::SetSidebarWidth(int id, int width)
{
    // A negative width is stored as 0.
    return UpdateWindow(id, [&](Window& w) { w.sidebarWidth = std::max(0, width); });
}

bool Model::SetCollapsed(int id, bool collapsed)
{
    return UpdateWindow(id, [&](Window& w) { w.collapsed = collapsed; });
}

bool Model::UpdateWindow(int id, const std::function<void(Window&)>& change)
{
    Window* window = findMutable(id);
    if (!window)
        return false;
    change(*window);
    // The id is written back after the change, so a change cannot renumber the window.
    // WindowChanged is sent even if nothing differed.
    window->id = id;
    notify(Change::What::WindowChanged, id);
    return true;
}

void Model::describeTarget(Window& window, const std::string& path) const
{
    if (path.empty()) {
        window.classCode = "ccmp";
        window.name = m_computerName;
        window.kind = m_kinds.computer;
    } else if (isVolumePath(path)) {
        window.classCode = "cdis";
        // The name is the path's last colon-separated field.
        window.name = rt::LastColonName(path);
        window.kind = m_kinds.volume;
    } else {
        window.classCode = "cfol";
        window.name = rt::LastColonName(path);
        window.kind = m_kinds.folder;
    }
}

void Model::setTarget(Window& window, const std::string& path)
{
    window.target = path;
    describeTarget(window, path);
}

bool Model::shows(const Window& window, const std::string& target)
{
    // The computer is shown under "", so a window with another class and an
    // empty target (one added without a target) does not show it.
    return window.target == target && (!target.empty() || window.classCode == "ccmp");
}

// windowId 0 means the front window. With no windows at all, one is opened instead, and settings
// are applied to it afterwards. Returns 0 for an unknown id or when opening fails.
int Model::showIn(int windowId, const std::optional<std::string>& target, const ViewSettings* settings,
                  int viewMode)
{
    if (windowId == 0 && m_windows.empty()) {
        const int id = OpenNewWindow(target.value_or(std::string()), viewMode);
        if (id == 0)
            return 0;
        if (settings)
            UpdateWindow(id, [&](Window& w) { w.view = *settings; });
        return id;
    }
    Window* window = windowId == 0 ? &m_windows.front() : findMutable(windowId);
    if (!window)
        return 0;
    const int id = window->id;
    const bool front = id == m_windows.front().id;
    // With no target, the window keeps its folder, but its view is still reset unless settings are
    // given or the mode is take-over.
    const std::optional<std::string> original = target ? std::optional(OriginalFolder(*target)) : std::nullopt;
    // This is computed before setTarget, which would otherwise make every target look unchanged.
    const bool folderChanged = original && !shows(*window, *original);
    if (original)
        setTarget(*window, *original);
    if (settings)
        window->view = *settings;
    else if (viewMode != VIEW_MODE_TAKE_OVER)
        window->view = m_defaultView;
    notify(Change::What::WindowChanged, id);
    // The selection is cleared only when the front window moves to another folder.
    if (front && folderChanged && !m_selection.empty()) {
        m_selection.clear();
        notify(Change::What::Selection);
    }
    return id;
}

int Model::ShowFolder(int windowId, const std::string& path, int viewMode)
{
    // An empty path means no target, which keeps the window's folder; ShowComputer passes "" as a
    // real target instead.
    return showIn(windowId, path.empty() ? std::nullopt : std::optional(path), nullptr, viewMode);
}

int Model::ShowFolderWithSettings(int windowId, const std::string& path, const ViewSettings& settings)
{
    return showIn(windowId, path.empty() ? std::nullopt : std::optional(path), &settings, VIEW_MODE_DEFAULT);
}

int Model::ShowComputer(int windowId, int viewMode)
{
    return showIn(windowId, std::string(), nullptr, viewMode);
}

int Model::OpenNewWindow(const std::string& path, int viewMode)
{
    // At MAX_WINDOWS nothing opens and 0 is returned.
    if (m_windows.size() >= MAX_WINDOWS)
        return 0;
    Window window;
    if (const Window* front = FrontWindow()) {
        // Example: a front window at 80,60,880,560 gives 100,80,900,580. The bounds are not fitted
        // to the screen here.
        window.bounds = {front->bounds.left + NEW_WINDOW_OFFSET, front->bounds.top + NEW_WINDOW_OFFSET,
                         front->bounds.right + NEW_WINDOW_OFFSET, front->bounds.bottom + NEW_WINDOW_OFFSET};
        window.sidebarWidth = front->sidebarWidth;
        window.view = viewMode == VIEW_MODE_TAKE_OVER ? front->view : m_defaultView;
    } else {
        window.bounds = FIRST_WINDOW_BOUNDS;
        window.sidebarWidth = FIRST_SIDEBAR_WIDTH;
        window.view = m_defaultView;
    }
    setTarget(window, OriginalFolder(path));
    return AddWindow(std::move(window));
}

bool Model::OpenInfoWindow(const std::string& path)
{
    // An already open path moves to the end of the list and is not duplicated. A new path is
    // refused at MAX_INFO_WINDOWS. m_infoRequests counts every accepted request.
    const auto open = std::find(m_infoWindows.begin(), m_infoWindows.end(), path);
    if (open != m_infoWindows.end())
        std::rotate(open, open + 1, m_infoWindows.end());
    else if (m_infoWindows.size() >= MAX_INFO_WINDOWS)
        return false;
    else
        m_infoWindows.push_back(path);
    ++m_infoRequests;
    notify(Change::What::InfoWindow);
    return true;
}

bool Model::CloseInfoWindow(const std::string& path)
{
    // Removes every entry equal to the path; returns false when none is found.
    if (std::erase(m_infoWindows, path) == 0)
        return false;
    notify(Change::What::InfoWindow);
    return true;
}

bool Model::SortFrontWindow(int key)
{
    // No windows, or a key outside 0 to 5, changes nothing.
    if (m_windows.empty() || key < 0 || key >= static_cast<int>(SORT_ARRANGEMENTS.size()))
        return false;
    return UpdateWindow(m_windows.front().id, [&](Window& w) { w.view.arrangement = SORT_ARRANGEMENTS[key]; });
}

void Model::Reveal(const std::string& path)
{
    const std::string container = ContainerPath(path);
    auto showing =
        std::find_if(m_windows.begin(), m_windows.end(), [&](const Window& w) { return shows(w, container); });
    if (showing != m_windows.end())
        BringToFront(showing->id);
    else if (m_windows.empty())
        OpenNewWindow(container, VIEW_MODE_DEFAULT);
    else
        UpdateWindow(m_windows.front().id, [&](Window& w) { setTarget(w, container); });
    SetSelection({path});
}

void Model::SetSelection(std::vector<std::string> paths)
{
    m_selection = std::move(paths);
    notify(Change::What::Selection);
}

void Model::SetVersion(std::string version)
{
    m_version = std::move(version);
    notify(Change::What::Version);
}

void Model::Activate()
{
    // The count and the hook both run before observers are told.
    ++m_activations;
    if (m_activateHook)
        m_activateHook();
    notify(Change::What::Activated);
}

std::optional<Bounds> Model::AvailableArea() const
{
    return m_availableArea ? m_availableArea() : std::nullopt;
}

bool Model::IsFrontmost() const
{
    const FocusSource& focus = m_focusSource ? *m_focusSource : m_fakeFocus;
    // With no focus source set, the fake focus is used. Nobody holding focus counts as frontmost;
    // only another program holding it does not.
    return focus.CurrentHolder() != FocusHolder::OtherProgram;
}

std::vector<Process> Model::Processes() const
{
    // This works on a copy: the own process's frontmost flag is refreshed on each call, and the
    // stored list is left unchanged.
    std::vector<Process> all = m_processes;
    for (Process& p : all) {
        if (p.name == OWN_PROCESS)
            p.frontmost = IsFrontmost();
    }
    return all;
}

std::optional<Process> Model::FindProcess(const std::string& name) const
{
    for (const Process& p : Processes()) {
        if (p.name == name)
            return p;
    }
    return std::nullopt;
}

void Model::SetProcess(Process process)
{
    // A process is matched by name and replaced; an unknown name is appended.
    auto it = std::find_if(m_processes.begin(), m_processes.end(),
                           [&](const Process& p) { return p.name == process.name; });
    if (it == m_processes.end())
        m_processes.push_back(std::move(process));
    else
        *it = std::move(process);
    notify(Change::What::Processes);
}

bool Model::RemoveProcess(const std::string& name)
{
    auto it =
        std::find_if(m_processes.begin(), m_processes.end(), [&](const Process& p) { return p.name == name; });
    if (it == m_processes.end())
        return false;
    m_processes.erase(it);
    notify(Change::What::Processes);
    return true;
}

} // namespace standin

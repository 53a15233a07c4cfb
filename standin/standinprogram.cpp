#include "standin/standinprogram.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QTimer>

#include "rt/ae/changenotice.h"
#include "rt/files/folderitem.h"
#include "rt/files/specialfolders.h"
#include "rt/files/volumes.h"
#include "rt/io/watches.h"
#include "standin/framewatch.h"
#include "standin/infowindow.h"
#include "standin/standinwindow.h"

namespace standin {
namespace {

// Information windows open this far right of the front window, each next
// one this much further down and right.
constexpr int INFO_WINDOW_GAP = 16;
constexpr int INFO_WINDOW_STEP = 24;
// Where the kernel offers no process descriptor (before Linux 5.3), the
// owner is looked for this often.
constexpr int OWNER_POLL_MS = 1000;

std::vector<std::string> volumeNames()
{
    std::vector<std::string> names;
    for (const rt::VolumeMount& volume : rt::VolumeTable())
        names.push_back(volume.name);
    return names;
}

// The volume a colon path lies on: its first field; "" for the computer.
std::string volumeOf(const std::string& path)
{
    const std::size_t colon = path.find(':');
    return colon == std::string::npos ? std::string() : path.substr(0, colon);
}

} // namespace

FocusHolder HolderFor(XFocusOwner owner, bool qtHasActiveWindow)
{
    switch (owner) {
    case XFocusOwner::Ours:
        return FocusHolder::FileManager;
    case XFocusOwner::Other:
        return FocusHolder::OtherProgram;
    case XFocusOwner::Nobody:
        return FocusHolder::Nobody;
    case XFocusOwner::NoDisplay:
        break;
    }
    // Without an X display no other program's window can be seen.
    return qtHasActiveWindow ? FocusHolder::FileManager : FocusHolder::Nobody;
}

rt::Result<std::string> ColonPathOfFolderOption(const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return folder;
    const std::string colon = rt::FolderItem::fromPosix(folder, true).AbsolutePath();
    if (colon.empty())
        return rt::Error{"the folder lies on no volume: " + folder};
    return colon.back() == ':' ? colon : colon + ":";
}

// The focus as the X server reports it.
class StandinProgram::Focus final : public FocusSource {
public:
    // Without a window manager Qt's activation may be refused (see
    // XFocusReader::FocusWithoutWindowManager).
    void Give(QWidget* window)
    {
        if (QGuiApplication::platformName() == QStringLiteral("xcb") && window->internalWinId()
            && window->isVisible() && !window->isMinimized())
            m_reader.FocusWithoutWindowManager(static_cast<std::uint32_t>(window->internalWinId()));
    }

    FocusHolder CurrentHolder() const override
    {
        const bool qtActive = QApplication::activeWindow() != nullptr;
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return HolderFor(XFocusOwner::NoDisplay, qtActive);
        std::vector<std::uint32_t> ours;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (const WId id = w->internalWinId())
                ours.push_back(static_cast<std::uint32_t>(id));
        }
        return HolderFor(m_reader.Read(ours), qtActive);
    }

private:
    mutable XFocusReader m_reader;
};

StandinProgram::StandinProgram()
    : m_focus(std::make_unique<Focus>())
    , m_context(std::make_unique<QObject>())
{
    m_model.SetFocusSource(m_focus.get());
    m_model.SetObserver([this](const Change& change) { changed(change); });
    m_model.SetActivateHook([this] {
        m_raisePending = true;
        changed(Change{Change::What::Activated, 0});
    });
    // Bounds sent by events stay on the screens, asked at each request so
    // that a screen added or taken away counts.
    m_model.SetAvailableArea([]() -> std::optional<Bounds> {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        const QRect area = screen->availableVirtualGeometry();
        return Bounds{area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
    });
    m_volumeNames = volumeNames();
    watchMounts();
    m_frameWatch = std::make_unique<FrameWatch>([this] {
        for (const auto& [id, window] : m_windows)
            window->ShownGeometryChanged();
    });
}

StandinProgram::~StandinProgram()
{
    m_ownerWatch.reset();
    m_frameWatch.reset();
    m_mountWatch.reset();
    m_model.SetObserver({});
    m_model.SetActivateHook({});
    m_model.SetAvailableArea({});
    m_model.SetFocusSource(nullptr);
    for (auto& [id, window] : m_windows)
        delete window;
    // Taken out first: each window's end takes its entry out.
    const std::map<std::string, QPointer<QWidget>> infoWindows = std::move(m_infoWindows);
    m_infoWindows.clear();
    for (const auto& [path, info] : infoWindows)
        delete info.data();
}

bool TellsFollower(const Change& change)
{
    switch (change.what) {
    case Change::What::WindowAdded:
    case Change::What::WindowClosed:
    case Change::What::WindowOrder:
    case Change::What::WindowChanged:
        return true;
    case Change::What::Activated:
    case Change::What::Selection:
    case Change::What::InfoWindow:
    case Change::What::Processes:
    case Change::What::Version:
        return false;
    }
    return false;
}

void StandinProgram::watchMounts()
{
    // Without /proc the volumes are read once.
    m_mountWatch = std::make_unique<rt::MountWatch>([this] { VolumesChanged(); });
}

void StandinProgram::VolumesChanged()
{
    const std::vector<std::string> now = volumeNames();
    std::vector<std::string> gone;
    for (const std::string& name : m_volumeNames) {
        if (std::find(now.begin(), now.end(), name) == now.end())
            gone.push_back(name);
    }
    m_volumeNames = now;
    auto onGoneVolume = [&](const std::string& path) {
        return !path.empty() && std::find(gone.begin(), gone.end(), volumeOf(path)) != gone.end();
    };
    // The items of an ejected volume are gone, and so are their windows.
    std::vector<int> closing;
    for (const Window& w : m_model.Windows()) {
        if (onGoneVolume(w.target))
            closing.push_back(w.id);
    }
    for (int id : closing)
        m_model.CloseWindow(id);
    for (auto& [path, info] : m_infoWindows) {
        if (info && onGoneVolume(path))
            info->close();
    }
    std::vector<std::string> selection = m_model.Selection();
    if (std::erase_if(selection, onGoneVolume) > 0)
        m_model.SetSelection(std::move(selection));
    for (const auto& [id, window] : m_windows)
        window->VolumesChanged();
    SyncWindows();
}

rt::Result<void> StandinProgram::OpenWindows(const std::vector<WindowOption>& windows)
{
    if (windows.empty()) {
        const std::string home = rt::SpecialFolder::UserHome().AbsolutePath();
        m_model.OpenNewWindow(home, VIEW_MODE_DEFAULT);
        SyncWindows();
        return {};
    }
    // Added back to front: the first window given ends in front.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const rt::Result<std::string> path = ColonPathOfFolderOption(it->folder);
        if (!path)
            return path.error();
        const int id = m_model.OpenNewWindow(path.value(), VIEW_MODE_DEFAULT);
        if (it->bounds)
            m_model.SetWindowBounds(id, *it->bounds);
        if (it->sidebarWidth)
            m_model.SetSidebarWidth(id, *it->sidebarWidth);
    }
    SyncWindows();
    return {};
}

rt::Result<void> StandinProgram::Serve()
{
    m_finderServer = std::make_unique<rt::AppleEventServer>(FINDER_SIGNATURE, m_service.Handler());
    m_systemEventsServer = std::make_unique<rt::AppleEventServer>(SYSTEM_EVENTS_SIGNATURE, m_service.Handler());
    if (rt::Result<void> r = m_finderServer->Listen(); !r)
        return r;
    return m_systemEventsServer->Listen();
}

int StandinProgram::OpenPersonsWindow()
{
    const int id = m_model.OpenNewWindow(rt::SpecialFolder::UserHome().AbsolutePath(), VIEW_MODE_DEFAULT);
    if (id != 0) // none opens while Model::MAX_WINDOWS are open
        m_personsWindows.insert(id);
    return id;
}

void StandinProgram::WatchOwner(int pid)
{
    m_hasOwner = true;
    m_ownerWatch = std::make_unique<rt::ProcessEndWatch>(
        pid, [this] { OwnerEnded(); }, OWNER_POLL_MS);
}

void StandinProgram::OwnerEnded()
{
    m_ownerEnded = true;
    quitIfUnneeded();
}

void StandinProgram::windowClosedByUser()
{
    quitIfUnneeded();
}

void StandinProgram::quitIfUnneeded()
{
    std::erase_if(m_personsWindows, [this](int id) { return !m_model.WindowExists(id); });
    // While the owner runs it needs the events, windows or none.
    if (m_hasOwner && !m_ownerEnded)
        return;
    const bool needed = m_hasOwner ? !m_personsWindows.empty() : !m_model.Windows().empty();
    if (!needed && m_quit)
        m_quit();
}

StandinWindow* StandinProgram::WindowFor(int id) const
{
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second;
}

InfoWindow* StandinProgram::InfoWindowFor(const std::string& path) const
{
    auto it = m_infoWindows.find(path);
    return it == m_infoWindows.end() ? nullptr : static_cast<InfoWindow*>(it->second.data());
}

void StandinProgram::changed(const Change& change)
{
    if (change.what == Change::What::WindowOrder || change.what == Change::What::WindowAdded)
        m_raisePending = true;
    if (TellsFollower(change))
        m_noticePending = true;
    if (m_syncPending)
        return;
    m_syncPending = true;
    QTimer::singleShot(0, m_context.get(), [this] { SyncWindows(); });
}

void StandinProgram::SyncWindows()
{
    m_syncPending = false;
    const std::vector<Window>& windows = m_model.Windows();
    // Windows the model closed go.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (!m_model.WindowExists(it->first)) {
            it->second->hide();
            it->second->deleteLater();
            it = m_windows.erase(it);
        } else {
            ++it;
        }
    }
    // New windows come, shown back to front so that the front one is shown
    // (and, without a window manager, activated) last.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        StandinWindow*& window = m_windows[it->id];
        if (!window) {
            window = new StandinWindow(m_model, it->id);
            window->NewWindowRequested = [this] { OpenPersonsWindow(); };
            window->ClosedByUser = [this] { windowClosedByUser(); };
            window->show();
        }
        window->Sync();
    }
    if (const Window* front = m_model.FrontWindow()) {
        if (StandinWindow* window = WindowFor(front->id))
            window->ShowSelection(m_model.Selection());
    }
    for (const auto& [id, window] : m_windows) {
        if (!m_model.FrontWindow() || id != m_model.FrontWindow()->id)
            window->ShowSelection({});
    }
    if (m_raisePending)
        raiseFront();
    syncInfoWindows();
    // Once per pass however many changes came, after the windows show them,
    // and only when what Tovarin follows differs from what it was last told:
    // a request that sets what stands already (Tovarin sending the bounds it
    // docked to) is no change.
    if (m_noticePending) {
        m_noticePending = false;
        std::optional<Window> front;
        if (const Window* window = m_model.FrontWindow())
            front = *window;
        if (front != m_toldFront) {
            m_toldFront = std::move(front);
            (void)rt::PostChangeNotice();
        }
    }
}

void StandinProgram::syncInfoWindows()
{
    const std::vector<std::string>& asked = m_model.InfoWindows();
    // Windows the model forgot close; each open one's entry goes with it.
    std::vector<InfoWindow*> closing;
    for (const auto& [path, info] : m_infoWindows) {
        if (info && std::find(asked.begin(), asked.end(), path) == asked.end())
            closing.push_back(static_cast<InfoWindow*>(info.data()));
    }
    for (InfoWindow* info : closing)
        info->close();
    for (const std::string& path : asked) {
        if (!InfoWindowFor(path))
            showInfoWindow(path);
    }
    // A new request, also for a window already open, raises its window.
    if (m_infoRequestsSeen != m_model.InfoWindowRequests() && !asked.empty()) {
        m_infoRequestsSeen = m_model.InfoWindowRequests();
        if (InfoWindow* last = InfoWindowFor(asked.back())) {
            last->raise();
            last->activateWindow();
        }
    }
}

void StandinProgram::raiseFront()
{
    m_raisePending = false;
    const Window* front = m_model.FrontWindow();
    StandinWindow* window = front ? WindowFor(front->id) : nullptr;
    if (!window)
        return;
    // The offscreen platform has no stacking order to change (and says so).
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        window->raise();
    window->activateWindow();
    m_focus->Give(window);
}

void StandinProgram::showInfoWindow(const std::string& path)
{
    auto* info = new InfoWindow(path, m_model.ComputerName());
    // A closed window (the person's close box, an ejected volume) is
    // forgotten: its entry here and in the model go, unless a new window for
    // the same item already took its place.
    // Compared as a QObject: by the time it is destroyed, the window is an
    // InfoWindow no more, and a cast to one would be undefined.
    const QObject* const self = info;
    QObject::connect(info, &QObject::destroyed, m_context.get(), [this, path, self] {
        const auto entry = m_infoWindows.find(path);
        if (entry == m_infoWindows.end()
            || (!entry->second.isNull() && static_cast<const QObject*>(entry->second.data()) != self))
            return;
        m_infoWindows.erase(entry);
        m_model.CloseInfoWindow(path);
    });
    // Beside the front window, so that its items stay in sight; over it
    // when the screen ends there. Each further window steps down and right.
    const QSize size = info->sizeHint().expandedTo(QSize(280, 0));
    const int step = INFO_WINDOW_STEP * static_cast<int>(m_infoWindows.size() % 8);
    QPoint place(80 + step, 60 + step);
    if (const Window* front = m_model.FrontWindow()) {
        place = {front->bounds.right + INFO_WINDOW_GAP + step, front->bounds.top + step};
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && place.x() + size.width() > screen->availableGeometry().right())
            place = {front->bounds.left + 40 + step, front->bounds.top + 40 + step};
    }
    info->setGeometry(QRect(place, size));
    m_infoWindows[path] = info;
    info->show();
    info->raise();
}

} // namespace standin

#include "standin/standinprogram.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QVBoxLayout>

#include "rt/files/folderitem.h"
#include "standin/standinwindow.h"

namespace standin {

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
}

StandinProgram::~StandinProgram()
{
    m_model.SetObserver({});
    m_model.SetActivateHook({});
    m_model.SetFocusSource(nullptr);
    for (auto& [id, window] : m_windows)
        delete window;
}

rt::Result<void> StandinProgram::OpenWindows(const std::vector<WindowOption>& windows)
{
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

StandinWindow* StandinProgram::WindowFor(int id) const
{
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second;
}

void StandinProgram::changed(const Change& change)
{
    if (change.what == Change::What::WindowOrder || change.what == Change::What::WindowAdded)
        m_raisePending = true;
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
    const std::vector<std::string>& info = m_model.InfoWindows();
    for (; m_infoWindowsShown < info.size(); ++m_infoWindowsShown)
        showInfoWindow(info[m_infoWindowsShown]);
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
    const rt::FolderItem item = rt::GetTrueFolderItem(path);
    auto* info = new QWidget(nullptr, Qt::Window);
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->setWindowTitle(QStringLiteral("%1 の情報").arg(QString::fromStdString(item.IsNil() ? path : item.Name())));
    auto* layout = new QVBoxLayout(info);
    auto addLine = [&](const QString& text) {
        auto* label = new QLabel(text, info);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    };
    addLine(QStringLiteral("場所: %1").arg(QString::fromStdString(path)));
    if (!item.IsNil() && item.Exists()) {
        addLine(item.Directory() ? QStringLiteral("種類: フォルダ")
                                 : QStringLiteral("サイズ: %1 バイト").arg(item.Length()));
        const rt::Date d = item.ModificationDate();
        addLine(QStringLiteral("変更日: %1/%2/%3 %4:%5")
                    .arg(d.Year)
                    .arg(d.Month)
                    .arg(d.Day)
                    .arg(d.Hour)
                    .arg(d.Minute, 2, 10, QLatin1Char('0')));
    } else {
        addLine(QStringLiteral("項目が見つかりません"));
    }
    info->show();
}

} // namespace standin

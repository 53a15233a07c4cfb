/*
 * Wires the bridge together and runs it on the event loop. Start creates the bus side first, since
 * its own Start takes the state. It then sets up the X watch, whose callbacks feed shown, hidden,
 * destroyed and active windows into the state, and a notifier that pumps X when its socket is
 * readable. Next come the two event servers answering from the state's handler, and last the
 * sidebar-width follower. The Requests overrides pass through to the bus side or the X watch.
 */
#include "bridge/bridgeprogram.h"

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QString>

#include "rt/ae/changenotice.h"
#include "rt/text/strings.h"

namespace bridge {
namespace {

// Copies the X rectangle field by field, in left, top, right, bottom order.
standin::Bounds boundsOf(const XBounds& b)
{
    return {b.left, b.top, b.right, b.bottom};
}

} // namespace

BridgeProgram::BridgeProgram(const FileManagerTraits& traits)
    : m_traits(traits)
    , m_state(traits, *this)
{
    // Tovarin checks the front window as soon as it is told, rather than at
    // its tracking timer's next tick; the notice never waits on Tovarin.
    m_state.SetChangeHook([] { (void)rt::PostChangeNotice(); });
}

BridgeProgram::~BridgeProgram()
{
    // Each process is disconnected before it is killed, so its finished or readyRead handler
    // cannot feed a line into the state during teardown; each wait is capped at one second.
    for (QProcess* p : {m_sidebarRead.get(), m_sidebarMonitor.get()}) {
        if (p) {
            p->disconnect();
            p->kill();
            p->waitForFinished(1000);
        }
    }
}

rt::Result<void> BridgeProgram::Start()
{
    m_bus = std::make_unique<BusSide>(m_traits, QDBusConnection::sessionBus(), BusSide::Deadlines{});
    if (rt::Result<void> r = m_bus->Start(m_state); !r)
        return r;

    XWatch::Callbacks callbacks;
    callbacks.shown = [this](const XWindowReport& r) {
        // A window the traits do not take as a folder window, judged by object path and transient
        // flag, is passed on as hidden, so any record it has stops being shown.
        if (!IsFolderWindow(m_traits, r.objectPath, r.transient)) {
            m_state.WindowHidden(r.xid);
            return;
        }
        m_state.WindowShown(r.xid, boundsOf(r.bounds), r.objectPath);
        // The title goes after WindowShown because TitleChanged ignores a window that has no
        // record yet.
        m_state.TitleChanged(r.xid, r.title);
    };
    callbacks.hidden = [this](std::uint32_t xid) { m_state.WindowHidden(xid); };
    callbacks.destroyed = [this](std::uint32_t xid) { m_state.WindowGone(xid); };
    callbacks.active = [this](XActive who, std::uint32_t xid) {
        // Any XActive other than the two named values is taken as Nobody.
        m_state.ActiveChanged(who == XActive::FileManagerWindow ? Active::FileManagerWindow
                              : who == XActive::OtherProgram    ? Active::OtherProgram
                                                                : Active::Nobody,
                              xid);
    };
    m_x = std::make_unique<XWatch>(m_traits.classes, std::move(callbacks));
    if (!m_x->Connect())
        return rt::Error{"no X display: the bridge docks to windows X shows (set DISPLAY)"};
    m_xNotifier = std::make_unique<QSocketNotifier>(m_x->Fd(), QSocketNotifier::Read);
    QObject::connect(m_xNotifier.get(), &QSocketNotifier::activated, [this] {
        // Pump runs before the check, so that the connection's loss is seen at once. The notifier
        // is then disabled, so that a dead socket stops firing, and the quit handler runs when one
        // is set.
        m_x->Pump();
        if (!m_x->Connected()) {
            m_xNotifier->setEnabled(false);
            std::fprintf(stderr, "TovarinBridge: the X server has gone\n");
            if (m_quit)
                m_quit();
        }
    });

    m_finderServer = std::make_unique<rt::AppleEventServer>(standin::FINDER_SIGNATURE, m_state.Handler());
    m_systemEventsServer =
        std::make_unique<rt::AppleEventServer>(standin::SYSTEM_EVENTS_SIGNATURE, m_state.Handler());
    // A Finder server that cannot listen gets a hint prefixed to its error; the System Events
    // failure is passed on as it is.
    if (rt::Result<void> r = m_finderServer->Listen(); !r)
        return rt::Error{
            "the file manager's events are served already (is the stand-in or another bridge running?): "
            + r.error().message};
    if (rt::Result<void> r = m_systemEventsServer->Listen(); !r)
        return r;
    // The follower starts only after every listener is up, so a Start that fails earlier spawns no
    // gsettings process.
    followSidebarSetting();
    return {};
}

void BridgeProgram::followSidebarSetting()
{
    // Without a schema the width stays at defaultSidebarWidth, which the state took when it was
    // built.
    if (m_traits.sidebarSchema.empty())
        return;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        std::fprintf(stderr, "TovarinBridge: no gsettings: the sidebar is taken as %d wide\n",
                     m_traits.defaultSidebarWidth);
        return;
    }
    const QStringList key{QString::fromStdString(m_traits.sidebarSchema),
                          QString::fromStdString(m_traits.sidebarKey)};
    // The monitor first, so no change between the two is missed.
    m_sidebarMonitor = std::make_unique<QProcess>();
    m_sidebarMonitor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It ends with the bridge, however the bridge ends.
    m_sidebarMonitor->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QObject::connect(m_sidebarMonitor.get(), &QProcess::readyReadStandardOutput, [this] {
        while (m_sidebarMonitor->canReadLine())
            takeSidebarLine(m_sidebarMonitor->readLine().toStdString());
    });
    m_sidebarMonitor->start(gsettings, QStringList{QStringLiteral("monitor")} + key);
    m_sidebarRead = std::make_unique<QProcess>();
    QObject::connect(m_sidebarRead.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus) {
        if (code == 0)
            takeSidebarLine(m_traits.sidebarKey + ": " + m_sidebarRead->readAllStandardOutput().toStdString());
    });
    m_sidebarRead->start(gsettings, QStringList{QStringLiteral("get")} + key);
}

void BridgeProgram::takeSidebarLine(const std::string& line)
{
    // "sidebar-width: 148" (a GVariant int32 may read "int32 148").
    const std::string prefix = m_traits.sidebarKey + ": ";
    // Trace: "sidebar-width: int32 148\n" drops the prefix, then "int32 ", then the newline,
    // leaving "148", which becomes 148. Only digits are accepted, at most six of them, so a
    // negative value or anything else is dropped.
    if (line.rfind(prefix, 0) != 0)
        return;
    std::string value = line.substr(prefix.size());
    if (value.rfind("int32 ", 0) == 0)
        value = value.substr(6);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
        return;
    m_state.SetSidebarWidth(static_cast<int>(rt::Val(value)));
}

bool BridgeProgram::OpenInWindow(XId xid, const std::string& objectPath, const std::string& uri)
{
    return m_bus->OpenInWindow(xid, objectPath, uri);
}

bool BridgeProgram::OpenNewWindow(const std::string& uri)
{
    return m_bus->OpenNewWindow(uri);
}

bool BridgeProgram::Reveal(const std::string& uri)
{
    return m_bus->Reveal(uri);
}

bool BridgeProgram::ShowInfo(const std::string& uri)
{
    return m_bus->ShowInfo(uri);
}

bool BridgeProgram::Activate(XId xid)
{
    // False when Start never created the X watch.
    return m_x && m_x->Activate(xid);
}

bool BridgeProgram::MoveWindow(XId xid, const standin::Bounds& bounds)
{
    return m_x && m_x->MoveWindow(xid, XBounds{bounds.left, bounds.top, bounds.right, bounds.bottom});
}

} // namespace bridge

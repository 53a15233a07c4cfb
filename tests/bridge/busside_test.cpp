// The bridge on a session bus of the test's own (dbus-daemon in the test's
// temporary folder), against a fake extension and a fake file manager with
// FileManager1, each a connection of its own: who is listened to, what is
// asked of whom, and that nothing waits for a peer that never answers or
// has gone.

#include "bridge/busside.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>

#include "bridge/location.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

// environ is declared here so posix_spawn can hand the test's own environment to the dbus-daemon
// it starts.
extern char** environ;

namespace {

using bridge::BridgeState;
using bridge::BusSide;
using bridge::XId;
using rt::testing::RunEventsUntil;

// One window as the extension's State tells it.
struct StateEntry {
    // Sent on the bus as a 64-bit unsigned number, so the extension's State can tell ids wider
    // than 32 bits.
    qulonglong xid = 0;
    QString uri;
    QStringList selection;
};

} // namespace

// Lets StateEntry travel inside a QVariant; SetUp then registers it with QtDBus, which marshals it
// through the two operators below.
Q_DECLARE_METATYPE(StateEntry)
using OpenLocationsMap = QMap<QString, QStringList>;
Q_DECLARE_METATYPE(OpenLocationsMap)

QDBusArgument& operator<<(QDBusArgument& arg, const StateEntry& e)
{
    // The struct goes out as (tsas): xid as 't', uri as 's', selection as 'as'; a State reply of
    // these is therefore a(tsas).
    arg.beginStructure();
    arg << e.xid << e.uri << e.selection;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, StateEntry& e)
{
    // Fields must be read in the same order they are written above, or every later field is
    // misread.
    arg.beginStructure();
    arg >> e.xid >> e.uri >> e.selection;
    arg.endStructure();
    return arg;
}

namespace {

// A dbus-daemon of the test's own, listening in a temporary folder.
class PrivateBus final {
public:
    // Writes a session-bus config that listens in a unix directory under the temporary folder,
    // authenticates by EXTERNAL and lets anyone send, eavesdrop and own any name; if
    // TOVARIN_DBUS_DAEMON is not defined or any step fails, m_address stays empty and SetUp skips
    // the test.
    PrivateBus()
    {
        const std::string config = (m_dir.path() / "bus.conf").string();
        rt::testing::writeFile(config,
                               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:dir="
                                   + m_dir.path().string()
                                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
#ifdef TOVARIN_DBUS_DAEMON
        int out[2];
        // Both ends are close-on-exec; the dup2 below gives the daemon a copy on fd 1 without that
        // flag, so stdout is the only end the daemon keeps.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The daemon's stdout becomes the pipe, and --print-address=1 writes the bus address
        // there.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string configArg = "--config-file=" + config;
        // posix_spawn wants a null-terminated array of non-const char pointers, hence the casts
        // and the trailing nullptr.
        std::vector<char*> argv = {const_cast<char*>(TOVARIN_DBUS_DAEMON), const_cast<char*>(configArg.c_str()),
                                   const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        // A failed spawn sets m_pid to 0, which skips the read loop and the kill in the
        // destructor, leaving the address empty.
        if (posix_spawn(&m_pid, TOVARIN_DBUS_DAEMON, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The address, one line, within a deadline.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // Stops at the first newline, on end-of-file or a read error, or when a single poll sees
        // nothing for 5000 ms; each new chunk starts a fresh 5000 ms wait.
        while (m_pid > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        // Only a whole line counts: output cut off before its newline leaves the address empty and
        // the tests skipped.
        if (line.find('\n') != std::string::npos)
            m_address = line.substr(0, line.find('\n'));
#endif
    }
    ~PrivateBus()
    {
        // SIGTERM then waitpid reaps the daemon, so no zombie is left behind; this runs only when
        // a daemon was spawned.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const
    {
        return m_address;
    }

    // A new connection of its own (a peer, or the bridge's).
    QDBusConnection connect()
    {
        // The counter is shared by every PrivateBus in the program, so each connection gets a name
        // never used before; QDBusConnection::connectToBus hands back an existing connection when
        // its name is already taken.
        const QString name = QStringLiteral("bridge-test-%1").arg(++s_connections);
        m_names.push_back(name);
        return QDBusConnection::connectToBus(QString::fromStdString(m_address), name);
    }

private:
    rt::testing::TempDir m_dir;
    std::string m_address;
    pid_t m_pid = 0;
    std::vector<QString> m_names;
    static inline int s_connections = 0;
};

// A container argument as text: "av" as its items' types and values
// ("[s:file:///tmp/c]"), anything else as its signature ("(a{sv})").
std::string describe(const QDBusArgument& arg)
{
    const QString signature = arg.currentSignature();
    if (signature != QLatin1String("av"))
        return "(" + signature.toStdString() + ")";
    std::string items;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant item;
        arg >> item;
        const QVariant value = item.variant();
        // Strings are tagged "s"; any other item type is tagged with its Qt type name.
        const std::string kind = value.typeId() == QMetaType::QString ? "s" : value.typeName();
        items += (items.empty() ? "" : ",") + kind + ":" + value.toString().toStdString();
    }
    arg.endArray();
    return "[" + items + "]";
}

// A peer's object: each call is written down ("Member arg arg ...") and
// answered by `answer` (no answer at all when it gives nothing).
class PeerObject final : public QDBusVirtualObject {
public:
    // Returning nullopt sends no reply at all, so the caller's call stays pending until its own
    // timeout.
    std::function<std::optional<QDBusMessage>(const QDBusMessage&)> answer;
    std::vector<std::string> calls;
    QDBusConnection* connection = nullptr;

    QString introspect(const QString&) const override { return {}; }
    // Every message is recorded before it is answered, and true is returned for all of them,
    // claiming each one as handled.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
    {
        std::string call = m.member().toStdString();
        for (const QVariant& a : m.arguments()) {
            if (a.canConvert<QDBusVariant>())
                call += " <" + a.value<QDBusVariant>().variant().toString().toStdString() + ">";
            else if (a.userType() == qMetaTypeId<QDBusArgument>())
                call += " " + describe(a.value<QDBusArgument>());
            else if (a.typeId() == QMetaType::QStringList)
                call += " [" + a.toStringList().join(QLatin1Char(',')).toStdString() + "]";
            else
                call += " " + a.toString().toStdString();
        }
        calls.push_back(call);
        if (answer) {
            if (std::optional<QDBusMessage> reply = answer(m))
                QDBusConnection(c).send(*reply);
        }
        return true;
    }
};

// A peer on the bus: its own connection, names and objects.
class Peer final {
public:
    explicit Peer(PrivateBus& bus)
        : connection(bus.connect())
    {
    }
    ~Peer() { leave(); }

    // DontQueueService makes the request fail at once when the name is already owned, instead of
    // waiting in line; true only when this peer became the owner.
    bool own(const QString& name)
    {
        return connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService).value()
               == QDBusConnectionInterface::ServiceRegistered;
    }
    PeerObject& object(const QString& path)
    {
        // operator[] makes an empty entry on first use, so each path is registered once; the
        // unique_ptr keeps the object's address fixed for Qt.
        auto& o = objects[path];
        if (!o) {
            o = std::make_unique<PeerObject>();
            connection.registerVirtualObject(path, o.get());
        }
        return *o;
    }
    // The peer's process ends: its connection closes, its names go.
    void leave()
    {
        // The destructor calls leave too, so a peer that has already left does nothing a second
        // time.
        if (!connection.isConnected())
            return;
        // Objects are unregistered before the connection goes, so no message is delivered to them
        // mid-close.
        for (const auto& [path, object] : objects)
            connection.unregisterObject(path);
        // The connection closes once no object holds it.
        const QString name = connection.name();
        // After this swap isConnected is false for this peer, which is what makes a later leave
        // return early.
        connection = QDBusConnection(QStringLiteral("bridge-test-none"));
        QDBusConnection::disconnectFromBus(name);
    }
    // The bus-assigned unique name (":1.N") of this peer's connection.
    QString uniqueName() const { return connection.baseService(); }

    QDBusConnection connection;
    std::map<QString, std::unique_ptr<PeerObject>> objects;
};

// Every request is refused and nothing is done; BridgeState gets this so it has a Requests to
// call.
class NoRequests final : public bridge::Requests {
public:
    bool OpenInWindow(XId, const std::string&, const std::string&) override { return false; }
    bool OpenNewWindow(const std::string&) override { return false; }
    bool Reveal(const std::string&) override { return false; }
    bool ShowInfo(const std::string&) override { return false; }
    bool Activate(XId) override { return false; }
    bool MoveWindow(XId, const standin::Bounds&) override { return false; }
};

const QString EXTENSION_PATH = QString::fromLatin1(bridge::EXTENSION_PATH);
const QString FM1_PATH = QString::fromLatin1(bridge::FILE_MANAGER1_PATH);

class BusSideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no private bus, every test in this fixture is skipped rather than failed.
        if (bus.address().empty())
            GTEST_SKIP() << "no dbus-daemon to run a private session bus";
        // Registering with QtDBus lets State replies (a list of StateEntry) and FileManager1's
        // window map be marshalled both ways.
        qDBusRegisterMetaType<StateEntry>();
        qDBusRegisterMetaType<QList<StateEntry>>();
        qDBusRegisterMetaType<OpenLocationsMap>();
    }

    // The bridge, started on the private bus.
    void startBridge(bridge::FileManager which = bridge::FileManager::Nautilus, BusSide::Deadlines deadlines = {})
    {
        // The state must exist before Start, which is handed it; both the state and the bus side
        // are built from the same file manager's Traits.
        state = std::make_unique<BridgeState>(bridge::Traits(which), requests);
        side = std::make_unique<BusSide>(bridge::Traits(which), bus.connect(), deadlines);
        ASSERT_TRUE(side->Start(*state).ok());
    }

    // An extension whose State tells `windows`.
    std::unique_ptr<Peer> extension(const std::string& fm, std::vector<StateEntry> windows, bool answers = true)
    {
        auto peer = std::make_unique<Peer>(bus);
        PeerObject& object = peer->object(EXTENSION_PATH);
        // windows and answers are captured by value, so the reply data lives as long as the
        // object. With answers false nothing is replied, so the State call hangs; otherwise State
        // gets the windows and every other member gets true.
        object.answer = [windows, answers](const QDBusMessage& m) -> std::optional<QDBusMessage> {
            if (!answers)
                return std::nullopt;
            if (m.member() == QLatin1String("State"))
                return m.createReply(QVariant::fromValue(QList<StateEntry>(windows.begin(), windows.end())));
            return m.createReply(true);
        };
        // The extension's name is EXTENSION_NAME_PREFIX followed by the file manager key, e.g.
        // "nautilus".
        EXPECT_TRUE(peer->own(QString::fromStdString(bridge::EXTENSION_NAME_PREFIX + fm)));
        return peer;
    }

    // A file manager owning its name and FileManager1, whose windows are `windows`.
    std::unique_ptr<Peer> fileManager(OpenLocationsMap windows, bool answers = true, bool ownsFileManager1 = true)
    {
        auto peer = std::make_unique<Peer>(bus);
        PeerObject& object = peer->object(FM1_PATH);
        // Only Get is answered, with the window map wrapped in a variant as a property value;
        // every other FileManager1 call is left without a reply.
        object.answer = [windows, answers](const QDBusMessage& m) -> std::optional<QDBusMessage> {
            if (!answers || m.member() != QLatin1String("Get"))
                return std::nullopt; // ShowFolders and the like: never answered, as Dolphin holds them
            return m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(windows))));
        };
        // The window object is registered only so the calls made to it are recorded.
        peer->object(QStringLiteral("/org/gnome/Nautilus/window/1"));
        EXPECT_TRUE(peer->own(QStringLiteral("org.gnome.Nautilus")));
        // With ownsFileManager1 false, this peer owns org.gnome.Nautilus but not FileManager1, so
        // another peer can own that name.
        if (ownsFileManager1) {
            EXPECT_TRUE(peer->own(QString::fromLatin1(bridge::FILE_MANAGER1)));
        }
        return peer;
    }

    // A push as the extension makes it (or anyone else), answered or refused.
    std::string push(Peer& from, const QString& member, const QList<QVariant>& args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(bridge::BRIDGE_NAME),
                                                        QString::fromLatin1(bridge::BRIDGE_PATH),
                                                        QString::fromLatin1(bridge::BRIDGE_INTERFACE), member);
        m.setArguments(args);
        // The call is made asynchronously and the event loop is run meanwhile, so the bridge, on
        // the same thread, can handle the call while the test waits; 5000 ms bounds the wait.
        QDBusPendingCallWatcher watch(from.connection.asyncCall(m, 5000));
        EXPECT_TRUE(RunEventsUntil([&] { return watch.isFinished(); }));
        // The result is the D-Bus error name on refusal, or "answered" on any reply.
        return watch.isError() ? watch.error().name().toStdString() : "answered";
    }

    // The top of window xid's bounds as told, -1 while it is not shown.
    int topOf(XId xid) const
    {
        // The model looks windows up by int, so the xid is narrowed here.
        const standin::Window* w = state->model().FindWindow(static_cast<int>(xid));
        return w ? w->bounds.top : -1;
    }

    std::string folderOf(XId xid) const
    {
        const std::optional<bridge::Location> location = state->LocationOf(xid);
        return location ? location->uri : "(not known)";
    }

    // Members are destroyed in reverse order: side first, then state, then the bus, so the daemon
    // outlives every connection made on it.
    PrivateBus bus;
    NoRequests requests;
    std::unique_ptr<BridgeState> state;
    std::unique_ptr<BusSide> side;
};

// Window ids go as qulonglong, the 't' type that the bridge's push members take.
QVariant xid(qulonglong id)
{
    return QVariant::fromValue(id);
}

TEST_F(BusSideTest, TheExtensionIsAskedAtStartAndOnlyItsPushesAreTaken)
{
    // One window 0x10 in folder /tmp/a, with one selected file.
    auto ext = extension("nautilus", {{0x10, "file:///tmp/a", {"file:///tmp/a/f"}}});
    startBridge();
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(0x10) == "file:///tmp/a"; }));
    // At start the extension is asked for its State exactly once and for nothing else.
    EXPECT_EQ(ext->objects[EXTENSION_PATH]->calls, std::vector<std::string>{"State"});

    // The URI's invalid %FF escape is kept as the extension sent it.
    EXPECT_EQ(push(*ext, "Location", {"nautilus", xid(0x10), "file:///tmp/b%FF"}), "answered");
    EXPECT_EQ(folderOf(0x10), "file:///tmp/b%FF");
    // Where its side pane starts moves the top told (100 + 20 - 44), until
    // the window closes (Nautilus's own 52 then).
    state->WindowShown(0x10, {0, 0, 800, 600}, "/org/gnome/Nautilus/window/1");
    EXPECT_EQ(push(*ext, "SidePane", {"nautilus", xid(0x10), 100}), "answered");
    EXPECT_EQ(topOf(0x10), 76);
    EXPECT_EQ(push(*ext, "WindowClosed", {"nautilus", xid(0x10)}), "answered");
    EXPECT_EQ(folderOf(0x10), "(not known)");
    EXPECT_EQ(topOf(0x10), 28);

    struct Row {
        const char* name;
        bool fromExtension;
        QString member;
        QList<QVariant> args;
        std::string answer;
    };
    // Each row is a push that must be refused. Rows sent by another program get NOT_THE_EXTENSION;
    // rows sent by the extension with bad arguments get InvalidArgs: a string where a number is
    // wanted, another file manager's key, window 0, or 0x100000000, which is 2^32 and just past 32
    // bits.
    const Row rows[] = {
        {"another program", false, "Location", {"nautilus", xid(0x10), "file:///etc"}, bridge::NOT_THE_EXTENSION},
        {"another program's selection",
         false,
         "Selection",
         {"nautilus", xid(0x10), QStringList{"file:///etc"}},
         bridge::NOT_THE_EXTENSION},
        {"another program's side pane", false, "SidePane", {"nautilus", xid(0x10), 300}, bridge::NOT_THE_EXTENSION},
        {"a side pane's top not a number",
         true,
         "SidePane",
         {"nautilus", xid(0x10), "300"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"another file manager's key",
         true,
         "Location",
         {"caja", xid(0x10), "file:///etc"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"no window",
         true,
         "Location",
         {"nautilus", xid(0), "file:///etc"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a window id beyond X's",
         true,
         "Location",
         {"nautilus", xid(0x100000000ULL), "file:///etc"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"wrong types",
         true,
         "Location",
         {"nautilus", "16", "file:///etc"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    // A fresh connection that owns no name, so its pushes come from a sender other than the
    // extension's owner.
    Peer intruder(bus);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(push(row.fromExtension ? *ext : intruder, row.member, row.args), row.answer);
        // Checked after every row, so any one push that got through would show at once as a known
        // folder or a moved top.
        EXPECT_EQ(folderOf(0x10), "(not known)");
        EXPECT_EQ(topOf(0x10), 28);
    }
}

TEST_F(BusSideTest, AnExtensionThatGoesIsForgottenAndItsSuccessorIsAsked)
{
    auto ext = extension("nautilus", {{0x10, "file:///tmp/a", {}}});
    startBridge();
    ASSERT_TRUE(RunEventsUntil([&] { return folderOf(0x10) == "file:///tmp/a"; }));
    // The extension owner is kept as the unique name of the peer's connection.
    const std::string first = side->ExtensionOwner();

    ext->leave();
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(0x10) == "(not known)"; }));
    EXPECT_EQ(side->ExtensionOwner(), "");

    // The file manager started again: followed within a second.
    auto again = extension("nautilus", {{0x10, "file:///tmp/c", {}}});
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(0x10) == "file:///tmp/c"; }, 1000));
    // A new connection has a new unique name, so the successor is told apart from the one that
    // left.
    EXPECT_NE(side->ExtensionOwner(), first);
    // The one that left has no say any more, whatever name it comes back under.
    Peer old(bus);
    EXPECT_EQ(push(old, "Location", {"nautilus", xid(0x10), "file:///etc"}), bridge::NOT_THE_EXTENSION);
}

TEST_F(BusSideTest, APeerThatNeverAnswersKeepsNothingWaiting)
{
    auto ext = extension("caja", {}, false);
    // Both deadlines are 300, so the waits below run past them.
    startBridge(bridge::FileManager::Caja, {300, 300});
    // The State call is recorded even though it is never answered.
    ASSERT_TRUE(RunEventsUntil([&] { return !ext->objects[EXTENSION_PATH]->calls.empty(); }));
    // Its State is not answered; its pushes are taken all the same.
    EXPECT_EQ(push(*ext, "Location", {"caja", xid(0x20), "file:///tmp/a"}), "answered");
    EXPECT_EQ(folderOf(0x20), "file:///tmp/a");
    // A folder opened in its window: asked, not waited for.
    EXPECT_TRUE(side->OpenInWindow(0x20, "", "file:///tmp/b"));
    ASSERT_TRUE(RunEventsUntil([&] { return ext->objects[EXTENSION_PATH]->calls.size() == 2; }));
    // The xid 0x20 appears as 32 because integers are recorded in decimal.
    EXPECT_EQ(ext->objects[EXTENSION_PATH]->calls.back(), "OpenLocation 32 file:///tmp/b");
    // Past the deadlines it still takes pushes.
    bool late = false;
    // late never becomes true, so this only runs the event loop for 500 ms, past both 300
    // deadlines; its result is ignored.
    rt::testing::RunEventsUntil([&] { return late; }, 500);
    EXPECT_EQ(push(*ext, "Selection", {"caja", xid(0x20), QStringList{"file:///tmp/a/f"}}), "answered");
    EXPECT_EQ(push(*ext, "Location", {"caja", xid(0x20), "smb://host/s/"}), "answered");
    EXPECT_EQ(folderOf(0x20), "smb://host/s/");
}

TEST_F(BusSideTest, FileManager1IsFollowedFromItsOwnerOnly)
{
    state = nullptr;
    auto fm = fileManager({{"/org/gnome/Nautilus/window/1", {"file:///tmp/a"}}});
    startBridge();
    // Showing the window links xid 0x30 to the object path that is used as the key in
    // FileManager1's window map.
    state->WindowShown(0x30, {0, 0, 100, 100}, "/org/gnome/Nautilus/window/1");
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(0x30) == "file:///tmp/a"; }));

    auto changed = [](const OpenLocationsMap& windows) {
        // A PropertiesChanged signal as FileManager1's owner sends it: the interface name, the
        // changed properties, and an empty list of invalidated ones.
        QDBusMessage m = QDBusMessage::createSignal(FM1_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
        m << QString::fromLatin1(bridge::FILE_MANAGER1)
          << QVariantMap{{QStringLiteral("OpenWindowsWithLocations"), QVariant::fromValue(windows)}}
          << QStringList();
        return m;
    };
    fm->connection.send(changed({{"/org/gnome/Nautilus/window/1", {"file:///tmp/b"}}}));
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(0x30) == "file:///tmp/b"; }));

    // Another program's signal of the same name: it arrives before the
    // extension's push that follows it, and changes nothing.
    Peer intruder(bus);
    intruder.connection.send(changed({{"/org/gnome/Nautilus/window/1", {"file:///etc"}}}));
    // The push's answer comes only after the bridge has handled it, so the intruder's earlier
    // signal has been dealt with by the time folderOf is checked.
    auto ext = extension("nautilus", {});
    EXPECT_EQ(push(*ext, "Location", {"nautilus", xid(0x31), "file:///tmp/x"}), "answered");
    EXPECT_EQ(folderOf(0x30), "file:///tmp/b");
}

TEST_F(BusSideTest, AFileManagerGoneMidRequestIsForgottenAndItsSuccessorFollowed)
{
    // This file manager never answers Get, so the request made at start stays pending.
    auto fm = fileManager({}, false);
    startBridge();
    state->WindowShown(0x30, {0, 0, 100, 100}, "/org/gnome/Nautilus/window/1");
    ASSERT_TRUE(RunEventsUntil([&] { return !fm->objects[FM1_PATH]->calls.empty(); }));
    EXPECT_EQ(fm->objects[FM1_PATH]->calls.front(), "Get org.freedesktop.FileManager1 OpenWindowsWithLocations");
    EXPECT_FALSE(side->FileManagerOwner().empty());

    fm->leave(); // while its answer is awaited
    EXPECT_TRUE(RunEventsUntil([&] { return side->FileManagerOwner().empty(); }));
    // With no file manager owner, both requests return false at once.
    EXPECT_FALSE(side->OpenNewWindow("file:///tmp/a")) << "no file manager: nothing is asked, the person is told";
    EXPECT_FALSE(side->OpenInWindow(0x30, "/org/gnome/Nautilus/window/1", "file:///tmp/a"));

    // The new peer takes the names again and answers Get, which must be noticed within 1000 ms.
    auto again = fileManager({{"/org/gnome/Nautilus/window/1", {"file:///tmp/z"}}});
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(0x30) == "file:///tmp/z"; }, 1000));
}

TEST_F(BusSideTest, RequestsGoOnlyToTheFileManagerItselfAndAreNotWaitedFor)
{
    auto fm = fileManager({});
    startBridge();
    ASSERT_TRUE(RunEventsUntil([&] { return !side->FileManagerOwner().empty(); }));
    ASSERT_TRUE(RunEventsUntil([&] { return !fm->objects[FM1_PATH]->calls.empty(); }));
    // The Get made at start is cleared, so only the requests below are counted.
    fm->objects[FM1_PATH]->calls.clear();

    EXPECT_TRUE(side->OpenNewWindow("file:///tmp/a%20b"));
    EXPECT_TRUE(side->Reveal("file:///tmp/a/f"));
    EXPECT_TRUE(side->ShowInfo("file:///tmp/x%FF"));
    EXPECT_TRUE(side->OpenInWindow(0x30, "/org/gnome/Nautilus/window/1", "file:///tmp/c"));
    // Refused because there is no object path to send to, so nothing is sent and only three
    // FileManager1 calls are expected.
    EXPECT_FALSE(side->OpenInWindow(0x30, "", "file:///tmp/c")) << "a window of no object path: never another one";
    ASSERT_TRUE(RunEventsUntil([&] { return fm->objects[FM1_PATH]->calls.size() == 3; }));
    // Each call's trailing space is its empty second argument.
    const std::vector<std::string> expected = {"ShowFolders [file:///tmp/a%20b] ", "ShowItems [file:///tmp/a/f] ",
                                               "ShowItemProperties [file:///tmp/x%FF] "};
    EXPECT_EQ(fm->objects[FM1_PATH]->calls, expected);
    PeerObject& window = *fm->objects[QStringLiteral("/org/gnome/Nautilus/window/1")];
    ASSERT_TRUE(RunEventsUntil([&] { return window.calls.size() == 1; }));
    // Activate takes an action name, its parameters as an av, and an a{sv} of platform data;
    // describe prints the last one only by its signature.
    EXPECT_EQ(window.calls.front(), "Activate open-location [s:file:///tmp/c] (a{sv})")
        << "the action's parameter is the URI as a string";
}

TEST_F(BusSideTest, AFileManager1OfAnotherProgramIsNeverAsked)
{
    // fm owns org.gnome.Nautilus, but another peer owns FileManager1.
    auto fm = fileManager({}, true, false);
    Peer other(bus);
    PeerObject& object = other.object(FM1_PATH);
    ASSERT_TRUE(other.own(QString::fromLatin1(bridge::FILE_MANAGER1)));
    startBridge();
    // A file manager owner is known, yet requests are refused because FileManager1 belongs to a
    // different connection.
    ASSERT_TRUE(RunEventsUntil([&] { return !side->FileManagerOwner().empty(); }));
    EXPECT_FALSE(side->OpenNewWindow("file:///tmp/a"));
    EXPECT_FALSE(side->Reveal("file:///tmp/a"));
    bool never = false;
    // never stays false, so this only waits 200 ms for any stray call to arrive.
    RunEventsUntil([&] { return never; }, 200);
    // The message with calls.front() is built only when the check fails, which is when calls is
    // not empty.
    EXPECT_TRUE(object.calls.empty()) << object.calls.front();
}

TEST_F(BusSideTest, AThousandWindowsAtStartAreAllTaken)
{
    std::vector<StateEntry> windows;
    // All 1000 windows arrive in one State reply; the last, first and middle are checked.
    for (qulonglong id = 1; id <= 1000; ++id)
        windows.push_back(
            {id, QStringLiteral("file:///tmp/w%1").arg(id), {QStringLiteral("file:///tmp/w%1/f").arg(id)}});
    auto ext = extension("nautilus", windows);
    startBridge();
    EXPECT_TRUE(RunEventsUntil([&] { return folderOf(1000) == "file:///tmp/w1000"; }));
    EXPECT_EQ(folderOf(1), "file:///tmp/w1");
    EXPECT_EQ(folderOf(500), "file:///tmp/w500");
}

} // namespace

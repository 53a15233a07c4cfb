/*
 * Puts the bridge on the session bus: a virtual object at the bridge's path answers the
 * extension's pushes, while a service watcher plus one GetNameOwner call per name keeps a map from
 * each watched name to its unique owner. Owner changes drive the rest: a new extension owner is
 * asked for its State, and FileManager1's OpenWindowsWithLocations is cleared and read again, then
 * followed through PropertiesChanged. Everything learned goes to the BridgeState given to start.
 * That pointer is set only there, and every handler that uses it is wired up there too.
 * Asynchronous calls go through call, whose watchers live under context; requests whose answer
 * nobody needs go through send, and BusSide's public methods only forward to Impl.
 */
#include "bridge/busside.h"

#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace bridge {
namespace {

std::string text(const QString& s)
{
    return s.toStdString();
}

void say(const std::string& line)
{
    // One diagnostics line on stderr, with the bridge's prefix; nothing else in this code reports
    // to the person.
    std::fprintf(stderr, "TovarinBridge: %s\n", line.c_str());
}

// The bridge's object: the extension's four pushes, each answered at once
// with no value, from the extension's owner only.
class BridgeObject final : public QDBusVirtualObject {
public:
    // Set by start to Impl::push; while it is empty, handleMessage returns false and no call is
    // taken.
    std::function<bool(const QDBusMessage&)> handle;

    // The path argument is ignored, so the same interface text is returned for any path Qt asks
    // about.
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"com.varnoke.TovarinBridge1\">"
                              "<method name=\"Location\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"t\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
                              "<method name=\"Selection\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"t\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/></method>"
                              "<method name=\"WindowClosed\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"t\" direction=\"in\"/></method>"
                              "<method name=\"SidePane\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"t\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        return handle && handle(message);
    }
};

// An X id as the protocol carries it (t), or 0 when it is no X id.
XId xidOf(const QVariant& value)
{
    // toULongLong yields 0 for a value that is not a number, so such a value also ends as 0 here.
    const qulonglong id = value.toULongLong();
    // Only ids in 1..0xFFFFFFFF pass: 0x4000001 is kept, while 0 and 0x100000000 both become 0,
    // which callers treat as "no window".
    return id > 0 && id <= 0xFFFFFFFFULL ? static_cast<XId>(id) : 0;
}

// Reads "as" out of a demarshalled argument, keeping at most `limit` items.
std::vector<std::string> uris(const QStringList& list, std::size_t limit)
{
    std::vector<std::string> out;
    // One more than limit is reserved because one extra item is kept as the mark of overflow: with
    // limit 2 and five URIs, items are pushed at sizes 0, 1 and 2, the loop stops at size 3, and
    // three come back.
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(list.size()), limit + 1));
    for (const QString& uri : list) {
        if (out.size() > limit)
            break; // one past the bound: BridgeState tells it and drops the rest
        out.push_back(text(uri));
    }
    return out;
}

} // namespace

// Receives FileManager1's PropertiesChanged (a signal needs a slot).
// The sender is handed on, so that only the FileManager1 we follow is heard.
class PropertiesReceiver final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // Set by start to Impl::fileManager1Changed; it gets the sender's unique name first, then the
    // signal's three arguments.
    std::function<void(const QString&, const QString&, const QVariantMap&, const QStringList&)> changed;

public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& properties, const QStringList& invalidated)
    {
        // message() is only meaningful while a bus-delivered call is being handled, hence the
        // calledFromDBus check before it.
        if (changed && calledFromDBus())
            changed(message().service(), interface, properties, invalidated);
    }
};

class BusSide::Impl {
public:
    // The extension's well-known name is built once from the prefix and traits.key; nothing
    // touches the bus until start.
    Impl(const FileManagerTraits& traits, QDBusConnection connection, Deadlines deadlines)
        : traits(traits)
        , bus(std::move(connection))
        , deadlines(deadlines)
        , extensionName(QString::fromStdString(EXTENSION_NAME_PREFIX + traits.key))
    {
    }

    ~Impl()
    {
        // Both the object and the name are held only once start has fully succeeded; a start that
        // failed on the name has already given the object back.
        if (started) {
            bus.unregisterObject(QString::fromLatin1(BRIDGE_PATH));
            bus.unregisterService(QString::fromLatin1(BRIDGE_NAME));
        }
    }

    rt::Result<void> start(BridgeState& s)
    {
        // The state pointer is kept even when start then fails.
        state = &s;
        if (!bus.isConnected())
            return rt::Error{"no session bus: " + text(bus.lastError().message())};
        // The handler is in place before the object is exported, so a call arriving right after
        // export finds it.
        object.handle = [this](const QDBusMessage& m) { return push(m); };
        if (!bus.registerVirtualObject(QString::fromLatin1(BRIDGE_PATH), &object))
            return rt::Error{"the bridge's object cannot be exported on the session bus"};
        // DontQueueService makes a taken name fail at once instead of waiting in the owner queue,
        // and DontAllowReplacement keeps a later bridge from taking it away.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
            QString::fromLatin1(BRIDGE_NAME), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        // An invalid reply from the bus daemon is reported the same way as a name held by another.
        if (!owned.isValid() || owned.value() != QDBusConnectionInterface::ServiceRegistered) {
            bus.unregisterObject(QString::fromLatin1(BRIDGE_PATH));
            return rt::Error{std::string("another bridge runs on this session bus (") + BRIDGE_NAME + " is taken)"};
        }
        started = true;

        // Owners followed from now on, then asked once: an owner that comes
        // between the two is told by the watch.
        watcher.setConnection(bus);
        watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        watcher.addWatchedService(extensionName);
        watcher.addWatchedService(QString::fromLatin1(FILE_MANAGER1));
        if (!traits.busName.empty())
            watcher.addWatchedService(QString::fromStdString(traits.busName));
        // context is the receiver, so the lambda is disconnected when Impl goes and never runs on
        // a destroyed Impl.
        QObject::connect(
            &watcher, &QDBusServiceWatcher::serviceOwnerChanged, &context,
            [this](const QString& name, const QString&, const QString& owner) { ownerChanged(name, owner); });
        receiver.changed = [this](const QString& sender, const QString& interface, const QVariantMap& properties,
                                  const QStringList& invalidated) {
            fileManager1Changed(sender, interface, properties, invalidated);
        };
        // The subscription is made only for file managers whose traits use FileManager1's
        // locations; failing it is only logged, and start still succeeds.
        if (traits.fileManager1Locations
            && !bus.connect(QString::fromLatin1(FILE_MANAGER1), QString::fromLatin1(FILE_MANAGER1_PATH),
                            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                            &receiver, SLOT(propertiesChanged(QString, QVariantMap, QStringList))))
            say("FileManager1's changes cannot be followed: its windows' folders are read only at its start");
        askOwner(extensionName);
        askOwner(QString::fromLatin1(FILE_MANAGER1));
        if (!traits.busName.empty())
            askOwner(QString::fromStdString(traits.busName));
        return {};
    }

    // The owner of `name`, asked of the bus in the background.
    void askOwner(const QString& name)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        m << name;
        // An error answer, such as for a name nobody owns, leaves the owner empty, which
        // ownerChanged records as known to be unowned.
        call(m, deadlines.callMs, [this, name](const QDBusMessage& reply) {
            // A change told meanwhile is newer than this answer.
            if (owners.count(name))
                return;
            const QString owner = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                      ? reply.arguments().front().toString()
                                      : QString();
            ownerChanged(name, owner);
        });
    }

    void ownerChanged(const QString& name, const QString& owner)
    {
        // An absent key means "not known yet" and an empty value means "known, no owner"; the
        // first "" answer leaves before equal to owner, so it only records the key and returns
        // before anything is told.
        const QString before = owners.count(name) ? owners[name] : QString();
        owners[name] = owner;
        if (before == owner)
            return;
        // Without its own bus name the file manager is identified by the extension's owner, which
        // is why only then the open locations are read again.
        if (name == extensionName) {
            if (!before.isEmpty())
                state->ExtensionGone();
            if (!owner.isEmpty())
                askState(owner);
            if (traits.busName.empty())
                refreshOpenLocations();
        } else if (name == QLatin1String(FILE_MANAGER1)) {
            refreshOpenLocations();
        } else {
            if (!before.isEmpty())
                state->FileManagerGone(); // it quit or crashed
            refreshOpenLocations();
        }
        tellIfExtensionNotLoaded();
    }

    // Once, when the bridge starts beside a file manager that runs already:
    // without its extension it tells no folder and no selection until it
    // is started again (an extension loads only when its file manager starts).
    void tellIfExtensionNotLoaded()
    {
        const QString own = QString::fromStdString(traits.busName);
        // Waits until both the file manager's name and the extension's name have been answered,
        // runs only for file managers whose folder comes from the extension, and only ever once.
        if (toldExtension || !traits.extensionLocation || own.isEmpty() || !owners.count(own)
            || !owners.count(extensionName))
            return;
        toldExtension = true;
        // For example, the file manager's name owned by ":1.42" while the extension's name has ""
        // prints the notice; if the extension is owned, nothing is said and the flag still stops
        // later checks.
        if (!ownerOf(own).isEmpty() && ownerOf(extensionName).isEmpty())
            say(traits.key + " runs without Tovarin's extension: its folder and selection are not known until "
                + traits.key + " is started again");
    }

    // FileManager1's windows, read again when it or the file manager changed
    // hands; forgotten while FileManager1 is not the file manager's.
    void refreshOpenLocations()
    {
        if (!traits.fileManager1Locations)
            return;
        // Cleared first, so windows of a previous owner are gone even when nothing is asked again;
        // the answer refills the set.
        state->OpenLocations({});
        const QString owner = ownerOf(QString::fromLatin1(FILE_MANAGER1));
        // Read only when FileManager1 and the file manager's connection are the same unique name,
        // so another program's FileManager1 is never asked.
        if (!owner.isEmpty() && owner == fileManagerOwner())
            askOpenLocations(owner);
    }

    QString ownerOf(const QString& name) const
    {
        auto it = owners.find(name);
        return it == owners.end() ? QString() : it->second;
    }

    // The file manager's own connection: the owner of its name, or (without
    // one) of its extension's, which the file manager's process holds.
    QString fileManagerOwner() const
    {
        return traits.busName.empty() ? ownerOf(extensionName) : ownerOf(QString::fromStdString(traits.busName));
    }

    void askState(const QString& owner)
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(owner, QString::fromLatin1(EXTENSION_PATH),
                                           QString::fromLatin1(EXTENSION_INTERFACE), QStringLiteral("State"));
        // Not auto-started: a missing extension gets an error answer instead of being activated.
        m.setAutoStartService(false);
        call(m, deadlines.stateMs, [this, owner](const QDBusMessage& reply) {
            if (ownerOf(extensionName) != owner)
                return; // an answer of an extension that has gone since
            // The signature is checked before demarshalling, so the reads below meet the layout
            // they expect.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a(tsas)")) {
                say("the " + traits.key + " extension did not tell its windows: " + text(reply.errorMessage()));
                return;
            }
            const QDBusArgument arg = reply.arguments().front().value<QDBusArgument>();
            // Counts every entry: entries past MAX_WINDOWS are still read, so the argument stays
            // positioned on the next structure, but they tell nothing.
            std::size_t count = 0;
            arg.beginArray();
            while (!arg.atEnd()) {
                qulonglong id = 0;
                QString uri;
                QStringList selection;
                arg.beginStructure();
                arg >> id >> uri >> selection;
                arg.endStructure();
                if (++count > BridgeState::MAX_WINDOWS)
                    continue;
                const XId xid = xidOf(QVariant(id));
                if (xid == 0)
                    continue;
                // An empty folder is not told, yet the window's selection still is.
                if (!uri.isEmpty())
                    state->ExtensionLocation(xid, text(uri));
                // The selection carries at most MAX_SELECTION + 1 items; the extra one marks that
                // more were sent.
                state->ExtensionSelection(xid, uris(selection, BridgeState::MAX_SELECTION));
            }
            arg.endArray();
        });
    }

    void askOpenLocations(const QString& owner)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(owner, QString::fromLatin1(FILE_MANAGER1_PATH),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        // Properties.Get(interface, property) answers with one variant holding the a{sas} map.
        m << QString::fromLatin1(FILE_MANAGER1) << QStringLiteral("OpenWindowsWithLocations");
        m.setAutoStartService(false);
        call(m, deadlines.callMs, [this, owner](const QDBusMessage& reply) {
            // An answer from a FileManager1 owner that changed hands since the call was sent is
            // dropped.
            if (ownerOf(QString::fromLatin1(FILE_MANAGER1)) != owner)
                return;
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                say("FileManager1 did not tell its windows: " + text(reply.errorMessage()));
                return;
            }
            takeOpenLocations(reply.arguments().front().value<QDBusVariant>().variant());
        });
    }

    void takeOpenLocations(const QVariant& value)
    {
        // Anything other than an undemarshalled a{sas} argument is ignored, leaving the set
        // cleared by refreshOpenLocations.
        if (value.userType() != qMetaTypeId<QDBusArgument>())
            return;
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentSignature() != QLatin1String("a{sas}"))
            return;
        std::map<std::string, std::vector<std::string>> locations;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString path;
            QStringList folders;
            arg.beginMapEntry();
            arg >> path >> folders;
            arg.endMapEntry();
            // At most MAX_WINDOWS distinct window paths are kept, each with at most 65 folders;
            // once full, later entries are read and dropped, while a repeated path already kept is
            // overwritten.
            if (locations.size() < BridgeState::MAX_WINDOWS)
                locations[text(path)] = uris(folders, 64);
        }
        arg.endMap();
        // The whole set is handed over at once, replacing whatever state had before.
        state->OpenLocations(locations);
    }

    void fileManager1Changed(const QString& sender, const QString& interface, const QVariantMap& properties,
                             const QStringList& invalidated)
    {
        // Only the FileManager1 of the file manager we follow.
        const QString owner = ownerOf(QString::fromLatin1(FILE_MANAGER1));
        // Heard only when the trait is on, FileManager1 has a known owner, the signal came from
        // that owner, that owner is the file manager's connection, and the change is for
        // FileManager1's interface.
        if (!traits.fileManager1Locations || owner.isEmpty() || sender != owner || owner != fileManagerOwner()
            || interface != QLatin1String(FILE_MANAGER1))
            return;
        const QString key = QStringLiteral("OpenWindowsWithLocations");
        // A new value in the signal is taken as is; a property only invalidated is read again from
        // the same owner.
        if (properties.contains(key))
            takeOpenLocations(properties.value(key));
        else if (invalidated.contains(key))
            askOpenLocations(owner);
    }

    // False lets Qt treat other interfaces and members as not handled here; true means this code
    // has sent the reply.
    bool push(const QDBusMessage& m)
    {
        if (m.interface() != QLatin1String(BRIDGE_INTERFACE))
            return false;
        const QString member = m.member();
        if (member != QLatin1String("Location") && member != QLatin1String("Selection")
            && member != QLatin1String("WindowClosed") && member != QLatin1String("SidePane"))
            return false;
        // The peer check: only the extension's current owner, for the file
        // manager this bridge plays.
        const QString owner = ownerOf(extensionName);
        // While the extension's owner is unknown or empty, every caller is refused.
        if (owner.isEmpty() || m.service() != owner) {
            bus.send(m.createErrorReply(QString::fromLatin1(NOT_THE_EXTENSION),
                                        QStringLiteral("only the file manager's Tovarin extension may call this")));
            return true;
        }
        const QList<QVariant> args = m.arguments();
        const QString signature = m.signature();
        // Each member has exactly one accepted signature: the file manager's key and the X id
        // first, then the member's own value.
        const bool fits = (member == QLatin1String("Location") && signature == QLatin1String("sts"))
                          || (member == QLatin1String("Selection") && signature == QLatin1String("stas"))
                          || (member == QLatin1String("WindowClosed") && signature == QLatin1String("st"))
                          || (member == QLatin1String("SidePane") && signature == QLatin1String("sti"));
        // The first argument must equal traits.key and the second must be a real X id; either
        // failing gives InvalidArgs.
        if (!fits || args.at(0).toString() != QString::fromStdString(traits.key) || xidOf(args.at(1)) == 0) {
            bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                        QStringLiteral("not a call of this bridge's protocol")));
            return true;
        }
        const XId xid = xidOf(args.at(1));
        // The reply goes out before state is told, so the caller's answer does not depend on what
        // the state does with the push.
        bus.send(m.createReply());
        if (member == QLatin1String("Location"))
            state->ExtensionLocation(xid, text(args.at(2).toString()));
        else if (member == QLatin1String("Selection"))
            state->ExtensionSelection(xid, uris(args.at(2).toStringList(), BridgeState::MAX_SELECTION));
        else if (member == QLatin1String("SidePane"))
            state->ExtensionSidePane(xid, args.at(2).toInt());
        else
            state->ExtensionWindowClosed(xid);
        return true;
    }

    // Sends `m` and hands its answer (or the error at the deadline) to `done`
    // on the event loop.
    void call(const QDBusMessage& m, int deadlineMs, std::function<void(const QDBusMessage&)> done)
    {
        // The watcher is a child of context, so a call still in flight is deleted with Impl, and
        // its finished handler never runs afterwards.
        auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(m, deadlineMs), &context);
        QObject::connect(watch, &QDBusPendingCallWatcher::finished, &context,
                         [watch, done = std::move(done)](QDBusPendingCallWatcher*) {
                             // deleteLater and not delete, since this runs inside the watcher's
                             // own signal; the reply is still read from it before the event loop
                             // frees it.
                             watch->deleteLater();
                             done(watch->reply());
                         });
    }

    // A request whose answer nobody waits for.
    bool send(const QString& destination, const QString& path, const QString& interface, const QString& method,
              const QList<QVariant>& args)
    {
        // No destination means no known owner, so nothing is sent and the request reports false.
        if (destination.isEmpty())
            return false;
        QDBusMessage m = QDBusMessage::createMethodCall(destination, path, interface, method);
        m.setArguments(args);
        m.setAutoStartService(false);
        // True only means the message was queued on the connection; whether the file manager acted
        // is never known.
        return bus.send(m);
    }

    // FileManager1 when the file manager we follow owns it: never another's.
    bool fileManager1(const QString& method, const std::string& uri)
    {
        // Sent only to the file manager's own connection when it also owns FileManager1.
        const QString owner = ownerOf(QString::fromLatin1(FILE_MANAGER1));
        if (owner.isEmpty() || owner != fileManagerOwner())
            return false;
        // FileManager1's methods take a list of URIs and a startup id; here one URI and an empty
        // id.
        return send(owner, QString::fromLatin1(FILE_MANAGER1_PATH), QString::fromLatin1(FILE_MANAGER1), method,
                    {QStringList{QString::fromStdString(uri)}, QString()});
    }

    bool openInWindow(XId xid, const std::string& objectPath, const std::string& uri)
    {
        switch (traits.openInWindow) {
        case OpenInWindow::None:
            return false;
        case OpenInWindow::WindowAction: {
            const QString owner = fileManagerOwner();
            // The window's object path must be a bus path; an empty owner is left to send, which
            // then returns false.
            if (objectPath.empty() || objectPath.front() != '/')
                return false;
            // "av": each item of a QVariantList goes as one variant.
            const QVariantList parameter{QString::fromStdString(uri)};
            // org.gtk.Actions.Activate takes the action name, its parameters as "av" and empty
            // platform data as "a{sv}".
            return send(owner, QString::fromStdString(objectPath), QStringLiteral("org.gtk.Actions"),
                        QStringLiteral("Activate"),
                        {QStringLiteral("open-location"), QVariant::fromValue(parameter), QVariantMap()});
        }
        case OpenInWindow::Extension: {
            const QString owner = ownerOf(extensionName);
            if (owner.isEmpty())
                return false;
            QDBusMessage m = QDBusMessage::createMethodCall(owner, QString::fromLatin1(EXTENSION_PATH),
                                                            QString::fromLatin1(EXTENSION_INTERFACE),
                                                            QStringLiteral("OpenLocation"));
            // The X id goes as qulonglong so it is marshalled as "t".
            m << QVariant::fromValue(static_cast<qulonglong>(xid)) << QString::fromStdString(uri);
            m.setAutoStartService(false);
            call(m, deadlines.callMs, [this, uri](const QDBusMessage& reply) {
                if (reply.type() != QDBusMessage::ReplyMessage)
                    say("the " + traits.key + " extension did not open " + uri + ": " + text(reply.errorMessage()));
                else if (!reply.arguments().isEmpty() && !reply.arguments().front().toBool())
                    say("the " + traits.key + " extension could not open " + uri + " in its window");
            });
            // True once the call is sent; a failure only shows in the log when its answer comes.
            return true;
        }
        }
        // Reached only for a value outside the enumerators above.
        return false;
    }

    FileManagerTraits traits;
    QDBusConnection bus;
    Deadlines deadlines;
    QString extensionName;
    // Null until start; the handlers that use it are connected only by start.
    BridgeState* state = nullptr;
    BridgeObject object;
    PropertiesReceiver receiver;
    QDBusServiceWatcher watcher;
    // Parent of every call watcher and receiver of the watcher's signal, so both go with Impl.
    QObject context; // owns the watches of calls in flight
    // Absent key: owner not known yet; empty value: known to have no owner.
    std::map<QString, QString> owners;
    bool started = false;
    // Set the first time both names are known, so the not-loaded notice is judged once.
    bool toldExtension = false;
};

BusSide::BusSide(const FileManagerTraits& traits, QDBusConnection connection, Deadlines deadlines)
    : m_impl(std::make_unique<Impl>(traits, std::move(connection), deadlines))
{
}

// Defaulted here, where Impl is complete, as unique_ptr's deleter needs.
BusSide::~BusSide() = default;

rt::Result<void> BusSide::Start(BridgeState& state)
{
    return m_impl->start(state);
}

bool BusSide::OpenInWindow(XId xid, const std::string& objectPath, const std::string& uri)
{
    return m_impl->openInWindow(xid, objectPath, uri);
}

bool BusSide::OpenNewWindow(const std::string& uri)
{
    return m_impl->fileManager1(QStringLiteral("ShowFolders"), uri);
}

bool BusSide::Reveal(const std::string& uri)
{
    return m_impl->fileManager1(QStringLiteral("ShowItems"), uri);
}

bool BusSide::ShowInfo(const std::string& uri)
{
    return m_impl->fileManager1(QStringLiteral("ShowItemProperties"), uri);
}

std::string BusSide::ExtensionOwner() const
{
    // "" both while the owner is unknown and when it is known to be unowned.
    return text(m_impl->ownerOf(m_impl->extensionName));
}

std::string BusSide::FileManagerOwner() const
{
    // The file manager's own name's owner, or the extension's when the file manager has no name of
    // its own.
    return text(m_impl->fileManagerOwner());
}

} // namespace bridge

#include "busside.moc"

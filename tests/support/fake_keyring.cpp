/*
 * Lets tests use a real keyring client without the person's own keyring, by running a private
 * D-Bus daemon and a small Secret Service on it. FakeKeyring::start() launches the daemon, puts
 * its address into the environment and then starts the test program again as the service process.
 * In that process runFakeKeyringIfAsked() takes over, and SecretService answers the messages from
 * items held in memory. The test steers it through an extra control object on the same bus, which
 * locks, empties and inspects the keyring. The address must be in the environment before either
 * process connects to the session bus.
 */
#include "support/fake_keyring.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace {

// The secret of the Secret Service API: (oayays).
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields is the wire format; the reader below has to take them in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const WireSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, WireSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

// Has to stand at global scope and before the first QVariant that holds the type, so the anonymous
// namespace is closed above and another opened below.
Q_DECLARE_METATYPE(WireSecret)

namespace korvel::test {

namespace {

using Attributes = QMap<QString, QString>;
using SecretsByItem = QMap<QDBusObjectPath, WireSecret>;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString rootPath = QStringLiteral("/org/freedesktop/secrets");
const QString collectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString defaultAliasPath = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString sessionPrefix = QStringLiteral("/org/freedesktop/secrets/session/");
const QString promptPrefix = QStringLiteral("/org/freedesktop/secrets/prompt/");
// Lies outside the root path of the Secret Service, so it needs a registration of its own.
const QString controlPath = QStringLiteral("/org/korvel/FakeKeyring");
const QString controlInterface = QStringLiteral("org.korvel.FakeKeyring");

const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString isLockedError = QStringLiteral("org.freedesktop.Secret.Error.IsLocked");
const QString noSuchObjectError = QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject");
const QString notSupportedError = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");

// In the Secret Service API the path / in place of a prompt says that none is needed.
const QDBusObjectPath noPrompt(QStringLiteral("/"));

template <class T>
QVariant wire(const T &value)
{
    return QVariant::fromValue(value);
}

// Wraps a value as the D-Bus variant type. A plain QVariant would be sent as the type it holds,
// and the client would see another signature.
QVariant variant(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

struct Item {
    QString path;
    Attributes attributes;
    QString label;
    QByteArray secret;
    QString contentType;
    qulonglong created = 0;
};

// The Secret Service of one collection ("login", also the default alias).
// Secrets travel in the "plain" session algorithm only, which libsecret
// falls back to when the other one is not supported.
class SecretService final : public QDBusVirtualObject {
public:
    // Calls are answered by member name alone, so there is no interface description to offer.
    QString introspect(const QString &) const override { return {}; }

    // Picks the handler by object path, except that property calls are sorted out by interface
    // first, since several kinds of object have them. Each handler sends its own answer and
    // returns true, which tells Qt that the message is dealt with. An unknown path is answered
    // with an error, so the client does not wait for its timeout.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusConnection bus(connection);
        const QString path = message.path();
        // Comes first so that no other rule can catch a control call.
        if (path == controlPath)
            return control(message, bus);
        if (message.interface() == propertiesInterface)
            return properties(message, bus);
        if (path == rootPath)
            return service(message, bus);
        // The alias is a second path to the same collection, not a copy.
        if (path == collectionPath || path == defaultAliasPath)
            return collection(message, bus);
        if (path.startsWith(promptPrefix))
            return prompt(message, bus);
        // Sessions hold no state here, so any call on one, such as closing it, gets an empty
        // answer.
        if (path.startsWith(sessionPrefix))
            return reply(bus, message, {});
        // Item paths lie below the collection path, which is compared as a whole above, so they
        // get this far.
        if (Item *found = item(path))
            return itemCall(*found, message, bus);
        return fail(bus, message, noSuchObjectError);
    }

private:
    static bool reply(QDBusConnection &bus, const QDBusMessage &message, const QVariantList &arguments)
    {
        bus.send(message.createReply(arguments));
        return true;
    }
    static bool fail(QDBusConnection &bus, const QDBusMessage &message, const QString &name)
    {
        bus.send(message.createErrorReply(name, QStringLiteral("refused by the test keyring")));
        return true;
    }

    // The pointer goes into the list and is good until items are added or removed.
    Item *item(const QString &path)
    {
        for (Item &each : items_) {
            if (each.path == path)
                return &each;
        }
        return nullptr;
    }

    QList<QDBusObjectPath> itemPaths() const
    {
        QList<QDBusObjectPath> paths;
        for (const Item &each : items_)
            paths << QDBusObjectPath(each.path);
        return paths;
    }

    // An item matches when it has all the wanted attributes; it may have more. With {user: a}
    // wanted, an item with {user: a, server: b} is found, and an empty request finds every item.
    QList<QDBusObjectPath> matching(const Attributes &wanted) const
    {
        QList<QDBusObjectPath> found;
        for (const Item &each : items_) {
            bool all = true;
            // An absent key reads as an empty string, so contains() is needed to keep a wanted
            // empty value from matching an item without that key.
            for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
                all = all && each.attributes.value(it.key()) == it.value() && each.attributes.contains(it.key());
            if (all)
                found << QDBusObjectPath(each.path);
        }
        return found;
    }

    // A prompt that the person never gets to see: dismissed once it is shown.
    QDBusObjectPath newPrompt() { return QDBusObjectPath(promptPrefix + QString::number(++prompts_)); }

    bool service(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // The answer has two parts, the algorithm's output, which is empty for plain, and the path
        // of the new session.
        if (member == QLatin1String("OpenSession")) {
            if (args.value(0).toString() != QLatin1String("plain"))
                return fail(bus, message, notSupportedError);
            return reply(bus, message,
                         {variant(QString()), wire(QDBusObjectPath(sessionPrefix + QString::number(++sessions_)))});
        }
        // The two lists are the unlocked and the locked matches. There is one lock for the whole
        // keyring, so one of them is always empty.
        if (member == QLatin1String("SearchItems")) {
            const QList<QDBusObjectPath> found = matching(qdbus_cast<Attributes>(args.value(0)));
            return reply(bus, message,
                         {wire(locked_ ? QList<QDBusObjectPath>() : found), wire(locked_ ? found : QList<QDBusObjectPath>())});
        }
        if (member == QLatin1String("Unlock")) {
            const auto objects = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            // While locked, nothing is unlocked at once: the client gets an empty list and a
            // prompt to show. That prompt ends as dismissed, so the keyring stays locked.
            if (locked_)
                return reply(bus, message, {wire(QList<QDBusObjectPath>()), wire(newPrompt())});
            return reply(bus, message, {wire(objects), wire(noPrompt)});
        }
        // Accepted, but it locks nothing; the lock changes through the control object.
        if (member == QLatin1String("Lock"))
            return reply(bus, message, {wire(QList<QDBusObjectPath>()), wire(noPrompt)});
        if (member == QLatin1String("GetSecrets")) {
            const auto wanted = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(args.value(1));
            SecretsByItem secrets;
            // A locked keyring gives an empty map and no error. Paths without an item are left out
            // of the map.
            if (!locked_) {
                for (const QDBusObjectPath &path : wanted) {
                    if (const Item *found = item(path.path()))
                        secrets.insert(path, WireSecret{session, {}, found->secret, found->contentType});
                }
            }
            return reply(bus, message, {wire(secrets)});
        }
        // An unknown alias gives the path /, which stands for no collection.
        if (member == QLatin1String("ReadAlias")) {
            const bool known = args.value(0).toString() == QLatin1String("default");
            return reply(bus, message, {wire(QDBusObjectPath(known ? collectionPath : QStringLiteral("/")))});
        }
        return fail(bus, message, notSupportedError);
    }

    bool collection(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString member = message.member();
        const QVariantList args = message.arguments();
        // Unlike the search on the service, this one gives a single list and does not look at the
        // lock.
        if (member == QLatin1String("SearchItems"))
            return reply(bus, message, {wire(matching(qdbus_cast<Attributes>(args.value(0))))});
        if (member != QLatin1String("CreateItem"))
            return fail(bus, message, notSupportedError);
        // A refused item leaves the list untouched, so a test can check that nothing was stored.
        if (locked_)
            return fail(bus, message, isLockedError);
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
        const WireSecret secret = qdbus_cast<WireSecret>(args.value(1));
        const bool replace = args.value(2).toBool();
        const Attributes attributes =
            qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        Item *target = nullptr;
        // Replacing needs equal attributes, not just a subset as in a search. Without a match, or
        // without the replace flag, a new item is made, so two items may carry the same
        // attributes.
        if (replace) {
            for (Item &each : items_) {
                if (each.attributes == attributes)
                    target = &each;
            }
        }
        if (!target) {
            Item made;
            // The counter keeps rising even after a reset, so a path held from before never leads
            // to a newer item.
            made.path = collectionPath + QLatin1Char('/') + QString::number(++itemNumber_);
            made.attributes = attributes;
            made.created = qulonglong(QDateTime::currentSecsSinceEpoch());
            items_.append(made);
            // Taken after the append, which may move the list's items and leave an earlier pointer
            // dangling.
            target = &items_.last();
        }
        // New and replaced items are filled in here alike; a replaced one keeps its path and its
        // creation time.
        target->label = properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString();
        target->secret = secret.value;
        target->contentType = secret.contentType;
        return reply(bus, message, {wire(QDBusObjectPath(target->path)), wire(noPrompt)});
    }

    bool itemCall(Item &found, const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString member = message.member();
        // Checked ahead of the members, so a locked item can be neither read, changed nor deleted.
        if (locked_ && member != QLatin1String("Introspect"))
            return fail(bus, message, isLockedError);
        if (member == QLatin1String("Delete")) {
            // Copied because found refers to an element of the list being changed; its path could
            // move or vanish during the removal. found must not be used afterwards.
            const QString path = found.path;
            items_.removeIf([&](const Item &each) { return each.path == path; });
            return reply(bus, message, {wire(noPrompt)});
        }
        if (member == QLatin1String("GetSecret")) {
            // The client's own session is sent back inside the secret, as the format asks for one.
            const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(message.arguments().value(0));
            return reply(bus, message, {wire(WireSecret{session, {}, found.secret, found.contentType})});
        }
        if (member == QLatin1String("SetSecret")) {
            const WireSecret secret = qdbus_cast<WireSecret>(message.arguments().value(0));
            found.secret = secret.value;
            found.contentType = secret.contentType;
            return reply(bus, message, {});
        }
        return fail(bus, message, notSupportedError);
    }

    // Plays a person who turns the unlock down. Prompt is answered at once and the Completed
    // signal follows from the event loop; Dismiss is answered and nothing more.
    bool prompt(const QDBusMessage &message, QDBusConnection &bus)
    {
        if (message.member() == QLatin1String("Dismiss"))
            return reply(bus, message, {});
        if (message.member() != QLatin1String("Prompt"))
            return fail(bus, message, notSupportedError);
        reply(bus, message, {});
        // After the answer to Prompt: the unlock was refused.
        const QString path = message.path();
        // Counts prompts that were shown; prompts_ counts those handed out, and a client may never
        // show one.
        ++shownPrompts_;
        // The connection and the path are copied, since the parameters are gone by the time the
        // timer fires.
        QTimer::singleShot(0, [bus, path]() mutable {
            QDBusMessage completed = QDBusMessage::createSignal(path, promptInterface, QStringLiteral("Completed"));
            // true means dismissed, and the empty list in the variant means that no object was
            // unlocked.
            completed << true << variant(wire(QList<QDBusObjectPath>()));
            bus.send(completed);
        });
        return true;
    }

    // The single source for Get and GetAll. An object or interface that does not fit gives an
    // empty map.
    QVariantMap propertiesOf(const QString &path, const QString &interface)
    {
        if (path == rootPath && interface == serviceInterface)
            return {{QStringLiteral("Collections"), wire(QList<QDBusObjectPath>{QDBusObjectPath(collectionPath)})}};
        if ((path == collectionPath || path == defaultAliasPath) && interface == collectionInterface) {
            // The lock is read at the time of the call, so a client that asks again sees a change
            // made by SetLocked.
            return {{QStringLiteral("Items"), wire(itemPaths())},
                    {QStringLiteral("Label"), QStringLiteral("Login")},
                    {QStringLiteral("Locked"), locked_},
                    {QStringLiteral("Created"), qulonglong(0)},
                    {QStringLiteral("Modified"), qulonglong(0)}};
        }
        if (const Item *found = item(path); found && interface == itemInterface) {
            // Properties stay readable while the item is locked. No time of change is tracked, so
            // Modified repeats the creation time.
            return {{QStringLiteral("Locked"), locked_},
                    {QStringLiteral("Attributes"), wire(found->attributes)},
                    {QStringLiteral("Label"), found->label},
                    {QStringLiteral("Created"), found->created},
                    {QStringLiteral("Modified"), found->created}};
        }
        return {};
    }

    bool properties(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QVariantList args = message.arguments();
        const QVariantMap all = propertiesOf(message.path(), args.value(0).toString());
        if (message.member() == QLatin1String("GetAll"))
            return reply(bus, message, {wire(all)});
        if (message.member() == QLatin1String("Get")) {
            const QString name = args.value(1).toString();
            // Asks for the key itself, since a missing name would otherwise read as an invalid
            // value.
            if (!all.contains(name))
                return fail(bus, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            return reply(bus, message, {variant(all.value(name))});
        }
        return fail(bus, message, notSupportedError);
    }

    // The test's side door, answered whether or not the keyring is locked.
    bool control(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString member = message.member();
        if (member == QLatin1String("SetLocked")) {
            locked_ = message.arguments().value(0).toBool();
            return reply(bus, message, {});
        }
        // The prompt count is not reset, so a test that needs the number for itself has to compare
        // it before and after.
        if (member == QLatin1String("Reset")) {
            items_.clear();
            locked_ = false;
            return reply(bus, message, {});
        }
        // An item is listed as server/user, for example app/key for the attributes server app and
        // user key. A missing attribute leaves its side of the slash empty.
        if (member == QLatin1String("Items")) {
            QStringList names;
            for (const Item &each : items_)
                names << each.attributes.value(QStringLiteral("server")) + QLatin1Char('/')
                        + each.attributes.value(QStringLiteral("user"));
            return reply(bus, message, {names});
        }
        if (member == QLatin1String("Prompts"))
            return reply(bus, message, {shownPrompts_});
        return fail(bus, message, notSupportedError);
    }

    QList<Item> items_;
    bool locked_ = false;
    int itemNumber_ = 0;
    int sessions_ = 0;
    int prompts_ = 0;
    int shownPrompts_ = 0;
};

// Blocks for up to ten seconds. Qt opens the session bus at its first use and keeps that
// connection, so nothing in the test process may ask for it before start() has set the address.
QDBusMessage controlCall(const QString &member, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, controlPath, controlInterface, member);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
}

// Ends with the test program, even when that one is killed.
void endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

// Belongs at the start of main, before another application object exists. No value means that this
// is an ordinary test run; otherwise the number is the exit code of the keyring process.
std::optional<int> runFakeKeyringIfAsked(int argc, char **argv)
{
    if (argc < 2 || qstrcmp(argv[1], fakeKeyringArgument) != 0)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    // The types must be known to QtDBus before the first message that carries them is read or
    // sent.
    qDBusRegisterMetaType<WireSecret>();
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<SecretsByItem>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    SecretService service;
    // The name is taken last, so a client that can see the service finds its objects already in
    // place. SubPath sends every path below the root to the one object, which is how items,
    // prompts and sessions work without registrations of their own.
    if (!bus.isConnected() || !bus.registerVirtualObject(rootPath, &service, QDBusConnection::SubPath)
        || !bus.registerVirtualObject(controlPath, &service) || !bus.registerService(serviceName)) {
        std::fprintf(stderr, "fake keyring: could not take the bus name\n");
        return 1;
    }
    // start() waits for this line. Output to a pipe is buffered, so without the flush it would
    // stay here while the event loop runs.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

FakeKeyring::~FakeKeyring()
{
    stop();
}

// Returns an empty string on success and otherwise what went wrong. Each step waits for the one
// before: configuration file, daemon, environment, service.
QString FakeKeyring::start()
{
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder");
    // A bus of this test alone: no activation, nobody else's services.
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("the bus configuration could not be written");
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir=%1</listen>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
    // Closed before the daemon starts, so that the whole file is on disk when it is read.
    file.close();

    // The modifier runs in the child between fork and exec, so it has to be set before start().
    bus_.setChildProcessModifier(endWithParent);
    // The address is read from standard output, which must not be mixed with error messages.
    bus_.setProcessChannelMode(QProcess::SeparateChannels);
    // Without forking, the process held by QProcess is the daemon itself and stop() can end it.
    // The 1 is the file descriptor of standard output.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(10'000))
        return QStringLiteral("dbus-daemon did not start");
    // Data may arrive in pieces, so the loop goes on until a full line is there.
    while (!bus_.canReadLine()) {
        if (!bus_.waitForReadyRead(20'000))
            return QStringLiteral("dbus-daemon gave no address");
    }
    const QByteArray address = bus_.readLine().trimmed();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    // Set in this process, so both the test's own connection and the service started below inherit
    // the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // QtKeychain picks its backend by the desktop: the Secret Service one.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // These could point to another desktop than the one just set, and so to another backend.
    qunsetenv("KDE_FULL_SESSION");
    qunsetenv("KDE_SESSION_VERSION");
    qunsetenv("DESKTOP_SESSION");

    service_.setChildProcessModifier(endWithParent);
    // Error messages of the service show up in the test's own output, while standard output stays
    // readable for the ready line.
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same executable again; the argument makes it act as the keyring.
    service_.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(fakeKeyringArgument)});
    if (!service_.waitForStarted(10'000))
        return QStringLiteral("the fake Secret Service did not start");
    // A service that could not take the bus name exits without this line, and the wait then ends
    // with an error.
    while (!service_.canReadLine()) {
        if (!service_.waitForReadyRead(20'000))
            return QStringLiteral("the fake Secret Service did not get ready");
    }
    if (service_.readLine().trimmed() != "ready")
        return QStringLiteral("the fake Secret Service failed");
    return {};
}

// Ends the service before the bus it is connected to. Each gets five seconds to finish after the
// polite request and is then killed; one that is not running is skipped, so calling this twice or
// after a failed start does no harm.
void FakeKeyring::stop()
{
    for (QProcess *process : {&service_, &bus_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5'000)) {
            process->kill();
            process->waitForFinished(5'000);
        }
    }
}

// True once the service has answered, so the new lock state already holds for the next client
// call. An error or a timeout gives false.
bool FakeKeyring::setLocked(bool locked)
{
    return controlCall(QStringLiteral("SetLocked"), {locked}).type() == QDBusMessage::ReplyMessage;
}

bool FakeKeyring::reset()
{
    return controlCall(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage;
}

// Read from the service process itself, past the keyring client, so it shows what was really
// stored. It works on a locked keyring too.
QStringList FakeKeyring::items()
{
    return controlCall(QStringLiteral("Items")).arguments().value(0).toStringList();
}

// The number of prompts shown since the service started.
int FakeKeyring::prompts()
{
    return controlCall(QStringLiteral("Prompts")).arguments().value(0).toInt();
}

} // namespace korvel::test

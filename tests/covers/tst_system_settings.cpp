/*
 * Starts a private D-Bus daemon and plays the desktop's portals on it, to check how dark mode and
 * reduced motion are read and how files are asked for. A test that needs a portal starts it first
 * and then connects a client under a fresh name; cleanup() takes the portal away again, so the
 * next test begins without one. File requests run as coroutines that write their result into a
 * variable, and the test waits for that variable while the event loop carries messages between
 * both sides.
 */
#include "app/system_appearance.h"
#include "features/backup/data/dialog_backup_file_gateway.h"
#include "services/portal_file_picker.h"
#include "services/portal_system_settings.h"
#include "services/qt_file_selector.h"
#include "support/test_support.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using korvel::test::waitUntil;

// A stand-in for the desktop settings portal on a private bus.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The key is the namespace and the setting's name joined by a slash, such as
    // "org.freedesktop.appearance/color-scheme". Read() looks values up in the same form.
    QHash<QString, QVariant> values;
    // Chooses whether a reply holds the value in a variant inside another variant or in a single
    // one; clients have to unwrap both.
    bool doubleWrapped = true;

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        const QVariant value = values.value(nameSpace + u'/' + key);
        // A key that was never set gives an invalid QVariant, which is how a missing setting is
        // told from one that is false or 0.
        if (!value.isValid()) {
            // As the real portal does for keys it does not know.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            // Qt sends no ordinary reply once sendErrorReply has been called, so this value goes
            // nowhere.
            return {};
        }
        return doubleWrapped ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }
};

// The desktop's file chooser portal as a test answers it: it records what it
// was asked and answers every request at once with `code` and `uris`.
class FakeFileChooser : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    // An adaptor attaches itself to its parent and is deleted with it. It appears on the bus when
    // the parent is registered with ExportAdaptors.
    explicit FakeFileChooser(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }
    uint version() const { return 4; }

    // Not owned. startPortal() sets it before the object is registered, because answer() sends its
    // responses through it.
    QDBusConnection *bus = nullptr;
    // Empty until the first request arrives, so a test can wait on it to know that the portal was
    // reached.
    QString method;
    QString title;
    // Kept as received: nested values such as the filters are still undecoded D-Bus data, which
    // filters() unpacks.
    QVariantMap options;
    // The response code: 0 goes with a chosen file, 1 and 2 with a dialog closed without one.
    uint code = 0;
    QStringList uris;
    // Never answers (a portal that hangs or dies with its dialog open).
    bool silent = false;

    // The filters asked for, each as "label: pattern pattern".
    QStringList filters() const
    {
        QStringList result;
        // QDBusArgument is read like a cursor, so each begin needs its matching end and the fields
        // must be taken in order. The data is an array of (label, array of (kind, pattern)).
        const QDBusArgument argument = options.value(QStringLiteral("filters")).value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name;
            QStringList patterns;
            argument.beginStructure();
            argument >> name;
            argument.beginArray();
            while (!argument.atEnd()) {
                // The kind has to be read to get to the pattern behind it, but it is left out of
                // the result.
                uint kind = 0;
                QString pattern;
                argument.beginStructure();
                argument >> kind >> pattern;
                argument.endStructure();
                patterns << pattern;
            }
            argument.endArray();
            argument.endStructure();
            // One entry reads like "JSON (*.json): *.json *.JSON", where the first colon ends the
            // label.
            result << name + QStringLiteral(": ") + patterns.join(u' ');
        }
        argument.endArray();
        return result;
    }

public slots:
    // The unnamed first argument is not used. QtDBus fills in the trailing QDBusMessage itself; it
    // is not part of the call's D-Bus signature and is needed here for the sender's name.
    QDBusObjectPath SaveFile(const QString &, const QString &title, const QVariantMap &options, const QDBusMessage &message)
    {
        return answer(QStringLiteral("SaveFile"), title, options, message);
    }
    QDBusObjectPath OpenFile(const QString &, const QString &title, const QVariantMap &options, const QDBusMessage &message)
    {
        return answer(QStringLiteral("OpenFile"), title, options, message);
    }

private:
    // Records the request, returns the handle of a request object and sends the outcome later as a
    // signal from that handle. The reply to the call therefore never contains the chosen file.
    QDBusObjectPath answer(const QString &name, const QString &asked, const QVariantMap &given, const QDBusMessage &message)
    {
        method = name;
        title = asked;
        options = given;
        // Turns the caller's unique bus name into a path element: ":1.42" loses its colon and
        // becomes "1_42".
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        // The path consists of the caller's name and the token it sent, so a client can work it
        // out and listen for the response before it makes the call.
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, given.value(QStringLiteral("handle_token")).toString());
        // The caller still gets a valid handle, but no response follows.
        if (silent)
            return QDBusObjectPath(handle);
        // The delay lets the reply with the handle leave before the response. The code and the
        // addresses are read when the timer fires, and with this object as context nothing is sent
        // once it has been deleted.
        QTimer::singleShot(50, this, [this, handle] {
            QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << code << QVariantMap{{QStringLiteral("uris"), uris}};
            bus->send(response);
        });
        return QDBusObjectPath(handle);
    }
};

// Our own dialog, as far as the portal tests need it: counted, cancelled.
class CountingPicker final : public FilePicker {
public:
    // Counts how often our own dialog was opened; tests compare it to tell which way a request
    // went.
    int calls = 0;
    // Finishes without waiting and returns no file, which looks the same as a cancelled dialog to
    // the caller.
    QCoro::Task<std::optional<QString>> choose(FileRequest) override
    {
        ++calls;
        co_return std::nullopt;
    }
};

// The outer optional tells whether the request has ended, the inner one whether a file was chosen,
// so a cancelled dialog differs from one still open. The request is taken by value because the
// coroutine can outlast the caller's expression; the picker and the answer are pointers and must
// outlive it.
QCoro::Task<void> chooseInto(PortalFilePicker *picker, FileRequest request, std::optional<std::optional<QString>> *answer)
{
    *answer = co_await picker->choose(std::move(request));
}

// Works like chooseInto(), but the inner optional holds the contents of the chosen file, not its
// path.
QCoro::Task<void> pickInto(DialogBackupFileGateway *gateway, QString title, std::optional<std::optional<QByteArray>> *picked)
{
    *picked = co_await gateway->pick(std::move(title));
}

// Works like chooseInto() for the cover selector, whose result is a path.
QCoro::Task<void> selectInto(QtFileSelector *selector, std::optional<std::optional<QString>> *answer)
{
    *answer = co_await selector->selectImage({});
}

// Shares one bus daemon among the tests. The portal's connection exists only from startPortal() to
// cleanup(), and chooser_ is set only when the portal was started with a file chooser.
class SystemSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PortalSystemSettings> settingsOnBus()
    {
        // Qt keeps connections by name and hands out the existing one when a name is used again.
        // The counter gives each client a connection of its own.
        auto connection = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(++connections_));
        auto settings = std::make_unique<PortalSystemSettings>(connection);
        // Asked first, because a ready signal sent before the spy exists would leave it waiting
        // for the full five seconds.
        if (!settings->isReady()) {
            QSignalSpy ready(settings.get(), &PortalSystemSettings::ready);
            // Callers check for null, so a client that never gets ready fails the test and does
            // not hang it.
            if (!ready.wait(5000))
                return nullptr;
        }
        return settings;
    }

    // Puts either the settings portal or the file chooser on the bus, not both, and returns false
    // if any step fails. The service name comes last, so that a client that sees the name also
    // finds the object behind it.
    bool startPortal(bool withFileChooser = false)
    {
        portalBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("portal-%1").arg(++connections_)));
        if (!portalBus_->isConnected())
            return false;
        // The file chooser alone, on an object of its own: adaptors cannot
        // be taken off an object again.
        QObject *portal = &portal_;
        if (withFileChooser) {
            // A fresh host for each start, which owns the adaptor created on it.
            chooserHost_ = std::make_unique<QObject>();
            chooser_ = new FakeFileChooser(chooserHost_.get());
            chooser_->bus = portalBus_.get();
            portal = chooserHost_.get();
        }
        // One call covers both cases: the settings portal is exported through its slots, the file
        // chooser through its adaptor.
        if (!portalBus_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors))
            return false;
        return portalBus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Changes a setting as a desktop would: the value is stored first, so that a Read() after the
    // signal gives the same value, and then sent in a single variant whatever doubleWrapped says.
    void announce(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        portal_.values.insert(nameSpace + u'/' + key, value);
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(portalBus_->send(signal));
    }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip in initTestCase skips all the tests of the class, since they have no bus to run
        // on.
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        bus_.setProgram(daemon);
        // Without forking, the daemon stays the child of bus_ and can be ended through it. It
        // prints its address to standard output, where it is read below.
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        bus_.start();
        QVERIFY(bus_.waitForStarted());
        // A started process does not mean a usable bus; the address line is the sign that the
        // daemon has set itself up.
        QVERIFY(waitUntil([&] { return bus_.canReadLine(); }));
        // The line ends with a newline that must not become part of the address.
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
    }

    void cleanupTestCase()
    {
        // There is nothing to end if the daemon was not found and never started.
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            // A daemon that ignores the polite request for three seconds is killed.
            if (!bus_.waitForFinished(3000)) {
                bus_.kill();
                bus_.waitForFinished(3000);
            }
        }
    }

    // Runs after each test and each data row, also after a failed one, so it must cope with a
    // portal that was never started.
    void cleanup()
    {
        if (portalBus_) {
            portalBus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            portalBus_->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            // Resetting the pointer alone would leave the connection open, since Qt keeps it under
            // its name. The name has to be read before the reset.
            QDBusConnection::disconnectFromBus(portalBus_->name());
            portalBus_.reset();
        }
        portal_.values.clear();
        // Cleared together with the host, which deletes the chooser it points to.
        chooser_ = nullptr;
        chooserHost_.reset();
        // A test may have installed settings that it owned itself. They are gone by now, so the
        // shared pointer to them must not stay in place.
        SystemAppearance::install(nullptr);
    }

    // The desktop's own dialog where the portal has one: asked with the
    // title, the suggested name, the folder, the named filter and our
    // button text; its answer is ours. Closing it there, however it is
    // closed, does not open ours.
    void savesThroughTheDesktopsFileChooser_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QStringList>("uris");
        // An empty optional stands for no file; both ways of closing the dialog have to lead to
        // it.
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("chosen") << 0u << QStringList{QStringLiteral("file:///home/me/Backups/korvel-backup-2026-03-05.json")}
                                << std::optional<QString>(QStringLiteral("/home/me/Backups/korvel-backup-2026-03-05.json"));
        QTest::newRow("cancelled") << 1u << QStringList() << std::optional<QString>();
        // Escape or the window's close button (the GNOME portals answer so).
        QTest::newRow("closed otherwise") << 2u << QStringList() << std::optional<QString>();
    }
    void savesThroughTheDesktopsFileChooser()
    {
        QFETCH(uint, code);
        QFETCH(QStringList, uris);
        QFETCH(std::optional<QString>, expected);
        QVERIFY(startPortal(true));
        // Set after startPortal(), which creates the chooser with its default answers.
        chooser_->code = code;
        chooser_->uris = uris;
        QTemporaryDir folder;
        auto client = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(++connections_));
        auto fallback = std::make_shared<CountingPicker>();
        // The picker gets a function that supplies the connection, which lets another test answer
        // that there is none.
        PortalFilePicker picker([client] { return client; }, fallback);
        FileRequest request;
        request.mode = FileRequest::Mode::save;
        request.title = QStringLiteral("Export library");
        request.suggestedName = QStringLiteral("korvel-backup-2026-03-05.json");
        request.folder = folder.path();
        request.filters = {FileFilter{QStringLiteral("JSON"), {QStringLiteral("*.json")}}};
        std::optional<std::optional<QString>> answer;
        // QCoro starts a coroutine as soon as it is called, so the request is under way here and
        // goes on while waitUntil() runs.
        auto choosing = chooseInto(&picker, request, &answer);
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, expected);
        QVERIFY(picker.usedPortal());
        // A cancelled portal dialog is an answer too, so ours must stay closed in each row.
        QCOMPARE(fallback->calls, 0);
        QCOMPARE(chooser_->method, QStringLiteral("SaveFile"));
        QCOMPARE(chooser_->title, QStringLiteral("Export library"));
        QCOMPARE(chooser_->options.value(QStringLiteral("current_name")).toString(), request.suggestedName);
        // The portal takes a folder as raw file name bytes that end with a zero byte, not as text.
        QCOMPARE(chooser_->options.value(QStringLiteral("current_folder")).toByteArray(), QFile::encodeName(folder.path()) + '\0');
        QCOMPARE(chooser_->options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Save"));
        // The label gains its pattern, and the pattern is sent in lower and upper case, so that
        // files named .JSON show up as well.
        QCOMPARE(chooser_->filters(), QStringList{QStringLiteral("JSON (*.json): *.json *.JSON")});
    }

    // The import asks with JSON first and all files beside it, so a backup
    // saved there without ".json" can be chosen and read.
    void importsThroughTheDesktopsFileChooserWithAllFiles()
    {
        QVERIFY(startPortal(true));
        QTemporaryDir folder;
        // The name has no ending, so the JSON filter would hide this file; only the second filter
        // lets it through.
        const QString path = folder.filePath(QStringLiteral("backup"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"a\": 1}");
        file.close();
        // The code stays at its default of 0, so the portal reports this file as chosen.
        chooser_->uris = QStringList{QUrl::fromLocalFile(path).toString()};
        auto client = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(++connections_));
        auto fallback = std::make_shared<CountingPicker>();
        DialogBackupFileGateway gateway(std::make_shared<PortalFilePicker>([client] { return client; }, fallback));
        std::optional<std::optional<QByteArray>> picked;
        auto picking = pickInto(&gateway, QStringLiteral("Choose backup"), &picked);
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        // The gateway returns what the file holds, which shows that the address was turned into a
        // path and read.
        QCOMPARE(*picked, std::optional<QByteArray>("{\"a\": 1}"));
        QCOMPARE(chooser_->method, QStringLiteral("OpenFile"));
        QCOMPARE(chooser_->filters(),
                 (QStringList{QStringLiteral("JSON (*.json): *.json *.JSON"), QStringLiteral("All files (*): *")}));
        QCOMPARE(fallback->calls, 0);
    }

    // A portal that goes away with its dialog open hands over to ours.
    void aPortalThatGoesAwayHandsOverToOurs()
    {
        QVERIFY(startPortal(true));
        // Must be set before the request is made, because answer() looks at it when the call
        // arrives.
        chooser_->silent = true;
        auto client = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(++connections_));
        auto fallback = std::make_shared<CountingPicker>();
        PortalFilePicker picker([client] { return client; }, fallback);
        std::optional<std::optional<QString>> answer;
        auto choosing = chooseInto(&picker, FileRequest{}, &answer);
        // Waits until the portal has received the request. If the name were given up earlier, this
        // would only test a missing portal.
        QVERIFY(waitUntil([&] { return !chooser_->method.isEmpty(); }));
        // Twice the 50 ms an ordinary answer takes, so the check after it shows that the picker is
        // really waiting.
        QTest::qWait(100);
        QVERIFY(!answer.has_value());
        // Giving up the name is how the bus lets clients know that a service has gone.
        QVERIFY(portalBus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")));
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(fallback->calls, 1);
        // The request began at the portal, but usedPortal() tells who gave the answer, and that
        // was our dialog.
        QVERIFY(!picker.usedPortal());
    }

    // The cover picker asks the same way: a named filter of pictures.
    void picksCoversThroughTheDesktopsFileChooser()
    {
        QVERIFY(startPortal(true));
        chooser_->uris = QStringList{QStringLiteral("file:///home/me/Pictures/cover.png")};
        auto client = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(++connections_));
        auto fallback = std::make_shared<CountingPicker>();
        auto picker = std::make_shared<PortalFilePicker>([client] { return client; }, fallback);
        QtFileSelector selector(picker);
        std::optional<std::optional<QString>> answer;
        auto selecting = selectInto(&selector, &answer);
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        // Nothing has to exist at this path: the selector passes on the path without opening the
        // file.
        QCOMPARE(*answer, std::optional<QString>(QStringLiteral("/home/me/Pictures/cover.png")));
        QCOMPARE(chooser_->method, QStringLiteral("OpenFile"));
        QCOMPARE(chooser_->title, QStringLiteral("Choose cover"));
        QCOMPARE(chooser_->options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Open"));
        const QStringList filters = chooser_->filters();
        QCOMPARE(filters.size(), 1);
        // Only the beginning of the list is fixed here; HEIC is looked for separately below, in
        // both cases.
        QVERIFY2(filters.first().startsWith(QStringLiteral("Images (*.jpg *.jpeg *.png")), qPrintable(filters.first()));
        QVERIFY2(filters.first().contains(QStringLiteral("*.heic")) && filters.first().contains(QStringLiteral("*.HEIC")),
                 qPrintable(filters.first()));
    }

    // No file chooser on the bus, or no bus: our own dialog.
    void withoutTheDesktopsFileChooserOursOpens_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("portal without a file chooser") << true;
        QTest::newRow("no bus") << false;
    }
    void withoutTheDesktopsFileChooserOursOpens()
    {
        QFETCH(bool, bus);
        // The service and its object are on the bus in both rows, but the object offers only the
        // settings interface.
        QVERIFY(startPortal(false));
        auto client = QDBusConnection::connectToBus(address_, QStringLiteral("client-%1").arg(++connections_));
        auto fallback = std::make_shared<CountingPicker>();
        // The return type is spelled out because the two return statements have different types,
        // and it could not be deduced.
        PortalFilePicker picker([client, bus]() -> std::optional<QDBusConnection> {
            if (!bus)
                return std::nullopt;
            return client;
        }, fallback);
        // Asks the same picker twice: a first request that found no portal must not keep the
        // second from reaching our dialog.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::optional<std::optional<QString>> answer;
            auto choosing = chooseInto(&picker, FileRequest{}, &answer);
            QVERIFY(waitUntil([&] { return answer.has_value(); }));
            QVERIFY(!picker.usedPortal());
        }
        QCOMPARE(fallback->calls, 2);
    }

    // The bus is running but nothing owns the portal's name, and the settings must still become
    // ready with their defaults.
    void withoutAPortalTheDesktopIsLightWithMotion()
    {
        auto settings = settingsOnBus();
        QVERIFY(settings);
        QVERIFY(!settings->darkMode());
        QVERIFY(!settings->reducedMotion());
    }

    void withoutABusTheDesktopIsLightWithMotion()
    {
        PortalSystemSettings settings(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
        // Ready straight after construction, before the event loop has run: a failed connection
        // leaves nothing to wait for.
        QVERIFY(settings.isReady());
        QVERIFY(!settings.darkMode());
        QVERIFY(!settings.reducedMotion());
    }

    // A bus that takes the connection and never answers once held the window
    // back for good. Now the defaults stand at once, and the portal is
    // followed when a bus answers there later.
    void aSilentBusHoldsNothingAndIsAskedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus"));
        // Accepts connections on the socket but never speaks the bus protocol. It is held by a
        // pointer so that it can be closed midway, which frees the path for a real daemon.
        auto silent = std::make_unique<QLocalServer>();
        QVERIFY(silent->listen(path));
        PortalSystemSettings::Options options;
        options.address = QStringLiteral("unix:path=") + path;
        options.probeTimeout = std::chrono::milliseconds(300);
        options.firstRetry = std::chrono::milliseconds(300);
        QElapsedTimer timer;
        timer.start();
        PortalSystemSettings settings(options);
        // Less than the probe timeout of 300 ms, so the constructor cannot have waited for the
        // silent bus.
        QVERIFY(timer.elapsed() < 250);
        QSignalSpy ready(&settings, &PortalSystemSettings::ready);
        // Ready is reported although no bus answered; the checks below tell it apart from being
        // connected.
        QVERIFY(ready.wait(5000));
        QVERIFY(settings.isReady());
        QVERIFY(!settings.isConnected());
        QVERIFY(!settings.darkMode());
        QVERIFY(!settings.reducedMotion());

        // The bus comes back, with a portal that prefers dark.
        silent.reset();
        QProcess lateBus;
        // The daemon listens at the address the silent server had, which is the only one the
        // settings know.
        lateBus.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--address=") + options.address, QStringLiteral("--print-address=1")});
        QVERIFY(lateBus.waitForStarted());
        // The portal can connect only after the daemon has printed its address.
        QVERIFY(waitUntil([&] { return lateBus.canReadLine(); }));
        {
            // The block limits the life of this handle, because a connection is not closed by its
            // name while a handle to it still exists.
            QDBusConnection late = QDBusConnection::connectToBus(QString::fromUtf8(lateBus.readLine()).trimmed(),
                                                                 QStringLiteral("late-portal"));
            QVERIFY(late.isConnected());
            // Stored before the object is on the bus, so the first Read() already finds the value.
            portal_.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), uint(1));
            QVERIFY(late.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal_, QDBusConnection::ExportAllSlots));
            QVERIFY(late.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            // The limit is generous because the settings notice the bus only when they next try
            // it.
            QVERIFY(waitUntil([&] { return settings.darkMode(); }, 10000));
            QVERIFY(settings.isConnected());
            // The settings portal is shared by all tests and must not stay exported on a
            // connection that is about to close.
            late.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("late-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("korvel-portal:") + options.address);
        lateBus.terminate();
        if (!lateBus.waitForFinished(3000)) {
            lateBus.kill();
            lateBus.waitForFinished(3000);
        }
    }

    // For the colour scheme 1 means dark, while 0, 2 and a missing key all mean light. Motion is
    // reduced only when animations are set to false, so a missing key leaves it on.
    void readsTheDesktopAtStart_data()
    {
        QTest::addColumn<QVariant>("colorScheme");
        QTest::addColumn<QVariant>("animations");
        QTest::addColumn<bool>("doubleWrapped");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("prefer dark, no animations") << QVariant(uint(1)) << QVariant(false) << true << true << true;
        QTest::newRow("prefer dark, single wrapping") << QVariant(uint(1)) << QVariant(true) << false << true << false;
        QTest::newRow("prefer light") << QVariant(uint(2)) << QVariant(true) << true << false << false;
        QTest::newRow("no preference") << QVariant(uint(0)) << QVariant(false) << true << false << true;
        // Invalid variants are not stored, so Read() answers these keys with an error and the
        // defaults have to hold.
        QTest::newRow("unset keys") << QVariant() << QVariant() << true << false << false;
    }

    void readsTheDesktopAtStart()
    {
        QFETCH(QVariant, colorScheme);
        QFETCH(QVariant, animations);
        QFETCH(bool, doubleWrapped);
        QFETCH(bool, dark);
        QFETCH(bool, reduced);
        // Set for each row because cleanup() empties the values but leaves this switch as it was.
        portal_.doubleWrapped = doubleWrapped;
        if (colorScheme.isValid())
            portal_.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), colorScheme);
        if (animations.isValid())
            portal_.values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"), animations);
        // Started only after the values are in place and before the client connects, since the
        // client reads them when it starts.
        QVERIFY(startPortal());

        auto settings = settingsOnBus();
        QVERIFY(settings);
        QCOMPARE(settings->darkMode(), dark);
        QCOMPARE(settings->reducedMotion(), reduced);
    }

    void followsChangesLive()
    {
        QVERIFY(startPortal());
        auto settings = settingsOnBus();
        QVERIFY(settings);
        // The empty deleter keeps the shared pointer from deleting what the unique pointer already
        // owns.
        SystemAppearance::install(std::shared_ptr<SystemSettings>(settings.get(), [](SystemSettings *) {}));
        SystemAppearance appearance;
        // The spies are in place before the first announcement, so no change can be missed.
        QSignalSpy darkChanged(&appearance, &SystemAppearance::darkModeChanged);
        QSignalSpy motionChanged(&appearance, &SystemAppearance::reducedMotionChanged);

        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(1));
        QVERIFY(darkChanged.wait(3000));
        QVERIFY(appearance.darkMode());

        announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
        QVERIFY(motionChanged.wait(3000));
        QVERIFY(appearance.reducedMotion());

        // Unrelated keys and repeated values change nothing.
        announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"), QStringLiteral("Sans 11"));
        // Dark mode is already on, so this repeated value must not be counted again.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(1));
        // Signals from one connection arrive in order, so once this change shows, the two before
        // it have been handled and the counts are final.
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(2));
        QVERIFY(waitUntil([&] { return !appearance.darkMode(); }));
        // One change to dark and one back to light; a signal for the repeated value would make it
        // three.
        QCOMPARE(darkChanged.count(), 2);
        QCOMPARE(motionChanged.count(), 1);

        // With no settings installed the defaults return. Reduced motion goes from true to false,
        // and that counts as a second change.
        SystemAppearance::install(nullptr);
        QVERIFY(!appearance.reducedMotion());
        QCOMPARE(motionChanged.count(), 2);
    }

private:
    QProcess bus_;
    QString address_;
    // Only ever counts up, so the names made from it stay unique across all tests.
    int connections_ = 0;
    // Lives as long as the test class, so its contents carry over from test to test unless they
    // are cleared.
    FakePortal portal_;
    // Owned by chooserHost_, and null while no file chooser is on the bus.
    FakeFileChooser *chooser_ = nullptr;
    std::unique_ptr<QObject> chooserHost_;
    std::unique_ptr<QDBusConnection> portalBus_;
};

// Runs on QCoreApplication: the tests need an event loop for D-Bus but no display.
QTEST_GUILESS_MAIN(SystemSettingsTest)
#include "tst_system_settings.moc"

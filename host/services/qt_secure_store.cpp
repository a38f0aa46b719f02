#include "services/qt_secure_store.h"

#include "core/async/shared_outcome.h"
#include "services/session_bus_probe.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFutureWatcher>
#include <QLibrary>
#include <QTimer>
#include <QtConcurrent>
#include <qt6keychain/keychain.h>

namespace korvel {

namespace {

enum Probe : int { reachable, absent, unknown, silent };

// Whether a secret service (Secret Service API or KWallet) is running or can
// be started on the session bus. Runs on a pool thread: connecting to the bus
// and asking it may block.
int probeSecretService(int timeoutMs)
{
    static const QStringList services{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    const QString address = sessionBusAddress();
    if (address.isEmpty())
        return Probe::absent;
    // A bus that accepts and never answers would hold Qt D-Bus (and the
    // program's exit) for good: ask it without Qt first.
    switch (askBus(address, std::chrono::milliseconds(timeoutMs))) {
    case BusReply::absent:
        return Probe::absent;
    case BusReply::silent:
        return Probe::silent;
    case BusReply::answers:
        break;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Probe::absent;
    bool answered = false;
    for (const char *method : {"ListNames", "ListActivatableNames"}) {
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                                 QStringLiteral("org.freedesktop.DBus"),
                                                                 QString::fromLatin1(method));
        const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        answered = true;
        const QStringList names = reply.arguments().constFirst().toStringList();
        for (const QString &name : names) {
            if (!services.contains(name))
                continue;
            // QtKeychain loads libsecret (and the libraries behind it) at
            // its first job, on the UI thread: tens of milliseconds in one
            // frame. Loaded here first, its load there finds it loaded.
            QLibrary(QStringLiteral("secret-1"), 0).load();
            return Probe::reachable;
        }
    }
    // A bus that did not answer says nothing about the keyring: let it try.
    return answered ? Probe::absent : Probe::unknown;
}

struct JobResult {
    bool timedOut = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Runs a keychain job; the job deletes itself when it ends, even after the
// time-out gave up on it.
QCoro::Task<JobResult> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    SharedOutcome<JobResult> outcome;
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *finished) mutable {
        JobResult result;
        result.error = finished->error();
        result.errorText = finished->errorString();
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            result.text = reader->textData();
        outcome.resolve(std::move(result));
    });
    QTimer::singleShot(timeout, job, [outcome]() mutable {
        JobResult result;
        result.timedOut = true;
        outcome.resolve(std::move(result));
    });
    job->start();
    co_return co_await outcome;
}

[[noreturn]] void fail(const char *action, const JobResult &result)
{
    // QtKeychain's error texts describe the keyring, never the secret.
    const QString why = result.timedOut ? QStringLiteral("the keyring did not answer in time") : result.errorText;
    throw SecureStoreError(QStringLiteral("keyring %1 failed: %2").arg(QLatin1String(action), why).toStdString());
}

} // namespace

QtKeychainSecureStore::QtKeychainSecureStore()
    : QtKeychainSecureStore(Options())
{
}

QtKeychainSecureStore::QtKeychainSecureStore(Options options)
    : options_(std::move(options))
{
}

QCoro::Task<void> QtKeychainSecureStore::ensureMode()
{
    if (mode_ != Mode::unknown)
        co_return;
    if (!probe_) {
        const int callTimeout = int(std::max<qint64>(1, options_.probeTimeout.count() / 2));
        probe_ = QtConcurrent::run(probeSecretService, callTimeout);
    }
    const QFuture<int> probe = *probe_;
    if (!probe.isFinished()) {
        QFutureWatcher<int> watcher;
        watcher.setFuture(probe);
        QFutureWatcherBase *base = &watcher;
        co_await qCoro(base, &QFutureWatcherBase::finished, options_.probeTimeout);
        if (!probe.isFinished())
            throw SecureStoreError("the session bus did not answer in time");
    }
    if (probe.result() == Probe::silent)
        throw SecureStoreError("the session bus did not answer in time");
    if (mode_ == Mode::unknown)
        mode_ = probe.result() == Probe::absent ? Mode::memory : Mode::keychain;
}

QCoro::Task<std::optional<QString>> QtKeychainSecureStore::read(QString key)
{
    co_await ensureMode();
    if (mode_ == Mode::keychain) {
        auto *job = new QKeychain::ReadPasswordJob(options_.service);
        job->setKey(key);
        const JobResult result = co_await runJob(job, options_.timeout);
        if (!result.timedOut && result.error == QKeychain::NoError)
            co_return result.text;
        if (!result.timedOut && result.error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (result.timedOut || result.error != QKeychain::NoBackendAvailable)
            fail("read", result);
        mode_ = Mode::memory;
    }
    const auto found = memory_.constFind(key);
    if (found == memory_.constEnd())
        co_return std::nullopt;
    co_return found.value();
}

QCoro::Task<void> QtKeychainSecureStore::write(QString key, QString value)
{
    co_await ensureMode();
    if (mode_ == Mode::keychain) {
        auto *job = new QKeychain::WritePasswordJob(options_.service);
        job->setKey(key);
        job->setTextData(value);
        const JobResult result = co_await runJob(job, options_.timeout);
        if (!result.timedOut && result.error == QKeychain::NoError)
            co_return;
        if (result.timedOut || result.error != QKeychain::NoBackendAvailable)
            fail("write", result);
        mode_ = Mode::memory;
    }
    memory_.insert(key, value);
}

QCoro::Task<void> QtKeychainSecureStore::remove(QString key)
{
    co_await ensureMode();
    if (mode_ == Mode::keychain) {
        auto *job = new QKeychain::DeletePasswordJob(options_.service);
        job->setKey(key);
        const JobResult result = co_await runJob(job, options_.timeout);
        if (!result.timedOut && (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound))
            co_return;
        if (result.timedOut || result.error != QKeychain::NoBackendAvailable)
            fail("delete", result);
        mode_ = Mode::memory;
    }
    memory_.remove(key);
}

} // namespace korvel

/*
 * Keeps dark mode, reduced motion and the window button layout in step with the desktop's settings
 * portal. The bus is looked for on a thread of its own; once connected, the object subscribes to
 * changes and then reads the three settings. Answers to the reads and later changes take the same
 * way through apply(), which signals only real differences. The ready state is reached once, after
 * the reads have ended or as soon as no usable bus is found, and a silent bus is tried again
 * later.
 */
#include "services/portal_system_settings.h"
#include "services/desktop_portal.h"

#include "services/session_bus_probe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>
#include <QTimer>

namespace korvel {

namespace {
const QString &portalService = desktopPortal::service;
const QString &portalPath = desktopPortal::path;
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString windowManagerNamespace = QStringLiteral("org.gnome.desktop.wm.preferences");
const QString buttonLayoutKey = QStringLiteral("button-layout");
constexpr int callTimeoutMs = 5000;

// Read answers a variant that older portals wrap once more.
QVariant unwrap(QVariant value)
{
    // Two layers, a variant in a variant holding 1, come out as 1. The limit of four keeps a
    // malformed answer from being unwrapped without end.
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

namespace {
PortalSystemSettings::Options defaultOptions()
{
    PortalSystemSettings::Options options;
    // A session bus hidden from the toolkit is still asked, now and then.
    options.address = hiddenSessionBusAddress();
    return options;
}
} // namespace

PortalSystemSettings::PortalSystemSettings(QObject *parent)
    : PortalSystemSettings(defaultOptions(), parent)
{
}

PortalSystemSettings::PortalSystemSettings(Options options, QObject *parent)
    : SystemSettings(parent)
    , options_(std::move(options))
    , nextRetry_(options_.firstRetry)
{
    findBus();
}

// Neither probes nor retries, so nextRetry_ stays at zero unused. With a closed connection ready()
// is emitted before anyone can be connected to it; callers should look at isReady().
PortalSystemSettings::PortalSystemSettings(QDBusConnection bus, QObject *parent)
    : SystemSettings(parent)
{
    use(std::move(bus));
}

void PortalSystemSettings::findBus()
{
    // Qt's first connection to a bus waits for the bus to answer, for as long
    // as it takes: it happens on a thread of its own, and only once the bus
    // has greeted. The thread is not waited for, not even at exit.
    struct Outcome {
        Found found = Found::noBus;
        std::optional<QDBusConnection> bus;
    };
    // Shared by the thread and the handler below, so it outlives this object if that goes first.
    // The thread gets copies of the options and never touches the object itself.
    auto outcome = std::make_shared<Outcome>();
    const QString address = options_.address;
    const auto timeout = options_.probeTimeout;
    QThread *thread = QThread::create([outcome, address, timeout] {
        const QString target = address.isEmpty() ? sessionBusAddress() : address;
        if (target.isEmpty()) {
            outcome->found = Found::noBus;
            return;
        }
        if (askBus(target, timeout) != BusReply::answers) {
            // Stopped or not started yet: it may answer later.
            outcome->found = Found::silent;
            return;
        }
        // Any address but the session bus gets a connection named after it, apart from Qt's
        // default one.
        outcome->bus = address.isEmpty() ? QDBusConnection::sessionBus()
                                         : QDBusConnection::connectToBus(address, QStringLiteral("korvel-portal:") + address);
        outcome->found = Found::connected;
    });
    thread->setObjectName(QStringLiteral("korvel-session-bus"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With this object as context the handler runs on its thread, and not at all once it is
    // destroyed. The thread has finished writing the outcome by then, so no lock is needed.
    connect(thread, &QThread::finished, this, [this, outcome] { busFound(outcome->found, outcome->bus); });
    thread->start();
}

void PortalSystemSettings::busFound(Found found, std::optional<QDBusConnection> bus)
{
    if (found == Found::connected && bus) {
        use(std::move(*bus));
        return;
    }
    // Nobody should wait for a bus that may never come: the defaults count as ready, and a later
    // connection still updates them.
    markReady();
    if (found == Found::silent) {
        // A stopped bus may come back: ask again later, less and less often.
        QTimer::singleShot(nextRetry_, this, &PortalSystemSettings::findBus);
        // Doubled after the timer is set: by default the waits are 15, 30, 60, 120 and 240
        // seconds, then 300 each time.
        nextRetry_ = std::min(nextRetry_ * 2, options_.longestRetry);
    }
}

void PortalSystemSettings::use(QDBusConnection bus)
{
    bus_ = std::move(bus);
    if (!bus_->isConnected()) {
        markReady();
        return;
    }
    // Subscribed before the reads, so that a change made between the two is not missed.
    bus_->connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(appearanceNamespace, colorSchemeKey);
    read(interfaceNamespace, animationsKey);
    read(windowManagerNamespace, buttonLayoutKey);
}

void PortalSystemSettings::markReady()
{
    if (ready_)
        return;
    // Set before the signal, so that a handler asking isReady() gets true.
    ready_ = true;
    emit ready();
}

void PortalSystemSettings::read(const QString &nameSpace, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    // Answers arrive through the event loop, after use() has started all its reads, so the count
    // cannot reach zero early.
    ++pending_;
    auto *watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusMessage answer = watcher->reply();
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            apply(nameSpace, key, answer.arguments().constFirst());
        // Failed reads count as well; otherwise one missing setting would hold back ready() for
        // good.
        if (--pending_ == 0)
            markReady();
    });
}

void PortalSystemSettings::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    apply(nameSpace, key, value.variant());
}

// Settings other than the three known ones are ignored, since SettingChanged also reports those.
void PortalSystemSettings::apply(const QString &nameSpace, const QString &key, QVariant value)
{
    value = unwrap(std::move(value));
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        // 0 no preference, 1 prefer dark, 2 prefer light.
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        // Whatever is not 1 means light, including 0, 2 and values that are not numbers.
        const bool dark = ok && scheme == 1;
        if (dark != darkMode_) {
            darkMode_ = dark;
            emit darkModeChanged();
        }
    } else if (nameSpace == interfaceNamespace && key == animationsKey) {
        if (value.typeId() != QMetaType::Bool)
            return;
        // The meaning is turned round: animations enabled = false gives reduced motion = true.
        const bool reduced = !value.toBool();
        if (reduced != reducedMotion_) {
            reducedMotion_ = reduced;
            emit reducedMotionChanged();
        }
    } else if (nameSpace == windowManagerNamespace && key == buttonLayoutKey) {
        if (value.typeId() != QMetaType::QString)
            return;
        const QString layout = value.toString();
        // An empty optional differs from any text, so even a first layout of "" is stored and
        // signalled.
        if (buttonLayout_ != layout) {
            buttonLayout_ = layout;
            emit buttonLayoutChanged();
        }
    }
}

} // namespace korvel

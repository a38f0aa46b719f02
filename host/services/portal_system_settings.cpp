#include "services/portal_system_settings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace korvel {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
constexpr int callTimeoutMs = 5000;

// Read answers a variant that older portals wrap once more.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

PortalSystemSettings::PortalSystemSettings(QDBusConnection bus, QObject *parent)
    : SystemSettings(parent)
    , bus_(std::move(bus))
{
    if (!bus_.isConnected())
        return;
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(appearanceNamespace, colorSchemeKey);
    read(interfaceNamespace, animationsKey);
}

void PortalSystemSettings::read(const QString &nameSpace, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    ++pending_;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusMessage answer = watcher->reply();
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            apply(nameSpace, key, answer.arguments().constFirst());
        if (--pending_ == 0)
            emit ready();
    });
}

void PortalSystemSettings::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    apply(nameSpace, key, value.variant());
}

void PortalSystemSettings::apply(const QString &nameSpace, const QString &key, QVariant value)
{
    value = unwrap(std::move(value));
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        // 0 no preference, 1 prefer dark, 2 prefer light.
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        const bool dark = ok && scheme == 1;
        if (dark != darkMode_) {
            darkMode_ = dark;
            emit darkModeChanged();
        }
    } else if (nameSpace == interfaceNamespace && key == animationsKey) {
        if (value.typeId() != QMetaType::Bool)
            return;
        const bool reduced = !value.toBool();
        if (reduced != reducedMotion_) {
            reducedMotion_ = reduced;
            emit reducedMotionChanged();
        }
    }
}

} // namespace korvel

#pragma once

#include "core/platform/system_settings.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace korvel {

// Reads the desktop's appearance through the settings portal
// (org.freedesktop.portal.Settings): "color-scheme" of
// org.freedesktop.appearance (1 = prefer dark) and "enable-animations" of
// org.gnome.desktop.interface, and follows SettingChanged live. Every call
// is asynchronous; without a portal the defaults stay: light, motion on.
class PortalSystemSettings final : public SystemSettings {
    Q_OBJECT
public:
    explicit PortalSystemSettings(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool reducedMotion() const override { return reducedMotion_; }
    bool darkMode() const override { return darkMode_; }

    // True once both first reads have been answered (or failed).
    bool isReady() const { return pending_ == 0; }

signals:
    void ready();

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &nameSpace, const QString &key);
    void apply(const QString &nameSpace, const QString &key, QVariant value);

    QDBusConnection bus_;
    bool reducedMotion_ = false;
    bool darkMode_ = false;
    int pending_ = 0;
};

} // namespace korvel

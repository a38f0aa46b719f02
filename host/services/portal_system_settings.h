#pragma once

#include "core/platform/system_settings.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <chrono>
#include <optional>

namespace korvel {

// Reads the desktop's appearance through the settings portal
// (org.freedesktop.portal.Settings): "color-scheme" of
// org.freedesktop.appearance (1 = prefer dark) and "enable-animations" of
// org.gnome.desktop.interface, and follows SettingChanged live. It also reads
// where the desktop puts window buttons ("button-layout" of
// org.gnome.desktop.wm.preferences). Nothing here
// waits for the bus: until the portal answers, and without one, the defaults
// hold (light, motion on).
class PortalSystemSettings final : public SystemSettings {
    Q_OBJECT
public:
    struct Options {
        // The bus to use; empty: the session bus.
        QString address;
        // How long the bus may take to greet before it counts as silent.
        std::chrono::milliseconds probeTimeout{1500};
        // A silent bus is asked again after this, then after twice as long,
        // up to `longestRetry`.
        std::chrono::milliseconds firstRetry{std::chrono::seconds(15)};
        std::chrono::milliseconds longestRetry{std::chrono::minutes(5)};
    };

    // Finds the bus off the UI thread; returns at once.
    explicit PortalSystemSettings(QObject *parent = nullptr);
    explicit PortalSystemSettings(Options options, QObject *parent = nullptr);
    // On a connection already made.
    explicit PortalSystemSettings(QDBusConnection bus, QObject *parent = nullptr);

    bool reducedMotion() const override { return reducedMotion_; }
    bool darkMode() const override { return darkMode_; }
    // The desktop's window button layout, such as "appmenu:minimize,close";
    // none until the portal said one.
    std::optional<QString> buttonLayout() const { return buttonLayout_; }

    // True once the first reads have been answered or have failed, or the
    // bus was found missing or silent.
    bool isReady() const { return ready_; }
    // The bus greeted and is connected.
    bool isConnected() const { return bus_ && bus_->isConnected(); }
    // The connection to the bus once it greeted (the file dialogs use it too).
    std::optional<QDBusConnection> bus() const { return isConnected() ? bus_ : std::nullopt; }

signals:
    void ready();
    void buttonLayoutChanged();

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    enum class Found { noBus, silent, connected };

    void findBus();
    void busFound(Found found, std::optional<QDBusConnection> bus);
    void use(QDBusConnection bus);
    void read(const QString &nameSpace, const QString &key);
    void apply(const QString &nameSpace, const QString &key, QVariant value);
    void markReady();

    Options options_;
    std::optional<QDBusConnection> bus_;
    std::chrono::milliseconds nextRetry_{0};
    bool reducedMotion_ = false;
    bool darkMode_ = false;
    std::optional<QString> buttonLayout_;
    int pending_ = 0;
    bool ready_ = false;
};

} // namespace korvel

#pragma once

#include "core/platform/system_settings.h"
#include "support/qml_types.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace korvel::test {

// Desktop appearance that a test sets by hand.
class FakeSystemSettings final : public SystemSettings {
    Q_OBJECT
public:
    bool reducedMotion() const override { return reducedMotion_; }
    bool darkMode() const override { return darkMode_; }
    void setReducedMotion(bool on);
    void setDarkMode(bool on);

private:
    bool reducedMotion_ = false;
    bool darkMode_ = false;
};

// Installs fake desktop appearance for the life of the object.
class InstalledSystemSettings {
public:
    InstalledSystemSettings();
    ~InstalledSystemSettings();
    FakeSystemSettings &operator*() const { return *settings_; }
    FakeSystemSettings *operator->() const { return settings_.get(); }

private:
    std::shared_ptr<FakeSystemSettings> settings_;
};

// A shown window with its own QML engine (module Korvel importable) into
// which a test loads QML.
class QuickWindow {
public:
    QuickWindow(int width = 800, int height = 600);
    ~QuickWindow();

    QQmlEngine &engine() { return *engine_; }
    QQuickWindow &window() { return *window_; }

    // Creates `source` (or the QML file at `url`) as the window's content;
    // null with a test failure on errors.
    QQuickItem *load(const QByteArray &source);
    QQuickItem *loadUrl(const QUrl &url);
    QQuickItem *root() const { return root_; }

    // The first object below the window (items, popups and their content)
    // with this object name.
    QObject *find(const QString &objectName) const;
    QQuickItem *findItem(const QString &objectName) const;
    // Wait for the next frame (so layouts and popups are placed), then click.
    bool click(QQuickItem *item);
    void clickAt(QPointF scenePoint);
    void settle();

private:
    QQuickItem *place(QObject *created, class QQmlComponent &component);

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> root_;
};


} // namespace korvel::test

namespace korvel {
class SettingsCubit;
}

namespace korvel::test {

// Registers SettingsRepository and SettingsCubit over in-memory stores in the
// global registry (as the program's wiring does) and returns the cubit.
std::shared_ptr<SettingsCubit> registerSettings();
// Releases and forgets every registration.
void resetRegistry();

} // namespace korvel::test

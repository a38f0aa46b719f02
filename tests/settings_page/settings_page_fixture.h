#pragma once

#include "../backup/fake_backup_files.h"
#include "core/database/database.h"
#include "features/library/domain/library_repository.h"
#include "features/lists/domain/media_list_repository.h"
#include "features/settings/presentation/settings_cubit.h"
#include "support/fake_platform.h"
#include "support/test_support.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace korvel::test {

// The registry the settings screen takes its state holders from: settings
// over in-memory stores, and backups of a real library through dialogs the
// test answers. Released when the object goes.
class SettingsRegistry {
public:
    // The stored TMDB key: read before the settings are registered, or, as
    // the program does, once asked after the start (see
    // SettingsCubit::readCredential).
    enum class StoredKey { readFirst, readLater };

    // With `keyring`, the TMDB key is kept there instead of `secureStore`.
    explicit SettingsRegistry(StoredKey storedKey = StoredKey::readFirst, std::shared_ptr<SecureStore> keyring = {});
    ~SettingsRegistry();

    TempDataDir dir;
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<FakeSecureStore> secureStore = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakeBackupFiles> files = std::make_shared<FakeBackupFiles>();
    // The file dialogs the screen's backups use: `files` unless a test puts
    // real ones here before the screen opens.
    std::shared_ptr<BackupFileGateway> dialogs = files;
    std::shared_ptr<SettingsCubit> settings;
    std::shared_ptr<LibraryRepository> library;
    std::shared_ptr<MediaListRepository> lists;
    // How often the root view's wipe ran.
    std::shared_ptr<int> wipes = std::make_shared<int>(0);
};

// A shown window with its own engine: a root state, a navigator whose first
// screen is empty, and the snack-bar host. open() pushes the settings screen.
class SettingsWindow {
public:
    explicit SettingsWindow(int width = 600, int height = 1000);
    ~SettingsWindow();

    // Pushes the screen as the program does; `properties` is a QML object
    // literal of what the pusher hands it ("{landOnCredential: true}").
    QQuickItem *open(const QString &properties = QStringLiteral("{}"));
    QQuickItem *page() const;
    int depth() const;

    // The visible object with this name (items and dialogs), else a hidden one.
    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    bool visible(const QString &objectName) const;
    QString text(const QString &objectName) const;
    QVariant eval(const QString &expression) const;
    bool click(const QString &objectName);
    bool click(QQuickItem *item);
    void clickOutside();
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    void settle(int ms = 250);

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QPointer<QQuickItem> root;
};

} // namespace korvel::test

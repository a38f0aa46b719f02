// The wipe actions: their order, going on past failures, and what the
// device's actions delete (and what they leave alone).
#include "support/fake_platform.h"
#include "support/test_support.h"

#include "core/database/app_database.h"
#include "core/storage/app_reset.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "features/settings/presentation/settings_labels.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

const QStringList ownEntries{QStringLiteral("korvel.account"), QStringLiteral("serve.token"),
                             QStringLiteral("search.tmdbApiKey")};

void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A secure store that records what it was asked to delete.
class RecordingSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return entries.value(key); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        removed << key;
        if (failing)
            throw SecureStoreError("locked");
        entries.remove(key); // a missing entry is no error
        co_return;
    }
    bool isPersistent() const override { return true; }

    QHash<QString, QString> entries;
    QStringList removed;
    bool failing = false;
};

struct Device {
    Device()
    {
        secure->entries = {{QStringLiteral("korvel.account"), QStringLiteral("{session}")},
                           {QStringLiteral("search.tmdbApiKey"), QStringLiteral("secret")},
                           {QStringLiteral("other.app.password"), QStringLiteral("not ours")}};
        preferences->values->insert(QStringLiteral("app.language"), QStringLiteral("german"));
        touch(AppDatabase::defaultDatabasePath());
        touch(AppDatabase::defaultDatabasePath() + QStringLiteral("-wal"));
        touch(QDir(FileCoverStorage::defaultCoversDirectory()).filePath(QStringLiteral("a-1.jpg")));
        touch(QDir(CoverCacheManager::instance().directory()).filePath(QStringLiteral("cached")));
        reset = AppReset::device(secure, ownEntries, preferences, [this] { ++forgotten; });
    }

    TempDataDir dir;
    std::shared_ptr<RecordingSecureStore> secure = std::make_shared<RecordingSecureStore>();
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<AppReset> reset;
    int forgotten = 0;
};

} // namespace

class AppResetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsInOrderAndGoesOnPastFailures()
    {
        QStringList ran;
        AppReset::Actions actions;
        for (AppDataLocation location : {AppDataLocation::database, AppDataLocation::covers, AppDataLocation::secureStorage,
                                         AppDataLocation::coverCache, AppDataLocation::preferences}) {
            actions.emplace_back(location, [location, &ran]() -> QCoro::Task<void> {
                ran << appDataLocationName(location);
                if (location == AppDataLocation::covers || location == AppDataLocation::secureStorage)
                    throw std::runtime_error("refused");
                co_return;
            });
        }
        AppReset reset(std::move(actions));
        const std::set<AppDataLocation> failed = await(reset.wipeAll());
        QCOMPARE(ran, (QStringList{"database", "covers", "secureStorage", "coverCache", "preferences"}));
        QCOMPARE(failed, (std::set<AppDataLocation>{AppDataLocation::covers, AppDataLocation::secureStorage}));
    }

    void theDeviceActionsRunInTheirOrder()
    {
        Device device;
        QList<AppDataLocation> order;
        for (const auto &[location, action] : device.reset->actions())
            order << location;
        QCOMPARE(order, (QList<AppDataLocation>{AppDataLocation::database, AppDataLocation::covers,
                                                AppDataLocation::secureStorage, AppDataLocation::coverCache,
                                                AppDataLocation::preferences}));
    }

    void deletesEverythingOfThisProgram()
    {
        Device device;
        QVERIFY(await(device.reset->wipeAll()).empty());
        QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath()));
        QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath() + QStringLiteral("-wal")));
        QVERIFY(!QDir(FileCoverStorage::defaultCoversDirectory()).exists());
        QVERIFY(QDir(CoverCacheManager::instance().directory()).isEmpty());
        QCOMPARE(device.forgotten, 1);
        QVERIFY(device.preferences->values->isEmpty());
    }

    void deletesOnlyItsOwnSecretsByName()
    {
        Device device;
        QVERIFY(await(device.reset->wipeAll()).empty());
        // Each of its own entries by name, also the one that was not there.
        QCOMPARE(device.secure->removed, ownEntries);
        QCOMPARE(device.secure->entries.keys(), QStringList{QStringLiteral("other.app.password")});
    }

    void aLockedSecureStoreFailsOnlyItsPlace()
    {
        Device device;
        device.secure->failing = true;
        const std::set<AppDataLocation> failed = await(device.reset->wipeAll());
        QCOMPARE(failed, std::set<AppDataLocation>{AppDataLocation::secureStorage});
        // Every name was tried; the other places are gone all the same.
        QCOMPARE(device.secure->removed, ownEntries);
        QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath()));
        QVERIFY(device.preferences->values->isEmpty());

        const QString report = SettingsLabels::wipeIncompleteMessage(AppLocalizations::forLanguage(u"en"),
                                                                     {QStringLiteral("secureStorage")});
        QCOMPARE(report, QStringLiteral("The following couldn’t be deleted:\n• Sync sign-in\n\nRestart the app and try again."));
    }

    void theReportListsPlacesInItsOwnOrder()
    {
        // Wiped in the order database, covers, secure store, cover cache,
        // preferences; reported in the order of the places.
        const QString report = SettingsLabels::wipeIncompleteMessage(
            AppLocalizations::forLanguage(u"en"),
            {QStringLiteral("preferences"), QStringLiteral("secureStorage"), QStringLiteral("coverCache"),
             QStringLiteral("covers"), QStringLiteral("database")});
        QCOMPARE(report, QStringLiteral("The following couldn’t be deleted:\n• Library and lists\n• Custom covers\n"
                                        "• Cached covers\n• Settings\n• Sync sign-in\n\nRestart the app and try again."));
    }

    void aMissingPlaceCountsAsDeleted()
    {
        TempDataDir dir;
        auto secure = std::make_shared<RecordingSecureStore>();
        auto reset = AppReset::device(secure, ownEntries, std::make_shared<FakePreferenceStoreFactory>(), {});
        QVERIFY(await(reset->wipeAll()).empty());
    }
};

QTEST_GUILESS_MAIN(AppResetTest)
#include "tst_app_reset.moc"

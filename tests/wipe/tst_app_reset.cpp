// The wipe actions: their order, going on past failures, and what the
// device's actions delete (and what they leave alone).
#include "support/fake_platform.h"
#include "support/test_support.h"
#include "serve/failure.h"

#include "core/database/app_database.h"
#include "core/storage/app_reset.h"
#include "core/storage/cover_cache_manager.h"
#include "core/storage/cover_storage.h"
#include "core/storage/owed_keyring_wipe.h"
#include "features/settings/presentation/settings_labels.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using namespace korvel::test;

Q_DECLARE_METATYPE(korvel::AppDataLocation)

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

// A secure store that records what it was asked to delete. Locked, it
// answers as a locked keyring does: nothing is found, nothing is kept, and
// every deletion "succeeds" without deleting anything.
class RecordingSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (locked || !entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        ++writes;
        if (locked)
            throw SecureStoreError("locked");
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        removed << key;
        if (failing)
            throw SecureStoreError("locked");
        if (!locked)
            entries.remove(key); // a missing entry is no error
        co_return;
    }
    bool isPersistent() const override { return true; }

    // What was asked to be deleted, without the entry of the keyring check.
    QStringList removedEntries() const
    {
        QStringList names = removed;
        names.removeAll(SecureStore::checkEntry);
        return names;
    }

    QHash<QString, QString> entries;
    QStringList removed;
    int writes = 0;
    bool failing = false;
    bool locked = false;
};

// Names of the kind the cover store and the cover cache write.
const QString coverName = FileCoverStorage::coverFileName(QStringLiteral("a"), 1700000000000000, QStringLiteral(".jpg"));
QString cacheName()
{
    const QUrl picture(QStringLiteral("https://image.example/a.jpg"));
    return QFileInfo(CoverCacheManager::instance().cacheFileOf(picture)).fileName();
}

struct Device {
    Device()
    {
        secure->entries = {{QStringLiteral("korvel.account"), QStringLiteral("{session}")},
                           {QStringLiteral("search.tmdbApiKey"), QStringLiteral("secret")},
                           {QStringLiteral("other.app.password"), QStringLiteral("not ours")}};
        preferences->values->insert(QStringLiteral("app.language"), QStringLiteral("german"));
        touch(AppDatabase::defaultDatabasePath());
        touch(AppDatabase::defaultDatabasePath() + QStringLiteral("-wal"));
        touch(QDir(FileCoverStorage::defaultCoversDirectory()).filePath(coverName));
        touch(QDir(CoverCacheManager::instance().directory()).filePath(cacheName()));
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

    // In the program's folders only what it wrote goes: a person's files
    // there stay. A folder that is a link to a folder of the person's goes
    // as a link: nothing where it leads is touched, whatever it is called.
    void deletesOnlyFilesItWrote_data()
    {
        QTest::addColumn<AppDataLocation>("location");
        QTest::addColumn<bool>("linked");
        QTest::newRow("covers") << AppDataLocation::covers << false;
        QTest::newRow("covers, linked") << AppDataLocation::covers << true;
        QTest::newRow("cover cache") << AppDataLocation::coverCache << false;
        QTest::newRow("cover cache, linked") << AppDataLocation::coverCache << true;
    }
    void deletesOnlyFilesItWrote()
    {
        QFETCH(AppDataLocation, location);
        QFETCH(bool, linked);
        Device device;
        const bool covers = location == AppDataLocation::covers;
        const QString folder = covers ? FileCoverStorage::defaultCoversDirectory() : CoverCacheManager::instance().directory();
        const QString own = covers ? coverName : cacheName();
        QTemporaryDir pictures; // a folder of the person's
        QString theirs = folder;
        if (linked) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QFile::link(pictures.path(), folder));
            theirs = pictures.path();
            touch(QDir(theirs).filePath(own), "looks like the program's");
        }
        touch(QDir(theirs).filePath(QStringLiteral("holiday.jpg")), "holiday");
        touch(QDir(theirs).filePath(QStringLiteral("2023/beach.jpg")), "beach");

        QVERIFY(await(device.reset->wipeAll()).empty());
        if (linked) {
            QVERIFY(!QFileInfo(folder).isSymLink());
            QVERIFY(!QFileInfo::exists(folder));
            QCOMPARE(contentOf(QDir(theirs).filePath(own)), QByteArray("looks like the program's"));
        } else {
            QVERIFY(!QFileInfo::exists(QDir(folder).filePath(own)));
        }
        QCOMPARE(contentOf(QDir(theirs).filePath(QStringLiteral("holiday.jpg"))), QByteArray("holiday"));
        QCOMPARE(contentOf(QDir(theirs).filePath(QStringLiteral("2023/beach.jpg"))), QByteArray("beach"));
    }

    void deletesOnlyItsOwnSecretsByName()
    {
        Device device;
        QVERIFY(await(device.reset->wipeAll()).empty());
        // Each of its own entries by name, also the one that was not there.
        QCOMPARE(device.secure->removedEntries(), ownEntries);
        QCOMPARE(device.secure->entries.keys(), QStringList{QStringLiteral("other.app.password")});
    }

    // A keyring that fails every deletion, and one that answers every
    // deletion with "no entry" because it is locked: neither counts as
    // deleted, and the report says why the entries are still there.
    void aLockedSecureStoreFailsOnlyItsPlace_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("deletions fail") << true;
        QTest::newRow("deletions find nothing") << false;
    }
    void aLockedSecureStoreFailsOnlyItsPlace()
    {
        QFETCH(bool, failing);
        Device device;
        device.secure->failing = failing;
        device.secure->locked = !failing;
        const std::set<AppDataLocation> failed = await(device.reset->wipeAll());
        QCOMPARE(failed, std::set<AppDataLocation>{AppDataLocation::secureStorage});
        QVERIFY(device.secure->entries.contains(QStringLiteral("korvel.account")));
        // Every name was tried where the keyring answers.
        if (failing)
            QCOMPARE(device.secure->removedEntries(), ownEntries);
        // The other places are gone all the same.
        QVERIFY(!QFile::exists(AppDatabase::defaultDatabasePath()));
        QVERIFY(device.preferences->values->isEmpty());

        const QString report = SettingsLabels::wipeIncompleteMessage(AppLocalizations::forLanguage(u"en"),
                                                                     {QStringLiteral("secureStorage")});
        QCOMPARE(report, QStringLiteral("The following couldn’t be deleted:\n• Sync sign-in\n\nThe sync sign-in and "
                                        "your TMDB API key are still in the desktop’s keyring, which is locked or "
                                        "refused access. They’ll be deleted the next time the app starts with the "
                                        "keyring unlocked, and won’t be used before then.\n\nRestart the app and try "
                                        "again."));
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
                                        "• Cached covers\n• Settings\n• Sync sign-in\n\nThe sync sign-in and your "
                                        "TMDB API key are still in the desktop’s keyring, which is locked or refused "
                                        "access. They’ll be deleted the next time the app starts with the keyring "
                                        "unlocked, and won’t be used before then.\n\nRestart the app and try again."));
    }

    // Entries a wipe could not delete are deleted before the first use of
    // the keyring that answers; until then reading any entry fails as on a
    // locked keyring (without asking it again), and a write asks again.
    void owedEntriesGoBeforeAnyUse()
    {
        TempDataDir dir;
        auto secure = std::make_shared<RecordingSecureStore>();
        secure->entries = {{QStringLiteral("korvel.account"), QStringLiteral("{session}")},
                           {QStringLiteral("search.tmdbApiKey"), QStringLiteral("secret")},
                           {QStringLiteral("other.app.password"), QStringLiteral("not ours")}};
        secure->locked = true;
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        await(OwedKeyringWipe::remember(*preferences));
        const std::shared_ptr<SecureStore> store = await(OwedKeyringWipe::guard(secure, ownEntries, *preferences));

        QVERIFY(failureOf(store->read(QStringLiteral("korvel.account"))));
        const int asked = secure->writes;
        QVERIFY(asked > 0);
        QVERIFY(failureOf(store->read(QStringLiteral("search.tmdbApiKey"))));
        QCOMPARE(secure->writes, asked);
        QVERIFY(!await(store->keepsSecrets()));
        QVERIFY(secure->writes > asked);

        secure->locked = false;
        QVERIFY(await(store->keepsSecrets()));
        QCOMPARE(secure->entries.keys(), QStringList{QStringLiteral("other.app.password")});
        QCOMPARE(await(store->read(QStringLiteral("korvel.account"))), std::nullopt);
        QVERIFY(preferences->values->isEmpty());
        // Settled: what is stored now stays.
        await(store->write(QStringLiteral("korvel.account"), QStringLiteral("{new}")));
        QCOMPARE(await(store->read(QStringLiteral("korvel.account"))), std::optional(QStringLiteral("{new}")));
    }

    // A wipe that could not start because something of the person's stands
    // where its record belongs, or because the record's folder is read-only:
    // the report names it and what to do, as a restart would change nothing.
    void theReportNamesWhatKeepsTheWipeFromStarting_data()
    {
        QTest::addColumn<QString>("blockedBy");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("hint");
        QTest::newRow("in the way") << "/home/me/.local/share/korvel/wipe-pending" << false
                                    << "/home/me/.local/share/korvel/wipe-pending is in the way. Move or delete it, "
                                       "then try again.";
        QTest::newRow("read-only folder") << "/media/me/library" << true
                                          << "/media/me/library is read-only. Make it writable, then try again.";
    }
    void theReportNamesWhatKeepsTheWipeFromStarting()
    {
        QFETCH(QString, blockedBy);
        QFETCH(bool, readOnly);
        QFETCH(QString, hint);
        const QString report = SettingsLabels::wipeIncompleteMessage(
            AppLocalizations::forLanguage(u"en"), {QStringLiteral("database"), QStringLiteral("covers")}, blockedBy,
            readOnly);
        QCOMPARE(report,
                 QStringLiteral("The following couldn’t be deleted:\n• Library and lists\n• Custom covers\n\n") + hint);
    }

    // An entry deleted for good (the sign-in of a device that leaves sync)
    // that the keyring does not prove gone is owed: this run reads no entry
    // any more, and the next start deletes it, and nothing else, before the
    // first use of a keyring that answers.
    void anEntryDeletedForGoodStaysGone_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("failing");
        QTest::newRow("keyring answers") << false << false;
        QTest::newRow("deletion finds nothing") << true << false;
        QTest::newRow("deletion fails") << false << true;
    }
    void anEntryDeletedForGoodStaysGone()
    {
        QFETCH(bool, locked);
        QFETCH(bool, failing);
        const QString account = QStringLiteral("korvel.account");
        const QString tmdbKey = QStringLiteral("search.tmdbApiKey");
        auto secure = std::make_shared<RecordingSecureStore>();
        secure->entries = {{account, QStringLiteral("{session}")}, {tmdbKey, QStringLiteral("secret")}};
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        const std::shared_ptr<SecureStore> store = await(OwedKeyringWipe::guard(secure, ownEntries, *preferences));
        secure->locked = locked;
        secure->failing = failing;
        const bool owed = locked || failing;

        QVERIFY(!failureOf(store->removeForGood(account)));
        QCOMPARE(secure->entries.contains(account), owed);
        QCOMPARE(preferences->values->isEmpty(), !owed);
        QCOMPARE(bool(failureOf(store->read(account))), owed);

        // The next start, with the keyring answering.
        secure->locked = false;
        secure->failing = false;
        const std::shared_ptr<SecureStore> next = await(OwedKeyringWipe::guard(secure, ownEntries, *preferences));
        QCOMPARE(await(next->read(account)), std::nullopt);
        QCOMPARE(secure->entries.keys(), QStringList{tmdbKey});
        QVERIFY(preferences->values->isEmpty());
    }

    // An owed deletion that cannot be recorded fails, so that whoever
    // deleted tries again; this run reads the entry no more meanwhile.
    void anOwedDeletionThatCannotBeRecordedFails()
    {
        const QString account = QStringLiteral("korvel.account");
        auto secure = std::make_shared<RecordingSecureStore>();
        secure->entries = {{account, QStringLiteral("{session}")}};
        auto preferences = std::make_shared<FakePreferenceStoreFactory>();
        const std::shared_ptr<SecureStore> store = await(OwedKeyringWipe::guard(secure, ownEntries, *preferences));
        secure->locked = true;
        *preferences->failWrites = true;
        QVERIFY(failureOf(store->removeForGood(account)));
        QVERIFY(failureOf(store->read(account)));

        secure->locked = false;
        *preferences->failWrites = false;
        QVERIFY(!failureOf(store->removeForGood(account)));
        QVERIFY(secure->entries.isEmpty());
        QVERIFY(preferences->values->isEmpty());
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

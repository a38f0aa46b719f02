// Qt first: moc needs its configuration before the standard headers.
#include <QTest>

#include "features/settings/data/key_value_settings_repository.h"
#include "features/settings/presentation/settings_cubit.h"
#include "core/async/task.h"
#include "l10n/texts.h"
#include "support/fake_platform.h"
#include "settings_test_helpers.h"

#include <QSignalSpy>

using namespace korvel;
using namespace korvel::test;

namespace {
// Name of the credential in the secure store. The preferences use the same text for their older
// copy, so a check must also say which store it looks in.
const QString entry = QStringLiteral("search.tmdbApiKey");
const QString legacyKey = QStringLiteral("search.tmdbApiKey");

// Stands for one installation. The two fake stores outlive each repository made from them, so
// calling open() again plays a restart of the program on the same stored data.
struct Stores {
    std::shared_ptr<FakePreferenceStoreFactory> preferences = std::make_shared<FakePreferenceStoreFactory>();
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();

    // Goes through create(), which has already tried to read the credential when it returns. Tests
    // about a credential not read yet call KeyValueSettingsRepository::open() instead.
    std::shared_ptr<KeyValueSettingsRepository> open() const
    {
        return run(KeyValueSettingsRepository::create(preferences, secure));
    }
    // Gives the map itself, not a copy: tests plant old or bad values here before an open() and
    // look here for what a save has written.
    QHash<QString, QVariant> &values() const { return *preferences->values; }
};

// A preference store like the program's: the cache takes a value at once,
// the write to disk may fail afterwards. Writes to `failingKey` fail.
class CachingStore final : public KeyValueStore {
public:
    std::optional<QString> getString(const QString &key) const override
    {
        return cache.contains(key) ? std::optional<QString>(cache.value(key).toString()) : std::nullopt;
    }
    std::optional<qint64> getInt(const QString &key) const override
    {
        return cache.contains(key) ? std::optional<qint64>(cache.value(key).toLongLong()) : std::nullopt;
    }
    std::optional<bool> getBool(const QString &) const override { return std::nullopt; }
    std::optional<QStringList> getStringList(const QString &) const override { return std::nullopt; }
    bool containsKey(const QString &key) const override { return cache.contains(key); }
    QCoro::Task<void> setString(const QString &key, const QString &value) override { return put(key, value); }
    QCoro::Task<void> setInt(const QString &key, qint64 value) override { return put(key, value); }
    QCoro::Task<void> setBool(const QString &key, bool value) override { return put(key, value); }
    QCoro::Task<void> setStringList(const QString &key, const QStringList &value) override { return put(key, value); }
    QCoro::Task<void> remove(const QString &key) override { return put(key, QVariant()); }
    QCoro::Task<void> clear() override { co_return; }

    // Key and value are taken by copy so that they live in the coroutine's frame. The setters pass
    // references and a temporary QVariant, which may be gone once the call returns.
    QCoro::Task<void> put(QString key, QVariant value)
    {
        // Noted before the failure check, so the list holds attempts, including the failed one, in
        // the order they were made.
        written << key;
        // Must come before the throw: a failed write still leaves the new value readable, which is
        // what this store is meant to show.
        cache.insert(key, value);
        if (key == failingKey)
            throw PreferenceStoreError("disk full");
        // Makes this a coroutine, so the exception above is kept in the task and surfaces where
        // the task is awaited, not at the plain call.
        co_return;
    }

    QHash<QString, QVariant> cache;
    QStringList written;
    QString failingKey;
};

class CachingStoreFactory final : public PreferenceStoreFactory {
public:
    QCoro::Task<std::shared_ptr<KeyValueStore>> open(QStringList) override
    {
        // The tests look at factory->store after the repository has been created, so the member
        // has to keep its pointer.
        std::shared_ptr<KeyValueStore> copy = store; // co_return of a member moves it out
        co_return copy;
    }
    QCoro::Task<void> deleteAll() override { co_return; }
    std::shared_ptr<CachingStore> store = std::make_shared<CachingStore>();
};

// Every field differs from its default, so a key that is not saved or not read shows up as an
// unequal result. 0 and 1439 are also the outermost schedule values accepted; the bad-value rows
// below show -1 and 1440 being refused.
AppSettings custom()
{
    AppSettings s;
    s.searchProvider = SearchProvider::tmdb;
    s.tmdbApiKey = QStringLiteral("abc123");
    s.language = AppLanguage::japanese;
    s.themeMode = AppThemeMode::scheduled;
    s.darkSchedule.start = 0;
    s.darkSchedule.end = 1439;
    s.titleBar = WindowTitleBar::system;
    s.windowButtonSide = WindowButtonSide::left;
    return s;
}
} // namespace

// QTest runs the private slots as tests and calls a slot named like a test plus _data first to get
// its rows. Stores are local to each test, so no stored value carries over from one to another.
class TestSettingsRepository : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshInstallationReadsDefaults()
    {
        Stores stores;
        const AppSettings loaded = stores.open()->load();
        // Equality with AppSettings() alone would still hold if a default were changed by mistake;
        // the literal values below pin the defaults themselves.
        QCOMPARE(loaded, AppSettings());
        QCOMPARE(loaded.searchProvider, SearchProvider::korvel);
        QCOMPARE(loaded.tmdbApiKey, QString());
        QCOMPARE(loaded.darkSchedule.start, 1200);
        QCOMPARE(loaded.darkSchedule.end, 420);
        QCOMPARE(loaded.windowButtonSide, WindowButtonSide::automatic);
    }

    void saveWritesEveryKeyAndSurvivesReopening()
    {
        Stores stores;
        // The repository is a temporary that lives until the end of this full expression, so it is
        // still there while run waits for the save. The load further down uses another one and can
        // only see what reached the stores.
        run(stores.open()->save(custom()));
        const QHash<QString, QVariant> expected{
            {"search.source", "tmdb"},
            {"app.language", "japanese"},
            {"app.themeMode", "scheduled"},
            {"app.darkSchedule.start", QVariant::fromValue<qint64>(0)},
            {"app.darkSchedule.end", QVariant::fromValue<qint64>(1439)},
            {"window.titleBar", "system"},
            {"window.buttonSide", "left"},
        };
        // The whole map is compared, so a key too many fails as well. That is how the test proves
        // that the credential goes to the secure store and not into the preferences.
        QCOMPARE(stores.values(), expected);
        QCOMPARE(stores.secure->entries, (QHash<QString, QString>{{entry, "abc123"}}));
        QCOMPARE(stores.open()->load(), custom());
    }

    // Each row spoils one key and gives the settings expected afterwards: that field at its
    // default, all others as they were saved.
    void storedValuesReadAsDefaultsWhenBad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // text form of the settings read
        // Builds the expected text from custom() without a credential, as the test saves it, and
        // applies the one change that the row is about.
        const auto with = [](auto change) {
            AppSettings s = custom();
            s.tmdbApiKey.clear();
            change(s);
            return s.toString();
        };
        // First value above the accepted range, which ends at 1439.
        const QVariant i1440 = QVariant::fromValue<qint64>(1440);
        QTest::newRow("unknown theme mode") << "app.themeMode" << QVariant("sepia")
                                           << with([](AppSettings &s) { s.themeMode = AppThemeMode::system; });
        // Names are matched with their case: "dark" is the stored form, so "Dark" counts as
        // unknown.
        QTest::newRow("theme name in wrong case") << "app.themeMode" << QVariant("Dark")
                                                 << with([](AppSettings &s) { s.themeMode = AppThemeMode::system; });
        QTest::newRow("unknown provider") << "search.source" << QVariant("google")
                                         << with([](AppSettings &s) { s.searchProvider = SearchProvider::korvel; });
        // A number is not taken as the position of an enumerator; only the stored name is
        // understood.
        QTest::newRow("provider as a number") << "search.source" << QVariant::fromValue<qint64>(1)
                                             << with([](AppSettings &s) { s.searchProvider = SearchProvider::korvel; });
        QTest::newRow("unknown language") << "app.language" << QVariant("klingon")
                                         << with([](AppSettings &s) { s.language = AppLanguage::system; });
        // The stored form is the enumerator's name, such as "japanese", so a language code falls
        // back to the system language.
        QTest::newRow("language code instead of name") << "app.language" << QVariant("de")
                                                      << with([](AppSettings &s) { s.language = AppLanguage::system; });
        QTest::newRow("unknown title bar") << "window.titleBar" << QVariant("")
                                          << with([](AppSettings &s) { s.titleBar = WindowTitleBar::korvel; });
        QTest::newRow("unknown button side") << "window.buttonSide" << QVariant("middle")
                                            << with([](AppSettings &s) { s.windowButtonSide = WindowButtonSide::automatic; });
        // Start and end are judged separately: with 1440 and 1439 stored, the load gives 1200 and
        // 1439, not both defaults.
        QTest::newRow("start 1440, end kept") << "app.darkSchedule.start" << i1440
                                             << with([](AppSettings &s) { s.darkSchedule.start = 1200; });
        QTest::newRow("start -1, end kept") << "app.darkSchedule.start" << QVariant::fromValue<qint64>(-1)
                                           << with([](AppSettings &s) { s.darkSchedule.start = 1200; });
        QTest::newRow("end 1440, start kept") << "app.darkSchedule.end" << i1440
                                             << with([](AppSettings &s) { s.darkSchedule.end = 420; });
        // 2 to the power of 40 cut down to 32 bits would be 0, a valid time. The range must
        // therefore be checked on the 64-bit value, before it is narrowed.
        QTest::newRow("end huge") << "app.darkSchedule.end" << QVariant::fromValue<qint64>(qint64(1) << 40)
                                 << with([](AppSettings &s) { s.darkSchedule.end = 420; });
        // 600 would be in range as a number, but text is the wrong type and is not converted.
        QTest::newRow("end as text") << "app.darkSchedule.end" << QVariant("600")
                                    << with([](AppSettings &s) { s.darkSchedule.end = 420; });
        // An invalid QVariant tells the test to remove the key instead of storing something under
        // it.
        QTest::newRow("end missing") << "app.darkSchedule.end" << QVariant()
                                    << with([](AppSettings &s) { s.darkSchedule.end = 420; });
        QTest::newRow("language missing") << "app.language" << QVariant()
                                         << with([](AppSettings &s) { s.language = AppLanguage::system; });
    }
    // Saves good settings, spoils one key behind the repository's back and reopens. For "start
    // 1440, end kept" the stored pair goes from 0 and 1439 to 1440 and 1439, is read as 1200 and
    // 1439, and is saved again in that form.
    void storedValuesReadAsDefaultsWhenBad()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        Stores stores;
        AppSettings good = custom();
        good.tmdbApiKey.clear();
        run(stores.open()->save(good));
        // One bad key never costs the others.
        if (stored.isValid())
            stores.values().insert(key, stored);
        else
            stores.values().remove(key);
        // Opened only after the value was spoiled, so the load works on what is stored and not on
        // settings kept from the save above.
        const auto repository = stores.open();
        QCOMPARE(repository->load().toString(), expected);

        // The next save replaces the bad value with a valid one.
        run(repository->save(repository->load()));
        QCOMPARE(stores.open()->load().toString(), expected);
    }

    // The move happens while the repository is opened: the old value is trimmed, written to the
    // secure store and then removed from the preferences.
    void olderCredentialMovesIntoSecureStore()
    {
        Stores stores;
        stores.values().insert(legacyKey, QStringLiteral(" old-key "));
        const auto repository = stores.open();
        QCOMPARE(repository->load().tmdbApiKey, QStringLiteral("old-key"));
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("old-key"));
        QVERIFY(!stores.values().contains(legacyKey));
        // The next start reads it from the secure store.
        QCOMPARE(stores.open()->load().tmdbApiKey, QStringLiteral("old-key"));
    }

    // A copy in the preferences overrides the secure store even when it is blank: the "stale"
    // entry is deleted, and the old key is removed as well so that this happens once.
    void emptyOlderCredentialDeletesTheEntry()
    {
        Stores stores;
        stores.secure->entries.insert(entry, QStringLiteral("stale"));
        stores.values().insert(legacyKey, QString());
        QCOMPARE(stores.open()->load().tmdbApiKey, QString());
        QVERIFY(!stores.secure->entries.contains(entry));
        QVERIFY(!stores.values().contains(legacyKey));
    }

    void olderCredentialStaysWhenTheMoveFails()
    {
        Stores stores;
        stores.values().insert(legacyKey, QStringLiteral("old-key"));
        stores.secure->failWrites = true;
        // The refused write must not stop the opening. The old credential is used from the
        // preferences, and its copy there has to stay, being the only one stored.
        const auto repository = stores.open();
        QCOMPARE(repository->load().tmdbApiKey, QStringLiteral("old-key"));
        QCOMPARE(stores.values().value(legacyKey), QVariant(QStringLiteral("old-key")));
        QVERIFY(stores.secure->entries.isEmpty());

        // Once the keyring works, any save finishes the move, so a later start
        // cannot bring the old credential back over a newer one.
        stores.secure->failWrites = false;
        SettingsCubit cubit(repository);
        // Changing the language saves all of the settings, and that save also makes up for the
        // credential move that failed.
        run(cubit.setLanguage(AppLanguage::german));
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("old-key"));
        QVERIFY(!stores.values().contains(legacyKey));
    }

    void olderCredentialStaysWhenTheKeyringIsForThisRunOnly()
    {
        Stores stores;
        // Writes to the secure store now succeed but do not outlast the run. Dropping the
        // preference copy after the move would lose the credential at the next start.
        stores.secure->persistent = false;
        stores.values().insert(legacyKey, QStringLiteral("old-key"));
        const auto repository = stores.open();
        QCOMPARE(repository->load().tmdbApiKey, QStringLiteral("old-key"));
        QVERIFY(!repository->isCredentialPersistent());
        QCOMPARE(stores.values().value(legacyKey), QVariant(QStringLiteral("old-key")));

        SettingsCubit cubit(repository);
        QVERIFY(!cubit.isCredentialPersistent());
        // Unlike in the test before, a save of another setting does not finish the move here,
        // since the secure store still cannot keep the credential.
        run(cubit.setLanguage(AppLanguage::german));
        QVERIFY(stores.values().contains(legacyKey));
        // Replacing the credential drops the old copy.
        run(cubit.setTmdbApiKey(QStringLiteral("new-key")));
        QVERIFY(!stores.values().contains(legacyKey));
    }

    void unreadableKeyringKeepsTheStoredCredential()
    {
        Stores stores;
        stores.secure->entries.insert(entry, QStringLiteral("stored-key"));
        stores.secure->failing = true;
        const auto repository = stores.open(); // start-up goes on
        // An empty credential alone could also mean that none was ever set. isCredentialUnknown()
        // tells a failed read apart from that, and saves depend on the difference.
        QCOMPARE(repository->load().tmdbApiKey, QString());
        QVERIFY(repository->isCredentialUnknown());

        // The secure store works again from here on, so a wrong write would succeed and be
        // counted. Zero writes below thus means that none was tried, not that one failed.
        stores.secure->failing = false;
        SettingsCubit cubit(repository);
        QVERIFY(cubit.isCredentialUnknown());
        run(cubit.setThemeMode(AppThemeMode::dark));
        run(cubit.setSearchProvider(SearchProvider::tmdb));
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("stored-key"));
        QCOMPARE(stores.secure->writes, 0);
        QCOMPARE(stores.values().value("app.themeMode"), QVariant(QStringLiteral("dark")));

        // A credential entered now replaces it and is known from then on.
        QSignalSpy status(&cubit, &SettingsCubit::credentialStatusChanged);
        run(cubit.setTmdbApiKey(QStringLiteral("typed-key")));
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("typed-key"));
        QVERIFY(!cubit.isCredentialUnknown());
        QVERIFY(!status.isEmpty());
        // The credential is known after the entry above, so clearing it now really deletes the
        // stored one.
        run(cubit.setTmdbApiKey(QString()));
        QVERIFY(!stores.secure->entries.contains(entry));
    }

    // The keyring keeps what it gave. One that answers with nothing although
    // it holds the key (locked, on some desktops) must not have a save of
    // any other setting delete the stored TMDB key; a key read as it is is
    // not written back either.
    void savingOtherSettingsLeavesTheKeyringAlone_data()
    {
        QTest::addColumn<bool>("readsEmpty");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("keyring answers with nothing") << true << QString();
        QTest::newRow("keyring answers with the key") << false << QStringLiteral("stored-key");
    }
    void savingOtherSettingsLeavesTheKeyringAlone()
    {
        QFETCH(bool, readsEmpty);
        QFETCH(QString, loaded);
        Stores stores;
        stores.secure->entries.insert(entry, QStringLiteral("stored-key"));
        stores.secure->readsEmpty = readsEmpty;
        SettingsCubit cubit(stores.open());
        // With an empty answer the state shows no credential although the secure store has one.
        // The saves below start from that state and must not treat the empty field as a wish to
        // delete.
        QCOMPARE(cubit.state().tmdbApiKey, loaded);
        run(cubit.setThemeMode(AppThemeMode::dark));
        run(cubit.setSearchProvider(SearchProvider::tmdb));
        run(cubit.setLanguage(AppLanguage::german));
        QCOMPARE(stores.values().value("app.themeMode"), QVariant(QStringLiteral("dark")));
        // Comparing the entry alone would miss a write of the same value, so the calls are counted
        // too.
        QCOMPARE(stores.secure->writes, 0);
        QCOMPARE(stores.secure->removes, 0);
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("stored-key"));
    }

    // The stored key may be read for someone else (a search) before the
    // settings holder takes it: a save of another setting meanwhile keeps it.
    void storedCredentialReadForAnotherIsKeptBySaves()
    {
        Stores stores;
        stores.secure->entries.insert(entry, QStringLiteral("stored-key"));
        // open() leaves the credential unread, whereas create() would have read it before the
        // cubit exists.
        const auto repository = run(KeyValueSettingsRepository::open(stores.preferences, stores.secure));
        SettingsCubit cubit(repository);
        // Asks the repository directly and goes past the cubit, so the repository knows the
        // credential while the cubit's state is still without it.
        run(repository->readCredential());
        QVERIFY(cubit.isCredentialPending());
        // This save comes from a state with an empty credential field. Only because the cubit's
        // credential is still pending can that field be told from one the user has cleared.
        run(cubit.setThemeMode(AppThemeMode::dark));
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("stored-key"));
        QCOMPARE(repository->load().tmdbApiKey, QStringLiteral("stored-key"));
        // Now the cubit takes over the credential. Only that field may change; the theme chosen in
        // between has to survive.
        run(cubit.readCredential());
        QCOMPARE(cubit.state().tmdbApiKey, QStringLiteral("stored-key"));
        QCOMPARE(cubit.state().themeMode, AppThemeMode::dark);
    }

    // The registry opens the settings without the keyring, which may wait
    // for its bus or an unlock prompt: the stored key is read once asked
    // (one read for everyone who asks), and until then it is neither set nor
    // missing, and saving other settings leaves it alone.
    void storedCredentialIsReadWhenFirstAsked()
    {
        Stores stores;
        stores.secure->entries.insert(entry, QStringLiteral("stored-key"));
        // Reads started from now on stay waiting until releaseReads(), which lets the test look at
        // the state in the middle of a read.
        stores.secure->holdReads();
        const auto repository = run(KeyValueSettingsRepository::open(stores.preferences, stores.secure));
        QCOMPARE(stores.secure->reads, 0);
        QVERIFY(repository->isCredentialPending());
        // The value reads as empty for now; callers have to ask isCredentialPending() before they
        // take this to mean that none is set.
        QCOMPARE(repository->load().tmdbApiKey, QString());

        SettingsCubit cubit(repository);
        QVERIFY(cubit.isCredentialPending());
        run(cubit.setThemeMode(AppThemeMode::dark));
        QCOMPARE(stores.secure->writes, 0);
        // A save must not start a read either, or changing the theme could wait for an unlock
        // prompt.
        QCOMPARE(stores.secure->reads, 0);

        int finished = 0;
        // The lambda needs a name: its capture lives in the lambda object, and the coroutine uses
        // it after suspending. A temporary lambda would be destroyed while the reads are still
        // waiting.
        auto readBy = [&finished](QCoro::Task<void> reading) -> QCoro::Task<void> {
            co_await std::move(reading);
            ++finished;
        };
        QSignalSpy status(&cubit, &SettingsCubit::credentialStatusChanged);
        // Two callers, one through the cubit and one straight at the repository, ask before the
        // first read has ended.
        spawn(readBy(cubit.readCredential()));
        spawn(readBy(repository->readCredential()));
        // Exactly one read waits although two were asked for, so the second caller has joined the
        // first read.
        QVERIFY(waitUntil([&] { return stores.secure->waitingReads() == 1; }));
        QCOMPARE(finished, 0);
        QVERIFY(cubit.isCredentialPending());
        stores.secure->releaseReads();
        QVERIFY(waitUntil([&] { return finished == 2; }));
        // Still one after both callers have finished: joining did not lead to a second read later.
        QCOMPARE(stores.secure->reads, 1);
        QVERIFY(!repository->isCredentialPending());
        QVERIFY(!cubit.isCredentialPending());
        QCOMPARE(cubit.state().tmdbApiKey, QStringLiteral("stored-key"));
        QCOMPARE(cubit.state().themeMode, AppThemeMode::dark);
        // Two readers finished, but the change of status is announced once.
        QCOMPARE(status.count(), 1);
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("stored-key"));
    }

    // A key typed while the stored one is still being read is the one that
    // stays, in the state and in the keyring; clearing the field meanwhile
    // deletes nothing.
    void credentialEnteredWhileTheStoredOneIsReadWins_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a new key") << QStringLiteral("typed-key") << QStringLiteral("typed-key");
        QTest::newRow("nothing") << QString() << QStringLiteral("stored-key");
    }
    void credentialEnteredWhileTheStoredOneIsReadWins()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        Stores stores;
        stores.secure->entries.insert(entry, QStringLiteral("stored-key"));
        stores.secure->holdReads();
        const auto repository = run(KeyValueSettingsRepository::open(stores.preferences, stores.secure));
        SettingsCubit cubit(repository);
        bool read = false;
        bool saved = false;
        // Both lambdas hold references to locals of this test, so the test waits for both flags
        // before its checks.
        auto reading = [&]() -> QCoro::Task<void> {
            co_await cubit.readCredential();
            read = true;
        };
        auto saving = [&]() -> QCoro::Task<void> {
            co_await cubit.setSearchProvider(SearchProvider::tmdb);
            co_await cubit.setTmdbApiKey(typed);
            saved = true;
        };
        spawn(reading());
        // The read has to be under way before anything is typed; otherwise the two would not
        // overlap and the test would prove nothing.
        QVERIFY(waitUntil([&] { return stores.secure->waitingReads() == 1; }));
        spawn(saving());
        // Lets the saving coroutine get as far as it can while the read is still held, so that the
        // entry is made before the stored value arrives.
        QCoreApplication::processEvents();
        stores.secure->releaseReads();
        QVERIFY(waitUntil([&] { return read && saved; }));
        // The cubit, the repository and the secure store each hold the credential, and a late read
        // could overwrite any one of them; hence three checks.
        QCOMPARE(cubit.state().tmdbApiKey, kept);
        QCOMPARE(repository->load().tmdbApiKey, kept);
        QCOMPARE(stores.secure->entries.value(entry), kept);
    }

    // An older installation's key among the preferences is known at once;
    // the move into the keyring waits for the read.
    void olderCredentialIsKnownBeforeItMoves()
    {
        Stores stores;
        stores.values().insert(legacyKey, QStringLiteral("old-key"));
        const auto repository = run(KeyValueSettingsRepository::open(stores.preferences, stores.secure));
        QCOMPARE(repository->load().tmdbApiKey, QStringLiteral("old-key"));
        // Opening without the secure store must leave both stores as they were, although the
        // credential can already be used from the preferences.
        QCOMPARE(stores.secure->writes, 0);
        QVERIFY(stores.values().contains(legacyKey));
        run(repository->readCredential());
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("old-key"));
        QVERIFY(!stores.values().contains(legacyKey));
    }

    void credentialIsTrimmedAndBlankRemovesIt()
    {
        Stores stores;
        SettingsCubit cubit(stores.open());
        run(cubit.setTmdbApiKey(QStringLiteral("  key-with-spaces\t\n")));
        QCOMPARE(cubit.state().tmdbApiKey, QStringLiteral("key-with-spaces"));
        QCOMPARE(stores.secure->entries.value(entry), QStringLiteral("key-with-spaces"));
        // The text form, which is likely to end up in messages, must not contain the credential.
        QVERIFY(!cubit.state().toString().contains(QStringLiteral("key-with-spaces")));
        // Only white space is left as nothing after trimming, and that removes the entry instead
        // of storing a blank one.
        run(cubit.setTmdbApiKey(QStringLiteral("   ")));
        QCOMPARE(cubit.state().tmdbApiKey, QString());
        QVERIFY(!stores.secure->entries.contains(entry));
        QVERIFY(!stores.values().contains(legacyKey)); // never written to the preferences
    }

    // The three calls set what is already in effect: the default theme, the default schedule of
    // 1200 to 420, and a blank credential that is trimmed to the empty one.
    void equalValueEmitsAndWritesNothing()
    {
        Stores stores;
        SettingsCubit cubit(stores.open());
        QSignalSpy changes(&cubit, &StateHolder::changed);
        run(cubit.setThemeMode(AppThemeMode::system));
        run(cubit.setDarkSchedule(DarkSchedule()));
        run(cubit.setTmdbApiKey(QStringLiteral("  ")));
        QCOMPARE(changes.count(), 0);
        // Still empty, so the defaults are not written out either until something really changes.
        QVERIFY(stores.values().isEmpty());
        QCOMPARE(stores.secure->writes, 0);

        // A start later than the end is valid, as in the default schedule. Both numbers change,
        // yet one signal is sent.
        run(cubit.setDarkSchedule(DarkSchedule{1320, 360}));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(cubit.state().darkSchedule, (DarkSchedule{1320, 360}));
        QCOMPARE(stores.values().value("app.darkSchedule.start"), QVariant::fromValue<qint64>(1320));
    }

    void everySetterChangesItsField()
    {
        Stores stores;
        SettingsCubit cubit(stores.open());
        run(cubit.setSearchProvider(SearchProvider::tmdb));
        run(cubit.setTmdbApiKey(QStringLiteral("abc123")));
        run(cubit.setLanguage(AppLanguage::japanese));
        run(cubit.setThemeMode(AppThemeMode::scheduled));
        run(cubit.setDarkSchedule(DarkSchedule{0, 1439}));
        run(cubit.setTitleBar(WindowTitleBar::system));
        // custom() differs from the defaults in each field, so a setter that did nothing would
        // leave an unequal state.
        AppSettings expected = custom();
        expected.windowButtonSide = WindowButtonSide::automatic; // no setter
        QCOMPARE(cubit.state(), expected);
        QCOMPARE(stores.open()->load(), expected);
    }

    // A save writes every key, including those the cubit cannot set. The value has to travel from
    // the load through the state back to the store, or changing the language would reset the
    // button side to automatic.
    void storedButtonSideIsWrittenBackUnchanged()
    {
        Stores stores;
        stores.values().insert("window.buttonSide", QStringLiteral("right"));
        SettingsCubit cubit(stores.open());
        run(cubit.setLanguage(AppLanguage::french));
        QCOMPARE(stores.values().value("window.buttonSide"), QVariant(QStringLiteral("right")));
        QCOMPARE(cubit.state().windowButtonSide, WindowButtonSide::right);
    }

    void failingSaveReachesCallerAndShowsWhatIsStored_data()
    {
        QTest::addColumn<bool>("preferencesFail");
        QTest::newRow("preference write fails") << true;
        QTest::newRow("keyring write fails") << false;
    }
    // A change that could not be saved is undone: the settings show what is
    // stored, the person is told why, and the caller hears of the failure.
    // A credential the keyring refused is not used either.
    void failingSaveReachesCallerAndShowsWhatIsStored()
    {
        QFETCH(bool, preferencesFail);
        Stores stores;
        std::shared_ptr<KeyValueSettingsRepository> repository = stores.open();
        SettingsCubit cubit(repository);
        run(cubit.setLanguage(AppLanguage::german));
        run(cubit.setTmdbApiKey(QStringLiteral("stored")));
        // Copied after two successful changes: this is what both stores hold and what the state
        // must return to after the failure.
        AppSettings expected = cubit.state();

        if (preferencesFail)
            *stores.preferences->failWrites = true;
        else
            stores.secure->failWrites = true;
        // Both spies are made after the good changes, so they count only what the failing call
        // causes.
        QSignalSpy credentialStatus(&cubit, &SettingsCubit::credentialStatusChanged);
        QSignalSpy told(&cubit, &StateHolder::writeFailed);
        QString reason;
        if (preferencesFail) {
            // The setter reports the failure twice: by the exception, for the caller, and by
            // writeFailed, for the person at the screen.
            QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(cubit.setThemeMode(AppThemeMode::dark)));
            reason = Texts::instance()->localizations().storageReasonDiskFull();
        } else {
            // The value is trimmed to "k" before it is used, which is why the preferences are
            // searched for "k" below.
            QVERIFY_THROWS_EXCEPTION(SecureStoreError, run(cubit.setTmdbApiKey(QStringLiteral(" k "))));
            reason = Texts::instance()->localizations().storageReasonKeyring();
            // Never in the clear, and not used for searches either.
            QCOMPARE(repository->load().tmdbApiKey, QStringLiteral("stored"));
            QCOMPARE(stores.secure->entries.value(QStringLiteral("search.tmdbApiKey")), QStringLiteral("stored"));
            for (const QVariant &value : std::as_const(stores.values()))
                QVERIFY(value.toString() != QLatin1String("k"));
        }
        QCOMPARE(cubit.state(), expected);
        // Expected in both rows: undoing a change announces the credential status once, even if a
        // preference write was what failed.
        QCOMPARE(credentialStatus.count(), 1);
        QCOMPARE(told.count(), 1);
        // The first argument of the signal is the finished, translated message with the reason for
        // the failed store put in.
        QCOMPARE(told.at(0).at(0).toString(), Texts::instance()->localizations().storageSaveFailed(reason));

        // Working again: the next change saves everything.
        *stores.preferences->failWrites = false;
        stores.secure->failWrites = false;
        run(cubit.setTitleBar(WindowTitleBar::system));
        expected.titleBar = WindowTitleBar::system;
        QCOMPARE(cubit.state(), expected);
        QCOMPARE(stores.open()->load(), expected);
    }

    // One failing key stops neither the keys after it nor the credential:
    // the whole of the new settings is in effect, the first failure is told.
    void failedKeyLeavesTheOthersWrittenInOrder()
    {
        auto factory = std::make_shared<CachingStoreFactory>();
        auto secure = std::make_shared<FakeSecureStore>();
        std::shared_ptr<KeyValueSettingsRepository> repository = run(KeyValueSettingsRepository::create(factory, secure));
        // Set after create(), so that only the save meets the failure. "search.source" is the
        // first key written, which leaves all the others to come after it.
        factory->store->failingKey = QStringLiteral("search.source");
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(repository->save(custom())));
        // The failed key is in the list as well. remove() goes through put() too, so the list also
        // shows that this save removed nothing.
        QCOMPARE(factory->store->written,
                 (QStringList{"search.source", "app.language", "app.themeMode", "app.darkSchedule.start",
                              "app.darkSchedule.end", "window.titleBar", "window.buttonSide"}));
        QCOMPARE(secure->entries.value(entry), QStringLiteral("abc123"));
        // The new provider is in effect although its write failed, because the store had taken the
        // value before it threw.
        QCOMPARE(repository->load(), custom());
    }

    // Preferences that cannot be opened end the creation with an exception, while a secure store
    // that cannot be read is put up with and only makes the credential unknown.
    void preferenceStoreThatCannotOpenFailsCreate()
    {
        Stores stores;
        stores.preferences->failOpen = true;
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, stores.open());
    }

    // A save writes seven keys, as the test of the order above lists. Putting the keys into a set
    // shows that no duplicate makes up the count.
    void storeIsLimitedToTheEightKeys()
    {
        const QStringList keys = KeyValueSettingsRepository::allowedKeys();
        QCOMPARE(keys.size(), 8);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 8);
    }
};

// Runs with a core application only: the asynchronous code needs an event loop, but no window is
// shown. The .moc include is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsRepository)
#include "tst_settings_repository.moc"

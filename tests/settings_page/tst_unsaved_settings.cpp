// A setting that cannot be saved does not look saved: the settings screen
// tells why and goes on showing what is stored, for a preference file that
// cannot be written and for a locked keyring.
// moc stumbles over the standard library's concepts header.
#ifndef Q_MOC_RUN
#include "core/di/service_locator.h"
#include "features/settings/data/key_value_settings_repository.h"
#include "l10n/texts.h"
#include "services/qt_secure_store.h"
#include "settings_page_fixture.h"
#endif
#include "support/fake_keyring.h"

#include <QtTest>

using namespace korvel;
using namespace korvel::test;

namespace {

// An empty result means that the tile or its subtitle was not found, so a caller has to rule out
// an empty text before comparing two results with each other.
QString subtitleText(SettingsWindow &screen, const QString &tile)
{
    QQuickItem *row = screen.item(tile);
    QObject *subtitle = row ? row->findChild<QObject *>(QStringLiteral("tileSubtitle")) : nullptr;
    return subtitle ? subtitle->property("text").toString() : QString();
}

// In the language shown when asked.
const AppLocalizations &texts()
{
    return Texts::instance()->localizations();
}

QString snackBar(SettingsWindow &screen)
{
    return screen.eval(QStringLiteral("SnackBars.message")).toString();
}

} // namespace

// Each test takes the text a tile shows at first, makes the store refuse, picks or types a new
// value in the screen, and then compares the message, the stored value, the state and the tile.
// The keyring process is started once and shared by the tests.
class UnsavedSettingsTest : public QObject {
    Q_OBJECT

    FakeKeyring keyring;

private Q_SLOTS:
    void initTestCase()
    {
        const QString problem = keyring.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Runs before every test and every data row, so a lock or an item left in the shared keyring
    // does not reach the next one.
    void init()
    {
        Texts::instance()->setLanguage(QStringLiteral("en"));
        QVERIFY(keyring.reset());
    }

    void aChoiceThePreferencesCannotKeepIsUndoneAndTold_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("key");
        QTest::newRow("dark appearance") << QStringLiteral("themeTile") << 3 << QStringLiteral("app.themeMode");
        QTest::newRow("language") << QStringLiteral("languageTile") << 1 << QStringLiteral("app.language");
        QTest::newRow("title bar") << QStringLiteral("titleBarTile") << 1 << QStringLiteral("window.titleBar");
    }

    void aChoiceThePreferencesCannotKeepIsUndoneAndTold()
    {
        QFETCH(QString, tile);
        QFETCH(int, option);
        QFETCH(QString, key);
        SettingsRegistry registry;
        // This write has to succeed, so it comes before failWrites is set; the copies taken next
        // are what the failed choice must fall back to.
        await(registry.settings->setThemeMode(AppThemeMode::light));
        const AppSettings stored = registry.settings->state();
        const QVariant storedValue = registry.preferences->values->value(key);
        SettingsWindow screen;
        screen.open();
        const QString shown = subtitleText(screen, tile);
        QVERIFY(!shown.isEmpty());

        *registry.preferences->failWrites = true;
        QVERIFY(screen.click(tile));
        QVERIFY(screen.click(QStringLiteral("option%1").arg(option)));
        // The message is polled because it may appear after the click returns, and texts() is
        // asked again at each try.
        QTRY_COMPARE(snackBar(screen), texts().storageSaveFailed(texts().storageReasonDiskFull()));
        // What is stored, in the settings and on the screen.
        QCOMPARE(registry.preferences->values->value(key), storedValue);
        QCOMPARE(registry.settings->state(), stored);
        screen.settle();
        QCOMPARE(subtitleText(screen, tile), shown);
    }

    void aKeyTheLockedKeyringRefusesIsUndoneAndTold()
    {
        QtKeychainSecureStore::Options options;
        options.timeout = std::chrono::seconds(10);
        options.probeTimeout = std::chrono::seconds(10);
        auto keychain = std::make_shared<QtKeychainSecureStore>(options);
        // Locked before the registry exists, so the first read of the key already meets the locked
        // keyring.
        QVERIFY(keyring.setLocked(true));
        SettingsRegistry registry(SettingsRegistry::StoredKey::readFirst, keychain);
        await(registry.settings->setSearchProvider(SearchProvider::tmdb));
        SettingsWindow screen;
        screen.open();
        const QString notSet = subtitleText(screen, QStringLiteral("apiKeyTile"));
        // The tile must start with the text for a missing key, otherwise the last comparison with
        // it would prove little.
        QCOMPARE(notSet, texts().settingsTmdbApiKeyMissing());

        QVERIFY(screen.click(QStringLiteral("apiKeyTile")));
        // Typed characters go to the item with the focus, so typing waits for the field.
        QTRY_VERIFY(screen.item(QStringLiteral("apiKeyField"))->hasActiveFocus());
        screen.type(QStringLiteral("0123456789abcdef"));
        screen.pressKey(Qt::Key_Return);
        // The wait of 15 seconds is longer than the store's timeout of 10, so a save that ends by
        // timing out is still seen.
        QTRY_COMPARE_WITH_TIMEOUT(snackBar(screen), texts().storageSaveFailed(texts().storageReasonKeyring()), 15000);
        // Not kept, so neither shown nor used.
        QCOMPARE(registry.settings->state().tmdbApiKey, QString());
        // Loads again through the repository, as the state in memory alone could hide a key that
        // was kept.
        QCOMPARE(serviceLocator().get<SettingsRepository>()->load().tmdbApiKey, QString());
        screen.settle();
        QCOMPARE(subtitleText(screen, QStringLiteral("apiKeyTile")), notSet);
        QVERIFY(keyring.items().isEmpty());
    }
};

// FakeKeyring::start() runs this same program a second time with an extra argument, and that
// process has to become the keyring instead of running the tests.
KORVEL_KEYRING_TEST_MAIN(UnsavedSettingsTest)
#include "tst_unsaved_settings.moc"

// Qt first: moc needs its configuration before the standard headers.
#include <QTest>

#include "features/settings/data/key_value_settings_repository.h"
#include "services/ini_text.h"
#include "services/qt_preference_store.h"
#include "services/qt_secure_store.h"
#include "settings_test_helpers.h"
#include "support/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSettings>

using namespace korvel;
using namespace korvel::test;

namespace {
// Opened both for writing and after the restart. "other" is never written, so there is one key
// that is known to the store but has no value.
const QStringList keys{"text", "number", "flag", "list.empty", "list.one", "list.many", "other"};

// Must name the same file that a default-constructed factory uses in the data directory, since
// tests plant, remove and copy the file through this path.
QString preferencesPath(const TempDataDir &dir)
{
    return dir.filePath(QStringLiteral("preferences.ini"));
}

// A copy of the file under a path this process never opened, so what is read
// comes from the disk and not from QSettings' in-process cache.
std::unique_ptr<QtPreferenceStoreFactory> reopenCopy(const QString &file, const TempDataDir &into)
{
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. A failed copy gives
    // null, which callers check before they open the store.
    const QString copy = into.filePath(QStringLiteral("copy.ini"));
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        return nullptr;
    return std::make_unique<QtPreferenceStoreFactory>(copy);
}
} // namespace

// Tests that use a default-constructed factory create their TempDataDir first, because the factory
// takes its file from there. What must have reached the disk is checked through reopenCopy with a
// second directory; what the running program sees is checked on the store that made the change.
class TestPlatformStores : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other slots, so the address is in place before the keychain test at the end
    // makes its first call.
    void initTestCase()
    {
        // No session bus, whatever the machine running the tests has.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-test-bus");
    }

    // The inner block ends the life of the first store and factory, as quitting the program would.
    // Everything after it is read by a new factory from a copy of the file.
    void valuesAndTypesSurviveARestart()
    {
        TempDataDir dir;
        {
            QtPreferenceStoreFactory factory; // KORVEL_DATA_DIR decides the file
            auto store = run(factory.open(keys));
            // Quotes, a semicolon, a hash and an at sign can carry meaning in an ini file, and the
            // umlaut tests the encoding. All of them must come back as plain text.
            run(store->setString("text", QStringLiteral("Grüße, \"Welt\" ; # @x")));
            // Too large for 32 bits, so a getter or setter that narrows the value to int would be
            // caught.
            run(store->setInt("number", -1234567890123));
            run(store->setBool("flag", false));
            run(store->setStringList("list.empty", {}));
            run(store->setStringList("list.one", {"x"}));
            // Joining with commas would lose the borders here: "a, b", "" and "c" would come back
            // as four entries instead of three.
            run(store->setStringList("list.many", {"a, b", "", "c"}));
            // Read back at once from the cache.
            QCOMPARE(store->getInt("number"), std::optional<qint64>(-1234567890123));
        }
        QVERIFY(QFile::exists(preferencesPath(dir)));

        TempDataDir other;
        auto factory = reopenCopy(preferencesPath(dir), other);
        QVERIFY(factory);
        auto store = run(factory->open(keys));
        QCOMPARE(store->getString("text"), std::optional<QString>(QStringLiteral("Grüße, \"Welt\" ; # @x")));
        QCOMPARE(store->getInt("number"), std::optional<qint64>(-1234567890123));
        QCOMPARE(store->getBool("flag"), std::optional<bool>(false));
        // A stored empty list is a value of its own: the optional is filled and holds no entries,
        // unlike the nullopt of a key that was never written.
        QCOMPARE(store->getStringList("list.empty"), std::optional<QStringList>(QStringList{}));
        QCOMPARE(store->getStringList("list.one"), std::optional<QStringList>(QStringList{"x"}));
        QCOMPARE(store->getStringList("list.many"), std::optional<QStringList>(QStringList{"a, b", "", "c"}));
        QVERIFY(store->containsKey("flag"));
        QVERIFY(!store->containsKey("other"));
        QCOMPARE(store->getString("other"), std::nullopt);
        // Wrong types read as missing.
        QCOMPARE(store->getInt("text"), std::nullopt);
        // The getters do not convert: a stored number is not a flag, even though many formats
        // treat numbers as truth values.
        QCOMPARE(store->getBool("number"), std::nullopt);
        QCOMPARE(store->getStringList("text"), std::nullopt);
        QCOMPARE(store->getInt("list.one"), std::nullopt);
    }

    // Each row is one line as a person might type it, the getter to call and the outcome. The
    // getters are strict, so a value that does not fit the asked type counts as missing and raises
    // no error.
    void handWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QVariant>("expected"); // invalid: missing
        QTest::newRow("integer") << QByteArray("v=42") << "int" << QVariant::fromValue<qint64>(42);
        QTest::newRow("negative integer") << QByteArray("v=-7") << "int" << QVariant::fromValue<qint64>(-7);
        QTest::newRow("fraction is no integer") << QByteArray("v=4.5") << "int" << QVariant();
        QTest::newRow("word is no integer") << QByteArray("v=abc") << "int" << QVariant();
        QTest::newRow("empty is no integer") << QByteArray("v=") << "int" << QVariant();
        // Twenty digits, while the largest qint64, 9223372036854775807, has nineteen. The value
        // must read as missing and not wrap around or be clamped.
        QTest::newRow("too large") << QByteArray("v=99999999999999999999") << "int" << QVariant();
        QTest::newRow("true") << QByteArray("v=true") << "bool" << QVariant(true);
        QTest::newRow("false") << QByteArray("v=false") << "bool" << QVariant(false);
        QTest::newRow("1 is no bool") << QByteArray("v=1") << "bool" << QVariant();
        QTest::newRow("text") << QByteArray("v=dark") << "string" << QVariant(QStringLiteral("dark"));
        // QSettings splits a value at unquoted commas, so this line arrives as the two strings "a"
        // and "b". For the same reason the next row finds no text in it.
        QTest::newRow("comma list") << QByteArray("v=a, b") << "list" << QVariant(QStringList{"a", "b"});
        QTest::newRow("comma list is no text") << QByteArray("v=a, b") << "string" << QVariant();
        // In the file this line is v="[\"a\",\"b\"]". Once the ini quoting is undone, the JSON
        // array ["a","b"] is left.
        QTest::newRow("json list") << QByteArray("v=\"[\\\"a\\\",\\\"b\\\"]\"") << "list" << QVariant(QStringList{"a", "b"});
        // The entries must be JSON strings; an array of numbers makes the whole list missing
        // instead of being converted to "1" and "2".
        QTest::newRow("list of numbers") << QByteArray("v=\"[1,2]\"") << "list" << QVariant();
        // This is how QSettings itself writes a variant without a value, so it reads as missing
        // and not as the literal text.
        QTest::newRow("invalid") << QByteArray("v=@Invalid()") << "string" << QVariant();
    }
    // The file is written and closed before the factory exists, so the store meets it as it would
    // at program start.
    void handWrittenValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        TempDataDir dir;
        QFile file(preferencesPath(dir));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // [General] is the section in which QSettings keeps keys that have no group, so the key is
        // plain "v".
        file.write("[General]\n" + line + "\n");
        file.close();
        QtPreferenceStoreFactory factory;
        auto store = run(factory.open({"v"}));
        // Stays invalid when the getter returns nullopt, which is what the rows with an empty
        // QVariant expect.
        QVariant actual;
        if (getter == "int") {
            if (auto v = store->getInt("v"))
                actual = QVariant::fromValue(*v);
        } else if (getter == "bool") {
            if (auto v = store->getBool("v"))
                actual = *v;
        } else if (getter == "string") {
            if (auto v = store->getString("v"))
                actual = *v;
        } else if (auto v = store->getStringList("v")) {
            actual = *v;
        }
        QCOMPARE(actual, expected);
    }

    // Two stores of one factory share a file, but each may touch only the keys it was opened with.
    // Any other key is an error and not a missing value, for reads as well as writes.
    void storesSeeOnlyTheirOwnKeys()
    {
        TempDataDir dir;
        QtPreferenceStoreFactory factory;
        auto mine = run(factory.open({"mine.a", "mine.b"}));
        auto theirs = run(factory.open({"theirs"}));
        run(mine->setString("mine.a", QStringLiteral("1")));
        run(theirs->setString("theirs", QStringLiteral("2")));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, mine->getString("theirs"));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, mine->containsKey("theirs"));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(mine->setString("theirs", QStringLiteral("x"))));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(mine->remove("theirs")));
        QCOMPARE(theirs->getString("theirs"), std::optional<QString>(QStringLiteral("2")));

        // Clearing a store removes its own keys only; the neighbour's value in the same file has
        // to stay.
        run(mine->clear());
        QCOMPARE(mine->getString("mine.a"), std::nullopt);
        QCOMPARE(theirs->getString("theirs"), std::optional<QString>(QStringLiteral("2")));

        // Unlike clear(), this reaches across stores: one that was opened earlier sees its value
        // gone at once, and the copy below shows that the file lost it too.
        run(factory.deleteAll());
        QCOMPARE(theirs->getString("theirs"), std::nullopt);
        TempDataDir other;
        auto reopened = reopenCopy(preferencesPath(dir), other);
        QVERIFY(reopened);
        QCOMPARE(run(reopened->open({"theirs"}))->getString("theirs"), std::nullopt);
    }

    // The program writes its ini files itself: whatever a value holds, the
    // file reads back through QSettings as it was.
    void iniFilesReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const QStringList texts{
            QString(), QStringLiteral("plain"), QStringLiteral("a, b; c = d"), QStringLiteral("  blanks around  "),
            QStringLiteral("\"quoted\" and \\ back"), QStringLiteral("@at the start"), QStringLiteral("@Invalid()"),
            QStringLiteral("@ByteArray(x)"), QStringLiteral("tab\tline\nreturn\r"), QString::fromUtf16(u"\u0001a\u001fF"),
            QString::fromUtf16(u"nul\u0000inside"), QString::fromUtf16(u"Grüße 日本語 🎬"), QStringLiteral("[\"json\",\"list\"]"),
            QStringLiteral("{\"a\": [1, 2]}"), QStringLiteral("#not a comment"), QStringLiteral(";not a comment")};
        // Rows are named by index because several texts hold characters that do not belong in a
        // test name. For example "text 0" is the null string and "text 6" is @Invalid().
        for (qsizetype i = 0; i < texts.size(); ++i)
            QTest::addRow("text %lld", static_cast<long long>(i)) << QStringLiteral("search.source") << QVariant(texts[i]);
        QTest::newRow("list") << QStringLiteral("list") << QVariant(QStringList{QStringLiteral("a, b"), QString(), QStringLiteral("c")});
        QTest::newRow("empty list") << QStringLiteral("list") << QVariant(QStringList());
        QTest::newRow("rectangle in a group") << QStringLiteral("window/geometry") << QVariant(QRect(-20, 40, 700, 560));
        // The slash separates group and key for QSettings, while the blank, the equals sign, the
        // semicolon and the accented letter must be escaped so that they do not end the key early.
        QTest::newRow("key with odd characters") << QStringLiteral("a key=with;odd/chars é") << QVariant(QStringLiteral("v"));
        // QSettings takes [General] as the section for keys without a group, so a real group of
        // that name must be written in a way that keeps the two apart.
        QTest::newRow("group named general") << QStringLiteral("General/x") << QVariant(QStringLiteral("v"));
    }
    void iniFilesReadBackAsWritten()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        TempDataDir dir;
        // The second entry shows whether a badly escaped value damages what is stored beside it.
        QMap<QString, QVariant> entries{{key, value}, {QStringLiteral("neighbour"), QStringLiteral("kept")}};
        const QString path = dir.filePath(QStringLiteral("read-back.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(iniText(entries));
        // Closing flushes the text to disk before QSettings reads the same path.
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        // A raw line break inside a value or key could split one entry into several, or lose one,
        // so the count has to be exact.
        QCOMPARE(settings.allKeys().size(), 2);
        // An empty list comes back as no value, whose list is empty, as
        // from QSettings' own files.
        if (value.typeId() == QMetaType::QStringList)
            QCOMPARE(settings.value(key).toStringList(), value.toStringList());
        else
            QCOMPARE(settings.value(key), value);
        QCOMPARE(settings.value(QStringLiteral("neighbour")), QVariant(QStringLiteral("kept")));
    }

    // Two hundred writes of one key are started without waiting in between. If an older one
    // reached the disk last, the copy would hold a number below 199.
    void writesReachTheFileInTheOrderIssued()
    {
        TempDataDir dir;
        {
            QtPreferenceStoreFactory factory;
            auto store = run(factory.open({"n"}));
            std::vector<QCoro::Task<void>> pending;
            for (int i = 0; i < 200; ++i)
                pending.push_back(store->setInt("n", i));
            // The cache already holds the last value; nothing waited for the disk.
            QCOMPARE(store->getInt("n"), std::optional<qint64>(199));
            // All tasks must be finished before the file is copied, or the copy could show a state
            // from halfway through.
            for (auto &task : pending)
                run(std::move(task));
        }
        TempDataDir other;
        auto reopened = reopenCopy(preferencesPath(dir), other);
        QVERIFY(reopened);
        QCOMPARE(run(reopened->open({"n"}))->getInt("n"), std::optional<qint64>(199));
    }

    void unwritableFileFailsTheWrite()
    {
        TempDataDir dir;
        QtPreferenceStoreFactory factory;
        auto store = run(factory.open({"k"}));
        // This first write creates the file, so that there is something to remove in the next
        // step.
        run(store->setString("k", QStringLiteral("first")));
        // A directory where the file should be: nothing can be written there.
        QVERIFY(QFile::remove(preferencesPath(dir)));
        QVERIFY(QDir().mkdir(preferencesPath(dir)));
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(store->setString("k", QStringLiteral("second"))));

        // Writable again: the store recovers.
        QVERIFY(QDir().rmdir(preferencesPath(dir)));
        // The same store object is used on purpose: after a failed write it must work again
        // without being reopened.
        run(store->setString("k", QStringLiteral("third")));
        TempDataDir other;
        auto reopened = reopenCopy(preferencesPath(dir), other);
        QVERIFY(reopened);
        QCOMPARE(run(reopened->open({"k"}))->getString("k"), std::optional<QString>(QStringLiteral("third")));
    }

    // A write that fails leaves no trace: readers in this run get what is
    // stored, and a later write, once the file can be written again, does
    // not store the failed change either.
    void aFailedWriteLeavesWhatIsStored_data()
    {
        QTest::addColumn<QString>("change");
        // What the key "k" holds before the change, and therefore also what it must hold after the
        // change has failed; nullopt means that it was not there.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("stored key set") << "set" << std::optional<QString>(QStringLiteral("first"));
        QTest::newRow("new key set") << "set" << std::optional<QString>();
        QTest::newRow("key removed") << "remove" << std::optional<QString>(QStringLiteral("first"));
        QTest::newRow("all cleared") << "clear" << std::optional<QString>(QStringLiteral("first"));
    }
    // The failure is checked three times: right after the failed change, after a later successful
    // write of another key, and in a copy of the file read by a new factory.
    void aFailedWriteLeavesWhatIsStored()
    {
        QFETCH(QString, change);
        QFETCH(std::optional<QString>, stored);
        TempDataDir dir;
        {
            QtPreferenceStoreFactory factory;
            auto store = run(factory.open({"k", "other"}));
            // Either branch writes something, because the file must exist before it can be removed
            // below. In the row without a stored value the other key serves for that.
            if (stored)
                run(store->setString("k", *stored));
            else
                run(store->setString("other", QStringLiteral("there")));
            // A directory where the file should be: nothing can be written there.
            QVERIFY(QFile::remove(preferencesPath(dir)));
            QVERIFY(QDir().mkdir(preferencesPath(dir)));
            if (change == u"set")
                QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(store->setString("k", QStringLiteral("second"))));
            else if (change == u"remove")
                QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(store->remove("k")));
            else
                QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(factory.deleteAll()));
            // The cache takes a change before the disk does, so a failed write has to put the old
            // value back.
            QCOMPARE(store->getString("k"), stored);

            QVERIFY(QDir().rmdir(preferencesPath(dir)));
            // Writing an unrelated key would carry along any change still pending. In the row
            // "stored key set", "k" must stay "first" while "other" becomes "later"; "second" must
            // not turn up.
            run(store->setString("other", QStringLiteral("later")));
            QCOMPARE(store->getString("k"), stored);
        }
        TempDataDir other;
        auto reopened = reopenCopy(preferencesPath(dir), other);
        QVERIFY(reopened);
        auto store = run(reopened->open({"k", "other"}));
        QCOMPARE(store->getString("k"), stored);
        QCOMPARE(store->getString("other"), std::optional<QString>(QStringLiteral("later")));
    }

    // A setting that could not be saved is not what the rest of the program
    // reads either (the catalogue reads the search source for each request).
    void anUnsavedSettingIsNotRead()
    {
        TempDataDir dir;
        auto factory = std::make_shared<QtPreferenceStoreFactory>();
        auto repository = run(KeyValueSettingsRepository::create(factory, std::make_shared<FakeSecureStore>()));
        // Saving the defaults creates the file that is removed next and sets the state that load()
        // must return to.
        run(repository->save(AppSettings()));
        QVERIFY(QFile::remove(preferencesPath(dir)));
        QVERIFY(QDir().mkdir(preferencesPath(dir)));
        AppSettings changed;
        changed.searchProvider = SearchProvider::tmdb;
        changed.themeMode = AppThemeMode::dark;
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(repository->save(changed)));
        // Both changed fields are checked through the whole object, so a save that failed halfway
        // and kept only one of them would show up.
        QCOMPARE(repository->load(), AppSettings());
    }

    // A link where the preferences belong (to a person's own file): the
    // settings are read through it, but the first write puts a file of the
    // program's own in its place and leaves the person's file as it was.
    void aLinkedPreferenceFileLeavesItsTargetAlone()
    {
        TempDataDir dir;
        const QString theirs = dir.filePath(QStringLiteral("dotfiles.ini"));
        const QByteArray their = "[General]\nk=theirs\n# a person's own comment\n";
        writeFile(theirs, their);
        // QFile::link takes the existing file first and the new link second, so the preferences
        // path now points at the person's file.
        QVERIFY(QFile::link(theirs, preferencesPath(dir)));
        {
            QtPreferenceStoreFactory factory;
            auto store = run(factory.open({"k"}));
            QCOMPARE(store->getString("k"), std::optional<QString>(QStringLiteral("theirs")));
            run(store->setString("k", QStringLiteral("mine")));
        }
        // Compared byte for byte, comment line included, since rewriting the settings through the
        // link would lose the comment even if the values stayed right.
        QCOMPARE(contentOf(theirs), their);
        const QFileInfo own(preferencesPath(dir));
        // isFile() follows links, so it would also hold for the old link; only this check shows
        // that the link was replaced.
        QVERIFY(!own.isSymLink());
        QVERIFY(own.isFile());
        TempDataDir other;
        auto reopened = reopenCopy(preferencesPath(dir), other);
        QVERIFY(reopened);
        QCOMPARE(run(reopened->open({"k"}))->getString("k"), std::optional<QString>(QStringLiteral("mine")));
    }

    // A missing file is a normal first start and opens empty, as other tests here rely on.
    // Something that exists but cannot be read must fail, or the program would go on as if no
    // settings were stored.
    void unreadableFileFailsOpen()
    {
        TempDataDir dir;
        QVERIFY(QDir().mkdir(preferencesPath(dir)));
        QtPreferenceStoreFactory factory;
        QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, run(factory.open({"k"})));
    }

    // One line that cannot be read never costs the others: the good entries
    // are kept, and the next save writes the file anew without the bad line.
    void malformedLinesKeepTheGoodEntries_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("badLine");
        QTest::newRow("line without =") << QByteArray("[General]\nsearch.source=tmdb\nthis line has no equals sign\n"
                                                      "app.language=german\n")
                                        << QByteArray("this line has no equals sign");
        // The bad text includes the line break, because "[General" alone is also the start of the
        // correct header "[General]" that the rewritten file may hold.
        QTest::newRow("broken group header") << QByteArray("[General\nsearch.source=tmdb\napp.language=german\n")
                                             << QByteArray("[General\n");
        // Here the bad line stands before any section, so reading must not give up at the top of
        // the file.
        QTest::newRow("bad line first") << QByteArray("garbage\n[General]\nsearch.source=tmdb\napp.language=german\n")
                                        << QByteArray("garbage");
    }
    void malformedLinesKeepTheGoodEntries()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, badLine);
        TempDataDir dir;
        {
            // The block closes the file, which flushes it, before the factory reads it.
            QFile file(preferencesPath(dir));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto secure = std::make_shared<FakeSecureStore>();
        auto factory = std::make_shared<QtPreferenceStoreFactory>();
        auto repository = run(KeyValueSettingsRepository::create(factory, secure));
        AppSettings settings = repository->load();
        QCOMPARE(settings.searchProvider, SearchProvider::tmdb);
        QCOMPARE(settings.language, AppLanguage::german);

        // Loading alone does not have to repair the file; a save with a real change is made so
        // that it is written anew.
        settings.themeMode = AppThemeMode::dark;
        run(repository->save(settings));
        QFile file(preferencesPath(dir));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(!written.contains(badLine), written.constData());

        TempDataDir other;
        std::shared_ptr<QtPreferenceStoreFactory> reopened = reopenCopy(preferencesPath(dir), other);
        QVERIFY(reopened);
        // The whole object is compared: the two entries that stood beside the bad line and the
        // theme set after loading must all have been kept.
        QCOMPARE(run(KeyValueSettingsRepository::create(reopened, secure))->load(), settings);
    }

    // Goes through the repository and not the bare store, so the mapping between settings fields
    // and stored keys is tested in both directions.
    void settingsSurviveARestart()
    {
        TempDataDir dir;
        auto secure = std::make_shared<FakeSecureStore>();
        AppSettings saved;
        saved.searchProvider = SearchProvider::tmdb;
        saved.tmdbApiKey = QStringLiteral("credential");
        saved.language = AppLanguage::chineseSimplified;
        saved.themeMode = AppThemeMode::scheduled;
        saved.darkSchedule = DarkSchedule{1439, 0};
        saved.titleBar = WindowTitleBar::system;
        saved.windowButtonSide = WindowButtonSide::right;
        {
            auto factory = std::make_shared<QtPreferenceStoreFactory>();
            auto repository = run(KeyValueSettingsRepository::create(factory, secure));
            run(repository->save(saved));
        }
        QFile file(preferencesPath(dir));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("credential")); // only in the secure store

        TempDataDir other;
        std::shared_ptr<QtPreferenceStoreFactory> factory = reopenCopy(preferencesPath(dir), other);
        QVERIFY(factory);
        // The same secure store is passed again because the credential is not in the copied file;
        // with an empty one the comparison would fail on tmdbApiKey.
        QCOMPARE(run(KeyValueSettingsRepository::create(factory, secure))->load(), saved);
    }

    // With no bus to connect to, the store falls back to memory: calls succeed, but the value is
    // lost with the store. This differs from a keyring that is present but silent, where calls
    // fail.
    void keychainWithoutSecretServiceKeepsSecretsForThisRun()
    {
        QtKeychainSecureStore::Options options;
        options.timeout = std::chrono::seconds(5);
        options.probeTimeout = std::chrono::seconds(5);
        QtKeychainSecureStore store(options);
        QElapsedTimer timer;
        timer.start();
        // The first call reports a missing value instead of throwing, and isPersistent() is asked
        // only after it, once the store has had to look for a keyring.
        QCOMPARE(run(store.read(QStringLiteral("search.tmdbApiKey"))), std::nullopt);
        QVERIFY(!store.isPersistent());
        run(store.write(QStringLiteral("search.tmdbApiKey"), QStringLiteral("k1")));
        QCOMPARE(run(store.read(QStringLiteral("search.tmdbApiKey"))), std::optional<QString>(QStringLiteral("k1")));
        run(store.remove(QStringLiteral("search.tmdbApiKey")));
        run(store.remove(QStringLiteral("search.tmdbApiKey"))); // missing is fine
        QCOMPARE(run(store.read(QStringLiteral("search.tmdbApiKey"))), std::nullopt);
        // The limit equals a single time-out, so not one of the calls above can have waited its
        // full time: an absent service has to be noticed at once.
        QVERIFY(timer.elapsed() < 5000);

        // The settings tell the screen that the credential is not kept.
        TempDataDir dir;
        auto shared = std::make_shared<QtKeychainSecureStore>(options);
        // A second store that has not been called yet is used, so creating the repository must
        // itself be enough to learn that the credential will not last.
        auto repository = run(KeyValueSettingsRepository::create(std::make_shared<FakePreferenceStoreFactory>(), shared));
        QVERIFY(!repository->isCredentialPersistent());
        // Not persistent and unknown are separate states: without a keyring it is clear that no
        // credential is stored, so nothing is left unknown.
        QVERIFY(!repository->isCredentialUnknown());
    }
};

// Creates a QCoreApplication without a display, which is enough for the event loop that run()
// needs to finish its tasks.
QTEST_GUILESS_MAIN(TestPlatformStores)
#include "tst_platform_stores.moc"

/*
 * Feeds typed and pasted text to the recovery-key analysis, the direction-control filter and the
 * word completion, and compares what comes back. The two table-driven tests get their rows from
 * the method with the `_data` suffix, and Qt Test runs the test body once for each row. The fields
 * of a row must follow the order and types of the columns, because the body fetches them by column
 * name. The functions take and return plain values, so the tests share nothing but one constant
 * phrase and need no application object.
 */
#include "core/crypto/recovery_phrase.h"
#include "features/account/presentation/recovery_entry.h"

#include <QTest>

using namespace korvel;

namespace {
// Encoded from a fixed 16-byte key, so the twelve words are the same in each run and form a phrase
// that belongs to a key.
const QString twelve = RecoveryPhrase::encode(SyncKey(QByteArray(16, '\x11'))).join(QLatin1Char(' '));
}

class TstRecoveryEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void analysis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        // A null string here stands for "no word is being typed"; `analysis` turns it into
        // `std::nullopt`.
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<bool>("ready");

        QTest::newRow("empty") << QString() << 0 << QString() << QStringList() << QStringList() << false;
        QTest::newRow("typing aban") << "aban" << 1 << "aban" << QStringList() << QStringList{"abandon"} << false;
        // The space finishes the word: "aban" was a partial word with a suggestion in the row
        // before, and now counts as unknown.
        QTest::newRow("aban finished") << "aban " << 1 << QString() << QStringList{"aban"} << QStringList() << false;
        QTest::newRow("at most six suggestions")
            << "zoo ab" << 2 << "ab" << QStringList()
            << QStringList{"abandon", "ability", "able", "about", "above", "absent"} << false;
        QTest::newRow("no word starts so") << "zoo xq" << 2 << "xq" << QStringList() << QStringList() << false;
        QTest::newRow("capitals") << "ZOO Abando" << 2 << "abando" << QStringList() << QStringList{"abandon"} << false;
        // "bar" is still being typed, so it gets suggestions and isn't judged unknown; "foo"
        // occurs twice but is listed once.
        QTest::newRow("unknown words in order, each once")
            << "foo zoo foo bar" << 4 << "bar" << QStringList{"foo"}
            << QStringList{"bar", "barely", "bargain", "barrel"} << false;
        QTest::newRow("a few unknown words at most")
            << "qa zoo qb qa qc qd qe " << 7 << QString() << QStringList{"qa", "qb", "qc"} << QStringList() << false;
        // A pasted right-to-left override showed the words reversed, and cut
        // a word where it stood.
        QTest::newRow("direction controls")
            << QStringLiteral("\u202Ezo\u200Fo \u2066aban\u2069don\u200E ") << 2 << QString() << QStringList()
            << QStringList() << false;
        // The last word has no space behind it, so it is still partial, yet the phrase is already
        // ready. Its suggestions are looked up here because they depend on which word the key
        // yields.
        QTest::newRow("twelve words") << twelve << 12 << twelve.section(QLatin1Char(' '), -1) << QStringList()
                                      << RecoveryPhrase::suggestions(twelve.section(QLatin1Char(' '), -1)).mid(0, 6)
                                      << true;
        QString pasted = twelve;
        // A comma, a new line and two spaces in a row must count as one gap, or empty words would
        // push the count above twelve.
        pasted.replace(QLatin1Char(' '), QStringLiteral(",\n  "));
        QTest::newRow("pasted with new lines and commas")
            << pasted + QLatin1Char('\n') << 12 << QString() << QStringList() << QStringList() << true;
        QTest::newRow("thirteen words") << twelve + QStringLiteral(" zoo ") << 13 << QString() << QStringList()
                                        << QStringList() << false;
        QTest::newRow("eleven words") << twelve.section(QLatin1Char(' '), 0, 10) + QLatin1Char(' ') << 11 << QString()
                                      << QStringList() << QStringList() << false;
        // The accented letter ends the word, so "caf" is what remains, and the letter itself adds
        // no word to the count.
        QTest::newRow("accents cut words") << "café " << 1 << QString() << QStringList{"caf"} << QStringList() << false;
        QTest::newRow("digits between") << "zoo1zoo" << 2 << "zoo" << QStringList() << QStringList{"zoo"} << false;
    }
    void analysis()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, partial);
        QFETCH(QStringList, unknown);
        QFETCH(QStringList, suggestions);
        QFETCH(bool, ready);
        const RecoveryEntryAnalysis analysis = RecoveryEntryAnalysis::of(text);
        QCOMPARE(analysis.words.size(), count);
        // `isNull` is true for `QString()` but not for an empty literal, so rows without a partial
        // word must use `QString()`.
        QCOMPARE(analysis.partial, partial.isNull() ? std::nullopt : std::optional(partial));
        QCOMPARE(analysis.unknownWords, unknown);
        QCOMPARE(analysis.suggestions, suggestions);
        QCOMPARE(analysis.ready, ready);
    }

    void directionControlsAreStripped()
    {
        QCOMPARE(withoutDirectionControls(QStringLiteral("\u202A\u202B\u202C\u202D\u202Ea\u2066\u2067\u2068\u2069b"
                                                         "\u200E\u200F\u061Cc")),
                 QStringLiteral("abc"));
        // Other invisible characters and letters of other scripts stay.
        QCOMPARE(withoutDirectionControls(QStringLiteral("a\u200Bb \u05D0")), QStringLiteral("a\u200Bb \u05D0"));
        // Four different unknown words exceed the three that are listed. In the next line "qa"
        // comes twice, which leaves three, so nothing is held back.
        QVERIFY(RecoveryEntryAnalysis::of(QStringLiteral("qa qb qc qd ")).moreUnknownWords);
        QVERIFY(!RecoveryEntryAnalysis::of(QStringLiteral("qa qb qc qa ")).moreUnknownWords);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("completed");
        QTest::newRow("second word") << "zoo aban" << "abandon" << "zoo abandon ";
        QTest::newRow("first word") << "aban" << "abandon" << "abandon ";
        QTest::newRow("after a comma") << "zoo,ab" << "able" << "zoo,able ";
        // The typed "AB" is replaced as a whole, not extended, so its capitals go; the new line
        // before it stays.
        QTest::newRow("after a new line") << "zoo\nAB" << "above" << "zoo\nabove ";
    }
    void completion()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, completed);
        QCOMPARE(completeRecoveryWord(text, word), completed);
    }
};

QTEST_APPLESS_MAIN(TstRecoveryEntry)
#include "tst_recovery_entry.moc"

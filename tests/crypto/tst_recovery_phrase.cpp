/*
 * Checks the conversion between a 16-byte SyncKey and a twelve-word phrase, in both directions.
 * Most checks come in pairs: a slot ending in _data fills a table, and Qt Test runs the slot of
 * the same name once for each row. Good phrases must come back as the key they stand for. Bad ones
 * go through read, which says what is wrong and where, and through decode, which only yields no
 * key. The remaining slots cover the text handling around a phrase: cutting free text into words,
 * completing a prefix and normalizing a single word.
 */
#include "core/crypto/recovery_phrase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace korvel;

namespace {

// Cuts at each single space, so a phrase passed here must have exactly one space between words; a
// double space would add an empty entry.
QStringList words(const char *phrase)
{
    return QString::fromLatin1(phrase).split(u' ');
}

const QByteArray zeroKey(16, '\0');
const char *zeroPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

} // namespace

// Lets the enum travel as a column of the malformedPhrases table, whose cells are stored by meta
// type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RecoveryPhraseError)

class TestRecoveryPhrase : public QObject {
    Q_OBJECT

private slots:
    void wordListIsTheStandardEnglishList()
    {
        QFile file(u":/korvel/assets/bip39-english.txt"_qs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The hash covers the raw bytes, so a changed line ending or two exchanged lines fail as
        // well. Order matters because the position of a word in the list is the 11-bit number it
        // encodes.
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(),
                 QByteArray("2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda"));
        const QStringList &list = RecoveryPhrase::wordList();
        QCOMPARE(list.size(), 2048);
        QCOMPARE(list.first(), u"abandon"_qs);
        QCOMPARE(list.last(), u"zoo"_qs);
    }

    void standardVectors_data()
    {
        QTest::addColumn<QByteArray>("entropy");
        QTest::addColumn<QString>("phrase");
        // The 128-bit English test vectors of the BIP-39 reference set.
        const auto row = [](const char *hex, const char *phrase) {
            // The hex text serves as both the entropy and the row name, so a failing row shows
            // which entropy it was.
            QTest::newRow(hex) << QByteArray::fromHex(hex) << QString::fromLatin1(phrase);
        };
        row("00000000000000000000000000000000", zeroPhrase);
        row("7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
            "legal winner thank year wave sausage worth useful legal winner thank yellow");
        row("80808080808080808080808080808080",
            "letter advice cage absurd amount doctor acoustic avoid letter advice cage above");
        // 128 entropy bits and 4 checksum bits make 132, or twelve groups of 11. With all entropy
        // bits set, the first eleven groups are 2047, the last list index, which is "zoo". The
        // twelfth holds the remaining 7 entropy bits and the checksum, so it comes out as another
        // word.
        row("ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong");
        row("9e885d952ad362caeb4efe34a8e91bd2",
            "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic");
        row("c0ba5a8e914111210f2bd131f3d5e08d",
            "scheme spot photo card baby mountain device kick cradle pact join borrow");
        row("23db8160a31d3e0dca3688ed941adbf3",
            "cat swing flag economy stadium alone churn speed unique patch report train");
        row("f30f8c1da665478f49b001d94c5fc452",
            "vessel ladder alter error federal sibling chat ability sun glass valve picture");
    }

    void standardVectors()
    {
        QFETCH(QByteArray, entropy);
        QFETCH(QString, phrase);
        const SyncKey key(entropy);
        // Both directions are compared with the table and not just with each other, since a
        // mistake shared by encode and decode would cancel out in a round trip.
        QCOMPARE(RecoveryPhrase::encode(key).join(u' '), phrase);
        const std::optional<SyncKey> decoded = RecoveryPhrase::decode(phrase.split(u' '));
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->bytes().toHex(), entropy.toHex());
    }

    void randomKeysRoundTrip()
    {
        for (int i = 0; i < 200; ++i) {
            const SyncKey key = SyncKey::generate();
            const QStringList phrase = RecoveryPhrase::encode(key);
            QCOMPARE(phrase.size(), 12);
            // Comparing the optional directly with the key is false when decode gives nothing, so
            // no separate has_value check is needed.
            QVERIFY(RecoveryPhrase::decode(phrase) == key);
            // This is the route of typed text: the upper-cased phrase is one string, which split
            // must lower-case and cut before decode sees a list.
            QVERIFY(RecoveryPhrase::decode(RecoveryPhrase::split(phrase.join(u' ').toUpper())) == key);
        }
    }

    void malformedPhrases_data()
    {
        QTest::addColumn<QStringList>("phrase");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<RecoveryPhraseError>("error");
        QTest::addColumn<int>("wordIndex");

        const QStringList zero = words(zeroPhrase);
        // The error and the index are fillers here: malformedPhrases returns for a valid row
        // before it compares them.
        const auto ok = [](const char *name, const QStringList &phrase) {
            QTest::newRow(name) << phrase << true << RecoveryPhraseError::wrongWordCount << -1;
        };
        // The default index of -1 is what read must report when the problem concerns the whole
        // phrase and not one word.
        const auto bad = [](const char *name, const QStringList &phrase, RecoveryPhraseError error,
                            int wordIndex = -1) {
            QTest::newRow(name) << phrase << false << error << wordIndex;
        };

        ok("valid", zero);
        // Ends up with 14 entries, two of them blank. It is valid only if blank entries are
        // dropped before the words are counted and the others are trimmed.
        QStringList spaced = zero;
        spaced[0] = u"  abandon\t"_qs;
        spaced[11] = u"\nabout "_qs;
        spaced.insert(5, u"   "_qs);
        spaced.insert(0, QString());
        ok("odd spacing and empty words", spaced);
        QStringList cased = zero;
        cased[0] = u"ABANDON"_qs;
        cased[11] = u"About"_qs;
        ok("upper and mixed case", cased);

        bad("eleven words", zero.mid(1), RecoveryPhraseError::wrongWordCount);
        bad("thirteen words", zero + QStringList{u"abandon"_qs}, RecoveryPhraseError::wrongWordCount);
        bad("no words", {}, RecoveryPhraseError::wrongWordCount);
        // Every word here is on the list, so the count alone must cause the refusal.
        bad("24 valid words", zero + zero, RecoveryPhraseError::wrongWordCount);
        // The first entry becomes "abandon abandon", which leaves eleven entries. Entries are not
        // cut at inner spaces, and the count is judged before the words are looked up, so the
        // error is the count and not an unknown word.
        bad("two words glued", QStringList{zero[0] + " " + zero[1]} + zero.mid(2),
            RecoveryPhraseError::wrongWordCount);
        // The expected index counts from zero, so 3 is the fourth word. The entry starts with a
        // list word, which must not be enough for a match.
        QStringList unknown = zero;
        unknown[3] = u"abandoned"_qs;
        bad("unknown word", unknown, RecoveryPhraseError::unknownWord, 3);
        // Only "about" on the list starts with "abou", yet a shortened word is refused and not
        // completed.
        QStringList prefixOnly = zero;
        prefixOnly[11] = u"abou"_qs;
        bad("word prefix only", prefixOnly, RecoveryPhraseError::unknownWord, 11);
        QStringList accented = zero;
        accented[0] = u"abandón"_qs;
        bad("accented letter", accented, RecoveryPhraseError::unknownWord, 0);
        // The count is right and each word is on the list, so the checksum is the one check left
        // to fail.
        QStringList wrongChecksum = zero;
        wrongChecksum[11] = u"abandon"_qs;
        bad("wrong checksum", wrongChecksum, RecoveryPhraseError::badChecksum);
        // A valid phrase from the vectors above with its last two words exchanged: order counts,
        // not just the set of words.
        QStringList swapped = words(
            "legal winner thank year wave sausage worth useful legal winner yellow thank");
        bad("two words swapped", swapped, RecoveryPhraseError::badChecksum);
    }

    void malformedPhrases()
    {
        QFETCH(QStringList, phrase);
        QFETCH(bool, valid);
        QFETCH(RecoveryPhraseError, error);
        QFETCH(int, wordIndex);

        // The same list goes through both entry points, so they cannot drift apart on what counts
        // as valid.
        const auto result = RecoveryPhrase::read(phrase);
        const std::optional<SyncKey> decoded = RecoveryPhrase::decode(phrase);
        QCOMPARE(decoded.has_value(), valid);
        if (valid) {
            QVERIFY(std::holds_alternative<SyncKey>(result));
            QCOMPARE(decoded->bytes(), zeroKey);
            return;
        }
        QVERIFY(std::holds_alternative<RecoveryPhraseProblem>(result));
        const auto problem = std::get<RecoveryPhraseProblem>(result);
        QCOMPARE(int(problem.error), int(error));
        QCOMPARE(problem.wordIndex, wordIndex);
    }

    void checksumCatchesMostSingleWordChanges()
    {
        // A fixed key makes the accepted counts the same on each run, so the bounds below cannot
        // fail by chance.
        const SyncKey key(QByteArray::fromHex("9e885d952ad362caeb4efe34a8e91bd2"));
        const QStringList phrase = RecoveryPhrase::encode(key);
        const QStringList &list = RecoveryPhrase::wordList();
        for (const int position : {0, 5}) {
            // 2047 / 16 is about 128 expected acceptances; the bounds of 80 and 190 leave wide
            // room on both sides.
            int accepted = 0;
            for (const QString &word : list) {
                if (word == phrase[position])
                    continue;
                QStringList changed = phrase;
                changed[position] = word;
                // The first eleven words carry 121 of the 128 entropy bits and no checksum bits. A
                // change at position 0 or 5 therefore alters the entropy, and a phrase that still
                // passes must give a different key.
                if (auto other = RecoveryPhrase::decode(changed)) {
                    ++accepted;
                    QVERIFY(!(*other == key));
                }
            }
            // 4 checksum bits: about 1 in 16 of the 2047 changes slips through.
            QVERIFY2(accepted > 80 && accepted < 190, qPrintable(QString::number(accepted)));
        }
    }

    void split_data()
    {
        // After lower-casing, anything outside a to z separates words, accented letters included:
        // "abandón" gives "aband" and "n". Runs of separators leave no empty words, and text
        // without letters gives an empty list.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mixed separators and capitals")
            << u"Legal, WINNER;thank"_qs << QStringList{"legal", "winner", "thank"};
        QTest::newRow("digits and accents separate")
            << u"zoo1zoo é wrong"_qs << QStringList{"zoo", "zoo", "wrong"};
        QTest::newRow("accented letter inside a word") << u"abandón"_qs << QStringList{"aband", "n"};
        QTest::newRow("surrounding and repeated separators")
            << u"  --abandon\n\n about!  "_qs << QStringList{"abandon", "about"};
        QTest::newRow("nothing") << u" 1 2 ; "_qs << QStringList();
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(RecoveryPhrase::split(text), expected);
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("zo") << u"zo"_qs << QStringList{"zone", "zoo"};
        QTest::newRow("spaced capitals") << u" ZO "_qs << QStringList{"zone", "zoo"};
        QTest::newRow("whole word") << u"zoo"_qs << QStringList{"zoo"};
        QTest::newRow("list order") << u"abs"_qs << QStringList{"absent", "absorb", "abstract", "absurd"};
        QTest::newRow("no match") << u"qq"_qs << QStringList();
        // An empty or blank prefix gives no suggestions, although every list word would match it.
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("blank") << u"   "_qs << QStringList();
    }

    void suggestions()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, expected);
        QCOMPARE(RecoveryPhrase::suggestions(prefix), expected);
    }

    void normalize()
    {
        QCOMPARE(RecoveryPhrase::normalize(u"  Abandon\t"_qs), u"abandon"_qs);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecoveryPhrase)
#include "tst_recovery_phrase.moc"

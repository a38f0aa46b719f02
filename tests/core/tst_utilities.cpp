/*
 * Pins down the exact results of small text, date, id and link helpers that other code builds on.
 * Most tests are pairs: a _data function fills a table of rows, and the function of the same name
 * runs once per row, fetching the columns by name, so the column names and types in both must
 * agree. The date tests lean on each other's ground: encoding is checked against fixed text, and
 * decoding is then checked by encoding its result again. They also share the process time zone,
 * which is set before the first test.
 */
#include "app/app_info.h"
#include "core/id/id_generator.h"
#include "core/json/json_date.h"
#include "core/text/graphemes.h"
#include "core/text/search_query.h"

#include <QJsonArray>
#include <limits>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

using namespace korvel;
using namespace std::chrono;

class UtilitiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this function once before the first test, so the zone is in place before a
    // date without an offset is read. The local rows of decodeDate depend on it: one hour ahead of
    // UTC in winter, two in summer.
    void initTestCase()
    {
        // A zone with daylight saving, so local-time reading is exercised.
        qputenv("TZ", "Europe/Berlin");
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("umlaut and spaces") << QStringLiteral("  Ärger ") << QStringLiteral("arger");
        QTest::newRow("sharp s") << QStringLiteral("Straße") << QStringLiteral("strasse");
        QTest::newRow("accents") << QStringLiteral("Crème Brûlée") << QStringLiteral("creme brulee");
        // Folding is a fixed list, not a general removal of accents: ö becomes o, but å is a
        // letter of its own and is only lowercased.
        QTest::newRow("ring stays") << QStringLiteral("Ångström") << QStringLiteral("ångstrom");
        QTest::newRow("n tilde, cedilla") << QStringLiteral("Niño Çà") << QStringLiteral("nino ca");
        // Only precomposed letters are folded. An e followed by a combining accent is two code
        // points and passes through unchanged, so it does not compare equal to a folded é.
        QTest::newRow("decomposed stays") << QStringLiteral("e\u0301") << QStringLiteral("e\u0301");
        QTest::newRow("outside the table") << QStringLiteral("ãøœ") << QStringLiteral("ãøœ");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("cjk") << QStringLiteral(" 千と千尋 ") << QStringLiteral("千と千尋");
    }
    // Every entry of the folding table, in upper and lower case, and nothing
    // beside it.
    void foldingTable_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("folded");
        const QList<QPair<QString, QString>> table{
            {"ä", "a"}, {"á", "a"}, {"à", "a"}, {"â", "a"}, {"é", "e"}, {"è", "e"}, {"ê", "e"}, {"ë", "e"},
            {"í", "i"}, {"ì", "i"}, {"î", "i"}, {"ï", "i"}, {"ö", "o"}, {"ó", "o"}, {"ò", "o"}, {"ô", "o"},
            {"ü", "u"}, {"ú", "u"}, {"ù", "u"}, {"û", "u"}, {"ñ", "n"}, {"ç", "c"}, {"ß", "ss"}};
        // Guards the table against a lost or added entry. On failure QCOMPARE leaves the function
        // before a single row exists. The full set is 23 letters, 22 uppercase forms and 14
        // letters that stay, 59 rows in all.
        QCOMPARE(table.size(), 23);
        for (const auto &[letter, folded] : table) {
            QTest::addRow("%s", qPrintable(letter)) << letter << folded;
            // The uppercase of ß is "SS", two plain letters, so an uppercase row would test
            // lowercasing and not the table entry.
            if (letter != QStringLiteral("ß"))
                QTest::addRow("%s upper", qPrintable(letter)) << letter.toUpper() << folded;
        }
        for (const char *kept : {"å", "ø", "ã", "õ", "œ", "æ", "ý", "ÿ", "ł", "š", "ğ", "ő", "ű", "ā"})
            QTest::addRow("%s stays", kept) << QString::fromUtf8(kept) << QString::fromUtf8(kept).toLower();
    }
    void foldingTable()
    {
        QFETCH(QString, letter);
        QFETCH(QString, folded);
        // The letters x and y around the sample put it in the middle of a word, so trimming at the
        // ends has no part in the result, and ß is seen to widen the text: "xßy" becomes "xssy".
        QCOMPARE(normalizeText(QStringLiteral("x") + letter + QStringLiteral("y")), QStringLiteral("x") + folded + QStringLiteral("y"));
    }

    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizeText(input), expected);
    }

    void searchQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        // A query of blanks has no terms, and with nothing to fail it matches any text. Callers
        // thus see an empty search as no filter.
        QTest::newRow("blank") << QStringLiteral("  ") << QStringList() << QStringLiteral("anything") << true;
        QTest::newRow("terms") << QStringLiteral("Der  Pate 1972")
                               << QStringList{QStringLiteral("der"), QStringLiteral("pate"), QStringLiteral("1972")}
                               << QStringLiteral("Der Pate 1972") << true;
        QTest::newRow("one term") << QStringLiteral("pate") << QStringList{QStringLiteral("pate")} << QStringLiteral("Der Pate") << true;
        QTest::newRow("all must match") << QStringLiteral("pate 1971")
                                        << QStringList{QStringLiteral("pate"), QStringLiteral("1971")}
                                        << QStringLiteral("Der Pate 1972") << false;
        QTest::newRow("folded") << QStringLiteral("AMELIE") << QStringList{QStringLiteral("amelie")}
                                << QStringLiteral("Le fabuleux destin d'Amélie Poulain") << true;
        // Duplicates are kept in the list and do not call for two occurrences: both terms are
        // satisfied by the single "a" of the text.
        QTest::newRow("twice stays twice") << QStringLiteral("a a") << QStringList{QStringLiteral("a"), QStringLiteral("a")}
                                           << QStringLiteral("a") << true;
        // The ideographic space separates terms just as a plain blank does, and the order of the
        // terms is free: "x y" matches "y x".
        QTest::newRow("unicode space") << QStringLiteral("x\u3000y") << QStringList{QStringLiteral("x"), QStringLiteral("y")}
                                       << QStringLiteral("y x") << true;
        // The percent sign has to occur in the text itself. Read as an SQL LIKE wildcard, "100%"
        // would match "1000".
        QTest::newRow("wildcards are literal") << QStringLiteral("100%") << QStringList{QStringLiteral("100%")}
                                               << QStringLiteral("1000") << false;
    }
    void searchQuery()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, terms);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        const SearchQuery q(query);
        QCOMPARE(q.terms(), terms);
        // Ties isEmpty to the term list and not to the raw query, so a query of two blanks counts
        // as empty although its text is not.
        QCOMPARE(q.isEmpty(), terms.isEmpty());
        QCOMPARE(q.matches(text), matches);
    }

    void encodeDate_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("expected");
        QTest::newRow("millis") << qint64(1709647629120000) << QStringLiteral("2024-03-05T14:07:09.120Z");
        // The fraction has three digits when the microseconds are a multiple of 1000 and six
        // otherwise; the row above ends in 120000 and gives .120, this one ends in 120001 and
        // gives .120001.
        QTest::newRow("micros") << qint64(1709647629120001) << QStringLiteral("2024-03-05T14:07:09.120001Z");
        QTest::newRow("epoch") << qint64(0) << QStringLiteral("1970-01-01T00:00:00.000Z");
        // One millisecond before the epoch has to borrow from the day before. Division that rounds
        // toward zero would land on 1970-01-01 with a negative rest.
        QTest::newRow("before 1970") << qint64(-1000) << QStringLiteral("1969-12-31T23:59:59.999Z");
        // Years outside 0 to 9999 are written with a sign and six digits, here +010000 and in the
        // next row -000001.
        QTest::newRow("year 10000") << qint64(253402300800000000) << QStringLiteral("+010000-01-01T00:00:00.000Z");
        QTest::newRow("negative year") << qint64(-62198755200000000) << QStringLiteral("-000001-01-01T00:00:00.000Z");
    }
    void encodeDate()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, expected);
        const Instant instant{microseconds(micros)};
        QCOMPARE(encodeJsonDate(instant), expected);
        // Reading the text back must give the same instant to the microsecond, so storing and
        // loading a date loses nothing.
        QCOMPARE(decodeJsonDate(QJsonValue(expected)), std::optional<Instant>(instant));
    }

    void decodeDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");
        QTest::newRow("zulu") << QStringLiteral("2024-01-01T00:00:00Z") << QStringLiteral("2024-01-01T00:00:00.000Z");
        // The offset is subtracted to reach UTC: 01:30 at +01:30 is 00:00. In the next row, 00:00
        // at -0200 becomes 02:00.
        QTest::newRow("offset") << QStringLiteral("2024-01-01T01:30:00+01:30") << QStringLiteral("2024-01-01T00:00:00.000Z");
        QTest::newRow("offset no colon") << QStringLiteral("2024-01-01T00:00:00-0200") << QStringLiteral("2024-01-01T02:00:00.000Z");
        QTest::newRow("space separator") << QStringLiteral("2024-06-01 12:00:00Z") << QStringLiteral("2024-06-01T12:00:00.000Z");
        // Digits past the sixth are dropped and not rounded; rounding .1234567 would give .123457.
        QTest::newRow("long fraction truncated") << QStringLiteral("2024-06-01T12:00:00.1234567Z")
                                                 << QStringLiteral("2024-06-01T12:00:00.123456Z");
        QTest::newRow("local winter") << QStringLiteral("2024-01-15T10:00:00") << QStringLiteral("2024-01-15T09:00:00.000Z");
        QTest::newRow("local summer") << QStringLiteral("2024-07-15T10:00:00.5") << QStringLiteral("2024-07-15T08:00:00.500Z");
        // Midnight in Berlin in July is 22:00 UTC of the day before, so a date without a time
        // comes back with another calendar day.
        QTest::newRow("date alone is local midnight") << QStringLiteral("2024-07-15") << QStringLiteral("2024-07-14T22:00:00.000Z");
        QTest::newRow("written form") << QStringLiteral("2024-06-01T12:00:00.123Z") << QStringLiteral("2024-06-01T12:00:00.123Z");
        QTest::newRow("written form, micros") << QStringLiteral("2024-06-01T12:00:00.123456Z")
                                              << QStringLiteral("2024-06-01T12:00:00.123456Z");
        // Year 0 exists in this calendar and is a leap year, being divisible by 400, so 29
        // February is valid here.
        QTest::newRow("written form, year 0") << QStringLiteral("0000-02-29T23:59:59.999Z")
                                              << QStringLiteral("0000-02-29T23:59:59.999Z");
        QTest::newRow("written form, lower-case z") << QStringLiteral("2024-06-01T12:00:00.000z")
                                                    << QStringLiteral("2024-06-01T12:00:00.000Z");
    }
    void decodeDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto decoded = decodeJsonDate(QJsonValue(text));
        QVERIFY(decoded.has_value());
        QCOMPARE(encodeJsonDate(*decoded), utc);
    }

    void decodeDateInvalid_data()
    {
        QTest::addColumn<QString>("text");
        // Empty text is a malformed date and throws, unlike a value that is no text at all, for
        // which decodeDateNonText expects an empty result.
        QTest::newRow("empty") << QString();
        QTest::newRow("words") << QStringLiteral("yesterday");
        QTest::newRow("month 13") << QStringLiteral("2024-13-01");
        QTest::newRow("31 February") << QStringLiteral("2024-02-31T00:00:00Z");
        QTest::newRow("hour 25") << QStringLiteral("2024-02-01T25:00:00Z");
        QTest::newRow("trailing newline") << QStringLiteral("2024-02-01T00:00:00Z\n");
        QTest::newRow("trailing text") << QStringLiteral("2024-02-01T00:00:00Zjunk");
        // Years the calendar type cannot hold are no dates, never wrapped ones.
        QTest::newRow("year 100000") << QStringLiteral("+100000-01-01T00:00:00Z");
        // Cut to 16 bits, 65537 would turn into the year 1 and 32768 in the next row into -32768,
        // both plausible numbers. The range therefore has to be checked before the year is
        // narrowed.
        QTest::newRow("year 65537") << QStringLiteral("+065537-01-01T00:00:00Z");
        QTest::newRow("year 32768") << QStringLiteral("+032768-01-01T00:00:00Z");
        QTest::newRow("year -32768") << QStringLiteral("-032768-12-31T23:59:59Z");
        QTest::newRow("year -999999") << QStringLiteral("-999999-01-01");
        // The year itself still fits, but 23:00 at -02:00 is 01:00 UTC on the next day, in year
        // 32768. The range has to hold for the instant after the offset is applied, not just for
        // the written fields.
        QTest::newRow("offset pushes past the last year") << QStringLiteral("+032767-12-31T23:00:00-02:00");
        // The form this program writes, with a wrong field.
        QTest::newRow("written form, 30 February") << QStringLiteral("2024-02-30T10:00:00.000Z");
        QTest::newRow("written form, 29 February 2023") << QStringLiteral("2023-02-29T10:00:00.000Z");
        QTest::newRow("written form, month 0") << QStringLiteral("2024-00-10T00:00:00.000Z");
        QTest::newRow("written form, hour 24") << QStringLiteral("2024-02-01T24:00:00.000Z");
        QTest::newRow("written form, minute 60") << QStringLiteral("2024-02-01T00:60:00.000Z");
        // The six-digit fraction sends the microsecond form through the same field checks. A leap
        // second is not accepted.
        QTest::newRow("written form, second 60") << QStringLiteral("2024-02-01T00:00:60.000000Z");
        QTest::newRow("written form, a letter") << QStringLiteral("2024-0a-01T00:00:00.000Z");
        // The fraction "-12" has the right length of three, and a number parser such as toInt
        // would read it as -12, so each character has to be a digit.
        QTest::newRow("written form, a sign in the fraction") << QStringLiteral("2024-02-01T00:00:00.-12Z");
        // Full-width digits spelling 2024. Unicode counts them as digits, and QChar::isDigit
        // accepts them, but a date takes ASCII digits only.
        QTest::newRow("written form, other digits") << QString::fromUtf16(u"\uff12\uff10\uff12\uff14-01-01T00:00:00.000Z");
    }
    void decodeDateInvalid()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(FormatException, decodeJsonDate(QJsonValue(text)));
    }

    // The outermost years that still decode, next to the refused years 32768 and -32768 in
    // decodeDateInvalid. Both must also come back as the very same text.
    void calendarEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("last year") << QStringLiteral("+032767-12-31T23:59:59.999999Z");
        QTest::newRow("first year") << QStringLiteral("-032767-01-01T00:00:00.000Z");
    }
    void calendarEnds()
    {
        QFETCH(QString, text);
        const std::optional<Instant> decoded = decodeJsonDate(QJsonValue(text));
        QVERIFY(decoded);
        QVERIFY(isHeldInstant(*decoded));
        QCOMPARE(encodeJsonDate(*decoded), text);
    }

    // Stored milliseconds meet two conversions with different answers for a value out of range:
    // heldInstantFromMillis returns nothing, while instantFromMillis moves it to the nearest end
    // of the calendar. Callers choose between noticing such a value and getting a usable one.
    void storedMillisecondsBeyondTheCalendar()
    {
        const qint64 lastMs = toMillis(latestInstant);
        const qint64 firstMs = toMillis(earliestInstant);
        // The upper end is compared through instantFromMillis, since a count of milliseconds
        // cannot carry a microsecond rest such as the .999999 in calendarEnds. The lower end falls
        // on a whole millisecond and can be compared directly.
        QCOMPARE(heldInstantFromMillis(lastMs), std::optional<Instant>(instantFromMillis(lastMs)));
        QCOMPARE(heldInstantFromMillis(firstMs), std::optional<Instant>(earliestInstant));
        // Besides the nearest neighbours, the extremes of the integer type are tried: multiplied
        // by 1000 to get microseconds, they would overflow 64 bits, so the limit has to apply
        // before the multiplication.
        for (const qint64 outside : {lastMs + 1, firstMs - 1, std::numeric_limits<qint64>::max(),
                                     std::numeric_limits<qint64>::min()}) {
            QCOMPARE(heldInstantFromMillis(outside), std::nullopt);
            QVERIFY(isHeldInstant(instantFromMillis(outside)));
        }
        QCOMPARE(instantFromMillis(std::numeric_limits<qint64>::max()), instantFromMillis(lastMs));
        QCOMPARE(instantFromMillis(std::numeric_limits<qint64>::min()), earliestInstant);
    }

    // A value of another JSON type gives an empty result and does not throw. An array is not
    // searched for a date, and a number is not taken as a timestamp.
    void decodeDateNonText()
    {
        QCOMPARE(decodeJsonDate(QJsonValue(12345)), std::nullopt);
        QCOMPARE(decodeJsonDate(QJsonValue()), std::nullopt);
        QCOMPARE(decodeJsonDate(QJsonValue(QJsonArray{QStringLiteral("2024-01-01")})), std::nullopt);
        QCOMPARE(decodeJsonDate(QJsonValue(true)), std::nullopt);
    }

    void lastEmojiTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty = none
        QTest::newRow("last of two") << QStringLiteral("Filme 🎬 und 🍿") << QStringLiteral("🍿");
        QTest::newRow("none") << QStringLiteral("Serien") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("flag") << QStringLiteral("Kino \U0001F1E9\U0001F1EA") << QStringLiteral("\U0001F1E9\U0001F1EA");
        // The digit belongs to the emoji: 1, a variation selector and the enclosing keycap form
        // one cluster, and the result has to hold all three without the following exclamation
        // mark.
        QTest::newRow("keycap") << QStringLiteral("Top 1\uFE0F\u20E3!") << QStringLiteral("1\uFE0F\u20E3");
        QTest::newRow("skin tone") << QStringLiteral("👍🏽 ok") << QStringLiteral("👍🏽");
        QTest::newRow("zwj family") << QStringLiteral("x 👨‍👩‍👧") << QStringLiteral("👨‍👩‍👧");
    }
    void lastEmojiTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto found = lastEmoji(text);
        QCOMPARE(found.value_or(QString()), expected);
        // The comparison above cannot tell a missing result from an empty string, so this one
        // checks that "no emoji" is an empty optional.
        QCOMPARE(found.has_value(), !expected.isEmpty());
    }

    void graphemes()
    {
        // Four clusters: e with its combining accent, the family, a and b. Code units would give
        // 12, as the family alone takes 8.
        QCOMPARE(graphemeCount(QStringLiteral("e\u0301👨‍👩‍👧ab")), 4);
        QCOMPARE(truncateGraphemes(QStringLiteral("👍🏽👍🏽x"), 2), QStringLiteral("👍🏽👍🏽"));
        QCOMPARE(truncateGraphemes(QStringLiteral("abc"), 10), QStringLiteral("abc"));
        QCOMPARE(truncateGraphemes(QStringLiteral("abc"), 0), QString());
    }

    // Long texts are cut without scanning them to the end, and the cut is the
    // one the whole text gives, also for clusters of many code units.
    void longTextsAreCutExactly_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("count");
        QTest::newRow("a million letters") << QStringLiteral("a") << 1000000 << 5000;
        QTest::newRow("emoji with skin tone") << QStringLiteral("👍🏽") << 20000 << 2000;
        QTest::newRow("family emoji, 8 units each") << QStringLiteral("👨‍👩‍👧") << 5000 << 2000;
        QTest::newRow("letter with twelve marks")
            << QStringLiteral("e\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u0309\u030a\u030b\u030c\u030f") << 3000 << 2000;
        QTest::newRow("fewer clusters than the limit") << QStringLiteral("e\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u0309")
                                                       << 1500 << 2000;
        // Two clusters times 1000 repeats equal the limit of 2000, so the text must come back
        // uncut.
        QTest::newRow("exactly the limit") << QStringLiteral("ab") << 1000 << 2000;
    }
    void longTextsAreCutExactly()
    {
        QFETCH(QString, unit);
        QFETCH(int, repeats);
        QFETCH(int, count);
        const QString text = unit.repeated(repeats);
        const qsizetype clusters = graphemeCount(unit);
        // The product is right only while neighbouring copies of the unit do not join into one
        // cluster, so a new row needs a unit that starts a cluster of its own. For 1500 repeats
        // and a limit of 2000 the whole text is kept, 1500 clusters.
        const qsizetype kept = std::min<qsizetype>(count, clusters * repeats);
        const QString cut = truncateGraphemes(text, count);
        QCOMPARE(graphemeCount(cut), kept);
        QVERIFY(text.startsWith(cut));
        // With one cluster per unit the length in code units is known as well: 2000 families of 8
        // units make 16000. This catches a cut inside a cluster, which the cluster count alone can
        // miss.
        if (clusters == 1)
            QCOMPARE(cut.size(), unit.size() * kept);
    }

    // A text shown cut ends with "…" after its last whole word when one
    // ends near the limit; one long word is cut where the room ends.
    void shownTextCutsAfterAWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << QStringLiteral("Popcorn with Sam") << 16 << QStringLiteral("Popcorn with Sam");
        QTest::newRow("cut inside a word") << QStringLiteral("Popcorn with Sam") << 10 << QStringLiteral("Popcorn…");
        QTest::newRow("cut on a blank") << QStringLiteral("Popcorn with Sam") << 8 << QStringLiteral("Popcorn…");
        // The limit counts the kept text without the ellipsis: 7 allows "Popcorn", and the result
        // is 8 characters long. With 10, the cut falls inside "with" and goes back to the same
        // word.
        QTest::newRow("cut after a word") << QStringLiteral("Popcorn with Sam") << 7 << QStringLiteral("Popcorn…");
        QTest::newRow("after a full stop") << QStringLiteral("Seen. Again tomorrow") << 9 << QStringLiteral("Seen.…");
        QTest::newRow("one long word") << QStringLiteral("https://example.org/a/very/long/path") << 12
                                       << QStringLiteral("https://exam…");
        // The only blank lies 48 characters before the cut, too far to go back, as just "Go" would
        // be left. The word is split instead: 3 + 47 = 50 characters, then the ellipsis.
        QTest::newRow("a word longer than the look back")
            << QStringLiteral("Go ") + QString(60, u'x') << 50 << QStringLiteral("Go ") + QString(47, u'x') + QChar(0x2026);
        // Counted in clusters, "Great " is 6 and the two emoji bring it to 8. Eight code units
        // would end between the first thumb and its skin tone.
        QTest::newRow("emoji kept whole") << QStringLiteral("Great 👍🏽👍🏽 fun") << 8 << QStringLiteral("Great 👍🏽👍🏽…");
    }
    void shownTextCutsAfterAWord()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(shownText(text, count), expected);
    }

    void uuids()
    {
        // The patterns fix the version digit (7 or 4) and the variant, whose digit is 8, 9, a or
        // b. The \z anchor also refuses a trailing line break, which $ would let pass.
        static const QRegularExpression v7(QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
        static const QRegularExpression v4(QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
        UuidIdGenerator generator(UuidVersion::v7);
        const QString first = generator.generate();
        const QString second = generator.generate();
        QVERIFY(first != second);
        QVERIFY2(v7.match(first).hasMatch(), qPrintable(first));
        QVERIFY(v4.match(UuidIdGenerator(UuidVersion::v4).generate()).hasMatch());
        // The time prefix: a later millisecond sorts after an earlier one.
        QVERIFY(UuidIdGenerator::v7(1'700'000'000'001) > UuidIdGenerator::v7(1'700'000'000'000));
        // The time fills the first 48 bits, most significant digit first. That is 12 hex digits,
        // or 13 characters with the hyphen, and it is why ids sort as text by their time.
        QCOMPARE(UuidIdGenerator::v7(0x0123456789AB).left(13), QStringLiteral("01234567-89ab"));
        // Moves the clock to a later millisecond, so that the order checked next follows from the
        // time prefix. For the two ids made back to back above, only a difference is expected.
        QThread::msleep(2);
        QVERIFY(generator.generate() > first);
    }

    void tmdbPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<QString>("expectedQuery");
        QTest::newRow("japanese") << QStringLiteral("movie/603") << QStringLiteral("ja") << QStringLiteral("/movie/603")
                                  << QStringLiteral("language=ja-JP");
        // A language without a known region adds no query at all, and neither does an empty one
        // further down.
        QTest::newRow("unknown language") << QStringLiteral("movie/603") << QStringLiteral("pt") << QStringLiteral("/movie/603") << QString();
        QTest::newRow("chinese") << QStringLiteral("tv/1399") << QStringLiteral("zh") << QStringLiteral("/tv/1399")
                                 << QStringLiteral("language=zh-CN");
        // The question mark and the hash stay characters of the path. The query holds just the
        // language, and no fragment appears.
        QTest::newRow("query smuggled") << QStringLiteral("movie/1?x=1#frag") << QStringLiteral("de")
                                        << QStringLiteral("/movie/1?x=1#frag") << QStringLiteral("language=de-DE");
        // Segments of two dots are dropped and not resolved. Resolving them would give "/admin"
        // and lose the "movie" part.
        QTest::newRow("climbing") << QStringLiteral("movie/../../../admin") << QStringLiteral("en")
                                  << QStringLiteral("/movie/admin") << QStringLiteral("language=en-US");
        QTest::newRow("backslash and percent") << QStringLiteral("movie/a\\b%2e") << QString()
                                               << QStringLiteral("/movie/a\\b%2e") << QString();
        // Leading slashes shrink to one. With two, the text after them would be read as a host
        // name when the link is parsed again.
        QTest::newRow("authority") << QStringLiteral("//evil.example/x") << QString() << QStringLiteral("/evil.example/x") << QString();
    }
    void tmdbPage()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        QFETCH(QString, expectedPath);
        QFETCH(QString, expectedQuery);
        const QUrl url = AppInfo::tmdbPage(path, language);
        const QUrl site = AppInfo::tmdbWebsite();
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), site.scheme());
        QCOMPARE(url.host(), site.host());
        QCOMPARE(url.port(), site.port());
        QCOMPARE(url.path(QUrl::FullyDecoded), expectedPath);
        QCOMPARE(url.query(QUrl::FullyDecoded), expectedQuery);
        QVERIFY(!url.hasFragment());
        // What a browser gets must parse back to the same place.
        const QUrl reparsed(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        QCOMPARE(reparsed.host(), site.host());
        QCOMPARE(reparsed.path(QUrl::FullyDecoded), expectedPath);
        // Normalizing would still resolve dot segments left in the path, as browsers do, so an
        // unchanged path shows that none remain.
        QCOMPARE(reparsed.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded), expectedPath);
    }

    // Both names are fixed to the Linux build, so the test has to run there.
    void deviceName()
    {
        QCOMPARE(AppInfo::deviceName(), QStringLiteral("Korvel \u00B7 Linux"));
        QCOMPARE(AppInfo::platformName(), QStringLiteral("linux"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file included next
// holds the code for Q_OBJECT, needed here because the class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(UtilitiesTest)
#include "tst_utilities.moc"

/*
 * Pins down how OrderedJson writes and reads JSON, down to the exact bytes, with QJsonDocument
 * brought in twice for comparison. Tests that take rows come in pairs: the slot ending in _data
 * fills a table, then the slot of the same name runs once per row and fetches the columns by name
 * and type, so both halves must change together. The writer tests build values in code, the parser
 * tests start from raw text, and the string round trip goes through both. Tests share no state, so
 * they can run alone or in any order.
 */
#include "core/json/json_date.h"
#include "core/json/ordered_json.h"

#include <QJsonDocument>
#include <limits>
#include <QtTest>

using namespace korvel;

class TestOrderedJson : public QObject {
    Q_OBJECT
private slots:
    // Replacing a key must not move it: "alpha" goes in second, is set again last, and is still
    // written second with the new value. A default-constructed OrderedJson is written as null.
    void writerKeepsInsertionOrder()
    {
        OrderedJson json = OrderedJson::object();
        json.insert(QStringLiteral("zeta"), 1);
        json.insert(QStringLiteral("alpha"), QStringLiteral("a"));
        json.insert(QStringLiteral("mid"), OrderedJson());
        json.insert(QStringLiteral("alpha"), QStringLiteral("b")); // replaced in place
        QCOMPARE(json.toCompactJson(), QByteArray(R"({"zeta":1,"alpha":"b","mid":null})"));
    }

    // Empty containers stay closed on one line at any depth, while filled ones put each entry on
    // its own line, two spaces deeper per level.
    void indentedFormHasNoFinalNewline()
    {
        OrderedJson inner = OrderedJson::array();
        inner.append(true).append(OrderedJson::object());
        OrderedJson json = OrderedJson::object();
        json.insert(QStringLiteral("a"), std::move(inner));
        json.insert(QStringLiteral("b"), OrderedJson::array());
        QCOMPARE(json.toIndentedJson(2), QByteArray("{\n  \"a\": [\n    true,\n    {}\n  ],\n  \"b\": []\n}"));
    }

    // Only the copy is changed, and both sides are then read: a must still hold 1, or the two
    // objects share storage that was not separated on write.
    void copiesDoNotShareChanges()
    {
        OrderedJson a = OrderedJson::object();
        a.insert(QStringLiteral("k"), 1);
        OrderedJson b = a;
        b.insert(QStringLiteral("k"), 2);
        QCOMPARE(a.value(u"k").integer(), std::optional<qint64>(1));
        QCOMPARE(b.value(u"k").integer(), std::optional<qint64>(2));
    }

    void stringsSurviveWriteAndParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslash") << QStringLiteral("say \"hi\" \\ o/");
        QTest::newRow("control characters") << QString::fromUtf16(u"a\u0001b\nc\td\u001f");
        QTest::newRow("emoji and rtl") << QString::fromUtf16(u"🎬 فيلم 👨‍👩‍👧");
        QTest::newRow("sql-ish") << QStringLiteral("100% _x_ '; DROP TABLE media_items; --");
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c");
    }
    void stringsSurviveWriteAndParse()
    {
        QFETCH(QString, text);
        OrderedJson json = OrderedJson::object();
        json.insert(QStringLiteral("t"), text);
        // Kept in one variable so that both readers below see the same bytes.
        const QByteArray written = json.toCompactJson();
        QCOMPARE(OrderedJson::parse(written).value(u"t").toString(), text);
        // Qt's reader agrees with ours.
        QCOMPARE(QJsonDocument::fromJson(written).object().value(QStringLiteral("t")).toString(), text);
    }

    // The exact bytes of a string: other devices and backup readers compare
    // and hash what was written.
    void stringsAreWrittenExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("Arrival ~ 2016") << QByteArray("\"Arrival ~ 2016\"");
        // A null QString, not merely an empty one: it must still be written as a pair of quotes
        // and not as null.
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("short escapes") << QStringLiteral("\b\f\n\r\t") << QByteArray("\"\\b\\f\\n\\r\\t\"");
        // The length is given because the text starts with U+0000, which would otherwise end it at
        // once. The five units are three controls, a space and x.
        QTest::newRow("other controls") << QString::fromUtf16(u"\u0000\u0001\u001f x", 5)
                                        << QByteArray("\"\\u0000\\u0001\\u001f x\"");
        QTest::newRow("delete and slash stay") << QString::fromUtf16(u"\u007f/") << QByteArray("\"\x7f/\"");
        // U+00E9 takes two bytes in UTF-8, U+2019 and U+2028 three each. All are written raw, not
        // as escapes.
        QTest::newRow("two and three bytes") << QString::fromUtf16(u"caf\u00e9 \u2019 \u2028")
                                             << QByteArray("\"caf\xc3\xa9 \xe2\x80\x99 \xe2\x80\xa8\"");
        // In UTF-16 this character is the pair d83c dfac. The writer has to join the two into one
        // code point before encoding it as four bytes.
        QTest::newRow("four bytes") << QString::fromUtf16(u"\U0001F3AC!") << QByteArray("\"\xf0\x9f\x8e\xac!\"");
        // Built as arrays of units because a string literal cannot name half a pair. There is no
        // terminating zero, hence the explicit lengths. A half without its partner has no valid
        // UTF-8 form, so it is expected as an escape.
        const char16_t lone[] = {u'a', 0xd83c, u' ', u'b', 0xdfac};
        QTest::newRow("lone surrogates") << QString::fromUtf16(lone, 5) << QByteArray("\"a\\ud83c b\\udfac\"");
        // Here the text ends where the partner would be, so the writer must check the length
        // before looking at the next unit.
        const char16_t last[] = {u'x', 0xd83c};
        QTest::newRow("surrogate at the end") << QString::fromUtf16(last, 2) << QByteArray("\"x\\ud83c\"");
        QTest::newRow("long mixed") << QString(300, u'a') + QString::fromUtf16(u"\u00e9\n") + QString(300, u'b')
                                    << QByteArray("\"" + QByteArray(300, 'a') + "\xc3\xa9\\n" + QByteArray(300, 'b') + "\"");
        // Texts that write far more bytes than they have characters.
        QTest::newRow("all two bytes") << QString(500, QChar(0xe9)) << "\"" + QByteArray("\xc3\xa9").repeated(500) + "\"";
        QTest::newRow("all short escapes") << QString(300, u'\n') << "\"" + QByteArray("\\n").repeated(300) + "\"";
        // The largest growth in the table: each character becomes six bytes, so 100 characters
        // give 602 with the quotes.
        QTest::newRow("all controls") << QString(100, QChar(1)) << "\"" + QByteArray("\\u0001").repeated(100) + "\"";
        QTest::newRow("all emoji") << QString::fromUtf16(u"\U0001F3AC").repeated(200)
                                   << "\"" + QByteArray("\xf0\x9f\x8e\xac").repeated(200) + "\"";
    }
    // Sends the same text down three routes that must agree: a string value, appendJsonString, and
    // an object key.
    void stringsAreWrittenExactly()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QCOMPARE(OrderedJson(text).toCompactJson(), written);
        // Starts with a bracket already in the buffer, to show that the text is added after
        // existing content and does not replace it.
        QByteArray appended("[");
        appendJsonString(appended, text);
        QCOMPARE(appended, "[" + written);
        OrderedJson object = OrderedJson::object();
        object.insert(text, 1);
        QCOMPARE(object.toCompactJson(), "{" + written + ":1}");
    }

    // The columns "integer" and "whole" differ on purpose. Whole asks only whether the number was
    // written without fraction or exponent; integer also needs it to fit in 64 bits. So 2020.0 is
    // neither, and 9223372036854775808 is whole but not an integer.
    void numbersKeepTheirKind_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("whole");
        constexpr double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("integer") << QByteArray("2020") << true << 2020.0 << true;
        QTest::newRow("negative") << QByteArray("-1") << true << -1.0 << true;
        QTest::newRow("fraction zero") << QByteArray("2020.0") << false << 2020.0 << false;
        QTest::newRow("exponent") << QByteArray("2e3") << false << 2000.0 << false;
        QTest::newRow("fraction") << QByteArray("7.5") << false << 7.5 << false;
        QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << false << 9223372036854775808.0 << true;
        // As a double this rounds up to 2^63, the same value as the row above, so only the integer
        // column tells the two apart.
        QTest::newRow("int64 max") << QByteArray("9223372036854775807") << true << 9223372036854775807.0 << true;
        // Beyond a double's range: still a number, so one such value never
        // makes a whole text unreadable.
        QTest::newRow("huge exponent") << QByteArray("1e400") << false << infinity << false;
        QTest::newRow("huge negative") << QByteArray("-1.5E+999999999999999999999") << false << -infinity << false;
        QTest::newRow("tiny") << QByteArray("1e-400") << false << 0.0 << false;
        // This is 1e-401 without an exponent, so the underflow to zero comes from the digits
        // alone.
        QTest::newRow("tiny by its fraction") << QByteArray("0." + QByteArray(400, '0') + "1") << false << 0.0 << false;
        QTest::newRow("huge by its digits") << QByteArray("1" + QByteArray(400, '0')) << false << infinity << true;
        QTest::newRow("huge fraction digits") << QByteArray("1" + QByteArray(400, '0') + ".5") << false << infinity << false;
        // Equals 1e306, which fits, although 1e310 would not: range has to be judged on the whole
        // number, not on the exponent alone.
        QTest::newRow("small mantissa, large exponent") << QByteArray("0.0001e310") << false << 1e306 << false;
    }
    void numbersKeepTheirKind()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, integer);
        QFETCH(double, value);
        QFETCH(bool, whole);
        // Copied out by value, since the parsed array is a temporary that is gone after this
        // statement.
        const OrderedJson json = OrderedJson::parse("[" + text + "]").elements()->front();
        QCOMPARE(json.isInteger(), integer);
        QCOMPARE(json.isNumber(), true);
        // QCOMPARE allows doubles a tiny relative difference and takes infinities of the same sign
        // as equal.
        QCOMPARE(json.toDouble(), value);
        QCOMPARE(json.isWholeNumber(), whole);
    }

    // Why this reader exists: Qt stores 2020.0 as the integer 2020.
    void qtLosesTheFraction()
    {
        const QJsonValue year = QJsonDocument::fromJson(R"({"y":2020.0})").object().value(QStringLiteral("y"));
        QCOMPARE(year.toVariant().typeId(), int(QMetaType::LongLong));
        QVERIFY(!OrderedJson::parse(R"({"y":2020.0})").value(u"y").isInteger());
    }

    // A repeated key keeps its first position but takes its last value, so b stays ahead of a and
    // becomes 3.
    void parseKeepsKeyOrderAndLastDuplicate()
    {
        const OrderedJson json = OrderedJson::parse(R"({"b":1,"a":2,"b":3})");
        QCOMPARE(json.members()->size(), size_t(2));
        QCOMPARE(json.members()->at(0).key, QStringLiteral("b"));
        QCOMPARE(json.members()->at(0).value.integer(), std::optional<qint64>(3));
        QCOMPARE(json.toCompactJson(), QByteArray(R"({"b":3,"a":2})"));
    }

    void largeObjectsWithDuplicates()
    {
        QByteArray text = "{";
        for (int i = 0; i < 40; ++i)
            text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        // The loop leaves a trailing comma, which this repeated key follows. The text thus names
        // 41 members, of which 40 remain, with k3 still at index 3.
        text += "\"k3\":99}";
        const OrderedJson json = OrderedJson::parse(text);
        QCOMPARE(json.members()->size(), size_t(40));
        QCOMPARE(json.value(u"k3").integer(), std::optional<qint64>(99));
        QCOMPARE(json.members()->at(3).key, QStringLiteral("k3"));
    }

    // The raw string passes the backslashes on to the parser, which must join the escapes d83c and
    // dfac into the single code point U+1F3AC.
    void surrogateEscapes()
    {
        QCOMPARE(OrderedJson::parse(R"(["\ud83c\udfac"])").elements()->front().toString(),
                 QString::fromUtf16(u"🎬"));
    }

    void rejectsInvalidText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("trailing text") << QByteArray("{} x");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("single quotes") << QByteArray("{'a':1}");
        QTest::newRow("leading zero") << QByteArray("[01]");
        QTest::newRow("bare dot") << QByteArray("[1.]");
        QTest::newRow("nan") << QByteArray("[NaN]");
        QTest::newRow("raw newline in string") << QByteArray("[\"a\nb\"]");
        QTest::newRow("bad escape") << QByteArray(R"(["\x"])");
        QTest::newRow("short unicode escape") << QByteArray(R"(["\u12"])");
        QTest::newRow("invalid utf-8") << QByteArray("[\"\xff\"]");
        // The bytes c0 af would decode to 2f, a slash that has a one-byte form; longer forms than
        // needed are refused.
        QTest::newRow("overlong utf-8") << QByteArray("[\"\xc0\xaf\"]");
        // These bytes would decode to U+D800, a surrogate, which UTF-8 may not carry.
        QTest::newRow("utf-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
        QTest::newRow("truncated utf-8") << QByteArray("[\"\xe2\x82\"]");
        QTest::newRow("unterminated") << QByteArray("{\"a\":\"b");
        // The brackets balance, so depth is the sole reason to refuse this text. With the 500
        // levels accepted further down, the limit must lie from 500 to 599.
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']');
    }
    void rejectsInvalidText()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(FormatException, OrderedJson::parse(text));
    }

    void acceptsDeepButBoundedNesting()
    {
        const QByteArray text = QByteArray(500, '[') + QByteArray(500, ']');
        QVERIFY(OrderedJson::parse(text).isArray());
    }
};

QTEST_GUILESS_MAIN(TestOrderedJson)
#include "tst_ordered_json.moc"

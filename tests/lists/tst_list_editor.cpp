/*
 * Drives the editor's state directly, without a view: a test begins with an icon, makes choices or
 * types custom text, then reads back the chosen emoji, the custom one and the error flag. The
 * emoji constants are built from several code points where possible, so that code cutting by code
 * point or UTF-16 unit would fail. The name tests use two static parts that need no state object:
 * the check for blank names and the range of text to cut after a paste.
 */
#include "features/library/presentation/text_length_limit.h"
#include "features/lists/presentation/list_editor.h"

#include <QtTest>

using namespace korvel;

namespace {
const QString rocket = QStringLiteral("\U0001F680");
// A base emoji and a skin tone modifier: two code points, four UTF-16 units, one user-perceived
// character.
const QString thumbsUpMedium = QStringLiteral("\U0001F44D\U0001F3FD");
// Three emoji held together by two U+200D joiners: five code points, eight UTF-16 units, still one
// character. Cutting at a joiner would leave a smaller family or a single person.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
// Two regional indicators that make a flag only as a pair, so a run of flags may be cut only after
// an even number of them.
const QString germanFlag = QStringLiteral("\U0001F1E9\U0001F1EA");
const QString keycapOne = QStringLiteral("1\uFE0F\u20E3");
const QString detective = QStringLiteral("\U0001F575\uFE0F");
const QString pumpkin = QStringLiteral("\U0001F383");

QString repeat(const QString &cluster, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += cluster;
    return text;
}
} // namespace

// The list editor: the icon choice and the name's limit of 60 user-perceived
// characters.
class TestListEditor : public QObject {
    Q_OBJECT

private slots:
    void paletteHasSixteenEmojiInOrder()
    {
        const QStringList &palette = ListEditorState::paletteEmoji();
        QCOMPARE(palette.size(), 16);
        QCOMPARE(palette.first(), QStringLiteral("\u2B50"));
        // The comparison is exact, so the U+FE0F selector is part of the palette's entry; the bare
        // code point would not match.
        QCOMPARE(palette.at(8), detective);
        QCOMPARE(palette.at(11), QStringLiteral("\u2694\uFE0F"));
        QCOMPARE(palette.last(), QStringLiteral("\U0001F38C"));
    }

    void customTextKeepsTheEmojiItEndsIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("invalid");
        // An emoji of the palette counts as a palette choice even when typed: it becomes the
        // chosen one, while the custom emoji stays empty.
        QTest::newRow("pasted text ending with the palette's rocket")
            << QStringLiteral("Off to space ") + rocket << rocket << rocket << QString() << false;
        // The emoji must be at the end. Here the text ends in a letter, so it is left whole for
        // the user to correct, nothing is chosen and the error shows.
        QTest::newRow("ends with a letter") << rocket + QStringLiteral("a") << rocket + QStringLiteral("a") << QString()
                                            << QString() << true;
        QTest::newRow("skin tone stays whole") << QStringLiteral("x") + thumbsUpMedium << thumbsUpMedium
                                               << thumbsUpMedium << thumbsUpMedium << false;
        QTest::newRow("joined family stays whole") << family << family << family << family << false;
        QTest::newRow("flag of two regional indicators") << germanFlag << germanFlag << germanFlag << germanFlag << false;
        QTest::newRow("keycap sequence") << keycapOne << keycapOne << keycapOne << keycapOne << false;
        QTest::newRow("the last of several") << pumpkin + rocket << rocket << rocket << QString() << false;
        QTest::newRow("palette emoji with its selector") << detective << detective << detective << QString() << false;
        // With nothing chosen before, empty text leaves both emoji empty and is no error;
        // invalidTextLeavesTheChoiceAsItWas covers the case with an earlier choice.
        QTest::newRow("empty clears the error only") << QString() << QString() << QString() << QString() << false;
    }
    void customTextKeepsTheEmojiItEndsIn()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, chosen);
        QFETCH(QString, custom);
        QFETCH(bool, invalid);
        ListEditorState state;
        state.begin(QString());
        state.chooseCustom();
        // The return value is the text the field is to hold from now on, which may be shorter than
        // what was typed.
        QCOMPARE(state.customTextEdited(typed), kept);
        QCOMPARE(state.chosen(), chosen);
        QCOMPARE(state.custom(), custom);
        QCOMPARE(state.customInvalid(), invalid);
    }

    void invalidTextLeavesTheChoiceAsItWas()
    {
        ListEditorState state;
        state.begin(QStringLiteral("\U0001F37F"));
        state.chooseCustom();
        QCOMPARE(state.customTextEdited(pumpkin), pumpkin);
        // The trailing "!" makes the text invalid, yet the pumpkin accepted one step earlier stays
        // chosen.
        QCOMPARE(state.customTextEdited(pumpkin + QStringLiteral("!")), pumpkin + QStringLiteral("!"));
        QVERIFY(state.customInvalid());
        QCOMPARE(state.chosen(), pumpkin);
        // Emptying the field takes back the error but not the choice: the pumpkin is still chosen
        // afterwards.
        QCOMPARE(state.customTextEdited(QString()), QString());
        QVERIFY(!state.customInvalid());
        QCOMPARE(state.chosen(), pumpkin);
    }

    void startsFromTheEditedListsIcon_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("custom");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("from the palette") << rocket << QString();
        QTest::newRow("of the user's own") << pumpkin << pumpkin;
    }
    void startsFromTheEditedListsIcon()
    {
        QFETCH(QString, icon);
        QFETCH(QString, custom);
        ListEditorState state;
        state.begin(icon);
        QCOMPARE(state.chosen(), icon);
        QCOMPARE(state.custom(), custom);
        // Even a list with an emoji of the user's own starts with the field closed; only
        // chooseCustom opens it here.
        QVERIFY(!state.customOpen());
    }

    void choices()
    {
        ListEditorState state;
        state.begin(pumpkin);
        state.choosePalette(rocket);
        QCOMPARE(state.chosen(), rocket);
        // Only the palette's emoji are palette choices.
        state.choosePalette(QStringLiteral("x"));
        QCOMPARE(state.chosen(), rocket);
        state.chooseCustom();
        QVERIFY(state.customOpen());
        // Choosing the rocket did not drop the pumpkin the state began with, so going back to the
        // custom choice picks it again.
        QCOMPARE(state.chosen(), pumpkin);
        state.chooseNone();
        QCOMPARE(state.chosen(), QString());
        // Without a custom emoji, the custom choice only opens the field.
        ListEditorState plain;
        plain.begin(QString());
        plain.chooseCustom();
        QVERIFY(plain.customOpen());
        QCOMPARE(plain.chosen(), QString());
    }

    void blankNamesAreNoNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral(" \t\n ") << false;
        // Blank means any Unicode space, not just the ASCII ones: these are U+00A0 and the em
        // space U+2003.
        QTest::newRow("no-break spaces") << QStringLiteral("\u00A0\u2003") << false;
        QTest::newRow("one emoji") << rocket << true;
        QTest::newRow("word in blanks") << QStringLiteral("  Heist ") << true;
    }
    void blankNamesAreNoNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(ListEditorState::isValidName(name), valid);
    }

    // What a paste into a name of `before` keeps, at the editor's limit.
    void nameLimitCountsUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result");
        // One short of the limit, so that the pasted text decides whether the 60th character fits.
        const QString fiftyNine = repeat(QStringLiteral("a"), 59);
        // By code points this would be 59 + 2 = 61 and too long; by user-perceived characters it
        // is 60, and nothing is cut.
        QTest::newRow("an emoji with a modifier is the 60th")
            << fiftyNine << thumbsUpMedium << fiftyNine + thumbsUpMedium;
        QTest::newRow("a joined family is one") << fiftyNine << family << fiftyNine + family;
        QTest::newRow("a flag is one") << fiftyNine << germanFlag << fiftyNine + germanFlag;
        // The rocket is already the 60th character, so the flag goes as a whole and the name stays
        // as it was before the paste.
        QTest::newRow("the 61st is refused") << fiftyNine + rocket << germanFlag << fiftyNine + rocket;
        // 61 flags are 244 UTF-16 units; the cut has to fall at unit 240, between two flags.
        QTest::newRow("sixty flags fit, the rest is cut")
            << QString() << repeat(germanFlag, 61) << repeat(germanFlag, 60);
        QTest::newRow("120 UTF-16 units of families") << QString() << repeat(family, 60) << repeat(family, 60);
        QTest::newRow("61 letters stop at 60")
            << QString() << repeat(QStringLiteral("é"), 61) << repeat(QStringLiteral("é"), 60);
    }
    void nameLimitCountsUserPerceivedCharacters()
    {
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, result);
        const QString after = before + pasted;
        // The excess is a range in `after`, with its end exclusive. Removing it must give the
        // expected name; when everything fits, start and end are equal and nothing is removed.
        const TextLengthLimit::Excess excess =
            TextLengthLimit::excessOf(before, after, ListEditorState::nameLimit);
        QString kept = after;
        kept.remove(excess.start, excess.end - excess.start);
        QCOMPARE(kept, result);
    }
};

QTEST_MAIN(TestListEditor)
#include "tst_list_editor.moc"

/*
 * Checks that a keyed list model moves from one list of rows to another through exact or few
 * signals, never a reset. Tests fill a FakeModel, attach a Recorder, hand over the next list and
 * compare both the model and the Recorder's replayed copy with it. Short lists are expected to be
 * applied before replaceRows returns, while long ones are compared on the thread pool and have to
 * be waited for. Fixed cases pin down single signals, and seeded random edits cover combinations
 * that nobody listed.
 */
#include "features/library/presentation/keyed_list_model.h"
#include "support/pool_hold.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace korvel;
using korvel::test::PoolHold;

namespace {

// Equality covers key and value, so comparing two lists also catches a row with the right key but
// stale content.
struct Fake {
    QString key;
    int value = 0;
    friend bool operator==(const Fake &, const Fake &) = default;
};

class FakeModel final : public KeyedListModel<Fake> {
public:
    FakeModel()
        : KeyedListModel([](const Fake &item) { return item.key; })
    {
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // The index is checked first because rowAt needs a real row.
        const Fake &item = rowAt(index.row());
        if (role == Qt::DisplayRole)
            return item.key;
        // The value is exposed under its own role, so a content change is visible through data()
        // and not only through rows().
        return role == Qt::UserRole ? QVariant(item.value) : QVariant();
    }
};

// "abc" gives a, b, c with value 0; "b1" style is not needed: contents are
// changed through the value map.
QList<Fake> fakes(const QString &keys, const QHash<QChar, int> &values = {})
{
    QList<Fake> items;
    // One row per letter, in order. A letter absent from the map gets 0, so fakes("ab", {b: 1})
    // gives a with 0 and b with 1.
    for (const QChar key : keys)
        items.append({QString(key), values.value(key, 0)});
    return items;
}

// The offset shifts the keys: numbered(200, 1000) gives "1000" to "1199", which shares no key with
// numbered(300).
QList<Fake> numbered(int count, int offset = 0)
{
    QList<Fake> items;
    for (int i = 0; i < count; ++i)
        items.append({QString::number(i + offset), 0});
    return items;
}

// Writes every structural and content signal as a line, and keeps a shadow
// copy of the rows built only from the signals: when the signals are right,
// the shadow ends equal to the model.
class Recorder : public QObject {
public:
    // The shadow starts from the rows the model has now, so a Recorder must be made after the
    // starting list has arrived and before the change to be watched.
    explicit Recorder(FakeModel &model)
        : model_(model)
        , shadow_(model.rows())
    {
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
            // Ascending order matters: each row is inserted at its own final index, after the ones
            // before it are in place. The content is read from the model, which already holds the
            // new rows when this signal arrives.
            for (int row = first; row <= last; ++row)
                shadow_.insert(row, model_.rowAt(row));
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
            shadow_.remove(first, last - first + 1);
        });
        // Qt gives the destination as the row to insert before, counted while the moved row is
        // still in place, whereas QList::move wants the final index. Moving the first of five rows
        // to the end arrives as 0->5 and becomes move(0, 4); 4->0 needs no correction.
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                    log << QStringLiteral("move %1->%2").arg(first).arg(destination);
                    QCOMPARE_EQ(first, last);
                    shadow_.move(first, destination > first ? destination - 1 : destination);
                });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    log << QStringLiteral("change %1-%2").arg(topLeft.row()).arg(bottomRight.row());
                    // Whole rows are copied, key included, so the replay also holds when a row is
                    // overwritten in place with a different item.
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        shadow_[row] = model_.rowAt(row);
                });
        // Resets and layout changes are logged but not replayed, so tests have to look for them in
        // the log.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
        connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { log << QStringLiteral("layout"); });
    }

    const QList<Fake> &shadow() const { return shadow_; }
    QStringList log;

private:
    FakeModel &model_;
    QList<Fake> shadow_;
};

// `count` random edits of `items`: insertions of new keys (numbered from
// `nextKey` on), removals, moves and changed contents.
void randomEdits(QList<Fake> &items, int count, QRandomGenerator &random, int &nextKey)
{
    // The count is an upper limit on real changes: removing from an empty list, or moving a row
    // onto itself, does nothing.
    for (int e = 0; e < count; ++e) {
        switch (random.bounded(4)) {
        case 0:
            // The added 1 allows an insert at the end and keeps the range valid for an empty list.
            // Because nextKey only grows, a removed key is not handed out again.
            items.insert(random.bounded(items.size() + 1), {QString::number(nextKey++), 0});
            break;
        case 1:
            if (!items.isEmpty())
                items.removeAt(random.bounded(items.size()));
            break;
        case 2:
            if (items.size() > 1)
                items.move(random.bounded(items.size()), random.bounded(items.size()));
            break;
        default:
            if (!items.isEmpty())
                items[random.bounded(items.size())].value += 1;
            break;
        }
    }
}

// The comma after each key keeps lists apart that would otherwise read the same: "1", "12" gives
// "1,12," while "11", "2" gives "11,2,".
QString keysOf(const QList<Fake> &items)
{
    QString keys;
    for (const Fake &item : items)
        keys += item.key + QLatin1Char(',');
    return keys;
}

} // namespace

class TestKeyedListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smallChangesGiveExactSignals_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("changedKeys"); // keys whose content changes
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing") << "abc" << "abc" << "" << QStringList{};
        QTest::newRow("one content") << "abc" << "abc" << "b" << QStringList{"change 1-1"};
        // The unchanged c at row 2 splits the changes into two runs.
        QTest::newRow("two content runs") << "abcde" << "abcde" << "abd"
                                          << QStringList{"change 0-1", "change 3-3"};
        QTest::newRow("remove one") << "abcde" << "abde" << "" << QStringList{"remove 2-2"};
        // Removing e at row 4 first leaves b and c at rows 1-2; from the front, the later row
        // numbers would shift.
        QTest::newRow("remove runs from the end")
            << "abcdef" << "adf" << "" << QStringList{"remove 4-4", "remove 1-2"};
        QTest::newRow("remove all") << "abc" << "" << "" << QStringList{"remove 0-2"};
        QTest::newRow("insert into empty") << "" << "ab" << "" << QStringList{"insert 0-1"};
        // Inserts run from the front, so their numbers are final positions: b goes to row 1,
        // giving "abce", then d and f go to rows 3-4.
        QTest::newRow("insert runs") << "ace" << "abcdfe" << "" << QStringList{"insert 1-1", "insert 3-4"};
        QTest::newRow("last to front") << "abcde" << "eabcd" << "" << QStringList{"move 4->0"};
        QTest::newRow("first to end") << "abcde" << "bcdea" << "" << QStringList{"move 0->5"};
        // The move comes before the change, so the change names the new row 0, not the old row 2.
        QTest::newRow("edited title to the top")
            << "abcde" << "cabde" << "c" << QStringList{"move 2->0", "change 0-0"};
        QTest::newRow("swap neighbours") << "abcd" << "acbd" << "" << QStringList{"move 1->3"};
        // Step by step: without c and a the rows are "bdef", moving f from 3 to 0 gives "fbde",
        // and inserting x at row 1 gives "fxbde".
        QTest::newRow("remove, move and insert")
            << "abcdef" << "fxbde" << "" << QStringList{"remove 2-2", "remove 0-0", "move 3->0", "insert 1-1"};
    }

    void smallChangesGiveExactSignals()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, changedKeys);
        QFETCH(QStringList, expected);

        FakeModel model;
        model.replaceRows(fakes(before));
        // The tester checks the model's own consistency as signals arrive and reports problems as
        // test failures. It is attached after the first fill, as is the Recorder.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder recorder(model);
        QHash<QChar, int> values;
        for (const QChar key : changedKeys)
            values.insert(key, 1);
        const QList<Fake> next = fakes(after, values);

        // There is no waiting here: the log is read straight after the call, so a short list must
        // be applied synchronously.
        model.replaceRows(next);

        QCOMPARE(recorder.log, expected);
        QCOMPARE(model.rows(), next);
        QCOMPARE(recorder.shadow(), next);
    }

    // Many changes at once are written in place: a few signals, never a
    // reset or a layout change, and the rows end as given.
    void manyChangesStayCheap_data()
    {
        QTest::addColumn<QList<Fake>>("before");
        QTest::addColumn<QList<Fake>>("after");
        QTest::addColumn<int>("maxSignals");

        QList<Fake> reversed = numbered(500);
        std::reverse(reversed.begin(), reversed.end());
        // With a single signal allowed and no reset or layout change, reversing 500 rows only fits
        // as one change signal over rows overwritten in place.
        QTest::newRow("re-sort") << numbered(500) << reversed << 1;

        QList<Fake> everyOther;
        for (int i = 0; i < 500; i += 2)
            everyOther.append({QString::number(i), 0});
        // From 500 rows to 250, two signals leave room for one change of contents and one removal
        // of the surplus rows.
        QTest::newRow("filter to every other") << numbered(500) << everyOther << 2;
        QTest::newRow("filter cleared") << everyOther << numbered(500) << 2;
        QTest::newRow("all new") << numbered(300) << numbered(200, 1000) << 2;
    }

    void manyChangesStayCheap()
    {
        QFETCH(QList<Fake>, before);
        QFETCH(QList<Fake>, after);
        QFETCH(int, maxSignals);

        FakeModel model;
        model.replaceRows(before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder recorder(model);

        model.replaceRows(after);

        QVERIFY2(recorder.log.size() <= maxSignals, qPrintable(recorder.log.join(u"; ")));
        QVERIFY(!recorder.log.contains(QStringLiteral("reset")));
        QVERIFY(!recorder.log.contains(QStringLiteral("layout")));
        // Keys are compared first, as one string; the shadow check below then covers the values
        // too.
        QCOMPARE(keysOf(model.rows()), keysOf(after));
        QCOMPARE(recorder.shadow(), after);
    }

    // The second "a" is dropped with its value 3, so b stays at row 1. An unknown key gives -1.
    void repeatedKeysKeepTheFirst()
    {
        FakeModel model;
        model.replaceRows({{"a", 1}, {"b", 2}, {"a", 3}});
        QCOMPARE(model.rows(), (QList<Fake>{{"a", 1}, {"b", 2}}));
        QCOMPARE(model.rowOfKey("b"), 1);
        QCOMPARE(model.rowOfKey("z"), -1);
    }

    // Random edits of every kind: whatever path is taken, the signals
    // alone rebuild the new list.
    void randomEditsReplayFromSignals()
    {
        // A fixed seed makes a failing sequence repeat on the next run.
        QRandomGenerator random(20240305);
        FakeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int nextKey = 0;
        QList<Fake> current;
        for (int round = 0; round < 400; ++round) {
            QList<Fake> next = current;
            // The upper bound is exclusive: every tenth round makes 1 to 119 edits and the others
            // 1 to 5, so both small and large differences are tried.
            const int edits = int(random.bounded(1, round % 10 == 0 ? 120 : 6));
            randomEdits(next, edits, random, nextKey);
            Recorder recorder(model);
            model.replaceRows(next);
            QCOMPARE(model.rows(), next);
            QCOMPARE(recorder.shadow(), next);
            QVERIFY(!recorder.log.contains(QStringLiteral("reset")));
            // A failure inside the Recorder's slot or the model tester does not return from this
            // function, so it is checked here to stop before later rounds bury the cause.
            if (QTest::currentTestFailed())
                return;
            current = next;
        }
    }

    // A long list is compared on the thread pool: until that is done the
    // rows show the list before; then signals that replay the change bring
    // them to the new list, whichever way it changed.
    void longListsAreComparedOffTheUiThread_data()
    {
        QTest::addColumn<QList<Fake>>("before");
        QTest::addColumn<QList<Fake>>("after");

        const QList<Fake> base = numbered(3000);
        QList<Fake> edited = base;
        // Key "1700" both moves to row 0 and changes its value, so one item needs two kinds of
        // update.
        Fake moved = edited.takeAt(1700);
        moved.value = 1;
        edited.prepend(moved);
        QTest::newRow("one edited to the top") << base << edited;
        QList<Fake> removed = base;
        removed.removeAt(10);
        QTest::newRow("one removed") << base << removed;
        QList<Fake> contents = base;
        // Changes rows 0, 7, 14 and so on, 429 separate runs. The test allows 8 signals, so the
        // runs have to be merged.
        for (qsizetype i = 0; i < contents.size(); i += 7)
            contents[i].value = 2;
        QTest::newRow("contents of many") << base << contents;
        QList<Fake> reversed = base;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("re-sort") << base << reversed;
        QList<Fake> everyOther;
        // Half the rows go and the remaining 1500 get value 3, so position and content differ
        // together. The "filter cleared" row runs the same pair backwards.
        for (qsizetype i = 0; i < base.size(); i += 2)
            everyOther.append({base.at(i).key, 3});
        QTest::newRow("filtered, contents changed") << base << everyOther;
        QTest::newRow("filter cleared") << everyOther << base;
        QTest::newRow("all new") << base << numbered(2000, 5000);
        QTest::newRow("from none") << QList<Fake>() << base;
        QTest::newRow("to none") << base << QList<Fake>();
    }

    void longListsAreComparedOffTheUiThread()
    {
        QFETCH(QList<Fake>, before);
        QFETCH(QList<Fake>, after);

        FakeModel model;
        model.replaceRows(before);
        // The first fill may also go through the pool, so it has to arrive before anything starts
        // recording.
        QTRY_COMPARE(model.rows(), before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder recorder(model);
        {
            // The hold lasts until the closing brace, so the two checks inside it do not depend on
            // how fast the pool is.
            PoolHold hold;
            model.replaceRows(after);
            QCOMPARE(model.rows(), before);
            QVERIFY(recorder.log.isEmpty());
        }
        QTRY_COMPARE(model.rows(), after);
        QCOMPARE(recorder.shadow(), after);
        QVERIFY(!recorder.log.contains(QStringLiteral("reset")));
        QVERIFY(!recorder.log.contains(QStringLiteral("layout")));
        QVERIFY2(recorder.log.size() <= 8, qPrintable(recorder.log.join(u"; ")));
    }

    // Lists given while one is compared wait for it, short ones too: the
    // rows end as the newest list, never overtaken by an older one.
    void theNewestListGivenWhileComparingWins()
    {
        FakeModel model;
        model.replaceRows(numbered(3000));
        QTRY_COMPARE(model.rowCount(), 3000);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder recorder(model);
        QList<int> counts;
        // Notes the row count after each insert or removal, so a 2000-row list that was shown even
        // briefly would leave a 2000 behind.
        const auto count = [&] { counts << model.rowCount(); };
        connect(&model, &QAbstractItemModel::rowsInserted, &model, count);
        connect(&model, &QAbstractItemModel::rowsRemoved, &model, count);
        {
            PoolHold hold;
            model.replaceRows(numbered(2500, 10'000));
            model.replaceRows(numbered(2000, 20'000));
            // This list is short enough to be applied at once on an idle model, but here it has to
            // queue: the count below is still 3000.
            model.replaceRows(fakes("abc"));
            QCOMPARE(model.rowCount(), 3000);
        }
        QTRY_COMPARE(model.rows(), fakes("abc"));
        QCOMPARE(recorder.shadow(), fakes("abc"));
        // The list given in between, superseded before its turn, was never shown.
        QVERIFY2(!counts.contains(2000), qPrintable(recorder.log.join(u"; ")));
    }

    // Random edits of a long list, some given while the one before is still
    // compared: the signals alone rebuild every list that is shown.
    void randomLongEditsReplayFromSignals()
    {
        QRandomGenerator random(20240306);
        FakeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int nextKey = 0;
        QList<Fake> current;
        for (int i = 0; i < 1500; ++i)
            current.append({QString::number(nextKey++), 0});
        model.replaceRows(current);
        QTRY_COMPARE(model.rows(), current);
        for (int round = 0; round < 40; ++round) {
            Recorder recorder(model);
            QList<Fake> next = current;
            // Every fourth round hands over two lists without waiting in between. The second
            // builds on the first, so next ends as the one the model must settle on.
            const int lists = round % 4 == 0 ? 2 : 1;
            for (int list = 0; list < lists; ++list) {
                const int edits = int(random.bounded(1, round % 5 == 0 ? 200 : 6));
                randomEdits(next, edits, random, nextKey);
                model.replaceRows(next);
            }
            QTRY_COMPARE(model.rows(), next);
            QCOMPARE(recorder.shadow(), next);
            QVERIFY(!recorder.log.contains(QStringLiteral("reset")));
            if (QTest::currentTestFailed())
                return;
            current = next;
        }
    }

    // A model that goes while the pool compares for it: the comparison ends
    // on its own and nothing reaches the model.
    void aModelGoneWhileComparingIsLeftAlone()
    {
        auto model = std::make_unique<FakeModel>();
        model->replaceRows(numbered(3000));
        QTRY_COMPARE(model->rowCount(), 3000);
        {
            PoolHold hold;
            // Keys "7" to "3006" replace "0" to "2999", so there is a real difference to work out
            // when the model goes.
            model->replaceRows(numbered(3000, 7));
            // Destroyed while the hold is still in force, so the model is gone before the pool is
            // released.
            model.reset();
        }
        // Waits for the pool, then runs pending events, so that a result posted to the destroyed
        // model would surface inside this test.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10'000));
        QCoreApplication::processEvents();
    }
};

// No window is needed, but the application object is: the waiting checks run its event loop to
// receive results from the pool.
QTEST_GUILESS_MAIN(TestKeyedListModel)
#include "tst_keyed_list_model.moc"

#include "features/library/presentation/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace korvel;

namespace {

struct Fake {
    QString key;
    int value = 0;
    friend bool operator==(const Fake &, const Fake &) = default;
};

class FakeModel final : public KeyedListModel<Fake> {
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Fake &item = rowAt(index.row());
        if (role == Qt::DisplayRole)
            return item.key;
        return role == Qt::UserRole ? QVariant(item.value) : QVariant();
    }

protected:
    QString keyOf(const Fake &item) const override { return item.key; }
};

// "abc" gives a, b, c with value 0; "b1" style is not needed: contents are
// changed through the value map.
QList<Fake> fakes(const QString &keys, const QHash<QChar, int> &values = {})
{
    QList<Fake> items;
    for (const QChar key : keys)
        items.append({QString(key), values.value(key, 0)});
    return items;
}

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
    explicit Recorder(FakeModel &model)
        : model_(model)
        , shadow_(model.rows())
    {
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
            for (int row = first; row <= last; ++row)
                shadow_.insert(row, model_.rowAt(row));
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
            shadow_.remove(first, last - first + 1);
        });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                    log << QStringLiteral("move %1->%2").arg(first).arg(destination);
                    QCOMPARE_EQ(first, last);
                    shadow_.move(first, destination > first ? destination - 1 : destination);
                });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    log << QStringLiteral("change %1-%2").arg(topLeft.row()).arg(bottomRight.row());
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        shadow_[row] = model_.rowAt(row);
                });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
        connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { log << QStringLiteral("layout"); });
    }

    const QList<Fake> &shadow() const { return shadow_; }
    QStringList log;

private:
    FakeModel &model_;
    QList<Fake> shadow_;
};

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
        QTest::newRow("two content runs") << "abcde" << "abcde" << "abd"
                                          << QStringList{"change 0-1", "change 3-3"};
        QTest::newRow("remove one") << "abcde" << "abde" << "" << QStringList{"remove 2-2"};
        QTest::newRow("remove runs from the end")
            << "abcdef" << "adf" << "" << QStringList{"remove 4-4", "remove 1-2"};
        QTest::newRow("remove all") << "abc" << "" << "" << QStringList{"remove 0-2"};
        QTest::newRow("insert into empty") << "" << "ab" << "" << QStringList{"insert 0-1"};
        QTest::newRow("insert runs") << "ace" << "abcdfe" << "" << QStringList{"insert 1-1", "insert 3-4"};
        QTest::newRow("last to front") << "abcde" << "eabcd" << "" << QStringList{"move 4->0"};
        QTest::newRow("first to end") << "abcde" << "bcdea" << "" << QStringList{"move 0->5"};
        QTest::newRow("edited title to the top")
            << "abcde" << "cabde" << "c" << QStringList{"move 2->0", "change 0-0"};
        QTest::newRow("swap neighbours") << "abcd" << "acbd" << "" << QStringList{"move 1->3"};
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
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Recorder recorder(model);
        QHash<QChar, int> values;
        for (const QChar key : changedKeys)
            values.insert(key, 1);
        const QList<Fake> next = fakes(after, values);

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
        QTest::newRow("re-sort") << numbered(500) << reversed << 1;

        QList<Fake> everyOther;
        for (int i = 0; i < 500; i += 2)
            everyOther.append({QString::number(i), 0});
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
        QCOMPARE(keysOf(model.rows()), keysOf(after));
        QCOMPARE(recorder.shadow(), after);
    }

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
        QRandomGenerator random(20240305);
        FakeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int nextKey = 0;
        QList<Fake> current;
        for (int round = 0; round < 400; ++round) {
            QList<Fake> next = current;
            const int edits = int(random.bounded(1, round % 10 == 0 ? 120 : 6));
            for (int e = 0; e < edits; ++e) {
                switch (random.bounded(4)) {
                case 0:
                    next.insert(random.bounded(next.size() + 1), {QString::number(nextKey++), 0});
                    break;
                case 1:
                    if (!next.isEmpty())
                        next.removeAt(random.bounded(next.size()));
                    break;
                case 2:
                    if (next.size() > 1)
                        next.move(random.bounded(next.size()), random.bounded(next.size()));
                    break;
                default:
                    if (!next.isEmpty())
                        next[random.bounded(next.size())].value += 1;
                    break;
                }
            }
            Recorder recorder(model);
            model.replaceRows(next);
            QCOMPARE(model.rows(), next);
            QCOMPARE(recorder.shadow(), next);
            QVERIFY(!recorder.log.contains(QStringLiteral("reset")));
            if (QTest::currentTestFailed())
                return;
            current = next;
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyedListModel)
#include "tst_keyed_list_model.moc"

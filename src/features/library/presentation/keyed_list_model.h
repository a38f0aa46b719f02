#pragma once

#include "core/async/release_off_thread.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

// A list model whose rows carry a key and that follows a new list by diff:
// rows that went are removed, rows that came are inserted, rows whose
// position changed are moved and rows whose content changed report
// dataChanged. It never resets, so views keep their delegates and scroll
// position while a long list updates.
//
// A few structural changes (one title edited and moved to the top, one
// removed) are applied one by one, so views can animate them. When a new
// list would need many (a re-sort, a new filter), the rows are instead
// rewritten in place and only the length difference is inserted or removed at
// the end: a handful of signals, whatever the size of the list.
//
// Comparing two long lists takes the UI thread tens of milliseconds (ten
// thousand titles): a list longer than rowsComparedHere is compared on the
// thread pool and the rows change once that is done; until then they show
// the list before. Lists given meanwhile, short ones too, wait for it, and
// only the newest of them follows.
//
// `T` needs `operator==`, safe to call on any thread; the subclass gives
// the function that says which text is a row's key.
template <class T>
class KeyedListModel : public QAbstractListModel {
public:
    // A row's key: a plain function, which the pool calls too.
    using KeyOf = QString (*)(const T &);

    // Structural changes (removed runs, inserted runs, moves) above which a
    // new list is written in place.
    static constexpr qsizetype maxStructuralChanges = 64;
    // Each structural change moves up to every row once: a long list takes
    // fewer of them (this many row moves in all) before it is written in place.
    static constexpr qsizetype structuralRowBudget = 64'000;
    // Longer lists are compared on the thread pool.
    static constexpr qsizetype rowsComparedHere = 1'000;
    // More runs of changed rows than this are reported as one.
    static constexpr qsizetype maxChangedRuns = 64;

    explicit KeyedListModel(KeyOf keyOf, QObject *parent = nullptr)
        : QAbstractListModel(parent)
        , keyOf_(keyOf)
    {
        QObject::connect(&planning_, &QFutureWatcherBase::finished, this, [this] { compared(); });
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    const QList<T> &rows() const { return rows_; }
    const T &rowAt(int row) const { return rows_.at(row); }

    // The row of the first item with `key`, or -1.
    int rowOfKey(const QString &key) const
    {
        for (qsizetype i = 0; i < rows_.size(); ++i) {
            if (keyOf_(rows_.at(i)) == key)
                return int(i);
        }
        return -1;
    }

    // Makes the rows equal to `next`: at once for short lists, once the pool
    // has compared them for long ones (see above). Items whose key already
    // occurred earlier in `next` are left out: a key names one row.
    void replaceRows(QList<T> next)
    {
        if (comparing_) {
            waiting_ = std::move(next);
            return;
        }
        if (std::max(rows_.size(), next.size()) <= rowsComparedHere) {
            apply(plan(rows_, std::move(next), keyOf_));
            return;
        }
        compareOnPool(std::move(next));
    }

    // Whether a new list is still being compared; the rows show the one
    // before until it is done.
    bool isUpdating() const { return comparing_; }

private:
    struct Run {
        qsizetype first = 0;
        qsizetype last = 0;
    };
    struct Step {
        enum class Kind { remove, move, insert } kind;
        // remove and insert: the rows first..last; move: the row `first`
        // goes before the row `last` (numbered before the move).
        qsizetype first = 0;
        qsizetype last = 0;
    };
    // How the rows become `next`, worked out from keys and contents alone,
    // so that it can be worked out on any thread.
    struct Plan {
        enum class Kind { contents, structural, rewrite } kind = Kind::contents;
        QList<T> next;
        // rewrite: the rows while the length changes, as many as the
        // shorter list has: those of the current list when it shrinks (the
        // rows beyond go first), those of `next` when it grows (the rows
        // beyond come last).
        QList<T> interim;
        std::vector<Step> steps;
        // Rows whose content changes, numbered as in `next`.
        std::vector<Run> changed;
    };

    static QStringList keysOf(const QList<T> &items, KeyOf keyOf)
    {
        QStringList keys;
        keys.reserve(items.size());
        for (const T &item : items)
            keys.append(keyOf(item));
        return keys;
    }

    // Marks, among the kept rows (in current order), the longest run that is
    // already in target order; every other kept row has to move.
    static std::vector<bool> stableRows(const std::vector<qsizetype> &keptTargets)
    {
        const size_t n = keptTargets.size();
        std::vector<size_t> tails;           // index of the last element of each LIS length
        std::vector<qsizetype> previous(n, -1); // predecessor in the LIS ending here
        for (size_t i = 0; i < n; ++i) {
            const auto it = std::lower_bound(tails.begin(), tails.end(), keptTargets[i],
                                             [&](size_t index, qsizetype value) { return keptTargets[index] < value; });
            if (it != tails.begin())
                previous[i] = qsizetype(*(it - 1));
            if (it == tails.end())
                tails.push_back(i);
            else
                *it = i;
        }
        std::vector<bool> stable(n, false);
        qsizetype at = tails.empty() ? -1 : qsizetype(tails.back());
        while (at >= 0) {
            stable[size_t(at)] = true;
            at = previous[size_t(at)];
        }
        return stable;
    }

    // The rows of `next` before `end` whose content differs from their old
    // row (`oldRowOf`, -1 for a new row, which is not counted), as runs.
    template <class OldRowOf>
    static std::vector<Run> changedRuns(const QList<T> &rows, const QList<T> &next, qsizetype end, OldRowOf oldRowOf)
    {
        std::vector<Run> runs;
        for (qsizetype i = 0; i < end; ++i) {
            const qsizetype old = oldRowOf(i);
            if (old < 0 || rows.at(old) == next.at(i))
                continue;
            if (!runs.empty() && runs.back().last == i - 1)
                runs.back().last = i;
            else
                runs.push_back({i, i});
        }
        return runs;
    }

    // Pure: reads only its arguments.
    static Plan plan(const QList<T> &rows, QList<T> next, KeyOf keyOf)
    {
        const QStringList rowKeys = keysOf(rows, keyOf);
        QStringList nextKeys = keysOf(next, keyOf);
        // A key names one row: later items with a key already seen go.
        QHash<QString, qsizetype> nextIndex;
        nextIndex.reserve(nextKeys.size());
        bool repeated = false;
        for (qsizetype i = 0; i < nextKeys.size(); ++i) {
            if (!nextIndex.contains(nextKeys.at(i)))
                nextIndex.insert(nextKeys.at(i), i);
            else
                repeated = true;
        }
        if (repeated) {
            QList<T> unique;
            QStringList uniqueKeys;
            nextIndex.clear();
            for (qsizetype i = 0; i < next.size(); ++i) {
                if (nextIndex.contains(nextKeys.at(i)))
                    continue;
                nextIndex.insert(nextKeys.at(i), unique.size());
                unique.append(next.at(i));
                uniqueKeys.append(nextKeys.at(i));
            }
            next = std::move(unique);
            nextKeys = std::move(uniqueKeys);
        }

        // Where each current row goes (-1: it goes away), and which rows of
        // `next` are new.
        std::vector<qsizetype> targets(size_t(rows.size()), -1);
        std::vector<qsizetype> oldRowOf(size_t(next.size()), -1);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const qsizetype target = nextIndex.value(rowKeys.at(i), -1);
            targets[size_t(i)] = target;
            if (target >= 0)
                oldRowOf[size_t(target)] = i;
        }
        qsizetype removedRuns = 0;
        std::vector<qsizetype> kept;
        kept.reserve(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i] < 0) {
                if (i == 0 || targets[i - 1] >= 0)
                    ++removedRuns;
            } else {
                kept.push_back(targets[i]);
            }
        }
        const std::vector<bool> stable = stableRows(kept);
        const qsizetype moves = qsizetype(std::count(stable.begin(), stable.end(), false));
        qsizetype insertedRuns = 0;
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (oldRowOf[size_t(i)] < 0 && (i == 0 || oldRowOf[size_t(i - 1)] >= 0))
                ++insertedRuns;
        }
        const qsizetype structural = removedRuns + moves + insertedRuns;
        const qsizetype longest = std::max(rows.size(), next.size());

        Plan plan;
        if (structural == 0) {
            // Same keys in the same order: only contents may differ.
            plan.kind = Plan::Kind::contents;
            plan.changed = changedRuns(rows, next, next.size(), [](qsizetype i) { return i; });
        } else if (structural <= maxStructuralChanges && structural * longest <= structuralRowBudget) {
            plan.kind = Plan::Kind::structural;
            plan.steps = structuralSteps(std::move(targets), nextKeys, oldRowOf);
            plan.changed = changedRuns(rows, next, next.size(), [&oldRowOf](qsizetype i) { return oldRowOf[size_t(i)]; });
        } else {
            plan.kind = Plan::Kind::rewrite;
            const qsizetype common = std::min(rows.size(), next.size());
            plan.changed = changedRuns(rows, next, common, [](qsizetype i) { return i; });
            if (!plan.changed.empty())
                plan.changed = {{plan.changed.front().first, plan.changed.back().last}};
            plan.interim = next.size() < rows.size() ? rows.first(common) : next.first(common);
        }
        plan.next = std::move(next);
        return plan;
    }

    // Removals, moves and insertions that turn the current rows (going to
    // `targets`) into the rows of `next`.
    static std::vector<Step> structuralSteps(std::vector<qsizetype> targets, const QStringList &nextKeys,
                                             const std::vector<qsizetype> &oldRowOf)
    {
        std::vector<Step> steps;
        // 1. Removals, from the end so earlier row numbers stay valid.
        for (qsizetype last = qsizetype(targets.size()) - 1; last >= 0;) {
            if (targets[size_t(last)] >= 0) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && targets[size_t(first - 1)] < 0)
                --first;
            steps.push_back({Step::Kind::remove, first, last});
            targets.erase(targets.begin() + first, targets.begin() + last + 1);
            last = first - 1;
        }

        // 2. Moves: rows outside the longest ordered run go, in target
        // order, right behind the kept row that precedes them in the target.
        const std::vector<bool> stable = stableRows(targets);
        std::vector<qsizetype> movers;
        for (size_t i = 0; i < targets.size(); ++i) {
            if (!stable[i])
                movers.push_back(targets[i]);
        }
        std::sort(movers.begin(), movers.end());
        std::vector<qsizetype> keptTargets = targets;
        std::sort(keptTargets.begin(), keptTargets.end());
        std::vector<qsizetype> rowOfTarget(size_t(nextKeys.size()), -1);
        for (size_t i = 0; i < targets.size(); ++i)
            rowOfTarget[size_t(targets[i])] = qsizetype(i);
        for (const qsizetype target : movers) {
            const qsizetype from = rowOfTarget[size_t(target)];
            const auto at = std::lower_bound(keptTargets.begin(), keptTargets.end(), target);
            const qsizetype predecessor = at == keptTargets.begin() ? -1 : rowOfTarget[size_t(*(at - 1))];
            const qsizetype destination = predecessor + 1; // before this row, in pre-move numbering
            if (destination == from || destination == from + 1)
                continue;
            steps.push_back({Step::Kind::move, from, destination});
            const qsizetype to = destination > from ? destination - 1 : destination;
            const qsizetype moved = targets[size_t(from)];
            targets.erase(targets.begin() + from);
            targets.insert(targets.begin() + to, moved);
            for (qsizetype r = std::min(from, to); r <= std::max(from, to); ++r)
                rowOfTarget[size_t(targets[size_t(r)])] = r;
        }

        // 3. Insertions: the rows before each new run already match.
        for (qsizetype i = 0; i < nextKeys.size();) {
            if (oldRowOf[size_t(i)] >= 0) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < nextKeys.size() && oldRowOf[size_t(end)] < 0)
                ++end;
            steps.push_back({Step::Kind::insert, i, end - 1});
            i = end;
        }
        return steps;
    }

    // Rows of the list before go on the pool when nothing else holds them:
    // freeing ten thousand takes the UI thread milliseconds.
    void letGo(QList<T> old)
    {
        if (old.size() > rowsComparedHere && old.isDetached())
            releaseOffThread(std::move(old));
    }

    void reportChanged(const std::vector<Run> &runs)
    {
        if (runs.empty())
            return;
        if (qsizetype(runs.size()) > maxChangedRuns) {
            Q_EMIT dataChanged(index(int(runs.front().first)), index(int(runs.back().last)));
            return;
        }
        for (const Run &run : runs)
            Q_EMIT dataChanged(index(int(run.first)), index(int(run.last)));
    }

    void apply(Plan plan)
    {
        const QList<T> &next = plan.next;
        switch (plan.kind) {
        case Plan::Kind::contents:
            letGo(std::exchange(rows_, next));
            break;
        case Plan::Kind::structural:
            for (const Step &step : plan.steps) {
                switch (step.kind) {
                case Step::Kind::remove:
                    beginRemoveRows(QModelIndex(), int(step.first), int(step.last));
                    rows_.remove(step.first, step.last - step.first + 1);
                    endRemoveRows();
                    break;
                case Step::Kind::move:
                    beginMoveRows(QModelIndex(), int(step.first), int(step.first), QModelIndex(), int(step.last));
                    rows_.move(step.first, step.last > step.first ? step.last - 1 : step.last);
                    endMoveRows();
                    break;
                case Step::Kind::insert:
                    beginInsertRows(QModelIndex(), int(step.first), int(step.last));
                    rows_.insert(step.first, step.last - step.first + 1, T());
                    for (qsizetype k = step.first; k <= step.last; ++k)
                        rows_[k] = next.at(k);
                    endInsertRows();
                    break;
                }
            }
            // The rows now have the keys of `next` in its order; their
            // contents follow, and are reported below.
            letGo(std::exchange(rows_, next));
            break;
        case Plan::Kind::rewrite:
            // Rows beyond the new end go first, rows beyond the old end come
            // last, and the rows in between change in place meanwhile.
            if (next.size() < rows_.size()) {
                beginRemoveRows(QModelIndex(), int(next.size()), int(rows_.size() - 1));
                letGo(std::exchange(rows_, std::move(plan.interim)));
                endRemoveRows();
                letGo(std::exchange(rows_, next));
                reportChanged(plan.changed);
            } else if (next.size() > rows_.size()) {
                letGo(std::exchange(rows_, std::move(plan.interim)));
                reportChanged(plan.changed);
                beginInsertRows(QModelIndex(), int(rows_.size()), int(next.size() - 1));
                letGo(std::exchange(rows_, next));
                endInsertRows();
            } else {
                letGo(std::exchange(rows_, next));
                reportChanged(plan.changed);
            }
            return;
        }
        reportChanged(plan.changed);
    }

    void compareOnPool(QList<T> next)
    {
        comparing_ = true;
        planning_.setFuture(QtConcurrent::run([rows = rows_, next = std::move(next), keyOf = keyOf_]() mutable {
            return plan(rows, std::move(next), keyOf);
        }));
    }

    void compared()
    {
        if (!comparing_)
            return;
        // The rows are as they were when the comparison started: nothing
        // changes them while it runs.
        Plan planned = planning_.result();
        comparing_ = false;
        apply(std::move(planned));
        if (waiting_) {
            QList<T> next = *std::move(waiting_);
            waiting_.reset();
            replaceRows(std::move(next));
        }
    }

    const KeyOf keyOf_;
    QList<T> rows_;
    QFutureWatcher<Plan> planning_;
    // From the start of a comparison on the pool until its plan is applied.
    bool comparing_ = false;
    // The newest list given while another was being compared.
    std::optional<QList<T>> waiting_;
};

} // namespace korvel

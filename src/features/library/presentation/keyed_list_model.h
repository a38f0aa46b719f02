#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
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
// `T` needs `operator==`; the subclass says which text is a row's key.
template <class T>
class KeyedListModel : public QAbstractListModel {
public:
    // Structural changes (removed runs, inserted runs, moves) above which a
    // new list is written in place.
    static constexpr qsizetype maxStructuralChanges = 64;

    using QAbstractListModel::QAbstractListModel;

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
            if (keyOf(rows_.at(i)) == key)
                return int(i);
        }
        return -1;
    }

    // Makes the rows equal to `next`. Items whose key already occurred
    // earlier in `next` are left out: a key names one row.
    void replaceRows(QList<T> next)
    {
        next = withoutRepeatedKeys(std::move(next));
        const qsizetype structural = structuralChanges(next);
        if (structural == 0) {
            updateContents(next);
        } else if (structural <= maxStructuralChanges) {
            applyStructurally(next);
        } else {
            rewriteInPlace(next);
        }
    }

protected:
    virtual QString keyOf(const T &item) const = 0;

private:
    QList<T> withoutRepeatedKeys(QList<T> items) const
    {
        QSet<QString> seen;
        seen.reserve(items.size());
        bool repeated = false;
        for (const T &item : std::as_const(items)) {
            if (!seen.contains(keyOf(item)))
                seen.insert(keyOf(item));
            else
                repeated = true;
        }
        if (!repeated)
            return items;
        QList<T> unique;
        unique.reserve(seen.size());
        seen.clear();
        for (T &item : items) {
            const QString key = keyOf(item);
            if (!seen.contains(key)) {
                seen.insert(key);
                unique.append(std::move(item));
            }
        }
        return unique;
    }

    // Positions in `next` of the current rows (-1 for rows that go).
    std::vector<qsizetype> targetPositions(const QList<T> &next, QHash<QString, qsizetype> &nextIndex) const
    {
        nextIndex.clear();
        nextIndex.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i)
            nextIndex.insert(keyOf(next.at(i)), i);
        std::vector<qsizetype> targets(size_t(rows_.size()), -1);
        for (qsizetype i = 0; i < rows_.size(); ++i)
            targets[size_t(i)] = nextIndex.value(keyOf(rows_.at(i)), -1);
        return targets;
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

    qsizetype structuralChanges(const QList<T> &next) const
    {
        QHash<QString, qsizetype> nextIndex;
        const std::vector<qsizetype> targets = targetPositions(next, nextIndex);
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

        QSet<QString> current;
        current.reserve(rows_.size());
        for (const T &row : rows_)
            current.insert(keyOf(row));
        qsizetype insertedRuns = 0;
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (!current.contains(keyOf(next.at(i))) && (i == 0 || current.contains(keyOf(next.at(i - 1)))))
                ++insertedRuns;
        }
        return removedRuns + moves + insertedRuns;
    }

    // Same keys in the same order: only contents may differ.
    void updateContents(const QList<T> &next)
    {
        qsizetype runStart = -1;
        for (qsizetype i = 0; i <= next.size(); ++i) {
            const bool changed = i < next.size() && !(rows_.at(i) == next.at(i));
            if (changed) {
                rows_[i] = next.at(i);
                if (runStart < 0)
                    runStart = i;
            } else if (runStart >= 0) {
                Q_EMIT dataChanged(index(int(runStart)), index(int(i - 1)));
                runStart = -1;
            }
        }
    }

    void applyStructurally(const QList<T> &next)
    {
        // 1. Removals, from the end so earlier row numbers stay valid.
        QHash<QString, qsizetype> nextIndex;
        std::vector<qsizetype> targets = targetPositions(next, nextIndex);
        for (qsizetype last = rows_.size() - 1; last >= 0;) {
            if (targets[size_t(last)] >= 0) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && targets[size_t(first - 1)] < 0)
                --first;
            beginRemoveRows(QModelIndex(), int(first), int(last));
            rows_.remove(first, last - first + 1);
            targets.erase(targets.begin() + first, targets.begin() + last + 1);
            endRemoveRows();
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
        std::vector<qsizetype> rowOfTarget(size_t(next.size()), -1);
        for (size_t i = 0; i < targets.size(); ++i)
            rowOfTarget[size_t(targets[i])] = qsizetype(i);
        for (const qsizetype target : movers) {
            const qsizetype from = rowOfTarget[size_t(target)];
            const auto at = std::lower_bound(keptTargets.begin(), keptTargets.end(), target);
            const qsizetype predecessor = at == keptTargets.begin() ? -1 : rowOfTarget[size_t(*(at - 1))];
            const qsizetype destination = predecessor + 1; // before this row, in pre-move numbering
            if (destination == from || destination == from + 1)
                continue;
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(destination));
            const qsizetype to = destination > from ? destination - 1 : destination;
            rows_.move(from, to);
            const qsizetype moved = targets[size_t(from)];
            targets.erase(targets.begin() + from);
            targets.insert(targets.begin() + to, moved);
            for (qsizetype r = std::min(from, to); r <= std::max(from, to); ++r)
                rowOfTarget[size_t(targets[size_t(r)])] = r;
            endMoveRows();
        }

        // 3. Insertions: the rows before each new run already match.
        QSet<QString> present;
        present.reserve(rows_.size());
        for (const T &row : std::as_const(rows_))
            present.insert(keyOf(row));
        for (qsizetype i = 0; i < next.size();) {
            if (present.contains(keyOf(next.at(i)))) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < next.size() && !present.contains(keyOf(next.at(end))))
                ++end;
            beginInsertRows(QModelIndex(), int(i), int(end - 1));
            rows_.insert(i, end - i, T());
            for (qsizetype k = i; k < end; ++k)
                rows_[k] = next.at(k);
            endInsertRows();
            i = end;
        }

        // 4. Contents of the rows that stayed.
        updateContents(next);
    }

    void rewriteInPlace(const QList<T> &next)
    {
        const qsizetype common = std::min(rows_.size(), next.size());
        if (next.size() < rows_.size()) {
            beginRemoveRows(QModelIndex(), int(next.size()), int(rows_.size() - 1));
            rows_.resize(next.size());
            endRemoveRows();
        }
        qsizetype first = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < common; ++i) {
            if (!(rows_.at(i) == next.at(i))) {
                rows_[i] = next.at(i);
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first >= 0)
            Q_EMIT dataChanged(index(int(first)), index(int(last)));
        if (next.size() > common) {
            beginInsertRows(QModelIndex(), int(common), int(next.size() - 1));
            rows_.append(next.mid(common));
            endInsertRows();
        }
    }

    QList<T> rows_;
};

} // namespace korvel

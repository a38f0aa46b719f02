/*
 * Keeps the text of a target object within a maximum number of grapheme clusters. Changes of the
 * target's text or preedit text, of the target and of the maximum all lead to enforce(), which
 * compares the text with the last accepted one and has the target remove what is too much.
 * excessOf() finds that range, preferring to shorten what was just inserted over what was there
 * before. No cut is made while an input method is composing.
 */
#include "features/library/presentation/text_length_limit.h"

#include "core/text/graphemes.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariant>

#include <algorithm>

namespace korvel {

TextLengthLimit::TextLengthLimit(QObject *parent)
    : QObject(parent)
{
}

QString TextLengthLimit::truncated(const QString &text, int count)
{
    return truncateGraphemes(text, count);
}

void TextLengthLimit::setTarget(QObject *target)
{
    if (target == target_)
        return;
    if (target_)
        disconnect(target_, nullptr, this, nullptr);
    target_ = target;
    if (target) {
        // The notify signals are known only at run time, so the slot is looked up by its text
        // signature; renaming it means changing this string too.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("targetTextChanged()"));
        for (const char *name : {"text", "preeditText"}) {
            const QMetaObject *meta = target->metaObject();
            const int index = meta->indexOfProperty(name);
            // A target without preeditText is accepted: targetText() then yields an empty string,
            // as if nothing were being composed.
            if (index >= 0 && meta->property(index).hasNotifySignal())
                connect(target, meta->property(index).notifySignal(), this, slot);
        }
        // The starting text counts as accepted, so enforce() sees no insertion and cuts an
        // overlong one at its end.
        accepted_ = targetText("text");
    }
    Q_EMIT targetChanged();
    enforce();
}

void TextLengthLimit::setMaximum(int maximum)
{
    if (maximum == maximum_)
        return;
    // Set before enforce(), so a lower maximum shortens the present text at once: "abcde" with 3
    // becomes "abc".
    maximum_ = maximum;
    Q_EMIT maximumChanged();
    enforce();
}

QString TextLengthLimit::targetText(const char *property) const
{
    return target_ ? target_->property(property).toString() : QString();
}

void TextLengthLimit::setCount(int count)
{
    if (count == count_)
        return;
    count_ = count;
    Q_EMIT countChanged();
}

void TextLengthLimit::targetTextChanged()
{
    enforce();
}

void TextLengthLimit::enforce()
{
    // The removal below changes the text and so calls back into here; the flag stops that inner
    // pass.
    if (!target_ || enforcing_)
        return;
    const QString text = targetText("text");
    // Changing the text now would cancel the composition under way.
    if (!targetText("preeditText").isEmpty()) {
        // accepted_ stays as it was, so the finished composition is later compared with the text
        // from before it.
        setCount(int(graphemeCount(text)));
        return;
    }
    // A negative maximum means no limit; the count is still kept up to date.
    if (maximum_ >= 0) {
        const Excess excess = excessOf(accepted_, text, maximum_);
        if (!excess.isEmpty()) {
            enforcing_ = true;
            QMetaObject::invokeMethod(target_, "remove", Q_ARG(int, int(excess.start)), Q_ARG(int, int(excess.end)));
            enforcing_ = false;
        }
    }
    // Read again, because the removal may have changed it since text was taken.
    accepted_ = targetText("text");
    setCount(int(graphemeCount(accepted_)));
}

// Returns the range of `after` to remove, empty when it fits. "abcd" becoming "abXYZcd" with a
// maximum of 5 shares "ab" and "cd", leaving 4 clusters outside the insertion and room for one of
// its own: the range is 3 to 5 and the text becomes "abXcd".
TextLengthLimit::Excess TextLengthLimit::excessOf(const QString &before, const QString &after, qsizetype maximum)
{
    if (maximum < 0 || korvel::graphemeCount(after) <= maximum)
        return {};
    // The inserted part lies between what both texts share at their start
    // and at their end.
    const qsizetype shortest = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shortest && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix: "aa" becoming "aaa" has prefix 2 and suffix 0, so
    // one character counts as inserted.
    while (suffix < shortest - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    // Never split a surrogate pair or a cluster at the seams: move them
    // outwards to cluster boundaries of `after`.
    const QStringList clusters = graphemeClusters(after);
    // Entry i is where cluster i starts and the last entry is the text's length. A one-unit letter
    // followed by a two-unit emoji gives {0, 1, 3}; position 2 then moves back to 1 or on to 3.
    std::vector<qsizetype> bounds{0};
    for (const QString &cluster : clusters)
        bounds.push_back(bounds.back() + cluster.size());
    const auto boundaryAtOrBefore = [&](qsizetype position) {
        return *(std::upper_bound(bounds.begin(), bounds.end(), position) - 1);
    };
    const auto boundaryAtOrAfter = [&](qsizetype position) {
        return *std::lower_bound(bounds.begin(), bounds.end(), position);
    };
    const qsizetype insertStart = boundaryAtOrBefore(prefix);
    const qsizetype insertEnd = boundaryAtOrAfter(after.size() - suffix);
    const auto clusterIndex = [&](qsizetype boundary) {
        return qsizetype(std::lower_bound(bounds.begin(), bounds.end(), boundary) - bounds.begin());
    };
    const qsizetype firstInserted = clusterIndex(insertStart);
    const qsizetype endInserted = clusterIndex(insertEnd);
    const qsizetype outside = qsizetype(clusters.size()) - (endInserted - firstInserted);
    if (outside <= maximum) {
        // Keep as much of the insertion as fits, then check the joined text:
        // clusters can merge across the seam.
        for (qsizetype keep = maximum - outside; keep >= 0; --keep) {
            const qsizetype cut = bounds[size_t(firstInserted + keep)];
            const QString result = after.left(cut) + after.mid(insertEnd);
            if (korvel::graphemeCount(result) <= maximum)
                return {cut, insertEnd};
        }
    }
    // Too long even without the insertion: keep the first `maximum`.
    return {bounds[size_t(std::min<qsizetype>(maximum, qsizetype(clusters.size())))], after.size()};
}

} // namespace korvel

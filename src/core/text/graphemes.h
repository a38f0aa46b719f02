#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

// User-perceived characters (extended grapheme clusters). Every length limit
// on user text counts these, not UTF-16 units.
QStringList graphemeClusters(const QString &text);
qsizetype graphemeCount(const QString &text);
// The first `count` clusters of `text`.
QString truncateGraphemes(const QString &text, qsizetype count);

// For texts that are only shown: the first `count` clusters of `text`, and
// "…" after them when there was more, cut at a blank after the last whole
// word when one is near the limit. Laying out a text of a million characters holds
// the window for minutes; no person reads that far.
QString shownText(const QString &text, qsizetype count);

// The last cluster of `text` that contains an emoji, or none.
std::optional<QString> lastEmoji(const QString &text);

} // namespace korvel

#pragma once

#include <QString>
#include <QStringList>

namespace korvel {

// Trimmed, lower-cased, with the accented Latin letters of the folding table
// folded (ä -> a, ß -> ss, ...). Nothing else is folded.
QString normalizeText(const QString &text);

// Local text search: every term must occur in the normalised text.
class SearchQuery {
public:
    explicit SearchQuery(const QString &raw = {});
    const QStringList &terms() const { return terms_; }
    bool isEmpty() const { return terms_.isEmpty(); }
    bool matches(const QString &text) const;
    // For callers that normalise once and match many queries.
    bool matchesNormalized(const QString &normalized) const;

private:
    QStringList terms_;
};

} // namespace korvel

/*
 * Reduces text to a comparable form and tests whether it holds every term of a query. Query and
 * searched text go through the same normalisation, so "Café" finds "CAFE". Terms match as
 * substrings in any order, not as whole words.
 */
#include "core/text/search_query.h"

#include <QRegularExpression>

namespace korvel {

namespace {
const char16_t *foldOf(char16_t unit)
{
    switch (unit) {
    case u'ä': case u'á': case u'à': case u'â': return u"a";
    case u'é': case u'è': case u'ê': case u'ë': return u"e";
    case u'í': case u'ì': case u'î': case u'ï': return u"i";
    case u'ö': case u'ó': case u'ò': case u'ô': return u"o";
    case u'ü': case u'ú': case u'ù': case u'û': return u"u";
    case u'ñ': return u"n";
    case u'ç': return u"c";
    case u'ß': return u"ss";
    default: return nullptr;
    }
}
} // namespace

QString normalizeText(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    QString result;
    result.reserve(lower.size());
    // The table lists lower-case letters only, so folding has to follow toLower(). ß becomes two
    // units: "Straße" gives "strasse", longer than the reserved size.
    for (QChar unit : lower) {
        if (const char16_t *fold = foldOf(unit.unicode()))
            result.append(QString::fromUtf16(fold));
        else
            result.append(unit);
    }
    return result;
}

SearchQuery::SearchQuery(const QString &raw)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    terms_ = normalizeText(raw).split(whitespace, Qt::SkipEmptyParts);
}

bool SearchQuery::matches(const QString &text) const
{
    // A blank query has no terms and matches everything; returning here saves normalising the
    // text.
    if (terms_.isEmpty())
        return true;
    return matchesNormalized(normalizeText(text));
}

bool SearchQuery::matchesNormalized(const QString &normalized) const
{
    for (const QString &term : terms_) {
        if (!normalized.contains(term))
            return false;
    }
    return true;
}

} // namespace korvel

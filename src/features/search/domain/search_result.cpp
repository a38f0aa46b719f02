/*
 * Writes one hit as a single line of text, with "null" standing for a year, overview or cover that
 * is absent.
 */
#include "features/search/domain/search_result.h"

namespace korvel {

QString SearchResult::toString() const
{
    const QString null = QStringLiteral("null");
    // The calls are qualified because the member toString hides the free functions of that name.
    return QStringLiteral("SearchResult(source: ") + ::korvel::toString(source) + QStringLiteral(", externalId: ")
           + externalId + QStringLiteral(", type: ") + ::korvel::toString(type) + QStringLiteral(", title: ") + title
           + QStringLiteral(", year: ") + (year ? QString::number(*year) : null) + QStringLiteral(", overview: ")
           + overview.value_or(null) + QStringLiteral(", cover: ") + (cover ? cover->toString() : null)
           + QLatin1Char(')');
}

} // namespace korvel

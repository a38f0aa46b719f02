/*
 * Turns a catalogue failure into text and gives each error kind its name. The constructor and
 * toString() go through the same helper, so what() and toString() read alike for one exception.
 */
#include "features/search/domain/media_search_exception.h"

namespace korvel {

namespace {
// The status part is left out when there is none: TMDB with unreachable and no status gives
// "MediaSearchException(TMDB: unreachable)".
QString textForm(MediaSearchError error, const QString &source, const std::optional<int> &status)
{
    return QStringLiteral("MediaSearchException(") + source + QStringLiteral(": ") + mediaSearchErrorName(error)
           + (status ? QStringLiteral(", status ") + QString::number(*status) : QString()) + QLatin1Char(')');
}
} // namespace

QString mediaSearchErrorName(MediaSearchError error)
{
    switch (error) {
    case MediaSearchError::unreachable:
        return QStringLiteral("unreachable");
    case MediaSearchError::unexpectedStatus:
        return QStringLiteral("unexpectedStatus");
    case MediaSearchError::invalidResponse:
        return QStringLiteral("invalidResponse");
    case MediaSearchError::missingApiKey:
        return QStringLiteral("missingApiKey");
    case MediaSearchError::invalidApiKey:
        return QStringLiteral("invalidApiKey");
    case MediaSearchError::serviceUnavailable:
        return QStringLiteral("serviceUnavailable");
    case MediaSearchError::maintenance:
        return QStringLiteral("maintenance");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new kind has no case.
    return QString();
}

// The base class is initialised before the members, so textForm still reads the full source; the
// move into source_ comes after it.
MediaSearchException::MediaSearchException(MediaSearchError error, QString source, std::optional<int> statusCode,
                                           std::optional<Maintenance> maintenance)
    : std::runtime_error(textForm(error, source, statusCode).toStdString())
    , error_(error)
    , source_(std::move(source))
    , statusCode_(statusCode)
    , maintenance_(std::move(maintenance))
{
}

QString MediaSearchException::toString() const
{
    return textForm(error_, source_, statusCode_);
}

} // namespace korvel

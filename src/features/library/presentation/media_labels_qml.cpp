/*
 * Passes plain QML values to MediaLabels, converting a bool to a media type and a number to an
 * optional rating.
 */
#include "features/library/presentation/media_labels_qml.h"

#include "features/library/presentation/media_labels.h"
#include "l10n/texts.h"

#include <algorithm>

namespace korvel {

namespace {
// Fetched on each call, so the result is in the language current at that moment.
MediaLabels labels()
{
    return MediaLabels(Texts::instance()->localizations());
}
} // namespace

QString MediaLabelsQml::mediaTypeName(bool series) const
{
    return labels().mediaTypeName(series ? MediaType::series : MediaType::movie);
}

QString MediaLabelsQml::ratingStars(int rating) const
{
    // Values above 10 count as 10, so 14 shows as 5 stars; zero and below give an empty string.
    return rating > 0 ? labels().ratingStars(std::clamp(rating, 1, 10)) : QString();
}

QString MediaLabelsQml::ratingLabel(int rating) const
{
    return labels().ratingLabel(rating > 0 ? std::optional<int>(std::clamp(rating, 1, 10)) : std::nullopt);
}

QString MediaLabelsQml::shortProgress(int season, int episode) const
{
    return labels().shortProgress({season, episode});
}

QString MediaLabelsQml::longProgress(int season, int episode) const
{
    return labels().longProgress({season, episode});
}

} // namespace korvel

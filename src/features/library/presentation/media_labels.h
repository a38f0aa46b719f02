#pragma once

#include "core/time/clock.h"
#include "features/library/domain/media_item.h"

#include <QDate>
#include <QString>
#include <optional>

namespace korvel {

class AppLocalizations;

// The texts with which the library screens describe a title: kind, year,
// rating, dates and progress, in the language of the given catalogue. Dates
// and decimal numbers are formatted for that language too, so a German
// catalogue gives "3,5" and "05.03.2024" whatever the system locale.
class MediaLabels {
public:
    explicit MediaLabels(const AppLocalizations &texts)
        : texts_(&texts)
    {
    }

    const AppLocalizations &texts() const { return *texts_; }

    QString mediaTypeName(MediaType type) const;
    // "2019 · Series"; the kind alone without a year.
    QString metaLabel(const MediaItem &item) const;
    // Half stars as stars: 7 gives "3.5" in English and "3,5" in German.
    QString ratingStars(int rating) const;
    // "Not rated yet" or "3.5 out of 5 stars".
    QString ratingLabel(std::optional<int> rating) const;
    // The local calendar day of `date` in the language's "yMMMd" pattern.
    QString formatDate(Instant date) const;
    QString formatDate(QDate date) const;
    // "S01 E05": season and episode padded to two digits.
    QString shortProgress(const WatchProgress &progress) const;
    // "Season 1 · Episode 5".
    QString longProgress(const WatchProgress &progress) const;
    // "Watched on <date>" / "Not watched yet" for films, the long progress
    // or "Not started yet" for series.
    QString progressDescription(const MediaItem &item) const;
    // The short progress, "Watched" or "New".
    QString progressBadge(const MediaItem &item) const;
    // "TMDB", "TheTVDB" or "Custom entry".
    QString sourceLabel(const MediaItem &item) const;

    // A film with a watched date or a series with a progress.
    static bool isStarted(const MediaItem &item);

    // The "yMMMd" date of `date` for a language code ("de", "en", ...).
    static QString formatDate(QDate date, const QString &language);
    // A decimal number in the language's decimal pattern.
    static QString formatDecimal(double value, const QString &language);

private:
    const AppLocalizations *texts_;
};

} // namespace korvel

/*
 * Turns a title's fields into display text, taking the wording from the given localizations and
 * the format of dates and decimals from their locale name. The member functions choose a text by
 * type and by which optional fields are set, and build on each other: the badge uses the short
 * progress, the rating label uses the stars. Dates end in one process-wide cache that holds an ICU
 * formatter per language behind a mutex. Where ICU cannot supply a formatter, the short date
 * format of QLocale takes over.
 */
#include "features/library/presentation/media_labels.h"

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <unordered_map>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace korvel {

namespace {

// Both sides hold UTF-16, so the units are copied without conversion. The length is passed because
// the ICU buffer need not end in a null.
QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Building a pattern generator costs milliseconds; list rows format dates
// while scrolling, so each language's formatter is built once.
class DateFormatCache {
public:
    QString format(QDate date, const QString &language)
    {
        // Held through the formatting as well as the lookup, so two threads never use one
        // formatter at the same time.
        QMutexLocker lock(&mutex_);
        icu::SimpleDateFormat *formatter = formatterFor(language);
        if (!formatter)
            return QLocale(language).toString(date, QLocale::ShortFormat);
        // The calendar day, formatted at noon UTC in UTC: no time zone can
        // move it to a neighbouring day.
        const QDateTime noon(date, QTime(12, 0), Qt::UTC);
        icu::UnicodeString text;
        formatter->format(UDate(noon.toMSecsSinceEpoch()), text);
        return fromIcu(text);
    }

private:
    // Must be called with the mutex held. Returns null when the language has no usable formatter;
    // the cache keeps ownership of the result.
    icu::SimpleDateFormat *formatterFor(const QString &language)
    {
        auto found = formatters_.find(language);
        if (found != formatters_.end())
            return found->second.get();
        const icu::Locale locale(language.toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        std::unique_ptr<icu::SimpleDateFormat> formatter;
        if (U_SUCCESS(status)) {
            // yMMMd only names the wanted fields: year, short month, day. The generator returns a
            // pattern with the order and punctuation of the locale.
            const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMd"), status);
            if (U_SUCCESS(status)) {
                formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
                if (U_FAILURE(status))
                    formatter.reset();
                else
                    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
            }
        }
        // Taken before the move empties formatter. The object itself stays where it is when the
        // map grows, and no entry is ever erased, so the pointer remains valid.
        icu::SimpleDateFormat *result = formatter.get();
        // A failure is stored as null too, so later calls go straight to the fallback instead of
        // trying to build again.
        formatters_.emplace(language, std::move(formatter));
        return result;
    }

    QMutex mutex_;
    std::unordered_map<QString, std::unique_ptr<icu::SimpleDateFormat>> formatters_;
};

// Created on first use; the language guarantees that this happens once even when threads race.
DateFormatCache &dateFormats()
{
    static DateFormatCache cache;
    return cache;
}

// Pads but never cuts: 5 gives "05", 12 stays "12" and 123 stays "123".
QString twoDigits(qint64 number)
{
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString MediaLabels::mediaTypeName(MediaType type) const
{
    return type == MediaType::series ? texts_->mediaTypeSeries() : texts_->mediaTypeMovie();
}

QString MediaLabels::metaLabel(const MediaItem &item) const
{
    if (!item.year)
        return mediaTypeName(item.type);
    // QString::number() ignores the locale, so a year never gets a group separator.
    return QString::number(*item.year) + QStringLiteral(" · ") + mediaTypeName(item.type);
}

QString MediaLabels::ratingStars(int rating) const
{
    // Dividing by 2.0 keeps the half; whole stars have no decimals, so 8 gives "4".
    return formatDecimal(rating / 2.0, texts_->localeName());
}

QString MediaLabels::ratingLabel(std::optional<int> rating) const
{
    if (!rating)
        return texts_->ratingNone();
    return texts_->ratingValue(ratingStars(*rating));
}

QString MediaLabels::formatDate(Instant date) const
{
    // Rounds down, not towards zero: half a millisecond before the epoch becomes -1 ms, still on
    // the earlier day in UTC, where 0 would be the next one.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return formatDate(QDateTime::fromMSecsSinceEpoch(millis).date());
}

QString MediaLabels::formatDate(QDate date) const
{
    return formatDate(date, texts_->localeName());
}

QString MediaLabels::shortProgress(const WatchProgress &progress) const
{
    return texts_->progressShort(twoDigits(progress.season), twoDigits(progress.episode));
}

QString MediaLabels::longProgress(const WatchProgress &progress) const
{
    return texts_->progressLong(progress.season, progress.episode);
}

// The type decides which field counts, so a progress on a film or a watched date on a series is
// ignored.
QString MediaLabels::progressDescription(const MediaItem &item) const
{
    if (item.type == MediaType::movie) {
        if (item.watchedAt)
            return texts_->watchedOn(formatDate(*item.watchedAt));
        return texts_->progressNotWatchedLong();
    }
    if (item.progress)
        return longProgress(*item.progress);
    return texts_->progressNotStartedLong();
}

QString MediaLabels::progressBadge(const MediaItem &item) const
{
    if (item.type == MediaType::series && item.progress)
        return shortProgress(*item.progress);
    if (item.type == MediaType::movie && item.watchedAt)
        return texts_->progressWatched();
    // Reached by unwatched films and by series without a progress.
    return texts_->progressNew();
}

QString MediaLabels::sourceLabel(const MediaItem &item) const
{
    // Has to come first: an empty container has no first key to read.
    if (item.externalIds.isEmpty())
        return texts_->sourceLocal();
    // The ids keep the catalogues in their fixed order: the first is tmdb
    // whenever the title has a tmdb id.
    switch (item.externalIds.begin().key()) {
    case ExternalSource::tmdb:
        return QStringLiteral("TMDB");
    case ExternalSource::tvdb:
        return QStringLiteral("TheTVDB");
    }
    return texts_->sourceLocal();
}

// The status filter of LibraryTitleIndex has its own copy of this rule; change both together.
bool MediaLabels::isStarted(const MediaItem &item)
{
    return item.type == MediaType::movie ? item.watchedAt.has_value() : item.progress.has_value();
}

QString MediaLabels::formatDate(QDate date, const QString &language)
{
    return dateFormats().format(date, language);
}

QString MediaLabels::formatDecimal(double value, const QString &language)
{
    QLocale locale(language);
    // Keeps 1234.5 from becoming "1,234.5" in English.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Format 'g' drops trailing zeros, and 15 significant digits hide binary rounding noise: 0.1 +
    // 0.2 gives 0.3.
    return locale.toString(value, 'g', 15);
}

} // namespace korvel

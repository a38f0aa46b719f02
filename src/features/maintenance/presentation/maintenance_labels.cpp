/*
 * Builds the user's texts about a maintenance window: a reason chosen by code and an end time in
 * the form usual for the locale. ICU turns a skeleton, which names only the wanted fields, into a
 * pattern with the locale's order and separators. If ICU fails at a step, Qt's short format takes
 * its place.
 */
#include "features/maintenance/presentation/maintenance_labels.h"

#include "l10n/app_localizations.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace korvel {

QString formatWithSkeleton(const QDateTime &dateTime, const QString &localeName, const QString &skeleton)
{
    const icu::Locale locale(localeName.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return QLocale(localeName).toString(dateTime, QLocale::ShortFormat);
    // QString and ICU both store UTF-16, so the text is passed on without conversion.
    const auto skeletonText = icu::UnicodeString(reinterpret_cast<const char16_t *>(skeleton.utf16()), skeleton.size());
    const icu::UnicodeString pattern = generator->getBestPattern(skeletonText, status);
    if (U_FAILURE(status))
        return QLocale(localeName).toString(dateTime, QLocale::ShortFormat);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return QLocale(localeName).toString(dateTime, QLocale::ShortFormat);
    // ICU formats in its default zone, which is the system's local zone.
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch as a double, so the instant carries over whatever
    // zone dateTime is in.
    format.format(static_cast<UDate>(dateTime.toMSecsSinceEpoch()), out);
    // The length is passed because ICU's buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

namespace MaintenanceLabels {

QString maintenanceReason(const AppLocalizations &texts, MaintenanceCode code)
{
    switch (code) {
    case MaintenanceCode::deploy:
        return texts.maintenanceDeploy();
    case MaintenanceCode::host:
        return texts.maintenanceHost();
    case MaintenanceCode::migration:
        return texts.maintenanceMigration();
    case MaintenanceCode::unknown:
        break;
    }
    return texts.maintenanceUnknown();
}

QString maintenanceUntilText(const AppLocalizations &texts, const QDateTime &end, const QDateTime &now)
{
    const QDateTime localEnd = end.toLocalTime();
    const QString &locale = texts.localeName();
    // Both sides are compared as local dates. Seen at 22:00, an end at 23:30 the same day shows
    // only the time, while 00:30 the next day adds month and day, since the time alone would look
    // past.
    const QString time = localEnd.date() == now.toLocalTime().date()
        ? formatWithSkeleton(localEnd, locale, QStringLiteral("Hm"))
        : formatWithSkeleton(localEnd, locale, QStringLiteral("MMMd")) + QLatin1Char(' ')
            + formatWithSkeleton(localEnd, locale, QStringLiteral("Hm"));
    return texts.maintenanceUntil(time);
}

QString maintenanceText(const AppLocalizations &texts, const Maintenance &maintenance)
{
    return maintenanceReason(texts, maintenance.code) + QLatin1Char(' ')
        + maintenanceUntilText(texts, toLocalDateTime(maintenance.end));
}

} // namespace MaintenanceLabels
} // namespace korvel

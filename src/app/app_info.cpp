/*
 * Resolves the program's web addresses and the names it gives for itself and its platform. Each
 * address getter builds its QUrl in a function-local static on the first call and then hands out a
 * reference to it, so an environment variable has to be set before that call; later changes have
 * no effect. The two legal pages are derived from website(), and tmdbPage() starts from
 * tmdbWebsite().
 */
#include "app/app_info.h"

#include "core/platform/device_info.h"

#include "l10n/app_localizations.h"

#include <QUrlQuery>

namespace korvel {

namespace {
QUrl configured(const char *variable, const char *fallback)
{
    // A variable that is set but empty counts as unset, so it cannot blank an address.
    const QString value = qEnvironmentVariable(variable);
    return QUrl(value.isEmpty() ? QString::fromLatin1(fallback) : value);
}

QUrl onWebsite(const char *path)
{
    QUrl url = AppInfo::website();
    // Replaces the whole path: a configured base that ends in "/site" loses that part.
    url.setPath(QString::fromLatin1(path));
    return url;
}
} // namespace

const QUrl &AppInfo::serveUrl()
{
    static const QUrl url = configured("KORVEL_SERVE_URL", "https://serve.korvel.example");
    return url;
}

const QUrl &AppInfo::website()
{
    static const QUrl url = configured("KORVEL_WEBSITE_URL", "https://korvel.example/");
    return url;
}

const QUrl &AppInfo::termsOfUse()
{
    static const QUrl url = onWebsite("/apps/korvel/nutzungsbedingungen/");
    return url;
}

const QUrl &AppInfo::privacyPolicy()
{
    static const QUrl url = onWebsite("/korvel/privacy/");
    return url;
}

const QUrl &AppInfo::tmdbWebsite()
{
    static const QUrl url = configured("KORVEL_TMDB_WEBSITE_URL", "https://www.themoviedb.org");
    return url;
}

const QUrl &AppInfo::maintenanceStatusUrl()
{
    static const QUrl url = configured("KORVEL_MAINTENANCE_URL", "https://status.korvel.example/maintenance.json");
    return url;
}

const QUrl &AppInfo::tmdbApiUrl()
{
    static const QUrl url = configured("KORVEL_TMDB_API_URL", "https://api.themoviedb.org/3");
    return url;
}

const QUrl &AppInfo::tmdbImageUrl()
{
    static const QUrl url = configured("KORVEL_TMDB_IMAGE_URL", "https://image.tmdb.org/t/p");
    return url;
}

QString AppInfo::catalogueLanguageTag(const QString &languageCode)
{
    // Only the six interface languages, by their bare code ("pt" or "de-AT" give none).
    if (languageCode.size() != 2 || !AppLocalizations::isSupported(languageCode))
        return {};
    return AppLocalizations::forLanguage(languageCode).catalogueLanguageTag();
}

// For "movie/603" and "de" the path becomes "/movie/603" and the query "language=de-DE".
QUrl AppInfo::tmdbPage(const QString &path, const QString &languageCode)
{
    // Every segment is percent-encoded on its own, so "?", "#", "\" or "%" in
    // an id stay inside that segment; dot segments are dropped so the path
    // cannot climb out of the website root.
    QByteArray encoded;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            continue;
        encoded += '/' + QUrl::toPercentEncoding(segment);
    }
    // Paths such as "", "/" or ".." leave no segment and lead to the root.
    if (encoded.isEmpty())
        encoded = "/";
    QUrl url = tmdbWebsite();
    // The path is already encoded and strict mode keeps it so; the default mode would encode the
    // percent signs again, turning "%3F" into "%253F".
    url.setPath(QString::fromLatin1(encoded), QUrl::StrictMode);
    // The copied base may bring a query or fragment of its own from the environment.
    url.setQuery(QString());
    url.setFragment(QString());
    const QString tag = catalogueLanguageTag(languageCode);
    if (!tag.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("language"), tag);
        url.setQuery(query);
    } else {
        url.setQuery(QString(), QUrl::StrictMode);
        url = QUrl(url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

QString AppInfo::platformDisplayName()
{
    return DeviceInfo::builtPlatformDisplayName();
}

QString AppInfo::deviceName()
{
    return deviceName(platformDisplayName());
}

QString AppInfo::deviceName(const QString &platformDisplayName)
{
    return productName() + QStringLiteral(" \u00B7 ") + platformDisplayName;
}

QString AppInfo::platformName()
{
    // Follows the display name, so a change there changes this name too.
    return platformDisplayName().toLower();
}

} // namespace korvel

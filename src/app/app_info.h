#pragma once

#include <QString>
#include <QUrl>

namespace korvel {

// Fixed addresses of the program. Each is a build default that an environment
// variable can replace (tests and self-hosting point them at local servers).
class AppInfo {
public:
    static const QUrl &serveUrl();             // KORVEL_SERVE_URL
    static const QUrl &termsOfUse();           // KORVEL_WEBSITE_URL + path
    static const QUrl &privacyPolicy();
    static const QUrl &website();
    static const QUrl &tmdbWebsite();          // KORVEL_TMDB_WEBSITE_URL
    static const QUrl &maintenanceStatusUrl(); // KORVEL_MAINTENANCE_URL
    static const QUrl &tmdbApiUrl();           // KORVEL_TMDB_API_URL
    static const QUrl &tmdbImageUrl();         // KORVEL_TMDB_IMAGE_URL

    // The catalogue page of `path` (such as "movie/603"); the path stays
    // inside the website: each of its segments is one encoded segment.
    static QUrl tmdbPage(const QString &path, const QString &languageCode);

    // "de" -> "de-DE" ...; empty for anything but the six interface languages.
    static QString catalogueLanguageTag(const QString &languageCode);

    static QString productName() { return QStringLiteral("Korvel"); }
    static QString platformDisplayName();
    // "Korvel · Linux"
    static QString deviceName();
    // The product name, " · " and the platform's display name.
    static QString deviceName(const QString &platformDisplayName);
    // "linux"
    static QString platformName();
};

} // namespace korvel

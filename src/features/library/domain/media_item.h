#pragma once

#include "core/time/clock.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace korvel {

enum class MediaType { series, movie };

// Outside catalogues, in the order in which every map of ids is written.
enum class ExternalSource { tmdb, tvdb };

QString mediaTypeName(MediaType type);
std::optional<MediaType> mediaTypeFromName(QStringView name);
QString externalSourceName(ExternalSource source);
std::optional<ExternalSource> externalSourceFromName(QStringView name);

// Text forms "MediaType.series", "ExternalSource.tmdb".
QString toString(MediaType type);
QString toString(ExternalSource source);

// Ids of one title in outside catalogues. QMap keeps the enum order (tmdb,
// then tvdb), which is the one order these maps are ever written in.
using ExternalIds = QMap<ExternalSource, QString>;

// The last watched episode of a series.
struct WatchProgress {
    int season = 0;
    int episode = 0;

    WatchProgress nextSeason() const { return {season + 1, 1}; }
    QString toString() const;
    friend bool operator==(const WatchProgress &, const WatchProgress &) = default;
};

size_t qHash(const WatchProgress &progress, size_t seed = 0) noexcept;

// One title of the library.
class MediaItem {
public:
    QString id;
    MediaType type = MediaType::movie;
    QString title;
    Instant addedAt{};
    Instant updatedAt{};
    std::optional<int> year;
    std::optional<QUrl> cover;
    std::optional<WatchProgress> progress;
    std::optional<Instant> watchedAt;
    std::optional<int> rating; // 1..10 in half stars
    std::optional<QString> note;
    std::optional<QString> overview;
    ExternalIds externalIds;

    // Entered by hand, unknown to every catalogue.
    bool isLocal() const { return externalIds.isEmpty(); }

    // Newest `updatedAt` first, then newest `addedAt`. Negative when `a` goes
    // before `b`, zero when they tie.
    static int byLastUpdate(const MediaItem &a, const MediaItem &b);
    // The same order as a strict-weak "less" for std::sort.
    static bool lessByLastUpdate(const MediaItem &a, const MediaItem &b) { return byLastUpdate(a, b) < 0; }

    // None stays none; trimmed; empty becomes none; longer than 2000
    // user-perceived characters is cut there.
    static std::optional<QString> cleanOverview(const std::optional<QString> &text);

    // An incoming title without description keeps the one `other` has.
    MediaItem keepingOverviewOf(const MediaItem &other) const;

    QString toString() const;
    friend bool operator==(const MediaItem &a, const MediaItem &b);
};

size_t qHash(const MediaItem &item, size_t seed = 0) noexcept;

// Local text search over titles (title and year), keeping the given order.
QList<MediaItem> searchMedia(const QList<MediaItem> &items, const QString &query);

} // namespace korvel

#pragma once

#include "features/search/domain/search_result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace korvel {

// A catalogue answer that does not have the expected form. The text names
// the key, never its value.
class TmdbFormatError : public std::runtime_error {
public:
    explicit TmdbFormatError(const QString &detail);
};

// One entry of a catalogue answer (a search hit or the record of one title).
struct TmdbSearchItem {
    qint64 id = 0;
    std::optional<QString> mediaType;
    std::optional<QString> title;
    std::optional<QString> name;
    std::optional<QString> releaseDate;
    std::optional<QString> firstAirDate;
    std::optional<QString> posterPath;
    std::optional<QString> overview;

    // Throws TmdbFormatError for a missing or mistyped "id" (a number whose
    // whole part is from 1 to 4294967295; a fraction is cut off) and for a text key holding anything
    // but text or null. Other keys are ignored.
    static TmdbSearchItem fromJson(const QJsonObject &json);
    // The same keys, null for what is missing.
    QJsonObject toJson() const;
    QString toString() const;
    friend bool operator==(const TmdbSearchItem &, const TmdbSearchItem &) = default;
};

struct TmdbSearchResponse {
    QList<TmdbSearchItem> results;

    // A missing or null "results" is an empty list; anything but a list of
    // objects throws TmdbFormatError.
    static TmdbSearchResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    friend bool operator==(const TmdbSearchResponse &, const TmdbSearchResponse &) = default;
};

// Films and series only; none for people, unknown kinds and items without a
// title. The cover is the poster in size w342 on `imageBase`; a poster path
// that is not one plain file name ("/abc.jpg") gives no cover.
std::optional<SearchResult> toSearchResult(const TmdbSearchItem &item, const QUrl &imageBase);

// The year of a catalogue date ("1999-03-31" gives 1999); none for an empty
// or short date and for one that does not begin with four digits.
std::optional<int> yearOfDate(const QString &date);

// Whether a catalogue poster path is one plain file name: "/", then letters,
// digits, ".", "_" or "-", and not only dots.
bool isPosterPath(const QString &path);

} // namespace korvel

#pragma once

#include "core/time/clock.h"

#include <QList>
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

// Ids of one title in outside catalogues: a map from catalogue to id text,
// at most one per catalogue, always iterated in enum order (tmdb, then tvdb),
// the one order these maps are ever written in. Held inline, because every
// title of a 10,000-title library carries one.
class ExternalIds {
public:
    static constexpr int sourceCount = 2;

    class const_iterator {
    public:
        ExternalSource key() const { return ExternalSource(index_); }
        const QString &value() const { return owner_->ids_[index_]; }
        const QString &operator*() const { return value(); }
        const_iterator &operator++()
        {
            index_ = owner_->nextFrom(index_ + 1);
            return *this;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.index_ == b.index_; }

    private:
        friend class ExternalIds;
        const_iterator(const ExternalIds *owner, int index)
            : owner_(owner)
            , index_(index)
        {
        }
        const ExternalIds *owner_;
        int index_;
    };

    ExternalIds() = default;
    ExternalIds(std::initializer_list<std::pair<ExternalSource, QString>> entries)
    {
        for (const auto &[source, id] : entries)
            insert(source, id);
    }

    bool isEmpty() const { return present_ == 0; }
    qsizetype size() const { return (present_ & 1) + ((present_ >> 1) & 1); }
    bool contains(ExternalSource source) const { return present_ & bit(source); }
    QString value(ExternalSource source, const QString &fallback = {}) const
    {
        return contains(source) ? ids_[int(source)] : fallback;
    }
    void insert(ExternalSource source, QString id)
    {
        ids_[int(source)] = std::move(id);
        present_ |= bit(source);
    }
    qsizetype remove(ExternalSource source)
    {
        if (!contains(source))
            return 0;
        ids_[int(source)] = QString();
        present_ &= ~bit(source);
        return 1;
    }

    const_iterator cbegin() const { return const_iterator(this, nextFrom(0)); }
    const_iterator cend() const { return const_iterator(this, sourceCount); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constFind(ExternalSource source) const
    {
        return contains(source) ? const_iterator(this, int(source)) : cend();
    }

    friend bool operator==(const ExternalIds &a, const ExternalIds &b)
    {
        if (a.present_ != b.present_)
            return false;
        for (int i = 0; i < sourceCount; ++i) {
            if ((a.present_ & (1 << i)) && a.ids_[i] != b.ids_[i])
                return false;
        }
        return true;
    }

private:
    static quint8 bit(ExternalSource source) { return quint8(1u << int(source)); }
    int nextFrom(int index) const
    {
        while (index < sourceCount && !(present_ & (1 << index)))
            ++index;
        return index;
    }

    QString ids_[sourceCount];
    quint8 present_ = 0;
};

// The last watched episode of a series. Any whole numbers a record
// carries, as wide as the database stores them (like the year).
struct WatchProgress {
    qint64 season = 0;
    qint64 episode = 0;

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
    std::optional<qint64> year; // any whole year a record carries, not only 32-bit ones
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

    // The longest description, in user-perceived characters.
    static constexpr qsizetype maxOverviewLength = 2000;
    // None stays none; trimmed; empty becomes none; longer than 2000
    // user-perceived characters is cut there.
    static std::optional<QString> cleanOverview(const std::optional<QString> &text);

    // Titles as the screens show them (rows, tiles, details, search results,
    // messages): cut after this many user-perceived characters. A title that
    // came from a backup, another device or a catalogue may be of any length.
    static constexpr qsizetype maxShownTitleLength = 500;
    static QString shownTitle(const QString &title);

    // An incoming title without description keeps the one `other` has.
    MediaItem keepingOverviewOf(const MediaItem &other) const;

    QString toString() const;
    friend bool operator==(const MediaItem &a, const MediaItem &b);
};

size_t qHash(const MediaItem &item, size_t seed = 0) noexcept;

// Local text search over titles (title and year), keeping the given order.
QList<MediaItem> searchMedia(const QList<MediaItem> &items, const QString &query);

} // namespace korvel

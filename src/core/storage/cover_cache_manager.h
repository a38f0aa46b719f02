#pragma once

#include <QByteArray>
#ifndef Q_MOC_RUN
#include "core/async/shared_outcome.h"

#include <QCoroTask>
#endif
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace korvel {

class CoverFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The on-disk cache of web covers, one per process. Files live in the
// per-user cache directory (never a shared temporary folder), are dropped
// after a stale period without use and beyond a file count, and are fetched
// with a size limit and a time-out. Lives on the UI thread; reading, writing
// and pruning run on the thread pool.
class CoverCacheManager : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes = 10 * 1024 * 1024;
        std::chrono::milliseconds timeout{30'000};
        int maxFiles = 1000;
        std::chrono::hours stalePeriod{180 * 24};
    };

    using NetworkProvider = std::function<std::shared_ptr<QNetworkAccessManager>()>;

    // Created on first use under AppPaths::cacheDirectory()/"coverCache";
    // survives the registry's reset.
    static CoverCacheManager &instance();

    explicit CoverCacheManager(QString directory, QObject *parent = nullptr);
    ~CoverCacheManager() override;

    // The bytes of an http(s) image, from the cache or downloaded (then
    // kept). Throws CoverFetchError for other schemes, network failures,
    // non-success statuses, oversize bodies, time-outs and bodies that are
    // no image. Concurrent calls for one address share one download.
    QCoro::Task<QByteArray> fetch(QUrl url);

    // Removes every cached file, and the folder when nothing else is in it
    // (a link in its place: the link, not what it leads to). Throws when a
    // cached file stays.
    QCoro::Task<void> emptyCache();
    // Whether `name` is that of a file the cache writes.
    static bool isCacheFileName(const QString &name);

    QString directory() const { return directory_; }
    // Where the entry of `url` lives (whether or not it is cached).
    QString cacheFileOf(const QUrl &url) const;

    const Limits &limits() const { return limits_; }
    void setLimits(const Limits &limits) { limits_ = limits; }

    // Defaults to the registry's HTTP client when it is registered, else a
    // client of its own.
    void setNetworkProvider(NetworkProvider provider) { networkProvider_ = std::move(provider); }

    static bool isWebCover(const QUrl &url);

private:
    QCoro::Task<QByteArray> load(QUrl url, QString path);
    QCoro::Task<QByteArray> download(QUrl url);
    std::shared_ptr<QNetworkAccessManager> network();

    QString directory_;
    Limits limits_;
    NetworkProvider networkProvider_;
    std::shared_ptr<QNetworkAccessManager> ownNetwork_;
    // Shared with the fetches, which may end after the manager (a test
    // makes one per case).
    std::shared_ptr<QHash<QString, SharedOutcome<QByteArray>>> inFlight_ =
        std::make_shared<QHash<QString, SharedOutcome<QByteArray>>>();
};

} // namespace korvel

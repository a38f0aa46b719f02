#include "core/storage/cover_cache_manager.h"

#include "core/di/service_locator.h"
#include "core/storage/app_paths.h"
#include "core/storage/durable_file.h"
#include "core/storage/own_files.h"
#include "core/async/off_thread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

namespace korvel {

namespace {
// The name of an entry: the hash of its address in hexadecimal (cacheFileOf).
constexpr qsizetype hashLetters = 64;

bool isEntryName(QStringView name)
{
    return name.size() == hashLetters && std::all_of(name.begin(), name.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

std::optional<QByteArray> readFreshEntry(const QString &path, qint64 staleSeconds)
{
    // Only an entry of its own: a link is not followed (and is replaced
    // when the picture is stored).
    QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (info.lastModified().secsTo(now) > staleSeconds) {
        QFile::remove(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // The modification time marks the last use: stale entries and the
    // oldest beyond the file limit go first.
    file.setFileTime(now, QFileDevice::FileModificationTime);
    return bytes;
}

void pruneEntries(const QString &directory, int maxFiles, qint64 staleSeconds, const QString &justStored)
{
    // Entries only: a temporary file is the business of its writer.
    QFileInfoList entries = ownFilesIn(directory, [](const QString &name) { return isEntryName(name); });
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Oldest first.
    qsizetype excess = entries.size() - maxFiles;
    for (const QFileInfo &entry : entries) {
        // Times written in one clock tick tie: the picture just stored is
        // never the one that makes room.
        if (entry.absoluteFilePath() == justStored)
            continue;
        const bool stale = entry.lastModified().secsTo(now) > staleSeconds;
        if (excess > 0 || stale) {
            if (QFile::remove(entry.absoluteFilePath()) || !entry.exists())
                --excess;
        }
    }
}

// Keeps only bodies that are images; an entry is replaced only by one that
// is wholly on disk, so a reader never sees half a file.
bool storeEntry(const QString &directory, const QString &path, const QByteArray &bytes, int maxFiles, qint64 staleSeconds)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    if (QDir().mkpath(directory)) {
        try {
            replaceFileDurably(path, bytes, FileOwner::program);
        } catch (const StorageError &) {
            // Not kept: the picture is fetched again next time.
        }
        pruneEntries(directory, maxFiles, staleSeconds, QFileInfo(path).absoluteFilePath());
    }
    return true;
}

qint64 seconds(std::chrono::hours period)
{
    return std::chrono::duration_cast<std::chrono::seconds>(period).count();
}
} // namespace

CoverCacheManager &CoverCacheManager::instance()
{
    static CoverCacheManager *const made = [] {
        auto *manager = new CoverCacheManager(QDir(AppPaths::cacheDirectory()).filePath(QStringLiteral("coverCache")));
        // The first user may be the image loader's thread; the cache works on
        // the UI thread, where the HTTP client lives.
        if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return *made;
}

CoverCacheManager::CoverCacheManager(QString directory, QObject *parent)
    : QObject(parent)
    , directory_(std::move(directory))
{
}

CoverCacheManager::~CoverCacheManager() = default;

bool CoverCacheManager::isWebCover(const QUrl &url)
{
    const QString scheme = url.scheme();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString CoverCacheManager::cacheFileOf(const QUrl &url) const
{
    const QByteArray key = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return QDir(directory_).filePath(QString::fromLatin1(key));
}

std::shared_ptr<QNetworkAccessManager> CoverCacheManager::network()
{
    if (networkProvider_) {
        if (auto provided = networkProvider_())
            return provided;
    }
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<QNetworkAccessManager>())
        return locator.get<QNetworkAccessManager>();
    if (!ownNetwork_)
        ownNetwork_ = std::make_shared<QNetworkAccessManager>();
    return ownNetwork_;
}

QCoro::Task<QByteArray> CoverCacheManager::fetch(QUrl url)
{
    if (!isWebCover(url))
        throw CoverFetchError("only http and https covers are fetched");
    const QString path = cacheFileOf(url);
    // Nothing after a suspension reads the manager itself: it may be gone
    // by the time a download ends.
    const auto inFlight = inFlight_;
    if (auto running = inFlight->constFind(path); running != inFlight->constEnd()) {
        SharedOutcome<QByteArray> shared = running.value();
        co_return co_await shared;
    }
    SharedOutcome<QByteArray> outcome;
    inFlight->insert(path, outcome);
    QByteArray bytes;
    try {
        bytes = co_await load(url, path);
    } catch (...) {
        inFlight->remove(path);
        outcome.reject(std::current_exception());
        throw;
    }
    inFlight->remove(path);
    outcome.resolve(bytes);
    co_return bytes;
}

QCoro::Task<QByteArray> CoverCacheManager::load(QUrl url, QString path)
{
    const qint64 stale = seconds(limits_.stalePeriod);
    const QString directory = directory_;
    const int maxFiles = limits_.maxFiles;
    std::optional<QByteArray> cached = co_await QtConcurrent::run(readFreshEntry, path, stale);
    if (cached)
        co_return std::move(*cached);
    QByteArray bytes = co_await download(url);
    const bool image = co_await QtConcurrent::run(storeEntry, directory, path, bytes, maxFiles, stale);
    if (!image)
        throw CoverFetchError("the cover is no image");
    co_return bytes;
}

QCoro::Task<QByteArray> CoverCacheManager::download(QUrl url)
{
    std::shared_ptr<QNetworkAccessManager> client = network();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(int(limits_.timeout.count()));
    const qint64 maxBytes = limits_.maxBytes;

    // Deleted later: the coroutine resumes inside the reply's finished signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(client->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    bool oversize = false;
    bool timedOut = false;
    QNetworkReply *raw = reply.get();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &deadline, [raw, maxBytes, &oversize] {
        bool known = false;
        const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxBytes) {
            oversize = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &deadline, [raw, maxBytes, &oversize](qint64 received, qint64) {
        if (received > maxBytes && !oversize) {
            oversize = true;
            raw->abort();
        }
    });
    deadline.start(limits_.timeout);
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    deadline.stop();
    raw->disconnect(&deadline);

    if (oversize)
        throw CoverFetchError("the cover is larger than the limit");
    if (timedOut || raw->error() == QNetworkReply::OperationCanceledError || raw->error() == QNetworkReply::TimeoutError)
        throw CoverFetchError("the cover download timed out");
    if (raw->error() != QNetworkReply::NoError)
        throw CoverFetchError(raw->errorString().toStdString());
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        throw CoverFetchError(QStringLiteral("the cover server answered %1").arg(status).toStdString());
    QByteArray bytes = raw->readAll();
    if (bytes.size() > maxBytes)
        throw CoverFetchError("the cover is larger than the limit");
    co_return bytes;
}

QCoro::Task<void> CoverCacheManager::emptyCache()
{
    const QString directory = directory_;
    co_await runOffThread([directory] { removeOwnFolder(directory, &CoverCacheManager::isCacheFileName); });
}

bool CoverCacheManager::isCacheFileName(const QString &name)
{
    // An entry, or the temporary file of one being written.
    if (isEntryName(name))
        return true;
    return name.size() > hashLetters + 1 && isEntryName(QStringView(name).sliced(1, hashLetters))
        && isTemporaryNameOf(name, name.sliced(1, hashLetters));
}

} // namespace korvel

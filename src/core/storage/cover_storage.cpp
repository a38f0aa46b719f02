#include "core/storage/cover_storage.h"

#include "core/storage/app_paths.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

bool isLocalCover(const QUrl &uri)
{
    const QString scheme = uri.scheme();
    return scheme == u"file" || scheme == u"data";
}

namespace {
struct MediaTypeEntry {
    QLatin1StringView extension;
    QLatin1StringView mediaType;
};

constexpr MediaTypeEntry mediaTypes[] = {
    {QLatin1StringView(".png"), QLatin1StringView("image/png")},
    {QLatin1StringView(".webp"), QLatin1StringView("image/webp")},
    {QLatin1StringView(".gif"), QLatin1StringView("image/gif")},
    {QLatin1StringView(".heic"), QLatin1StringView("image/heic")},
};
} // namespace

QString mimeTypeForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    for (const auto &entry : mediaTypes) {
        if (lower == entry.extension)
            return entry.mediaType;
    }
    return QStringLiteral("image/jpeg");
}

QString extensionForMimeType(const QString &mediaType)
{
    for (const auto &entry : mediaTypes) {
        if (mediaType == entry.mediaType)
            return entry.extension;
    }
    return QStringLiteral(".jpg");
}

std::optional<DataUriContent> decodeDataUri(const QUrl &uri)
{
    if (uri.scheme() != u"data")
        return std::nullopt;
    // The fully encoded text keeps the content exactly as it was written; a
    // query mark belongs to the content of a data: URI.
    return decodeDataUriText(uri.toEncoded(QUrl::RemoveFragment));
}

namespace {

// Standard base64 (padding optional, blanks and line breaks skipped), as
// Qt's strict decoding reads it, but several times faster: a backup brings
// hundreds of megabytes of it. None for anything else.
std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    enum : quint8 { padding = 64, blank = 65, invalid = 255 };
    static constexpr auto table = [] {
        std::array<quint8, 256> values{};
        values.fill(invalid);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[quint8(alphabet[i])] = quint8(i);
        values[quint8('=')] = padding;
        for (char c : {' ', '\n', '\r', '\t'})
            values[quint8(c)] = blank;
        return values;
    }();
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    auto *to = reinterpret_cast<quint8 *>(out.data());
    const auto *from = reinterpret_cast<const quint8 *>(text.data());
    const qsizetype size = text.size();
    qsizetype at = 0;
    qsizetype written = 0;
    qsizetype data = 0;
    qsizetype pads = 0;
    quint32 bits = 0;
    int count = 0;
    while (at < size) {
        // Four letters at a time while there is nothing else.
        if (count == 0 && pads == 0 && at + 4 <= size) {
            const quint8 a = table[from[at]], b = table[from[at + 1]], c = table[from[at + 2]], d = table[from[at + 3]];
            if ((a | b | c | d) < 64) {
                const quint32 word = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | d;
                to[written] = quint8(word >> 16);
                to[written + 1] = quint8(word >> 8);
                to[written + 2] = quint8(word);
                written += 3;
                data += 4;
                at += 4;
                continue;
            }
        }
        const quint8 value = table[from[at++]];
        if (value == blank)
            continue;
        if (value == invalid)
            return std::nullopt;
        if (value == padding) {
            ++pads;
            continue;
        }
        if (pads > 0) // a letter after padding
            return std::nullopt;
        ++data;
        bits = (bits << 6) | value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            to[written++] = quint8(bits >> count);
        }
        if (data % 4 == 0) {
            bits = 0;
            count = 0;
        }
    }
    if (pads > 2 || (pads > 0 && (data + pads) % 4 != 0))
        return std::nullopt;
    out.truncate(written);
    return out;
}

} // namespace

std::optional<DataUriContent> decodeDataUriText(QByteArrayView text)
{
    if (!text.startsWith("data:"))
        return std::nullopt;
    const qsizetype start = text.indexOf(':') + 1;
    const qsizetype comma = text.indexOf(',', start);
    if (start <= 0 || comma < 0)
        return std::nullopt;
    const QByteArray header = QByteArray::fromPercentEncoding(text.sliced(start, comma - start).toByteArray());
    // Large inline pictures rarely hold escapes: read in place then.
    QByteArrayView encoded = text.sliced(comma + 1);
    QByteArray unescaped;
    if (encoded.contains('%')) {
        unescaped = QByteArray::fromPercentEncoding(encoded.toByteArray());
        encoded = unescaped;
    }

    QList<QByteArray> params = header.split(';');
    bool base64 = false;
    if (!params.isEmpty() && params.last().trimmed().toLower() == "base64") {
        base64 = true;
        params.removeLast();
    }
    DataUriContent result;
    const QByteArray type = params.isEmpty() ? QByteArray() : params.first().trimmed().toLower();
    result.mediaType = type.isEmpty() ? QStringLiteral("text/plain") : QString::fromLatin1(type);

    if (base64) {
        std::optional<QByteArray> decoded = decodeBase64(encoded);
        if (!decoded)
            return std::nullopt;
        result.bytes = std::move(*decoded);
    } else {
        result.bytes = unescaped.isNull() ? encoded.toByteArray() : std::move(unescaped);
    }
    return result;
}

std::optional<QString> coverFileIn(const QString &coversDirectory, const QUrl &uri)
{
    if (uri.scheme() != u"file" || !uri.host().isEmpty() || uri.hasQuery() || uri.hasFragment())
        return std::nullopt;
    const QString path = uri.toLocalFile();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // Refuse rather than resolve: a path with "." or ".." segments is never
    // one this store wrote.
    const QStringList segments = QDir::fromNativeSeparators(path).split(u'/');
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        if (segment == u"." || segment == u".." || segment.isEmpty())
            return std::nullopt;
    }
    // Titles keep the absolute address their cover was stored under; after
    // the data folder was moved or renamed it names the old folder. Only
    // the file name counts, and the file is looked for in this covers
    // folder, never elsewhere.
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return std::nullopt;
    const QFileInfo info(QDir(QDir(coversDirectory).absolutePath()).filePath(name));
    if (info.isSymLink())
        return std::nullopt;
    return info.absoluteFilePath();
}

bool openWithoutWaiting(QFile &file, const QString &path, QString *error, bool *missing, Links links)
{
    if (missing)
        *missing = false;
    // Non-blocking, so that a pipe answers at once instead of waiting for a
    // writer; reading then blocks as usual.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags);
    if (descriptor < 0) {
        const int failure = errno;
        if (missing)
            *missing = failure == ENOENT;
        if (error) {
            *error = links == Links::refuse && failure == ELOOP ? QStringLiteral("a symbolic link")
                                                                 : QString::fromLocal8Bit(std::strerror(failure));
        }
        return false;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool openRegularFile(QFile &file, const QString &path, QString *error, bool *missing, Links links)
{
    if (!openWithoutWaiting(file, path, error, missing, links))
        return false;
    struct stat status = {};
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)) {
        file.close();
        if (error)
            *error = QStringLiteral("not a regular file");
        return false;
    }
    return true;
}

bool openCoverFile(QFile &file, const QString &path, QString *error, bool *missing)
{
    return openRegularFile(file, path, error, missing, Links::refuse);
}

QString FileCoverStorage::plainFileNamePart(const QString &id)
{
    QString part = id;
    for (QChar &c : part) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!plain)
            c = u'_';
    }
    return part;
}

QString FileCoverStorage::fileNamePartFor(const QString &id)
{
    const QString plain = plainFileNamePart(id);
    if (plain.size() <= maxIdPart)
        return plain;
    // Ids of other devices and files may be of any length; names of the
    // same beginning stay apart by the hash.
    const QByteArray hash = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return plain.left(maxIdPart - 17) + u'_' + QString::fromLatin1(hash);
}

QString FileCoverStorage::coverFileName(const QString &id, qint64 stamp, const QString &extension)
{
    // Whatever the caller gives, the extension is one of the few the store
    // knows, so nothing can leave the folder or confuse a file manager, and
    // the start-up sweep can tell its own files by them.
    const QString bare = extension.startsWith(u'.') ? extension.mid(1) : extension;
    return fileNamePartFor(id) + u'-' + QString::number(stamp).rightJustified(stampDigits, u'0')
        + extensionForMimeType(mimeTypeForExtension(u'.' + bare));
}

bool FileCoverStorage::isCoverFileName(const QString &name)
{
    // Built from the same parts as the names above: the id's part, exactly
    // as many digits as a stamp of this era has, and the store's extensions.
    static const QRegularExpression form = [] {
        QStringList extensions{QStringLiteral("jpg")};
        for (const auto &entry : mediaTypes)
            extensions << QString(entry.extension).mid(1);
        return QRegularExpression(QStringLiteral("\\A[A-Za-z0-9_-]{0,%1}-[0-9]{%2}\\.(?:%3)\\z")
                                      .arg(maxIdPart)
                                      .arg(stampDigits)
                                      .arg(extensions.join(u'|')));
    }();
    return form.match(name).hasMatch();
}

namespace {
// Strictly increasing within the process, so two stores in the same
// microsecond still get different names.
qint64 nextStamp()
{
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    qint64 previous = last.load();
    qint64 stamp;
    do {
        stamp = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

struct StoreResult {
    QString path;
    QString error;
    StorageFailure failure;
};

StoreResult writeCoverFile(const QString &folder, const QByteArray &bytes, const QString &id, const QString &extension,
                           CoverStorage::Flush flush)
{
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("cannot create the covers folder %1").arg(folder), probeWriteFailure(folder)};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = QDir(folder).filePath(FileCoverStorage::coverFileName(id, nextStamp(), extension));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue; // another process took this name
            return {{}, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()), probeWriteFailure(path)};
        }
        // Written by hand: a short write (a full disk) leaves no error in
        // QFile, and the space it took is free again once the file is gone,
        // so asking the file system afterwards finds nothing wrong. The
        // system's own error number is the reason.
        int error = 0;
        const int descriptor = file.handle();
        for (qsizetype done = 0; done < bytes.size() && error == 0;) {
            const ssize_t step = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
            if (step > 0)
                done += step;
            else if (step < 0 && errno == EINTR)
                continue;
            else
                error = step < 0 ? errno : ENOSPC; // nothing taken and no reason: no room
        }
        if (error == 0 && flush == CoverStorage::Flush::each && ::fsync(descriptor) != 0)
            error = errno;
        // The disk starts on it now; makeDurable() then mostly waits for
        // what is already under way.
        if (error == 0 && flush == CoverStorage::Flush::later)
            ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        file.close();
        if (error != 0) {
            QFile::remove(path);
            StorageFailure failure{storageProblemOfErrno(error), path, QString::fromLocal8Bit(std::strerror(error))};
            return {{}, QStringLiteral("cannot write %1: %2").arg(path, failure.systemText), std::move(failure)};
        }
        return {path, {}, {}};
    }
    return {{}, QStringLiteral("no free file name in %1").arg(folder), StorageFailure{StorageProblem::other, folder, {}}};
}

// Flushes each file, several at a time (each mostly waits for the disk),
// then the folder once, for the names. The first failure, if any.
StoreResult flushCoverFiles(const QString &folder, const QStringList &paths)
{
    StoreResult first;
    QMutex guard;
    const auto flushOne = [&](const QString &path, int flags) {
        const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_RDONLY | O_CLOEXEC);
        int error = descriptor < 0 ? errno : 0;
        if (descriptor >= 0) {
            if (::fsync(descriptor) != 0)
                error = errno;
            ::close(descriptor);
        }
        if (error == 0)
            return;
        StorageFailure failure{storageProblemOfErrno(error), path, QString::fromLocal8Bit(std::strerror(error))};
        const QMutexLocker lock(&guard);
        if (first.error.isEmpty())
            first = {{}, QStringLiteral("cannot write %1: %2").arg(path, failure.systemText), std::move(failure)};
    };
    QThreadPool flushers;
    flushers.setMaxThreadCount(4);
    QtConcurrent::blockingMap(&flushers, paths, [&](const QString &path) { flushOne(path, O_NOFOLLOW); });
    if (first.error.isEmpty())
        flushOne(folder, O_DIRECTORY);
    return first;
}

struct ReadResult {
    std::optional<QByteArray> bytes;
    QString error;
};

ReadResult readCoverFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return {};
    QFile file;
    QString why;
    bool missing = false;
    if (!openCoverFile(file, path, &why, &missing)) {
        if (missing)
            return {};
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, why)};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    return {std::move(bytes), {}};
}

struct DeleteResult {
    QString error;
    StorageFailure failure;
};

DeleteResult deleteCoverFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return {};
    QFile file(path);
    if (!file.remove() && file.exists())
        return {QStringLiteral("cannot delete %1: %2").arg(path, file.errorString()), probeWriteFailure(info.absolutePath())};
    return {};
}
} // namespace

FileCoverStorage::FileCoverStorage(BaseDirectoryProvider baseDirectory)
    : baseDirectory_(std::move(baseDirectory))
{
}

QString FileCoverStorage::defaultCoversDirectory()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("covers"));
}

QCoro::Task<QString> FileCoverStorage::coversDirectory()
{
    if (!baseDirectory_)
        co_return defaultCoversDirectory();
    const QString base = co_await baseDirectory_();
    co_return QDir(QDir(base).absolutePath()).filePath(QStringLiteral("covers"));
}

QCoro::Task<QUrl> FileCoverStorage::store(QByteArray bytes, QString extension, QString id)
{
    const QString folder = co_await coversDirectory();
    const StoreResult result = co_await QtConcurrent::run(writeCoverFile, folder, bytes, id, extension, Flush::each);
    if (!result.error.isEmpty())
        throw CoverStorageError(result.error.toStdString(), result.failure);
    co_return QUrl::fromLocalFile(result.path);
}

QCoro::Task<QList<QUrl>> CoverStorage::storeAll(QList<CoverFile> files, Flush)
{
    QList<QUrl> stored;
    std::exception_ptr failure;
    try {
        for (CoverFile &file : files)
            stored << co_await store(std::move(file.bytes), file.extension, file.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        for (const QUrl &uri : std::as_const(stored)) {
            try {
                co_await remove(uri);
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    co_return stored;
}

QCoro::Task<void> CoverStorage::makeDurable(QList<QUrl>)
{
    // store() flushes every file it writes.
    co_return;
}

QCoro::Task<QList<QUrl>> FileCoverStorage::storeAll(QList<CoverFile> files, Flush flush)
{
    const QString folder = co_await coversDirectory();
    // One job for all of them; one that fails leaves none behind.
    const auto written = co_await QtConcurrent::run([folder, files = std::move(files), flush] {
        std::pair<QStringList, StoreResult> result;
        for (const CoverFile &file : files) {
            StoreResult one = writeCoverFile(folder, file.bytes, file.id, file.extension, flush);
            if (!one.error.isEmpty()) {
                for (const QString &path : std::as_const(result.first))
                    QFile::remove(path);
                result.first.clear();
                result.second = std::move(one);
                break;
            }
            result.first << one.path;
        }
        return result;
    });
    if (!written.second.error.isEmpty())
        throw CoverStorageError(written.second.error.toStdString(), written.second.failure);
    QList<QUrl> stored;
    for (const QString &path : written.first)
        stored << QUrl::fromLocalFile(path);
    co_return stored;
}

QCoro::Task<void> FileCoverStorage::makeDurable(QList<QUrl> uris)
{
    if (uris.isEmpty())
        co_return;
    const QString folder = co_await coversDirectory();
    // Finding each file asks the file system: not on the UI thread.
    const StoreResult result = co_await QtConcurrent::run([folder, uris = std::move(uris)] {
        QStringList paths;
        for (const QUrl &uri : uris) {
            if (const std::optional<QString> path = coverFileIn(folder, uri))
                paths << *path;
        }
        return flushCoverFiles(folder, paths);
    });
    if (!result.error.isEmpty())
        throw CoverStorageError(result.error.toStdString(), result.failure);
}

QCoro::Task<std::optional<QByteArray>> FileCoverStorage::read(QUrl uri)
{
    if (uri.scheme() == u"data") {
        std::optional<DataUriContent> content = co_await QtConcurrent::run(decodeDataUri, uri);
        if (!content)
            co_return std::nullopt;
        co_return std::move(content->bytes);
    }
    if (uri.scheme() != u"file")
        co_return std::nullopt;
    const QString folder = co_await coversDirectory();
    ReadResult result = co_await QtConcurrent::run([folder, uri] {
        const std::optional<QString> path = coverFileIn(folder, uri);
        return path ? readCoverFile(*path) : ReadResult{};
    });
    if (!result.error.isEmpty())
        throw CoverStorageError(result.error.toStdString());
    co_return std::move(result.bytes);
}

QCoro::Task<void> FileCoverStorage::remove(QUrl uri)
{
    if (uri.scheme() != u"file")
        co_return;
    const QString folder = co_await coversDirectory();
    const DeleteResult result = co_await QtConcurrent::run([folder, uri] {
        const std::optional<QString> path = coverFileIn(folder, uri);
        return path ? deleteCoverFile(*path) : DeleteResult{};
    });
    if (!result.error.isEmpty())
        throw CoverStorageError(result.error.toStdString(), result.failure);
}

} // namespace korvel

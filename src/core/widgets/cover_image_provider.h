#pragma once

#include <QImage>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <optional>

class QIODevice;

namespace korvel {

class CoverCacheManager;

// What QML asks of the cover provider: the cover URI and, for tiles, a crop
// to the requested box with rounded corners (radius as a fraction of the
// width), done while decoding so the view needs no mask.
struct CoverImageRequest {
    QUrl uri;
    bool crop = false;
    qreal radius = 0;
};

// "image://cover/<base64url of the URI>?crop=1&radius=0.08&g=3". The URI is
// encoded so that no part of it is reinterpreted by URL parsing.
QUrl coverImageSource(const QString &uri, bool crop = false, qreal radius = 0, int generation = 0);
std::optional<CoverImageRequest> parseCoverImageId(const QString &id);

// Decodes a cover for a view: decodeCoverPicture() at most at the requested
// size (never enlarged, orientation applied, within the decode limits);
// with `crop` the result has the requested aspect ratio, with `radius`
// rounded corners (a fraction of the width). Stops when `cancelled` is set.
// Null with `error` set when the data is no decodable image. Any thread.
QImage decodeCoverImage(QIODevice &device, QSize requestedSize, bool crop, qreal radius, QString *error,
                        const std::atomic<bool> *cancelled = nullptr);

// Loads covers for QML off the UI thread: file: covers only from the covers
// folder, data: covers decoded inline, web covers through the cover cache.
// Anything else (sync-blob: included) fails, which shows the placeholder.
class CoverImageProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char *providerId = "cover";

    CoverImageProvider(QString coversDirectory, CoverCacheManager *cache);

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QString coversDirectory_;
    CoverCacheManager *cache_;
};

// QML's way to the provider: Covers.imageProvider(uri) is the image source
// of any cover URI.
class Covers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
public:
    explicit Covers(QObject *parent = nullptr);
    ~Covers() override;

    Q_INVOKABLE QUrl imageProvider(const QString &uri, bool crop = false, qreal radius = 0, int generation = 0) const;

    int generation() const;

    // Makes every view load its covers anew instead of reusing the images
    // already in memory (after the data wipe).
    static void forgetLoadedImages();

signals:
    void generationChanged();
};

} // namespace korvel

#pragma once

#include "core/storage/cover_picture.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSize>
#include <QString>
#include <stdexcept>

namespace korvel {

// A cover picked from the user's files, made ready to be stored: decoded
// (orientation applied), at most `maxWidth` pixels wide and encoded again,
// as JPEG at quality 85, or as PNG when it has transparent parts.
struct PreparedCover {
    static constexpr qint64 maxFileBytes = CoverLimits::maxBytes;
    static constexpr int maxSide = CoverLimits::maxSide;
    static constexpr int maxWidth = 800;
    static constexpr int jpegQuality = 85;

    QByteArray bytes;
    // ".jpg" or ".png", after what was written.
    QString extension;
    QSize size;
    // "image/jpeg" or "image/png".
    QString mediaType() const;
};

// Why a picked file cannot be a cover; the message is shown as it stands.
class CoverImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// Refuses files larger than maxFileBytes, data that is no picture of a kind
// covers may be (or a BMP), incomplete pictures, and pictures larger than
// maxSide on a side or than the decode limits allow. Any thread; throws
// CoverImageError.
PreparedCover prepareCoverFile(const QString &path);
PreparedCover prepareCoverBytes(const QByteArray &bytes);

// The same on the thread pool.
QCoro::Task<PreparedCover> prepareCover(QString path);

} // namespace korvel

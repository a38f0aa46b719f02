#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <optional>

class QIODevice;

namespace korvel {

// Every cover picture is decoded here, whoever asks: the check of a picture
// from a backup file, a sync download or the user's files, and the views.
// A small file can describe an enormous picture (a grey 16384 x 16384 HEIC
// takes 60 KB), so nothing is decoded before its size is known, every
// picture is decoded at most at the size asked for, and the decoders'
// working memory is shared out under one budget for the whole program.

// The kinds of picture a cover can be.
enum class CoverKind { png, jpeg, gif, webp, heic, bmp };

struct CoverLimits {
    // Larger files are no cover.
    static constexpr qsizetype maxBytes = qsizetype(20) * 1024 * 1024;
    // Pictures larger than this on a side, or with more pixels, are refused
    // unread: decoding them would take more memory than the budget (a HEIC
    // of 8000 x 8000 pixels needs about 420 MB while it is decoded).
    static constexpr int maxSide = 16384;
    static constexpr qint64 maxPixels = qint64(8192) * 8192;
    // No decoded cover is larger than this (16 MB), whatever is asked.
    static constexpr qint64 maxShownPixels = qint64(4) * 1024 * 1024;
    // The decoders' working memory, all decodes together: large pictures
    // wait for each other instead of being decoded side by side.
    static constexpr qint64 decodeBudgetBytes = qint64(256) * 1024 * 1024;
};

// The kind by the picture's signature (the first 32 bytes are enough);
// none for anything else.
std::optional<CoverKind> coverKindOf(QByteArrayView head);

// Whether a picture's data runs to its end, from its structure: JPEG to the
// end marker after its scan, PNG to its end chunk, GIF to its trailer (or
// the end of a whole block after its last frame), WebP to the length its
// header gives, BMP to the end of its pixel rows. Decoders fill a cut-off
// JPEG, GIF or BMP with grey instead of failing. HEIC is not checked here:
// libheif refuses a cut-off file itself.
bool isWholePicture(QByteArrayView bytes, CoverKind kind);
// The same for JPEG alone.
bool jpegIsComplete(QByteArrayView bytes);

struct CoverDecodeRequest {
    // The box the picture is shown in (never enlarged); none or a side of
    // 0: the picture's own size (or aspect). Capped at maxShownPixels.
    QSize size;
    // Fill the box (the caller crops what overflows) instead of fitting in.
    bool crop = false;
    int maxSide = CoverLimits::maxSide;
    qint64 maxShownPixels = CoverLimits::maxShownPixels;
    // Set by a view whose picture is no longer wanted: the decode stops at
    // its next step.
    const std::atomic<bool> *cancelled = nullptr;
};

// Decodes the picture the device holds (from its current position), with
// the EXIF or HEIF orientation applied, scaled to the request: formats that
// can are decoded at the smaller size directly, HEIF is reduced as it comes
// out of libheif. Refuses pictures beyond the limits before decoding them,
// and waits for its share of the budget. Null with `error` set when the
// data is no decodable picture, too large, or the decode was cancelled.
// Any thread.
QImage decodeCoverPicture(QIODevice &device, const CoverDecodeRequest &request, QString *error = nullptr);

// The kinds a stored cover may be (its file extension follows from them).
struct CoverKinds {
    bool bmp = false;
    bool allows(CoverKind kind) const { return kind != CoverKind::bmp || bmp; }
};

// The one check of a picture that comes from outside (a backup file, a sync
// download, the user's files), before it is decoded: not larger than
// maxBytes, of a kind that `allowed` lets in (by its signature, not by any
// name or type it came with), and whole. The kind, or none with the reason
// in `problem`. Any thread.
std::optional<CoverKind> wholeCoverKind(QByteArrayView bytes, QString *problem = nullptr,
                                        CoverKinds allowed = {});

// wholeCoverKind(), and the picture decodes: decoded once, small, and let
// go. For pictures that are stored as they came.
std::optional<CoverKind> checkCoverPicture(const QByteArray &bytes, QString *problem = nullptr,
                                           CoverKinds allowed = {});

} // namespace korvel

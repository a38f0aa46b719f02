#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvel {

// A cover that a backup file brings inline, decoded and checked.
struct EmbeddedCover {
    QByteArray bytes;
    // Follows the data: URI's media type (".png", ".webp", ".gif", ".heic",
    // anything else ".jpg").
    QString extension;
};

class EmbeddedCovers {
public:
    // Larger pictures are not taken from a file.
    static constexpr qsizetype maxBytes = qsizetype(20) * 1024 * 1024;
    static constexpr int maxSide = 16384;

    // Decodes the text of a data: URI and checks that it holds one picture
    // of an allowed kind (PNG, JPEG, GIF, WebP, HEIC) within the limits: the
    // kind is read from the bytes, not from the URI, and the whole picture
    // is decoded (HEIC with libheif, the others with Qt's image readers).
    // None, with the reason in `problem`, otherwise. Any thread.
    static std::optional<EmbeddedCover> decode(QByteArrayView dataUri, QString *problem = nullptr);

    // The same verdict as decode(); a picture too large is refused from the
    // length of its text, before anything is decoded.
    static bool check(QByteArrayView dataUri, QString *problem = nullptr);

    // The bytes and extension of a picture that passed check(), without
    // checking again; none when the URI does not decode.
    static std::optional<EmbeddedCover> bytesOf(QByteArrayView dataUri);
};

} // namespace korvel

#pragma once

#include "core/storage/cover_picture.h"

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
    static constexpr qsizetype maxBytes = CoverLimits::maxBytes;

    // Decodes the text of a data: URI and checks that it holds one whole
    // picture of an allowed kind (PNG, JPEG, GIF, WebP, HEIC) within the
    // limits, with the check every picture from outside gets: the kind is
    // read from the bytes, not from the URI, and the picture is decoded. A
    // picture too large to take is refused from the length of its text,
    // before anything is decoded. None, with the reason in `problem`,
    // otherwise. Any thread.
    static std::optional<EmbeddedCover> decode(QByteArrayView dataUri, QString *problem = nullptr);
};

} // namespace korvel

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace korvel {

// HEIF pictures (HEIC covers from phones and other devices), which Qt's own
// image plug-ins cannot read, decoded with libheif. Any thread.

// Whether `head` (the first bytes of a file, at least 12) starts a HEIF or
// AVIF file libheif can read.
bool looksLikeHeif(const QByteArray &head);

// The size of the primary picture as shown (rotation and mirroring
// applied), without decoding it; none when the bytes are no readable HEIF.
std::optional<QSize> heifImageSize(const QByteArray &bytes, QString *error = nullptr);

// Decodes the primary picture, orientation applied; pictures larger than
// `maxSide` pixels on a side are refused unread. With `atLeast`, the picture
// is reduced by the largest whole factor that keeps it at least that large
// as it is taken from libheif, so no full-size copy of it is ever made. A
// null image with `error` set when the bytes are no readable HEIF.
QImage decodeHeif(const QByteArray &bytes, int maxSide, QString *error = nullptr, QSize atLeast = {});

} // namespace korvel

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace korvel {

// The one base64url form of the program: URL-safe alphabet ("-" and "_"),
// no "=" padding.
QString encodeBase64Url(QByteArrayView bytes);
// Appends the same text to `out` (saves a copy behind a prefix).
void appendBase64Url(QString &out, QByteArrayView bytes);

// Lenient reading of base64url: surrounding white space is ignored, padding
// may be present or missing, and "+" and "/" are read as "-" and "_". Any
// other character, misplaced or wrong padding, or an impossible length gives
// none.
std::optional<QByteArray> decodeBase64Url(QStringView text);
inline std::optional<QByteArray> decodeBase64Url(const QString &text)
{
    return decodeBase64Url(QStringView(text));
}

} // namespace korvel

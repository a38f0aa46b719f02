#include "core/text/utf8.h"

#include <QStringEncoder>

namespace korvel {

QByteArray storableUtf8(QStringView text)
{
    // Stateless: a high surrogate at the very end is replaced too, instead of
    // being held back for a continuation that never comes.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

} // namespace korvel

#pragma once

#include <QByteArray>
#include <QStringView>

namespace korvel {

// UTF-8 of `text` for storage. Text read from outside (JSON keeps "\ud800"
// escapes as they are) may hold an unpaired surrogate, which has no UTF-8
// form: each one becomes U+FFFD on its own, and every other character,
// neighbours included, stays as it was.
QByteArray storableUtf8(QStringView text);

} // namespace korvel

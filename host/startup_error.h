#pragma once

#include <QString>

namespace korvel {

// Shows a plain window with the start-up error, in the dark colours when
// `dark`; returns when it is closed. Returns at once when there is no display.
void showStartupError(const QString &title, const QString &message, bool dark = false);

} // namespace korvel

#pragma once

#include <QString>

namespace korvel {

// The program's text face follows the interface language. Japanese and
// Chinese put the face made for that language first, so that the digits,
// Latin letters and punctuation of a line ("2023 · シリーズ") come from the
// same face as its kana and Han instead of a second one; the other languages
// keep the desktop's face (with the same fallbacks as before). Sets the
// application's font and the controls' theme fonts for views made later and
// changes the face of the views already shown in the program's windows,
// keeping every other attribute of their fonts. Does nothing without a GUI
// application.
void applyInterfaceFont(const QString &languageCode);

// The families the application font gets for a language: the language's own
// face (when installed) before the desktop's.
QStringList interfaceFontFamilies(const QString &languageCode);

} // namespace korvel

#pragma once

#include "features/settings/domain/app_settings.h"

#include <QString>
#include <QStringList>

namespace korvel {

// The device's preferred locales in the device's order ("de-AT", "en-US", ...).
QStringList devicePreferredLocales();

// The language codes of `locales`, in order, each reduced to its language with
// deprecated codes replaced ("pt-BR" gives "pt", "iw-IL" gives "he").
QStringList languageCodesOf(const QStringList &locales);

// The device's language codes in the device's order (what AppLanguage's
// resolve expects for the system choice).
QStringList deviceLanguageCodes();

// The interface language for a language setting: the chosen language, or for
// the system choice the first of `preferredLocales` (in their order) that the
// program speaks; English when none is, or when the list is empty.
QString interfaceLanguage(AppLanguage choice, const QStringList &preferredLocales);

} // namespace korvel

/*
 * Turns locale names, such as the system's list from QLocale, into language codes and resolves the
 * language setting against them.
 */
#include "l10n/interface_language.h"

#include "l10n/app_localizations.h"

#include <QLocale>

namespace korvel {

QStringList devicePreferredLocales()
{
    return QLocale::system().uiLanguages();
}

QStringList languageCodesOf(const QStringList &locales)
{
    QStringList codes;
    codes.reserve(locales.size());
    // Duplicates stay, so positions match the input: "de-AT", "de-DE", "en-US" give "de", "de",
    // "en".
    for (const QString &locale : locales)
        codes.append(AppLocalizations::languageCodeOf(locale));
    return codes;
}

QStringList deviceLanguageCodes()
{
    return languageCodesOf(devicePreferredLocales());
}

QString interfaceLanguage(AppLanguage choice, const QStringList &preferredLocales)
{
    return resolve(choice, languageCodesOf(preferredLocales));
}

} // namespace korvel

/*
 * Picks the localized text for an account error, so screens need not know the individual cases.
 */
#include "features/account/presentation/account_labels.h"

#include "l10n/app_localizations.h"

namespace korvel {

QString AccountLabels::accountErrorText(const AppLocalizations &texts, AccountError error)
{
    // Has no default, so compilers can point out an error added without a text; at run time such a
    // value gets the unexpected text.
    switch (error) {
    case AccountError::invalidPhrase:
        return texts.accountErrorInvalidPhrase();
    case AccountError::unknownKey:
        return texts.accountErrorUnknownKey();
    case AccountError::invalidCode:
        return texts.accountErrorInvalidCode();
    case AccountError::pairingExpired:
        return texts.accountErrorPairingExpired();
    case AccountError::rateLimited:
        return texts.accountErrorRateLimited();
    case AccountError::network:
        return texts.accountErrorNetwork();
    case AccountError::maintenance:
        return texts.accountErrorMaintenance();
    // The two keyring errors use the sync texts instead of accountError ones, so rewording those
    // changes this message too.
    case AccountError::keyringMissing:
        return texts.syncKeyringNeeded();
    case AccountError::keyringLocked:
        return texts.syncKeyringLocked();
    case AccountError::unexpected:
        break;
    }
    return texts.accountErrorUnexpected();
}

} // namespace korvel

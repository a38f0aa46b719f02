/*
 * Picks the translated sentence for a catalogue failure, passing on the name of the client that
 * failed so the text can mention it.
 */
#include "features/search/presentation/search_error_message.h"

#include "features/maintenance/presentation/maintenance_labels.h"
#include "l10n/app_localizations.h"

namespace korvel {

QString SearchErrorMessage::searchErrorMessage(const AppLocalizations &texts, const MediaSearchException &exception)
{
    const QString &provider = exception.source();
    switch (exception.error()) {
    case MediaSearchError::unreachable:
        return texts.searchErrorUnreachable(provider);
    case MediaSearchError::unexpectedStatus:
        // A failure without a status code is shown with 0.
        return texts.searchErrorStatus(provider, exception.statusCode().value_or(0));
    case MediaSearchError::invalidResponse:
        return texts.searchErrorInvalidResponse(provider);
    case MediaSearchError::missingApiKey:
        return texts.searchErrorMissingApiKey(provider);
    case MediaSearchError::invalidApiKey:
        return texts.searchErrorInvalidApiKey(provider);
    case MediaSearchError::serviceUnavailable:
        return texts.searchErrorServiceUnavailable(provider);
    case MediaSearchError::maintenance:
        // The maintenance details are optional even for this kind. With them the text describes
        // that maintenance; without them a general sentence is used, which names no client.
        if (exception.maintenance())
            return MaintenanceLabels::maintenanceText(texts, *exception.maintenance());
        return texts.maintenanceUnknown();
    }
    // Only a value outside the enum gets here; it reads as unreachable.
    return texts.searchErrorUnreachable(provider);
}

} // namespace korvel

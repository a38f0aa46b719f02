/*
 * Chooses between a translated name and the stored one; a favourites list's stored name is
 * ignored.
 */
#include "features/lists/presentation/media_list_labels.h"

#include "l10n/app_localizations.h"

namespace korvel {

QString MediaListLabels::listName(const AppLocalizations &texts, const MediaList &list)
{
    return list.isFavorites() ? texts.listsFavorites() : list.name;
}

} // namespace korvel

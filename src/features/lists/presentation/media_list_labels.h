#pragma once

#include "features/lists/domain/media_list.h"

namespace korvel {

class AppLocalizations;

namespace MediaListLabels {
// "Favorites" in the interface language for the favourites list, the
// list's own name for every other.
QString listName(const AppLocalizations &texts, const MediaList &list);
} // namespace MediaListLabels

} // namespace korvel

#pragma once

#include "features/search/domain/media_search_exception.h"

#include <QString>

namespace korvel {

class AppLocalizations;

namespace SearchErrorMessage {
// The text of a catalogue failure, naming its source ("TMDB" or "Korvel").
QString searchErrorMessage(const AppLocalizations &texts, const MediaSearchException &exception);
} // namespace SearchErrorMessage

} // namespace korvel

#pragma once

#include "features/library/domain/media_item.h"

#include <QCoroTask>
#include <QList>

namespace korvel {

// The kinds the search screen shows, kept across starts. A list without
// repeats, in the order it was saved.
class SearchPreferencesRepository {
public:
    virtual ~SearchPreferencesRepository() = default;
    // Never empty: nothing stored (or only unknown names) gives both kinds.
    virtual QList<MediaType> loadTypes() const = 0;
    virtual QCoro::Task<void> saveTypes(QList<MediaType> types) = 0;
};

} // namespace korvel

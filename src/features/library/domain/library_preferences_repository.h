#pragma once

#include "features/library/domain/library_filter.h"

#include <QCoroTask>

namespace korvel {

// The library screen's remembered kinds, status, sort order and layout. The
// query is never stored.
class LibraryPreferencesRepository {
public:
    virtual ~LibraryPreferencesRepository() = default;
    virtual LibraryFilter loadFilter() const = 0;
    virtual QCoro::Task<void> saveFilter(LibraryFilter filter) = 0;
    virtual LibraryViewMode loadViewMode() const = 0;
    virtual QCoro::Task<void> saveViewMode(LibraryViewMode mode) = 0;
};

} // namespace korvel

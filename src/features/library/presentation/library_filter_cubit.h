#pragma once

#include "core/state/cubit.h"
#include "features/library/domain/library_filter.h"

#include <QCoroTask>
#include <memory>

namespace korvel {

class LibraryPreferencesRepository;

template <>
inline QString stateText<LibraryViewMode>(const LibraryViewMode &mode)
{
    return toString(mode);
}

// The library screen's filter. Each change is shown first, then stored (the
// query is only shown). A failed store keeps the shown filter, reaches the
// error hook and fails the returned task.
class LibraryFilterCubit final : public Cubit<LibraryFilter> {
    Q_OBJECT
public:
    explicit LibraryFilterCubit(std::shared_ptr<LibraryPreferencesRepository> preferences, QObject *parent = nullptr);

    void setQuery(const QString &query);
    QCoro::Task<void> setSort(LibrarySortOrder sort);
    QCoro::Task<void> setStatus(WatchStatusFilter status);
    // Never leaves the set empty: deselecting the last kind does nothing.
    QCoro::Task<void> toggleType(MediaType type);
    // Default kinds, status and sort; the query stays.
    QCoro::Task<void> resetFilters();

private:
    QCoro::Task<void> update(LibraryFilter next);

    std::shared_ptr<LibraryPreferencesRepository> preferences_;
};

// List or grid, remembered across screens.
class LibraryViewModeCubit final : public Cubit<LibraryViewMode> {
    Q_OBJECT
public:
    explicit LibraryViewModeCubit(std::shared_ptr<LibraryPreferencesRepository> preferences, QObject *parent = nullptr);

    QCoro::Task<void> toggle();

private:
    std::shared_ptr<LibraryPreferencesRepository> preferences_;
};

} // namespace korvel

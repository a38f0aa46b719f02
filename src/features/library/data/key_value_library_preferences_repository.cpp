/*
 * Keeps the library's filter, sort order and view mode as readable names in a key-value store.
 * Loading is synchronous and turns the names back into values, with a default for what is missing
 * or not recognised. Saving is asynchronous and writes one key after another. The factory method
 * waits for the store to open before it builds the repository, which is why loading needs no
 * waiting.
 */
#include "features/library/data/key_value_library_preferences_repository.h"

#include "core/platform/key_value_store.h"

namespace korvel {

// Stored choices are found again by these texts; after a change of one, the earlier choice reads
// as missing.
const QString KeyValueLibraryPreferencesRepository::viewModeKey = QStringLiteral("library.viewMode");
const QString KeyValueLibraryPreferencesRepository::typesKey = QStringLiteral("library.filter.types");
const QString KeyValueLibraryPreferencesRepository::statusKey = QStringLiteral("library.filter.status");
const QString KeyValueLibraryPreferencesRepository::sortKey = QStringLiteral("library.sort");

QCoro::Task<std::shared_ptr<KeyValueLibraryPreferencesRepository>> KeyValueLibraryPreferencesRepository::create(
    std::shared_ptr<PreferenceStoreFactory> factory)
{
    // The store is opened for exactly these keys, so a new preference has to be added to this list
    // too.
    std::shared_ptr<KeyValueStore> store = co_await factory->open({viewModeKey, typesKey, statusKey, sortKey});
    co_return std::make_shared<KeyValueLibraryPreferencesRepository>(std::move(store));
}

KeyValueLibraryPreferencesRepository::KeyValueLibraryPreferencesRepository(std::shared_ptr<KeyValueStore> store)
    : store_(std::move(store))
{
}

LibraryFilter KeyValueLibraryPreferencesRepository::loadFilter() const
{
    LibraryFilter filter;
    if (const std::optional<QStringList> names = store_->getStringList(typesKey)) {
        MediaTypeSet types;
        for (const QString &name : *names) {
            // Unknown names are skipped one at a time: "movie" beside an unknown name still gives
            // a filter for movies.
            if (const std::optional<MediaType> type = mediaTypeFromName(name))
                types.insert(*type);
        }
        // An empty set, whether stored that way or left after skipping, does not replace the types
        // a new LibraryFilter starts with.
        if (!types.isEmpty())
            filter.types = types;
    }
    if (const std::optional<QString> status = store_->getString(statusKey))
        filter.status = watchStatusFilterFromName(*status).value_or(WatchStatusFilter::all);
    if (const std::optional<QString> sort = store_->getString(sortKey))
        filter.sort = librarySortOrderFromName(*sort).value_or(LibrarySortOrder::lastUpdated);
    return filter;
}

QCoro::Task<void> KeyValueLibraryPreferencesRepository::saveFilter(LibraryFilter filter)
{
    // Holds the store through all three writes, even if the repository is destroyed between them.
    auto store = store_;
    QStringList names;
    for (MediaType type : filter.types.values())
        names << mediaTypeName(type);
    // Three separate writes in sequence: if one throws, the earlier ones have been made and the
    // later ones are not started.
    co_await store->setStringList(typesKey, names);
    co_await store->setString(statusKey, watchStatusFilterName(filter.status));
    co_await store->setString(sortKey, librarySortOrderName(filter.sort));
}

LibraryViewMode KeyValueLibraryPreferencesRepository::loadViewMode() const
{
    const std::optional<QString> mode = store_->getString(viewModeKey);
    return mode ? libraryViewModeFromName(*mode).value_or(LibraryViewMode::list) : LibraryViewMode::list;
}

QCoro::Task<void> KeyValueLibraryPreferencesRepository::saveViewMode(LibraryViewMode mode)
{
    auto store = store_;
    co_await store->setString(viewModeKey, libraryViewModeName(mode));
}

} // namespace korvel

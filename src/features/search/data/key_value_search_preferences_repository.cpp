/*
 * Translates between media types and the list of names in the store. Both directions drop
 * duplicates and keep the order.
 */
#include "features/search/data/key_value_search_preferences_repository.h"

#include "core/platform/key_value_store.h"

namespace korvel {

const QString KeyValueSearchPreferencesRepository::typesKey = QStringLiteral("search.types");

QCoro::Task<std::shared_ptr<KeyValueSearchPreferencesRepository>> KeyValueSearchPreferencesRepository::create(
    std::shared_ptr<PreferenceStoreFactory> factory)
{
    // Inside a coroutine this exception reaches the caller when the task is awaited.
    if (!factory)
        throw PreferenceStoreError("no preference store");
    std::shared_ptr<KeyValueStore> store = co_await factory->open({typesKey});
    co_return std::make_shared<KeyValueSearchPreferencesRepository>(std::move(store));
}

KeyValueSearchPreferencesRepository::KeyValueSearchPreferencesRepository(std::shared_ptr<KeyValueStore> store)
    : store_(std::move(store))
{
}

QList<MediaType> KeyValueSearchPreferencesRepository::loadTypes() const
{
    QList<MediaType> types;
    for (const QString &name : store_->getStringList(typesKey).value_or(QStringList())) {
        const std::optional<MediaType> type = mediaTypeFromName(name);
        // Names that match no type are skipped, so one unknown entry does not spoil the rest.
        if (type && !types.contains(*type))
            types.append(*type);
    }
    // A missing key, an empty list and a list of only unknown names all end here. Saving an empty
    // selection therefore loads as series and movie.
    if (types.isEmpty())
        return {MediaType::series, MediaType::movie};
    return types;
}

QCoro::Task<void> KeyValueSearchPreferencesRepository::saveTypes(QList<MediaType> types)
{
    QStringList names;
    for (MediaType type : std::as_const(types)) {
        if (!names.contains(mediaTypeName(type)))
            names.append(mediaTypeName(type));
    }
    co_await store_->setStringList(typesKey, names);
}

} // namespace korvel

/*
 * Keeps the search kinds in a key-value store that create() opens asynchronously; afterwards
 * loading is immediate and saving is awaited.
 */
#pragma once

#include "features/search/domain/search_preferences_repository.h"

#include <memory>

namespace korvel {

class KeyValueStore;
class PreferenceStoreFactory;

// The search screen's kinds under "search.types", as a list of kind names.
class KeyValueSearchPreferencesRepository final : public SearchPreferencesRepository {
public:
    static const QString typesKey;

    static QCoro::Task<std::shared_ptr<KeyValueSearchPreferencesRepository>> create(
        std::shared_ptr<PreferenceStoreFactory> factory);
    // Needs an open store that is not null, which create() obtains from the factory.
    explicit KeyValueSearchPreferencesRepository(std::shared_ptr<KeyValueStore> store);

    QList<MediaType> loadTypes() const override;
    QCoro::Task<void> saveTypes(QList<MediaType> types) override;

private:
    std::shared_ptr<KeyValueStore> store_;
};

} // namespace korvel

#pragma once

#include "features/library/domain/library_preferences_repository.h"

#include <memory>

namespace korvel {

class KeyValueStore;
class PreferenceStoreFactory;

// The library preferences in the key-value store, limited to their own four
// keys. Missing or unknown stored values read as the defaults.
class KeyValueLibraryPreferencesRepository final : public LibraryPreferencesRepository {
public:
    static const QString viewModeKey;
    static const QString typesKey;
    static const QString statusKey;
    static const QString sortKey;

    static QCoro::Task<std::shared_ptr<KeyValueLibraryPreferencesRepository>> create(
        std::shared_ptr<PreferenceStoreFactory> factory);
    explicit KeyValueLibraryPreferencesRepository(std::shared_ptr<KeyValueStore> store);

    LibraryFilter loadFilter() const override;
    QCoro::Task<void> saveFilter(LibraryFilter filter) override;
    LibraryViewMode loadViewMode() const override;
    QCoro::Task<void> saveViewMode(LibraryViewMode mode) override;

private:
    std::shared_ptr<KeyValueStore> store_;
};

} // namespace korvel

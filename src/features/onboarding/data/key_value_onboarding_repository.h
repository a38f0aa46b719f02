#pragma once

#include "core/platform/key_value_store.h"
#include "features/onboarding/domain/onboarding_progress.h"

#include <memory>

namespace korvel {

// The tour progress in the preference store: two flags and the names of the
// tours seen.
class KeyValueOnboardingRepository final : public OnboardingRepository {
public:
    static constexpr QLatin1StringView offerAnsweredKey{"onboarding.guideHandled"};
    static constexpr QLatin1StringView toursEnabledKey{"onboarding.toursEnabled"};
    static constexpr QLatin1StringView seenToursKey{"onboarding.seenTours"};

    static QStringList allowedKeys();
    // Fails when the preference store cannot be opened.
    static QCoro::Task<std::shared_ptr<KeyValueOnboardingRepository>> create(
        std::shared_ptr<PreferenceStoreFactory> preferences);

    explicit KeyValueOnboardingRepository(std::shared_ptr<KeyValueStore> store);

    OnboardingProgress load() const override;
    QCoro::Task<void> save(OnboardingProgress progress) override;

private:
    std::shared_ptr<KeyValueStore> store_;
};

} // namespace korvel

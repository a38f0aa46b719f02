/*
 * Keeps the onboarding progress under three preference keys, with tours stored by name rather than
 * by number. create() opens a store limited to these keys; load() treats missing values as false
 * or empty.
 */
#include "features/onboarding/data/key_value_onboarding_repository.h"

#include "core/async/pending_writes.h"

namespace korvel {

QStringList KeyValueOnboardingRepository::allowedKeys()
{
    return {offerAnsweredKey, toursEnabledKey, seenToursKey};
}

QCoro::Task<std::shared_ptr<KeyValueOnboardingRepository>> KeyValueOnboardingRepository::create(
    std::shared_ptr<PreferenceStoreFactory> preferences)
{
    // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the call.
    if (!preferences)
        throw PreferenceStoreError("no preference store");
    co_return std::make_shared<KeyValueOnboardingRepository>(co_await preferences->open(allowedKeys()));
}

KeyValueOnboardingRepository::KeyValueOnboardingRepository(std::shared_ptr<KeyValueStore> store)
    : store_(std::move(store))
{
}

OnboardingProgress KeyValueOnboardingRepository::load() const
{
    OnboardingProgress progress;
    progress.offerAnswered = store_->getBool(offerAnsweredKey).value_or(false);
    progress.toursEnabled = store_->getBool(toursEnabledKey).value_or(false);
    for (const QString &name : store_->getStringList(seenToursKey).value_or(QStringList())) {
        // Names of tours this version does not know are dropped.
        if (const std::optional<GuideTour> tour = guideTourFromName(name))
            progress.seenTours.insert(*tour);
    }
    return progress;
}

QCoro::Task<void> KeyValueOnboardingRepository::save(OnboardingProgress progress)
{
    // The token lives in the coroutine frame until the last write has finished or one has thrown.
    // The writes run one after another, so a failure leaves the earlier keys stored.
    const PendingWrites::Token pending = PendingWrites::begin();
    QStringList seen;
    for (GuideTour tour : progress.seenTours)
        seen << guideTourName(tour);
    co_await store_->setBool(offerAnsweredKey, progress.offerAnswered);
    co_await store_->setBool(toursEnabledKey, progress.toursEnabled);
    co_await store_->setStringList(seenToursKey, seen);
}

} // namespace korvel

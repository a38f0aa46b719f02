/*
 * Keeps the tour progress as one value and changes it by copy: each operation edits a copy of the
 * state, and apply() publishes it and then saves it.
 */
#include "features/onboarding/presentation/onboarding_cubit.h"

namespace korvel {

// The base is initialised before the member, so load() still uses the parameter before it is moved
// from.
OnboardingCubit::OnboardingCubit(std::shared_ptr<OnboardingRepository> repository, QObject *parent)
    : Cubit<OnboardingProgress>(repository->load(), parent)
    , repository_(std::move(repository))
{
}

QCoro::Task<void> OnboardingCubit::toursStarted(std::set<GuideTour> tours)
{
    OnboardingProgress next = state();
    next.seenTours.insert(tours.begin(), tours.end());
    return apply(std::move(next));
}

QCoro::Task<void> OnboardingCubit::answerOffer(bool accepted)
{
    OnboardingProgress next = state();
    next.offerAnswered = true;
    next.toursEnabled = accepted;
    return apply(std::move(next));
}

// Leaves the seen tours and the answered offer untouched, so the offer does not return.
QCoro::Task<void> OnboardingCubit::tourSkipped()
{
    OnboardingProgress next = state();
    next.toursEnabled = false;
    return apply(std::move(next));
}

QCoro::Task<void> OnboardingCubit::restart()
{
    return apply(OnboardingProgress{true, true, {}});
}

QCoro::Task<void> OnboardingCubit::apply(OnboardingProgress next)
{
    // An unchanged value causes neither a signal nor a write.
    if (next == state())
        co_return;
    emitState(next);
    // The registry may release this holder while the save is still writing.
    const std::shared_ptr<OnboardingRepository> repository = repository_;
    co_await repository->save(std::move(next));
}

} // namespace korvel

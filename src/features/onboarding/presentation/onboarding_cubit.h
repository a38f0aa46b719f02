#pragma once

#include "core/state/cubit.h"
#include "features/onboarding/domain/onboarding_progress.h"

#include <memory>

namespace korvel {

// The app-wide tour progress. Each change is shown at once and then saved; a
// failing save reaches the caller while the new progress stays in effect for
// this run.
class OnboardingCubit final : public Cubit<OnboardingProgress> {
    Q_OBJECT
public:
    explicit OnboardingCubit(std::shared_ptr<OnboardingRepository> repository, QObject *parent = nullptr);

    // The tours count as seen from their start on.
    QCoro::Task<void> toursStarted(std::set<GuideTour> tours);
    QCoro::Task<void> answerOffer(bool accepted);
    // Turns every tour off.
    QCoro::Task<void> tourSkipped();
    // Offer answered, tours on, none seen: the library tour starts again.
    QCoro::Task<void> restart();

private:
    QCoro::Task<void> apply(OnboardingProgress next);

    std::shared_ptr<OnboardingRepository> repository_;
};

} // namespace korvel

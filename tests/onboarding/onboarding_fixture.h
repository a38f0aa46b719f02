#pragma once

#include "features/onboarding/domain/onboarding_progress.h"

#include <QMetaType>
#include <QStringList>
#include <set>

Q_DECLARE_METATYPE(korvel::OnboardingProgress)

namespace korvel::test {

// The tours named, such as {"library", "search"}.
std::set<GuideTour> tours(const QStringList &names);

} // namespace korvel::test

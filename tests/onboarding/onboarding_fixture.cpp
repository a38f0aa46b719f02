/*
 * Turns tour names into a set; repeats count once, and each must be known.
 */
#include "onboarding_fixture.h"

namespace korvel::test {

std::set<GuideTour> tours(const QStringList &names)
{
    std::set<GuideTour> result;
    for (const QString &name : names)
        result.insert(*guideTourFromName(name));
    return result;
}

} // namespace korvel::test

#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

namespace korvel {

// The tours, in order; each belongs to one screen (the library screen has two).
enum class GuideTour { library, librarySearch, lists, search, detail };

// Every step of every tour: one control each.
enum class GuideStep {
    library,
    search,
    lists,
    viewMode,
    settings,
    add,
    listsFavorites,
    listsCreate,
    searchField,
    searchFilter,
    searchCreateLocal,
    detailProgress,
    detailRating,
    detailNote,
    detailFavorite,
    detailShare,
};

// The outline of a step's highlight.
enum class GuideShape { roundedRectangle, circle, stadium };

struct GuideStepInfo {
    GuideShape shape = GuideShape::roundedRectangle;
    // Corner radius of the rounded rectangle.
    qreal radius = 0;
    // Keys of the bubble's title and message.
    const char *titleKey = "";
    const char *messageKey = "";
};

QList<GuideTour> allGuideTours();
QList<GuideStep> allGuideSteps();
QString guideTourName(GuideTour tour);
std::optional<GuideTour> guideTourFromName(const QString &name);
QString guideStepName(GuideStep step);
// The steps of `tour` in showing order.
const QList<GuideStep> &stepsOf(GuideTour tour);
const GuideStepInfo &infoOf(GuideStep step);

// How far the user is with the tours: whether the one-time offer was
// answered, whether tours may run, and which tours have been started once.
struct OnboardingProgress {
    bool offerAnswered = false;
    bool toursEnabled = false;
    std::set<GuideTour> seenTours;

    QString toString() const;
    friend bool operator==(const OnboardingProgress &, const OnboardingProgress &) = default;
};

class OnboardingRepository {
public:
    virtual ~OnboardingRepository() = default;
    virtual OnboardingProgress load() const = 0;
    virtual QCoro::Task<void> save(OnboardingProgress progress) = 0;
};

} // namespace korvel

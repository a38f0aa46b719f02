/*
 * Defines the guide's tours and steps: their names, the steps of each tour and the shape and text
 * keys of each step. Tours are mapped by switch, whereas steps index two tables by their enum
 * value. Enum order, the name table and the info table must therefore stay aligned. Tour names are
 * also what the repository stores.
 */
#include "features/onboarding/domain/onboarding_progress.h"

#include <QHash>

namespace korvel {

QList<GuideTour> allGuideTours()
{
    // guideTourFromName() searches this list, so a tour left out here could be saved by name but
    // not read back.
    return {GuideTour::library, GuideTour::librarySearch, GuideTour::lists, GuideTour::search, GuideTour::detail};
}

QList<GuideStep> allGuideSteps()
{
    QList<GuideStep> steps;
    // Relies on the steps being numbered from 0 without gaps and on detailShare being the last. A
    // step added after it would be missing from the list.
    for (int i = 0; i <= int(GuideStep::detailShare); ++i)
        steps << GuideStep(i);
    return steps;
}

QString guideTourName(GuideTour tour)
{
    switch (tour) {
    case GuideTour::library:
        return QStringLiteral("library");
    case GuideTour::librarySearch:
        return QStringLiteral("librarySearch");
    case GuideTour::lists:
        return QStringLiteral("lists");
    case GuideTour::search:
        return QStringLiteral("search");
    case GuideTour::detail:
        return QStringLiteral("detail");
    }
    return {};
}

// Exact, case-sensitive match. Renaming a tour makes names stored earlier unreadable, and the
// repository then drops them on load.
std::optional<GuideTour> guideTourFromName(const QString &name)
{
    for (GuideTour tour : allGuideTours()) {
        if (guideTourName(tour) == name)
            return tour;
    }
    return std::nullopt;
}

QString guideStepName(GuideStep step)
{
    static const char *const names[] = {
        "library",        "search",      "lists",        "viewMode",          "settings",       "add",
        "listsFavorites", "listsCreate", "searchField",  "searchFilter",      "searchCreateLocal",
        "detailProgress", "detailRating", "detailNote", "detailFavorite",    "detailShare",
    };
    // The position in the array is the step's value: 0 gives "library" and 6 gives
    // "listsFavorites". There is no range check, so a new step needs its name at the matching
    // place.
    return QString::fromLatin1(names[int(step)]);
}

// Returns references to static lists, which are built on the first call and stay valid until the
// program ends. The order within a list is part of the result. A step may belong to several tours:
// search is in both library and librarySearch.
const QList<GuideStep> &stepsOf(GuideTour tour)
{
    static const QList<GuideStep> library{GuideStep::library, GuideStep::search,   GuideStep::lists,
                                          GuideStep::viewMode, GuideStep::settings, GuideStep::add};
    static const QList<GuideStep> librarySearch{GuideStep::search};
    static const QList<GuideStep> lists{GuideStep::listsFavorites, GuideStep::listsCreate};
    static const QList<GuideStep> search{GuideStep::searchField, GuideStep::searchFilter, GuideStep::searchCreateLocal};
    static const QList<GuideStep> detail{GuideStep::detailProgress, GuideStep::detailRating, GuideStep::detailNote,
                                         GuideStep::detailFavorite, GuideStep::detailShare};
    switch (tour) {
    case GuideTour::library:
        return library;
    case GuideTour::librarySearch:
        return librarySearch;
    case GuideTour::lists:
        return lists;
    case GuideTour::search:
        return search;
    case GuideTour::detail:
        return detail;
    }
    // A reference must refer to something, so a value outside the enumerators gets the library
    // steps.
    return library;
}

const GuideStepInfo &infoOf(GuideStep step)
{
    using S = GuideShape;
    // One row per step in enum order, 16 in all, like the names in guideStepName(). Only rounded
    // rectangles carry a number other than 0. The two keys are built from the step's name:
    // listsCreate has guideListsCreateTitle and guideListsCreateMessage.
    static const GuideStepInfo table[] = {
        {S::roundedRectangle, 12, "guideLibraryTitle", "guideLibraryMessage"},
        {S::roundedRectangle, 12, "guideSearchTitle", "guideSearchMessage"},
        {S::circle, 0, "guideListsTitle", "guideListsMessage"},
        {S::circle, 0, "guideViewModeTitle", "guideViewModeMessage"},
        {S::circle, 0, "guideSettingsTitle", "guideSettingsMessage"},
        {S::roundedRectangle, 20, "guideAddTitle", "guideAddMessage"},
        {S::roundedRectangle, 12, "guideListsFavoritesTitle", "guideListsFavoritesMessage"},
        {S::stadium, 0, "guideListsCreateTitle", "guideListsCreateMessage"},
        {S::stadium, 0, "guideSearchFieldTitle", "guideSearchFieldMessage"},
        {S::roundedRectangle, 12, "guideSearchFilterTitle", "guideSearchFilterMessage"},
        {S::circle, 0, "guideSearchCreateLocalTitle", "guideSearchCreateLocalMessage"},
        {S::roundedRectangle, 12, "guideDetailProgressTitle", "guideDetailProgressMessage"},
        {S::roundedRectangle, 12, "guideDetailRatingTitle", "guideDetailRatingMessage"},
        {S::roundedRectangle, 12, "guideDetailNoteTitle", "guideDetailNoteMessage"},
        {S::circle, 0, "guideDetailFavoriteTitle", "guideDetailFavoriteMessage"},
        {S::circle, 0, "guideDetailShareTitle", "guideDetailShareMessage"},
    };
    return table[int(step)];
}

QString OnboardingProgress::toString() const
{
    QStringList seen;
    for (GuideTour tour : seenTours)
        seen << QStringLiteral("GuideTour.") + guideTourName(tour);
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The three values are filled in by one arg() call, so a percent sign in a value is not taken
    // for a placeholder. A result looks like OnboardingProgress(offerAnswered: true, toursEnabled:
    // false, seenTours: {GuideTour.lists}).
    return QStringLiteral("OnboardingProgress(offerAnswered: %1, toursEnabled: %2, seenTours: {%3})")
        .arg(flag(offerAnswered), flag(toursEnabled), seen.join(QStringLiteral(", ")));
}

} // namespace korvel

#pragma once

#include "features/library/presentation/library_title_index.h"
#include "features/library/presentation/media_item_list_model.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace korvel {

class LibraryBloc;
class LibraryFilterCubit;
class LibraryViewModeCubit;
class MediaListsCubit;

// The state of one library screen. It takes the screen's four state holders
// from the registry when it is made (starting the library and the lists) and
// closes them when it goes, so every library screen reads the stored filter
// and view mode afresh. The view reads what to show from here and sends every
// change of the filter back through it; the titles it shows are the loaded
// titles narrowed and ordered by the filter, worked out here in C++.
//
// Every list the library publishes is indexed on the thread pool (ten
// thousand titles take tens of milliseconds, at start-up and during an
// import alike); the screen goes on showing the list it has until the new
// one is indexed, and shows the newest list only. A filter change applies
// at once to the index at hand.
class LibraryScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The state holders, for the views and for the screens pushed through
    // libraryRoute (which hands on all but the filter).
    Q_PROPERTY(QObject *libraryBloc READ libraryBloc CONSTANT)
    Q_PROPERTY(QObject *listsCubit READ listsCubit CONSTANT)
    Q_PROPERTY(QObject *viewModeCubit READ viewModeCubit CONSTANT)
    Q_PROPERTY(QObject *filterCubit READ filterCubit CONSTANT)

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // The text of a failed load, as it stands.
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)

    // The titles that pass the filter, in its order.
    Q_PROPERTY(korvel::MediaItemList titles READ titles NOTIFY titlesChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY titlesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY titlesChanged)

    Q_PROPERTY(QString query READ query NOTIFY filterChanged)
    Q_PROPERTY(bool seriesShown READ seriesShown NOTIFY filterChanged)
    Q_PROPERTY(bool moviesShown READ moviesShown NOTIFY filterChanged)
    Q_PROPERTY(Status status READ status NOTIFY filterChanged)
    Q_PROPERTY(Sort sort READ sort NOTIFY filterChanged)
    Q_PROPERTY(bool hasActiveFilters READ hasActiveFilters NOTIFY filterChanged)
    Q_PROPERTY(bool customized READ isCustomized NOTIFY filterChanged)
    Q_PROPERTY(bool narrowsResults READ narrowsResults NOTIFY filterChanged)

public:
    // What the body shows.
    enum class Phase { Loading, Failure, Empty, Titles };
    Q_ENUM(Phase)
    // Title kinds, watch status and sort orders, in the order of
    // MediaType, WatchStatusFilter and LibrarySortOrder.
    enum class Kind { Series, Movie };
    Q_ENUM(Kind)
    enum class Status { AllTitles, NotStarted, Started };
    Q_ENUM(Status)
    enum class Sort { LastUpdated, LastAdded, Title, Year, Rating };
    Q_ENUM(Sort)

    // Takes the state holders from the registry.
    explicit LibraryScreen(QObject *parent = nullptr);
    ~LibraryScreen() override;

    QObject *libraryBloc() const;
    QObject *listsCubit() const;
    QObject *viewModeCubit() const;
    QObject *filterCubit() const;

    Phase phase() const { return phase_; }
    QString failureMessage() const { return failureMessage_; }
    MediaItemList titles() const { return titles_; }
    int shownCount() const { return titles_.length(); }
    int totalCount() const { return int(index_->size()); }

    QString query() const { return filter_.query; }
    bool seriesShown() const { return filter_.types.contains(MediaType::series); }
    bool moviesShown() const { return filter_.types.contains(MediaType::movie); }
    Status status() const { return Status(filter_.status); }
    Sort sort() const { return Sort(filter_.sort); }
    bool hasActiveFilters() const { return filter_.hasActiveFilters(); }
    bool isCustomized() const { return filter_.isCustomized(); }
    bool narrowsResults() const { return filter_.narrowsResults(); }

    // The filter's operations: each applies at once; kinds, status and sort
    // are stored (a failed store is reported to the filter's error hook).
    Q_INVOKABLE void setQuery(const QString &query);
    Q_INVOKABLE void toggleType(korvel::LibraryScreen::Kind kind);
    Q_INVOKABLE void setStatus(korvel::LibraryScreen::Status status);
    Q_INVOKABLE void setSort(korvel::LibraryScreen::Sort sort);
    Q_INVOKABLE void resetFilters();

Q_SIGNALS:
    void phaseChanged();
    void titlesChanged();
    void filterChanged();

private:
    // What the pool hands back for one published list.
    struct Indexed {
        std::shared_ptr<const LibraryTitleIndex> index;
        LibraryFilter filter;
        QList<MediaItem> titles;
    };

    void libraryChanged();
    void filterStateChanged();
    void refilter();
    void startIndexing(QList<MediaItem> items);
    void indexed();
    void showPhase(Phase phase, const QString &message);

    std::shared_ptr<LibraryBloc> library_;
    std::shared_ptr<MediaListsCubit> lists_;
    std::shared_ptr<LibraryViewModeCubit> viewMode_;
    std::shared_ptr<LibraryFilterCubit> filterHolder_;

    LibraryFilter filter_;
    // The list the shown titles come from; replaced whole, never changed,
    // so the pool may read it while the screen does.
    std::shared_ptr<const LibraryTitleIndex> index_ = std::make_shared<const LibraryTitleIndex>();
    QFutureWatcher<Indexed> indexing_;
    // The newest published list, while an older one is being indexed.
    std::optional<QList<MediaItem>> waiting_;
    MediaItemList titles_;
    Phase phase_ = Phase::Loading;
    QString failureMessage_;
};

} // namespace korvel

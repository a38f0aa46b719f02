#pragma once

#include "core/database/database.h"
#include "features/library/domain/library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/domain/media_list_repository.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "support/switchable_library_repository.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickView>
#include <memory>

namespace korvel::test {

// The library of the details tests: a real database in a private folder with
// the library and lists state holders on it. reopen() closes everything and
// opens the same file again, so a test sees what survives a restart.
class DetailsLibrary {
public:
    DetailsLibrary();
    ~DetailsLibrary();

    void open();
    void close();
    void reopen()
    {
        close();
        open();
    }

    // Saves a title straight through the repository and waits until the
    // library shows it.
    void put(const MediaItem &item);
    std::optional<MediaItem> item(const QString &id) const { return bloc->state().itemById(id); }
    // Waits until the library's title `id` satisfies `check` (or is gone,
    // for a check that takes the optional).
    bool waitFor(const QString &id, const std::function<bool(const std::optional<MediaItem> &)> &check);

    TempDataDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<Database> db;
    std::shared_ptr<LibraryRepository> store;
    // The store as the library sees it; its writes can be made to fail.
    std::shared_ptr<SwitchableLibraryRepository> titles;
    std::shared_ptr<MediaListRepository> listStore;
    std::unique_ptr<LibraryBloc> bloc;
    std::unique_ptr<MediaListsCubit> lists;
};

MediaItem makeSeries(const QString &id, const QString &title, std::optional<WatchProgress> progress = std::nullopt);
MediaItem makeFilm(const QString &id, const QString &title);

// A window with a navigator whose first screen is empty; open() pushes the
// details screen the way the library screen does.
class DetailsScreen {
public:
    explicit DetailsScreen(QSize size = QSize(480, 1800), bool dark = false);

    QQuickItem *open(const QString &id, DetailsLibrary &library);
    QQuickItem *page() const;
    int depth() const;

    // The visible item with this object name, on the screen or in a dialog.
    QQuickItem *find(const QString &name) const;
    // Every item with this name under `root`, visible or not.
    static QList<QQuickItem *> findAll(QObject *root, const QString &name);
    // Scrolls the item into view and clicks it (at `at` in its own
    // coordinates, its centre by default).
    void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt);
    bool click(const QString &name);
    void pressKey(Qt::Key key);
    // Types into the focused field, one key at a time.
    void type(const QString &text);
    // Waits for a frame, so layouts and bindings have settled.
    void settle();
    QImage grab();

    QQuickView view;
};

} // namespace korvel::test

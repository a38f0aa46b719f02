#pragma once

#include "core/database/database.h"
#include "core/id/id_generator.h"
#include "features/library/domain/library_repository.h"
#include "features/library/presentation/library_bloc.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "support/test_support.h"

#include <memory>

namespace korvel::test {

// The library store with a switch that makes removals fail after they were
// sent: what a full disk or a broken database does to a swipe.
class FlakyLibraryRepository final : public LibraryRepository {
public:
    explicit FlakyLibraryRepository(std::shared_ptr<LibraryRepository> inner)
        : inner_(std::move(inner))
    {
    }

    bool failRemovals = false;

    Subscription watchAll(StreamHandlers<QList<MediaItem>> handlers) override
    {
        return inner_->watchAll(std::move(handlers));
    }
    QCoro::Task<QList<MediaItem>> getAll() override { return inner_->getAll(); }
    QCoro::Task<void> save(MediaItem item) override { return inner_->save(std::move(item)); }
    QCoro::Task<void> saveAll(QList<MediaItem> items) override { return inner_->saveAll(std::move(items)); }
    QCoro::Task<void> replaceAll(QList<MediaItem> items) override { return inner_->replaceAll(std::move(items)); }
    QCoro::Task<void> remove(QString id) override;
    QCoro::Task<void> saveOverviews(QMap<QString, QString> overviewById) override
    {
        return inner_->saveOverviews(std::move(overviewById));
    }

private:
    std::shared_ptr<LibraryRepository> inner_;
};

class SequentialIds final : public IdGenerator {
public:
    QString generate() override { return QStringLiteral("id-%1").arg(++next); }
    int next = 0;
};

// A real database in a private folder with the library and lists state
// holders on it, started and loaded.
class TitleLibrary {
public:
    TitleLibrary();
    ~TitleLibrary();

    // Saves titles "t1".."tN" (t1 most recently updated) and waits until the
    // library shows them.
    void addTitles(int count);
    void waitForItems(qsizetype count);

    TempDataDir dir;
    std::shared_ptr<Database> db;
    std::shared_ptr<LibraryRepository> titles;
    std::shared_ptr<FlakyLibraryRepository> flaky;
    std::shared_ptr<MediaListRepository> listStore;
    std::unique_ptr<LibraryBloc> bloc;
    std::unique_ptr<MediaListsCubit> lists;
};

MediaItem makeTitle(const QString &id, const QString &title, qint64 updatedMs, MediaType type = MediaType::movie);

} // namespace korvel::test

#pragma once

#include "features/library/domain/library_repository.h"

#include <memory>

namespace korvel::test {

// The title store of the screen tests: the real one, with switches for a
// load that fails and for writes that fail (as a broken or full disk would).
class SwitchableLibraryRepository final : public LibraryRepository {
public:
    explicit SwitchableLibraryRepository(std::shared_ptr<LibraryRepository> inner)
        : inner_(std::move(inner))
    {
    }

    // When set, every listener gets this error instead of the titles.
    QString loadError;
    bool failRemovals = false;
    // Saving one title fails as on a full disk.
    bool failSaves = false;

    Subscription watchAll(StreamHandlers<QList<MediaItem>> handlers) override;
    QCoro::Task<QList<MediaItem>> getAll() override { return inner_->getAll(); }
    QCoro::Task<void> save(MediaItem item) override;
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

} // namespace korvel::test

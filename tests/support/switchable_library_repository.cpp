/*
 * Passes calls on to a wrapped repository, except where a switch, read at each call, makes the
 * load or a single write fail.
 */
#include "support/switchable_library_repository.h"

#include "core/storage/storage_failure.h"

#include <QTimer>
#include <stdexcept>

namespace korvel::test {

Subscription SwitchableLibraryRepository::watchAll(StreamHandlers<QList<MediaItem>> handlers)
{
    // Chosen when listening starts; listeners already on the inner store are untouched by a later
    // loadError.
    if (loadError.isEmpty())
        return inner_->watchAll(std::move(handlers));
    // Fails later, the way a real load does.
    QTimer::singleShot(0, [onError = handlers.onError, error = loadError] {
        if (onError)
            onError(error);
    });
    return {};
}

QCoro::Task<void> SwitchableLibraryRepository::save(MediaItem item)
{
    if (failSaves) {
        // After this read the error is thrown without writing, so the stored titles stay.
        co_await inner_->getAll();
        throw StorageError("database or disk is full", StorageFailure{StorageProblem::diskFull, {}, {}});
    }
    co_await inner_->save(std::move(item));
}

QCoro::Task<void> SwitchableLibraryRepository::remove(QString id)
{
    if (failRemovals) {
        co_await inner_->getAll();
        throw std::runtime_error("disk I/O error");
    }
    co_await inner_->remove(std::move(id));
}

} // namespace korvel::test

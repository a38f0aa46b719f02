#pragma once

#include "core/state/cubit.h"
#include "core/storage/broadcast.h"
#include "core/time/clock.h"
#include "features/lists/presentation/media_lists_state.h"

#include <QCoroTask>
#include <memory>

namespace korvel {

class IdGenerator;
class MediaListRepository;

// The lists as the screens read and change them. Writes go to the
// repository; the new lists arrive only through its publication, before the
// write's task completes. A failed write leaves the state as it was, reaches
// the error hook and fails the returned task.
class MediaListsCubit final : public Cubit<MediaListsState> {
    Q_OBJECT
public:
    MediaListsCubit(std::shared_ptr<MediaListRepository> repository, std::shared_ptr<IdGenerator> ids,
                    std::shared_ptr<Clock> clock = SystemClock::shared(), QObject *parent = nullptr);
    ~MediaListsCubit() override;

    // Starts mirroring the stored lists; later calls do nothing.
    void start();

    QCoro::Task<MediaList> create(std::optional<QString> emoji, QString name);
    // Name and icon of a custom list; its memberships are left as stored.
    QCoro::Task<void> edit(QString id, std::optional<QString> emoji, QString name);
    // Deleting the favourites list does nothing.
    QCoro::Task<void> deleteList(QString id);
    QCoro::Task<void> setMembership(QString listId, QString mediaId, bool member);
    // Puts a removed entry back with its old addedAt (undo).
    QCoro::Task<void> restoreEntry(QString listId, MediaListEntry entry);
    QCoro::Task<void> toggleFavorite(QString mediaId);

protected:
    void onClose() override;

private:
    // Runs a repository write; reports its failure and rethrows it.
    QCoro::Task<void> reporting(QCoro::Task<void> write);

    std::shared_ptr<MediaListRepository> repository_;
    std::shared_ptr<IdGenerator> ids_;
    std::shared_ptr<Clock> clock_;
    Subscription subscription_;
    bool started_ = false;
};

} // namespace korvel

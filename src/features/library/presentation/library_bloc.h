#pragma once

#include "core/state/bloc.h"
#include "core/storage/broadcast.h"
#include "core/time/clock.h"
#include "features/library/presentation/library_event.h"
#include "features/library/presentation/library_state.h"

#include <memory>

namespace korvel {

class CoverStorage;
class IdGenerator;
class LibraryRepository;

// The library as the screens see it. Edits become repository writes; the
// new list comes back only through the repository's publication, which
// arrives before the write completes, so the next event starts from it. A
// failed edit changes no state and is told through reportFailedWrite.
class LibraryBloc final : public Bloc<LibraryEvent, LibraryState> {
    Q_OBJECT
public:
    LibraryBloc(std::shared_ptr<LibraryRepository> repository, std::shared_ptr<IdGenerator> ids,
                std::shared_ptr<CoverStorage> covers, std::shared_ptr<Clock> clock = SystemClock::shared(),
                QObject *parent = nullptr);
    ~LibraryBloc() override;

    // User-perceived characters a note may have; one that is already longer
    // may not grow.
    static constexpr qsizetype maxNoteLength = 5000;

    // A ticket for a change whose outcome its sender waits for; unique for
    // the program's life, never 0.
    static quint64 newTicket();

Q_SIGNALS:
    // The title `id` could not be removed and is still in the library. The
    // error itself goes to the error hook as every failed write does; views
    // that hid the title already (a swiped row) show it again.
    void removalFailed(const QString &id);
    // The change sent with this ticket (a title entered by hand, a note, a
    // description) is stored, or could not be (the failure itself is told
    // as every failed write is). The form that sent it stays open until
    // then, so nothing typed is lost.
    void changeStored(quint64 ticket);
    void changeFailed(quint64 ticket);

protected:
    QCoro::Task<void> handle(LibraryEvent event) override;
    void onClose() override;

private:
    void start();
    void publish(const QList<MediaItem> &items);
    QCoro::Task<void> save(MediaItem item);
    QCoro::Task<void> change(LibraryEvent event);

    QCoro::Task<void> itemAdded(LibraryItemAdded event);
    QCoro::Task<void> localItemCreated(LibraryLocalItemCreated event);
    QCoro::Task<void> itemRemoved(LibraryItemRemoved event);
    // The edit of an existing title, or none when nothing is to be written.
    std::optional<MediaItem> edited(const LibraryEvent &event, Instant now) const;

    std::shared_ptr<LibraryRepository> repository_;
    std::shared_ptr<IdGenerator> ids_;
    std::shared_ptr<CoverStorage> covers_;
    std::shared_ptr<Clock> clock_;
    Subscription subscription_;
};

} // namespace korvel

/*
 * Keeps the state of the form for a new title and turns it into one event for the library. Picking
 * a cover runs as a coroutine that replaces the held cover only after the picture has been
 * prepared. Saving takes a fresh ticket, sends the event and waits; the library's stored or failed
 * signal ends the wait only if it carries that ticket. Setters signal real changes only.
 */
#include "features/library/presentation/create_local_media.h"

#include "core/async/task.h"
#include "core/platform/file_selector.h"
#include "features/library/presentation/library_bloc.h"

#include <limits>

namespace korvel {

namespace {

std::shared_ptr<FileSelector> &installedSelector()
{
    // One selector serves all forms. It is empty until installed, and pick() then reports a
    // failure instead of opening a dialog.
    static std::shared_ptr<FileSelector> selector;
    return selector;
}

// The increments stop here, because going one further would overflow a signed 64-bit number, which
// is undefined behaviour.
constexpr qint64 maxCount = std::numeric_limits<qint64>::max();

} // namespace

CreateLocalMedia::CreateLocalMedia(QObject *parent)
    : QObject(parent)
{
}

CreateLocalMedia::~CreateLocalMedia() = default;

void CreateLocalMedia::installFileSelector(std::shared_ptr<FileSelector> selector)
{
    installedSelector() = std::move(selector);
}

QObject *CreateLocalMedia::bloc() const
{
    return bloc_.data();
}

void CreateLocalMedia::setBloc(QObject *bloc)
{
    // An object of another type becomes null here, so after the warning it detaches the current
    // library just as null does.
    auto *libraryBloc = qobject_cast<LibraryBloc *>(bloc);
    if (bloc && !libraryBloc)
        qWarning("CreateLocalMedia: bloc is not a LibraryBloc");
    if (libraryBloc == bloc_)
        return;
    if (bloc_)
        disconnect(bloc_, nullptr, this, nullptr);
    bloc_ = libraryBloc;
    if (bloc_) {
        connect(bloc_, &LibraryBloc::changeStored, this, &CreateLocalMedia::libraryStored);
        connect(bloc_, &LibraryBloc::changeFailed, this, &CreateLocalMedia::libraryFailed);
    }
    // The former library's answer can no longer arrive; with saving_ left set, save() would keep
    // refusing.
    setSaving(false);
    Q_EMIT blocChanged();
}

void CreateLocalMedia::setSeries(bool series)
{
    const MediaType type = series ? MediaType::series : MediaType::movie;
    if (type == type_)
        return;
    type_ = type;
    Q_EMIT kindChanged();
}

void CreateLocalMedia::setWatched(bool watched)
{
    if (watched == watched_)
        return;
    watched_ = watched;
    Q_EMIT watchedChanged();
}

void CreateLocalMedia::setProgress(WatchProgress progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
}

void CreateLocalMedia::decrementSeason()
{
    // The floor is 1: season 2 steps down to 1, and 1 stays.
    if (progress_.season >= 2)
        setProgress({progress_.season - 1, progress_.episode});
}

void CreateLocalMedia::incrementSeason()
{
    if (progress_.season < maxCount)
        setProgress({progress_.season + 1, progress_.episode});
}

void CreateLocalMedia::decrementEpisode()
{
    if (progress_.episode >= 2)
        setProgress({progress_.season, progress_.episode - 1});
}

void CreateLocalMedia::incrementEpisode()
{
    if (progress_.episode < maxCount)
        setProgress({progress_.season, progress_.episode + 1});
}

void CreateLocalMedia::setPicking(bool picking)
{
    if (picking == picking_)
        return;
    picking_ = picking;
    Q_EMIT pickingChanged();
}

void CreateLocalMedia::pickCover()
{
    if (picking_)
        return;
    // A QCoro task runs at once up to its first suspension, so picking_ is already set while the
    // dialog is open and a second call returns above.
    spawn(pick(), "pick cover");
}

QCoro::Task<void> CreateLocalMedia::pick()
{
    // This copy keeps the selector alive across the wait, even if another one is installed
    // meanwhile.
    std::shared_ptr<FileSelector> selector = installedSelector();
    QPointer<CreateLocalMedia> self(this);
    setPicking(true);
    std::optional<PreparedCover> prepared;
    QString failure;
    // Kept apart from the text, so that a failure with an empty message still counts as one.
    bool failed = false;
    try {
        if (!selector)
            throw PlatformDialogError("no file dialog is available");
        const std::optional<QString> path = co_await selector->selectImage(FileSelector::ImageRequest{});
        if (path && self)
            prepared = co_await prepareCover(*path);
    } catch (const PlatformDialogError &error) {
        failed = true;
        failure = error.message();
    } catch (const CoverImageError &error) {
        failed = true;
        failure = error.message();
    }
    // The screen may have gone while the dialog was open.
    if (!self)
        co_return;
    // Cleared before the outcome is signalled, so a handler of pickFailed can start the next pick.
    setPicking(false);
    if (failed) {
        Q_EMIT pickFailed(failure);
        co_return;
    }
    // No path was chosen: the earlier cover stays and nothing is signalled.
    if (!prepared)
        co_return;
    cover_ = std::move(prepared);
    // Read from cover_, as `prepared` has just been moved from. Base64 turns 3 bytes into 4
    // characters, so a 300,000-byte cover makes about 400,000 characters of text.
    coverUri_ = QStringLiteral("data:") + cover_->mediaType() + QStringLiteral(";base64,")
                + QString::fromLatin1(cover_->bytes.toBase64());
    Q_EMIT coverChanged();
}

void CreateLocalMedia::removeCover()
{
    if (!cover_)
        return;
    cover_.reset();
    coverUri_.clear();
    Q_EMIT coverChanged();
}

bool CreateLocalMedia::isValidTitle(const QString &title)
{
    return !title.trimmed().isEmpty();
}

void CreateLocalMedia::setSaving(bool saving)
{
    if (saving == saving_)
        return;
    saving_ = saving;
    Q_EMIT savingChanged();
}

void CreateLocalMedia::libraryStored(quint64 ticket)
{
    // The library also reports changes that other senders asked for; the ticket picks out this
    // form's own, and saving_ drops an answer nobody waits for any more.
    if (!saving_ || ticket != ticket_)
        return;
    setSaving(false);
    Q_EMIT saved();
}

void CreateLocalMedia::libraryFailed(quint64 ticket)
{
    if (!saving_ || ticket != ticket_)
        return;
    setSaving(false);
    Q_EMIT saveFailed();
}

bool CreateLocalMedia::save(const QString &title, const QString &description)
{
    if (saving_ || !isValidTitle(title) || !bloc_ || bloc_->isClosed())
        return false;
    ticket_ = LibraryBloc::newTicket();
    LibraryLocalItemCreated event;
    event.ticket = ticket_;
    event.type = type_;
    event.title = title.trimmed();
    // As typed: the library cleans it, and an empty one gives none.
    event.overview = description;
    if (cover_)
        event.coverBytes = cover_->bytes;
    // What was written decides the extension, not the picked file's name.
    event.coverExtension = cover_ ? cover_->extension : QStringLiteral(".jpg");
    if (type_ == MediaType::series)
        event.progress = progress_;
    // The switch may still be on from before the kind was changed: watched set for a movie, then
    // series chosen, sends false.
    event.watched = type_ == MediaType::movie && watched_;
    // The ticket and this flag are set before add(), because an answer arriving during that call
    // would otherwise be ignored.
    setSaving(true);
    bloc_->add(std::move(event));
    return true;
}

} // namespace korvel

/*
 * Backs the details screen of one title with a copy of the library's item for mediaId_. readItem
 * refreshes that copy whenever the bloc publishes a state, and the getters answer from it or from
 * texts derived from it. Edits go the other way, as events added to the bloc; item_ is not touched
 * by them and changes once a later state is read back. Note and description edits also carry a
 * ticket, which ties the bloc's stored or failed signal to the one edit in flight. The favourite
 * mark and the list chips take a parallel path, from the lists cubit through readLists.
 */
#include "features/library/presentation/title_details.h"

#include "core/text/graphemes.h"
#include "app/app_info.h"
#include "core/async/task.h"
#include "features/library/presentation/library_bloc.h"
#include "features/library/presentation/media_labels.h"
#include "features/lists/presentation/media_lists_cubit.h"
#include "l10n/texts.h"

#include <limits>

namespace korvel {

namespace {
// Where the plus steppers stop: one more would overflow a signed 64-bit number, which is undefined
// behaviour.
constexpr qint64 maxCount = std::numeric_limits<qint64>::max();
} // namespace

TitleDetails::TitleDetails(QObject *parent)
    : QObject(parent)
{
    connect(Texts::instance(), &Texts::languageChanged, this, &TitleDetails::languageChanged);
}

TitleDetails::~TitleDetails() = default;

// Built anew on each call from the current localizations, so there is no cached label to go stale
// when the language changes.
MediaLabels TitleDetails::labels() const
{
    return MediaLabels(Texts::instance()->localizations());
}

QObject *TitleDetails::bloc() const
{
    return bloc_.data();
}

// An object of the wrong type is warned about and then handled like null, so it also detaches the
// library that was set before.
void TitleDetails::setBloc(QObject *bloc)
{
    auto *libraryBloc = qobject_cast<LibraryBloc *>(bloc);
    if (bloc && !libraryBloc)
        qWarning("TitleDetails: bloc is not a LibraryBloc");
    if (libraryBloc == bloc_)
        return;
    // The old library has to be cut off first, or its states and text outcomes would keep arriving
    // here beside those of the new one.
    disconnect(blocConnection_);
    disconnect(storedConnection_);
    disconnect(failedConnection_);
    bloc_ = libraryBloc;
    if (libraryBloc) {
        blocConnection_ = connect(libraryBloc, &StateHolder::changed, this, &TitleDetails::readItem);
        storedConnection_ = connect(libraryBloc, &LibraryBloc::changeStored, this,
                                    [this](quint64 ticket) { textOutcome(ticket, true); });
        failedConnection_ = connect(libraryBloc, &LibraryBloc::changeFailed, this,
                                    [this](quint64 ticket) { textOutcome(ticket, false); });
    }
    Q_EMIT blocChanged();
    // Needed because the new library may already hold the title and not publish again soon. With
    // no library this empties item_, so `found` turns false.
    readItem();
}

QObject *TitleDetails::lists() const
{
    return lists_.data();
}

void TitleDetails::setLists(QObject *lists)
{
    auto *cubit = qobject_cast<MediaListsCubit *>(lists);
    if (lists && !cubit)
        qWarning("TitleDetails: lists is not a MediaListsCubit");
    if (cubit == lists_)
        return;
    disconnect(listsConnection_);
    lists_ = cubit;
    if (cubit)
        listsConnection_ = connect(cubit, &StateHolder::changed, this, &TitleDetails::readLists);
    Q_EMIT listsChanged();
    readLists();
}

// Both the item and the list chips are looked up by this id, so both are read again; each emits
// its own signals only if its result differs.
void TitleDetails::setMediaId(const QString &id)
{
    if (id == mediaId_)
        return;
    mediaId_ = id;
    Q_EMIT mediaIdChanged();
    readItem();
    readLists();
}

void TitleDetails::readItem()
{
    // Stays empty without a library or an id, which then clears the title and the texts derived
    // from it like a removal would.
    std::optional<MediaItem> next;
    if (bloc_ && !mediaId_.isEmpty())
        next = bloc_->state().itemById(mediaId_);
    // Publications of other titles leave this one as it was: nothing redraws.
    if (next == item_)
        return;
    // The item and the three values derived from it are all replaced before itemChanged goes out,
    // so a handler never reads a new title with an old note.
    item_ = std::move(next);
    // Notes and descriptions that came by sync or from a backup may be far
    // longer than the editors allow; laying out a million characters would
    // hold the window for minutes. What is shown stops at the editors' limits.
    note_ = item_ && item_->note ? shownText(*item_->note, LibraryBloc::maxNoteLength) : QString();
    // Found by comparison: a note within the limit comes back unchanged and gives false, while one
    // of 6000 characters comes back shortened and gives true.
    noteCut_ = item_ && item_->note && note_ != *item_->note;
    overview_ = item_ && item_->overview ? truncateGraphemes(*item_->overview, MediaItem::maxOverviewLength) : QString();
    Q_EMIT itemChanged();
}

// Collects both answers in locals first and compares them with the stored ones, so a change of the
// favourite mark alone does not rebuild the chips. Without a cubit or an id the title counts as no
// favourite and in no list.
void TitleDetails::readLists()
{
    bool favorite = false;
    QList<ListChip> containing;
    if (lists_ && !mediaId_.isEmpty()) {
        const MediaListsState &state = lists_->state();
        favorite = state.isFavorite(mediaId_);
        const QList<MediaList> holding = state.customListsContaining(mediaId_);
        containing.reserve(holding.size());
        for (const MediaList &list : holding)
            containing.append({list.id, list.name, list.emoji});
    }
    if (favorite != favorite_) {
        favorite_ = favorite;
        Q_EMIT favoriteChanged();
    }
    // The lists card redraws only when the lists holding the title differ.
    if (containing != containing_) {
        containing_ = std::move(containing);
        Q_EMIT containingListsChanged();
    }
}

// The item itself is unchanged, so readItem would see no difference and stay silent. Emitting
// directly makes QML call the getters again, and they build their texts in the new language.
void TitleDetails::languageChanged()
{
    // Labels and dates follow the interface language.
    if (item_)
        Q_EMIT itemChanged();
}

QString TitleDetails::title() const
{
    return item_ ? MediaItem::shownTitle(item_->title) : QString();
}

QString TitleDetails::fullTitle() const
{
    return item_ ? item_->title : QString();
}

bool TitleDetails::isSeries() const
{
    return item_ && item_->type == MediaType::series;
}

QString TitleDetails::kindName() const
{
    return item_ ? labels().mediaTypeName(item_->type) : QString();
}

qint64 TitleDetails::year() const
{
    return item_ ? item_->year.value_or(0) : 0;
}

QString TitleDetails::cover() const
{
    return item_ && item_->cover ? item_->cover->toString() : QString();
}

QString TitleDetails::overview() const
{
    return overview_;
}

bool TitleDetails::isLocal() const
{
    return item_ && item_->isLocal();
}

bool TitleDetails::hasTmdbId() const
{
    return item_ && item_->externalIds.contains(ExternalSource::tmdb);
}

QUrl TitleDetails::cataloguePage() const
{
    // Also guards the dereference below: hasTmdbId is false when there is no title.
    if (!hasTmdbId())
        return {};
    return AppInfo::tmdbPage(item_->externalIds.value(ExternalSource::tmdb), Texts::instance()->language());
}

QString TitleDetails::sourceLabel() const
{
    return item_ ? labels().sourceLabel(*item_) : QString();
}

QString TitleDetails::progressDescription() const
{
    return item_ ? labels().progressDescription(*item_) : QString();
}

bool TitleDetails::hasProgress() const
{
    return item_ && item_->progress.has_value();
}

// 0 stands both for no title and for no progress; hasProgress tells whether the number means
// anything.
qint64 TitleDetails::season() const
{
    return item_ && item_->progress ? item_->progress->season : 0;
}

QString TitleDetails::seasonText() const
{
    return QString::number(season());
}

qint64 TitleDetails::episode() const
{
    return item_ && item_->progress ? item_->progress->episode : 0;
}

QString TitleDetails::episodeText() const
{
    return QString::number(episode());
}

bool TitleDetails::watched() const
{
    return item_ && item_->watchedAt.has_value();
}

int TitleDetails::rating() const
{
    return item_ ? item_->rating.value_or(0) : 0;
}

QString TitleDetails::ratingLabel() const
{
    return item_ ? labels().ratingLabel(item_->rating) : QString();
}

QString TitleDetails::note() const
{
    return note_;
}

QString TitleDetails::fullNote() const
{
    return item_ && item_->note ? *item_->note : QString();
}

QVariantList TitleDetails::containingLists() const
{
    QVariantList result;
    result.reserve(containing_.size());
    for (const ListChip &chip : containing_) {
        // All three keys are present in each map; a list without an emoji carries an empty text,
        // so QML need not handle undefined.
        result.append(QVariantMap{{QStringLiteral("listId"), chip.id},
                                  {QStringLiteral("name"), chip.name},
                                  {QStringLiteral("emoji"), chip.emoji.value_or(QString())}});
    }
    return result;
}

template <class E>
void TitleDetails::send(E event)
{
    // Requiring item_ means that a change to a title which has left the library is dropped
    // silently instead of being sent for an id no longer there.
    if (!bloc_ || bloc_->isClosed() || !item_)
        return;
    bloc_->add(std::move(event));
}

// Sends only the id and no computed episode, leaving the step to the library. Films are ignored,
// and so is a missing title, as isSeries is false for both.
void TitleDetails::markEpisodeWatched()
{
    if (isSeries())
        send(LibraryNextEpisodeWatched{mediaId_});
}

void TitleDetails::setProgress(WatchProgress progress)
{
    send(LibraryProgressChanged{mediaId_, progress});
}

void TitleDetails::decrementSeason()
{
    // hasProgress comes first because it covers both dereferences that follow. The lowest season
    // reached is 1: season 2, episode 5 becomes season 1, episode 5, and from season 1 nothing is
    // sent.
    if (hasProgress() && item_->progress->season >= 2)
        setProgress({item_->progress->season - 1, item_->progress->episode});
}

void TitleDetails::incrementSeason()
{
    if (hasProgress() && item_->progress->season < maxCount)
        setProgress(item_->progress->nextSeason());
}

void TitleDetails::decrementEpisode()
{
    if (hasProgress() && item_->progress->episode >= 2)
        setProgress({item_->progress->season, item_->progress->episode - 1});
}

void TitleDetails::incrementEpisode()
{
    // Nothing here knows how long a season is, so season 2, episode 5 simply becomes season 2,
    // episode 6, with maxCount as the only ceiling.
    if (hasProgress() && item_->progress->episode < maxCount)
        setProgress({item_->progress->season, item_->progress->episode + 1});
}

void TitleDetails::resetProgress()
{
    send(LibraryProgressChanged{mediaId_, std::nullopt});
}

void TitleDetails::setWatched(bool watched)
{
    send(LibraryWatchedChanged{mediaId_, watched});
}

void TitleDetails::setRating(int rating)
{
    // Out of range values are dropped, not clamped, and 0 does not clear the rating although the
    // getter returns 0 for none; clearing goes through clearRating.
    if (rating >= 1 && rating <= 10)
        send(LibraryRatingChanged{mediaId_, rating});
}

void TitleDetails::clearRating()
{
    send(LibraryRatingChanged{mediaId_, std::nullopt});
}

template <class E>
bool TitleDetails::sendText(E event)
{
    // One text at a time: there is a single ticket to wait for, so a second text is refused until
    // textOutcome has cleared the first.
    if (textTicket_ || !bloc_ || bloc_->isClosed() || !item_)
        return false;
    // The ticket is remembered before the event is added, so even an outcome reported during add
    // would be recognised, and savingText turns true before it can turn false.
    textTicket_ = LibraryBloc::newTicket();
    event.ticket = textTicket_;
    Q_EMIT savingTextChanged();
    bloc_->add(std::move(event));
    return true;
}

void TitleDetails::textOutcome(quint64 ticket, bool stored)
{
    // The library signals the outcome of other changes too. The test for 0 keeps an outcome with
    // ticket 0 from matching while nothing is being saved.
    if (!textTicket_ || ticket != textTicket_)
        return;
    // Cleared before the signals, so a handler of textSaved or textSaveFailed sees savingText
    // false and may send the next text at once.
    textTicket_ = 0;
    Q_EMIT savingTextChanged();
    if (stored)
        Q_EMIT textSaved();
    else
        Q_EMIT textSaveFailed();
}

bool TitleDetails::setNote(const QString &note)
{
    return sendText(LibraryNoteChanged{mediaId_, note});
}

bool TitleDetails::setOverview(const QString &overview)
{
    return sendText(LibraryOverviewChanged{mediaId_, overview});
}

void TitleDetails::remove()
{
    send(LibraryItemRemoved{mediaId_});
}

void TitleDetails::toggleFavorite()
{
    // Works from the id alone and, unlike send, does not ask for item_. favorite_ is left as it is
    // here and follows through readLists.
    if (!lists_ || lists_->isClosed() || mediaId_.isEmpty())
        return;
    // The cubit reports a failed write itself; the heart keeps showing the
    // stored answer either way.
    spawn(lists_->toggleFavorite(mediaId_), "toggle favourite");
}

} // namespace korvel

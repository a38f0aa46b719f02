/*
 * Two QML-facing objects that reduce the state of a MediaListsCubit to what one title needs:
 * ListPicker to rows with ticks, FavoriteMark to a single flag. Both work alike: a new cubit, a
 * new title or the cubit's changed signal leads to read(), which recomputes the answer and emits
 * only when it differs. User actions go to the cubit alone and leave the local values untouched,
 * so the view follows the cubit's state.
 */
#include "features/lists/presentation/list_picker.h"

#include "core/async/task.h"
#include "features/lists/presentation/media_lists_cubit.h"

#include <QVariantMap>

namespace korvel {

namespace {

// A null object gives null silently, which is how QML detaches the cubit; only an object of
// another type is warned about.
MediaListsCubit *asCubit(QObject *object, const char *who)
{
    auto *cubit = qobject_cast<MediaListsCubit *>(object);
    if (object && !cubit)
        qWarning("%s: lists is not a MediaListsCubit", who);
    return cubit;
}

// The QPointer turns null when the cubit is destroyed, but a closed cubit can still exist, hence
// both tests.
bool usable(const QPointer<MediaListsCubit> &cubit)
{
    return cubit && !cubit->isClosed();
}

} // namespace

ListPicker::ListPicker(QObject *parent)
    : QObject(parent)
{
}

QObject *ListPicker::lists() const
{
    return lists_.data();
}

void ListPicker::setLists(QObject *lists)
{
    MediaListsCubit *cubit = asCubit(lists, "ListPicker");
    if (cubit == lists_)
        return;
    // Without this the previous cubit would go on triggering read(). On the first call the
    // connection is empty and disconnecting it does nothing.
    disconnect(connection_);
    lists_ = cubit;
    if (cubit)
        connection_ = connect(cubit, &StateHolder::changed, this, &ListPicker::read);
    Q_EMIT listsChanged();
    read();
}

void ListPicker::setMediaId(const QString &id)
{
    if (id == mediaId_)
        return;
    mediaId_ = id;
    Q_EMIT mediaIdChanged();
    read();
}

void ListPicker::read()
{
    QList<Row> rows;
    if (lists_) {
        for (const MediaList &list : lists_->state().customLists())
            rows.append({list.id, list.name, list.emoji.value_or(QString()), list.contains(mediaId_)});
    }
    // State changes that do not affect these rows, such as a new favourite, end here and spare the
    // view a rebuild.
    if (rows == rows_)
        return;
    rows_ = std::move(rows);
    Q_EMIT rowsChanged();
}

QVariantList ListPicker::rows() const
{
    QVariantList result;
    result.reserve(rows_.size());
    for (const Row &row : rows_) {
        result.append(QVariantMap{{QStringLiteral("listId"), row.id},
                                  {QStringLiteral("name"), row.name},
                                  {QStringLiteral("emoji"), row.emoji},
                                  {QStringLiteral("ticked"), row.ticked}});
    }
    return result;
}

void ListPicker::setMembership(const QString &listId, bool member)
{
    if (usable(lists_) && !mediaId_.isEmpty())
        spawn(lists_->setMembership(listId, mediaId_, member), "set list membership");
}

void ListPicker::createWithTitle(const QString &emoji, const QString &name)
{
    // create() uses the cubit without testing it, so this check has to come first.
    if (!usable(lists_) || mediaId_.isEmpty())
        return;
    spawn(create(emoji.isEmpty() ? std::nullopt : std::optional(emoji), name), "create list with title");
}

QCoro::Task<void> ListPicker::create(std::optional<QString> emoji, QString name)
{
    // The state holder outlives the sheet; the title goes in even when the
    // sheet was closed meanwhile.
    QPointer<MediaListsCubit> cubit = lists_;
    // Copied, like the cubit pointer, because this object may be gone or show another title once
    // create() resumes; no member may be used after the first co_await.
    const QString mediaId = mediaId_;
    const MediaList list = co_await cubit->create(std::move(emoji), std::move(name));
    // The cubit may have closed during the wait. The new list then stays without the title.
    if (usable(cubit))
        co_await cubit->setMembership(list.id, mediaId, true);
}

FavoriteMark::FavoriteMark(QObject *parent)
    : QObject(parent)
{
}

QObject *FavoriteMark::lists() const
{
    return lists_.data();
}

void FavoriteMark::setLists(QObject *lists)
{
    MediaListsCubit *cubit = asCubit(lists, "FavoriteMark");
    if (cubit == lists_)
        return;
    disconnect(connection_);
    lists_ = cubit;
    if (cubit)
        connection_ = connect(cubit, &StateHolder::changed, this, &FavoriteMark::read);
    Q_EMIT listsChanged();
    read();
}

void FavoriteMark::setMediaId(const QString &id)
{
    if (id == mediaId_)
        return;
    mediaId_ = id;
    Q_EMIT mediaIdChanged();
    read();
}

void FavoriteMark::read()
{
    // Without a cubit or a title the answer is false, so the heart is empty until both are set.
    const bool favorite = lists_ && !mediaId_.isEmpty() && lists_->state().isFavorite(mediaId_);
    if (favorite == favorite_)
        return;
    favorite_ = favorite;
    Q_EMIT favoriteChanged();
}

void FavoriteMark::toggle()
{
    if (usable(lists_) && !mediaId_.isEmpty())
        spawn(lists_->toggleFavorite(mediaId_), "toggle favourite");
}

} // namespace korvel

/*
 * Builds a title's share text from its name, year and TMDB link; for QML, a bloc and a title id
 * are first resolved to the item, the current texts and the server address.
 */
#include "features/share/presentation/share_media.h"

#include "app/app_info.h"
#include "features/library/presentation/library_bloc.h"
#include "features/share/domain/share_link.h"
#include "l10n/texts.h"

namespace korvel {

QString ShareMedia::subject(const MediaItem &item)
{
    if (!item.year)
        return item.title;
    return item.title + QStringLiteral(" (") + QString::number(*item.year) + QLatin1Char(')');
}

QString ShareMedia::message(const AppLocalizations &texts, const MediaItem &item, const QUrl &serveUrl)
{
    // A tmdb entry that does not read as kind and id, such as "1399" without "tv/", also ends in
    // the text without a link.
    if (const std::optional<ShareLink> link = ShareLink::forItem(item))
        return texts.shareMessage(subject(item), link->toUri(serveUrl).toString(QUrl::FullyEncoded));
    return texts.shareMessageLocal(subject(item));
}

QString ShareMediaQml::message(QObject *libraryBloc, const QString &mediaId) const
{
    auto *library = qobject_cast<LibraryBloc *>(libraryBloc);
    if (!library)
        return QString();
    const std::optional<MediaItem> item = library->state().itemById(mediaId);
    if (!item)
        return QString();
    return ShareMedia::message(Texts::instance()->localizations(), *item, AppInfo::serveUrl());
}

} // namespace korvel

#pragma once

#include "features/library/domain/media_item.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

class AppLocalizations;

// Sharing a library title. The desktop has no share sheet: the screens copy
// the message to the clipboard and say so ("Copied to clipboard").
namespace ShareMedia {
// "Title (2019)", or the title alone without a year.
QString subject(const MediaItem &item);
// "Check out “Title (2019)”: <web link>", or without a link for a title
// entered by hand.
QString message(const AppLocalizations &texts, const MediaItem &item, const QUrl &serveUrl);
} // namespace ShareMedia

// QML's way to the share message of a title in a LibraryBloc.
class ShareMediaQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShareMedia)
    QML_SINGLETON
public:
    using QObject::QObject;
    // The message for the title `mediaId` of `libraryBloc` in the interface
    // language; empty when the title is not there.
    Q_INVOKABLE QString message(QObject *libraryBloc, const QString &mediaId) const;
};

} // namespace korvel

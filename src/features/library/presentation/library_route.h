#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// How screens reached from the library screen are opened: through the
// navigator, with the library screen's LibraryBloc, MediaListsCubit and
// LibraryViewModeCubit handed on as the properties `libraryBloc`,
// `listsCubit` and `viewModeCubit` (the filter stays with the library
// screen). The pushed screen uses them and never closes them; a screen it
// pushes in turn hands on its own three the same way:
//
//     StackView.view.push(LibraryRoute.url("MediaDetailPage"),
//                         LibraryRoute.handOn(page, {mediaId: id}))
//
// LibraryPage.libraryRoute(name, properties) does exactly that.
class LibraryRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Whether the screen `pageName` (a QML file of the module) is part of
    // this program; entry points to screens that are not stay hidden.
    Q_INVOKABLE static bool has(const QString &pageName);
    Q_INVOKABLE static QUrl url(const QString &pageName);
    // `properties` plus the three state holders read (once) from `from`.
    Q_INVOKABLE static QVariantMap handOn(QObject *from, const QVariantMap &properties = {});
};

} // namespace korvel

/*
 * Maps a screen's name to its QML file in the program's resources and passes the state holders on
 * to the screen being opened.
 */
#include "features/library/presentation/library_route.h"

#include <QFile>

namespace korvel {

namespace {

QString resourcePath(const QString &pageName)
{
    return QStringLiteral(":/qt/qml/Korvel/") + pageName + QStringLiteral(".qml");
}

// Allows ASCII letters and digits after a capital: "MediaDetailPage" passes, "../Main" does not,
// so the path stays in the module's directory.
bool isPageName(const QString &pageName)
{
    if (pageName.isEmpty() || !pageName.front().isUpper())
        return false;
    return std::all_of(pageName.cbegin(), pageName.cend(),
                       [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
}

} // namespace

bool LibraryRoute::has(const QString &pageName)
{
    return isPageName(pageName) && QFile::exists(resourcePath(pageName));
}

QUrl LibraryRoute::url(const QString &pageName)
{
    if (!has(pageName))
        return {};
    return QUrl(QStringLiteral("qrc") + resourcePath(pageName));
}

QVariantMap LibraryRoute::handOn(QObject *from, const QVariantMap &properties)
{
    QVariantMap result = properties;
    if (!from)
        return result;
    // Replaces entries of the same name in `properties`.
    for (const char *name : {"libraryBloc", "listsCubit", "viewModeCubit"})
        result.insert(QString::fromLatin1(name), from->property(name));
    return result;
}

} // namespace korvel

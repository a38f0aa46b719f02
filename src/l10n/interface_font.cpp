/*
 * Puts the font families for an interface language into the application font, the theme's control
 * fonts and the items of open Quick windows. The family list is the installed Japanese or Chinese
 * face, if there is one, followed by the desktop's own families. Those are captured on first use,
 * so they have to be read before the application font is replaced; applyInterfaceFont keeps that
 * order by building the list ahead of setFont.
 */
#include "l10n/interface_font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTemplates2/private/qquicktheme_p.h>

namespace korvel {

namespace {

// The desktop's families, as the application font had them at first.
const QStringList &desktopFamilies()
{
    // Initialised once, on the first call. Later calls still get the original families after
    // setFont, so a switch from "ja" to "de" drops the Japanese face again.
    static const QStringList families = [] {
        const QFont font = QGuiApplication::font();
        return font.families().isEmpty() ? QStringList{font.family()} : font.families();
    }();
    return families;
}

QString faceOf(const QString &languageCode)
{
    if (languageCode == QLatin1String("ja"))
        return QStringLiteral("Noto Sans CJK JP");
    if (languageCode == QLatin1String("zh"))
        return QStringLiteral("Noto Sans CJK SC");
    return {};
}

void refont(QQuickItem *item, const QStringList &families)
{
    // Texts, text fields and controls all carry a `font`.
    const QVariant current = item->property("font");
    // An item without a font property yields an invalid variant and is passed over, but its
    // children are still visited.
    if (current.typeId() == QMetaType::QFont) {
        QFont font = current.value<QFont>();
        if (font.families() != families) {
            font.setFamilies(families);
            item->setProperty("font", font);
        }
    }
    for (QQuickItem *child : item->childItems())
        refont(child, families);
}

} // namespace

QStringList interfaceFontFamilies(const QString &languageCode)
{
    QStringList families = desktopFamilies();
    const QString face = faceOf(languageCode);
    if (!face.isEmpty() && QFontDatabase::hasFamily(face)) {
        // The desktop may list the face already; removing it first turns {A, face} into {face, A}
        // without a duplicate.
        families.removeAll(face);
        families.prepend(face);
    }
    return families;
}

void applyInterfaceFont(const QString &languageCode)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QStringList families = interfaceFontFamilies(languageCode);
    QFont font = QGuiApplication::font();
    // Matching families on the application font count as work already done, so the theme and the
    // windows are skipped as well.
    if (font.families() == families)
        return;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
    // Every kind of control has a font of its own in the theme (text
    // areas, combo boxes, ...), taken from the desktop when the theme was made.
    if (QQuickTheme *theme = QQuickTheme::instance()) {
        for (int scope = QQuickTheme::System; scope <= QQuickTheme::Tumbler; ++scope) {
            // Starting from the scope's present font keeps its size and weight.
            QFont scoped = QQuickTheme::font(QQuickTheme::Scope(scope));
            scoped.setFamilies(families);
            theme->setFont(QQuickTheme::Scope(scope), scoped);
        }
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
            QQuickItem *top = quick->contentItem();
            // Climbs to the topmost ancestor so that items outside the content item's own subtree
            // are reached too.
            while (top->parentItem())
                top = top->parentItem();
            refont(top, families);
        }
    }
}

} // namespace korvel

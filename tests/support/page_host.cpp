/*
 * Builds a small QML host around a StackView, shows it in the caller's view and opens module pages
 * on it. showNavigator() comes first, since openPage() calls the open() function that its QML
 * defines; findVisible() then looks items up by object name.
 */
#include "support/page_host.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace korvel::test {

QQuickItem *findVisible(QObject *root, const QString &name)
{
    // Items of the same name may sit on hidden pages of the stack; isVisible() is false below a
    // hidden parent, so they are passed over.
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

QQuickItem *showNavigator(QQuickView &view, const QString &firstPageName, QString &error, bool programKeys)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    // One arg() call fills both markers, so a percent sign in the page name is not taken for a
    // marker.
    component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Korvel

StackView {
    id: navigator
    objectName: "navigator"
    initialItem: Item { objectName: "%1" }
    function open(url) { return push(url) }
    %2
}
)")
                          .arg(firstPageName,
                               programKeys ? QStringLiteral("DesktopKeys { navigator: navigator }") : QString())
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/page-test/Host.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        error = component.errorString();
        return nullptr;
    }
    view.setContent(QUrl(), &component, root);
    view.resize(480, 800);
    view.show();
    // Shortcuts work only in the window that has the focus.
    if (programKeys) {
        view.requestActivate();
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("the navigator's window did not become active");
    }
    return root;
}

QObject *openPage(QObject *navigator, const QString &name)
{
    QVariant page;
    // An untyped QML function takes and returns QVariant. If the call fails, the variant stays
    // empty and the result is null.
    QMetaObject::invokeMethod(navigator, "open", Q_RETURN_ARG(QVariant, page),
                              Q_ARG(QVariant, QUrl(QStringLiteral("qrc:/qt/qml/Korvel/") + name + ".qml")));
    return page.value<QObject *>();
}

} // namespace korvel::test

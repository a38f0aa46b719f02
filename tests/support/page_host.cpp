#include "support/page_host.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace korvel::test {

QQuickItem *findVisible(QObject *root, const QString &name)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

QQuickItem *showNavigator(QQuickView &view, const QString &firstPageName, QString &error)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Korvel

StackView {
    objectName: "navigator"
    initialItem: Item { objectName: "%1" }
    function open(url) { return push(url) }
}
)")
                          .arg(firstPageName)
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
    return root;
}

QObject *openPage(QObject *navigator, const QString &name)
{
    QVariant page;
    QMetaObject::invokeMethod(navigator, "open", Q_RETURN_ARG(QVariant, page),
                              Q_ARG(QVariant, QUrl(QStringLiteral("qrc:/qt/qml/Korvel/") + name + ".qml")));
    return page.value<QObject *>();
}

} // namespace korvel::test

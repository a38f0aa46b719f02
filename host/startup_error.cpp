#include "startup_error.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace korvel {

void showStartupError(const QString &message)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("startupError"), message);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    visible: true
    width: 520; height: 260
    title: "Korvel"
    ColumnLayout {
        anchors.fill: parent; anchors.margins: 24; spacing: 16
        Label { text: "Korvel could not start."; font.bold: true; font.pixelSize: 18 }
        ScrollView {
            Layout.fillWidth: true; Layout.fillHeight: true
            TextArea { text: startupError; readOnly: true; wrapMode: Text.Wrap; textFormat: Text.PlainText }
        }
        Button { text: "Close"; Layout.alignment: Qt.AlignRight; onClicked: Window.window.close() }
    }
})",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        return;
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::visibleChanged, &loop, [&] {
        if (!window->isVisible())
            loop.quit();
    });
    loop.exec();
}

} // namespace korvel

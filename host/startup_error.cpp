#include "startup_error.h"

#include "l10n/texts.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace korvel {

void showStartupError(const QString &title, const QString &message)
{
    const QString platform = QGuiApplication::platformName();
    // scripts/screens pictures the window (KORVEL_SCREENSHOT); other runs
    // without a display have nobody to close it.
    const QString capture = qEnvironmentVariable("KORVEL_SCREENSHOT");
    if ((platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) && capture.isEmpty())
        return;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("startupTitle"), title);
    engine.rootContext()->setContextProperty(QStringLiteral("startupError"), message);
    // The close button's text is the toolkit's own, whose translations may
    // arrive while the window is up.
    QObject::connect(Texts::instance(), &Texts::qtTranslationsChanged, &engine, [&engine] { engine.retranslate(); });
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
        Label {
            Layout.fillWidth: true
            text: startupTitle; textFormat: Text.PlainText; wrapMode: Text.Wrap
            font.bold: true; font.pixelSize: 18
        }
        ScrollView {
            Layout.fillWidth: true; Layout.fillHeight: true
            // Selectable, so the message can be copied into a report.
            TextArea {
                text: startupError; readOnly: true; selectByMouse: true
                wrapMode: Text.Wrap; textFormat: Text.PlainText
                background: null; leftPadding: 0; rightPadding: 0
            }
        }
        Button {
            text: qsTranslate("QPlatformTheme", "Close")
            font.capitalization: Font.MixedCase
            Layout.alignment: Qt.AlignRight
            onClicked: Window.window.close()
        }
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
    if (!capture.isEmpty()) {
        // Time for the toolkit's translations and the first frames.
        QTimer::singleShot(1500, window, [window, capture] {
            if (!window->grabWindow().save(capture))
                qWarning().noquote() << "Could not write the screen to" << capture;
            window->close();
        });
    }
    loop.exec();
}

} // namespace korvel

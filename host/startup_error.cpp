/*
 * Puts an error on screen before the program proper runs, in a window built from QML text held in
 * the code, with a QML engine that lives only for the call. The title, message and a map of
 * colours go in as context properties, the component is compiled and created from them, and a
 * nested event loop then holds the caller until the window is no longer visible. A screenshot run
 * takes the same path, except that a timer saves the picture and closes the window. A
 * QGuiApplication must already exist.
 */
#include "startup_error.h"

#include "app/theme.h"
#include "l10n/texts.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace korvel {

void showStartupError(const QString &title, const QString &message, bool dark)
{
    const QString platform = QGuiApplication::platformName();
    // scripts/screens pictures the window (KORVEL_SCREENSHOT); other runs
    // without a display have nobody to close it.
    const QString capture = qEnvironmentVariable("KORVEL_SCREENSHOT");
    // With "offscreen" and no capture path the call ends here, since the loop below would never
    // finish; "offscreen" with a path goes on, as does a platform such as "xcb" either way. A
    // variable that is set but empty counts as no path.
    if ((platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) && capture.isEmpty())
        return;
    // Declared before the component and the window so that it is destroyed after them: both depend
    // on it.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("startupTitle"), title);
    engine.rootContext()->setContextProperty(QStringLiteral("startupError"), message);
    // The program's colours, light or dark as the desktop is.
    Theme *theme = Theme::instance();
    // Comes before the switch to dark or light because the colours are read once, just below: a
    // fade still under way would leave in-between shades in the map.
    theme->setTransitionDuration(0);
    theme->setDark(dark);
    // A copy of values, so the window keeps these colours even if the theme changes while it is
    // up.
    const QVariantMap colours{{QStringLiteral("dark"), dark},
                              {QStringLiteral("surface"), theme->surface()},
                              {QStringLiteral("onSurface"), theme->onSurface()},
                              {QStringLiteral("onSurfaceVariant"), theme->onSurfaceVariant()},
                              {QStringLiteral("primary"), theme->primary()},
                              {QStringLiteral("onPrimary"), theme->onPrimary()}};
    engine.rootContext()->setContextProperty(QStringLiteral("colours"), colours);
    // The close button's text is the toolkit's own, whose translations may
    // arrive while the window is up.
    QObject::connect(Texts::instance(), &Texts::qtTranslationsChanged, &engine, [&engine] { engine.retranslate(); });
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
ApplicationWindow {
    visible: true
    width: 520; height: 260
    title: "Korvel"
    color: colours.surface
    Material.theme: colours.dark ? Material.Dark : Material.Light
    Material.accent: colours.primary
    Material.foreground: colours.onSurface
    Material.background: colours.surface
    ColumnLayout {
        anchors.fill: parent; anchors.margins: 24; spacing: 16
        Label {
            Layout.fillWidth: true
            text: startupTitle; textFormat: Text.PlainText; wrapMode: Text.Wrap
            color: colours.onSurface
            font.bold: true; font.pixelSize: 18
        }
        ScrollView {
            Layout.fillWidth: true; Layout.fillHeight: true
            // Selectable, so the message can be copied into a report.
            TextArea {
                text: startupError; readOnly: true; selectByMouse: true
                wrapMode: Text.Wrap; textFormat: Text.PlainText
                color: colours.onSurfaceVariant
                background: null; leftPadding: 0; rightPadding: 0
            }
        }
        // Filled by hand: the style paints its button fill through an
        // effect layer that software rendering leaves out.
        Button {
            id: closeButton
            objectName: "startupErrorClose"
            text: qsTranslate("QPlatformTheme", "Close")
            font.capitalization: Font.MixedCase
            Layout.alignment: Qt.AlignRight
            focus: true
            leftPadding: 24; rightPadding: 24
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: Window.window.close()
            contentItem: Text {
                text: closeButton.text; font: closeButton.font
                color: colours.onPrimary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 88; implicitHeight: 40
                radius: height / 2
                color: colours.primary
                border.width: closeButton.visualFocus ? 2 : 0
                border.color: colours.onSurface
                Rectangle {
                    anchors.fill: parent; radius: parent.radius
                    color: colours.onPrimary
                    opacity: closeButton.down ? 0.12 : closeButton.hovered ? 0.08 : 0
                }
            }
        }
    }
})",
                      QUrl());
    // The context properties are all set by now, so the bindings find their values on first
    // evaluation. The caller owns what create() returns, and it is null when the QML does not
    // compile or a module is missing; the call then returns with no window shown.
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        return;
    QEventLoop loop;
    // The signal tells of showing as well as hiding, hence the check. The loop is the connection's
    // context and is destroyed before the window, so the window's own destruction cannot reach a
    // dead loop.
    QObject::connect(window, &QQuickWindow::visibleChanged, &loop, [&] {
        if (!window->isVisible())
            loop.quit();
    });
    if (!capture.isEmpty()) {
        // Time for the toolkit's translations and the first frames.
        QTimer::singleShot(1500, window, [window, capture] {
            // A failed save only warns; the close that follows still hides the window and so ends
            // the loop.
            if (!window->grabWindow().save(capture))
                qWarning().noquote() << "Could not write the screen to" << capture;
            window->close();
        });
    }
    loop.exec();
}

} // namespace korvel

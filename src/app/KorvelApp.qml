import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvel

// The root of the view tree: turns the settings into a themed, localised
// application and throws away and rebuilds every screen when the generation
// rises (after a full data wipe). While a wipe runs, only the closed curtain
// is on screen.
//
// Around every screen, from the outside in: the window frame with the
// program's own title bar, the opening curtain, the maintenance notice and the
// navigator.
Item {
    id: app

    // The root state; screens find it with KorvelAppState.of(item) in C++.
    readonly property KorvelAppState rootState: appState
    // The navigator of the current generation; null while wiping.
    readonly property Item navigator: generations.count > 0 ? generations.itemAt(0).navigator : null
    // Whether the opening curtain of the current generation has opened.
    readonly property bool curtainOpen: generations.count > 0 && generations.itemAt(0).curtain.open

    anchors.fill: parent

    KorvelAppState {
        id: appState
    }

    Binding {
        target: Texts
        property: "language"
        value: appState.language
    }
    Binding {
        target: Theme
        property: "dark"
        value: appState.dark
    }
    // A change of appearance moves every colour over 200 ms; the first one,
    // made while the view is built, shows at once.
    property bool built: false
    Component.onCompleted: built = true
    Binding {
        target: Theme
        property: "transitionDuration"
        value: SystemAppearance.reducedMotion ? 0 : 200
        when: app.built
    }

    Material.theme: appState.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    // Quits from the first frame on, also while the curtain still hides
    // the screens (which bring the other keys), and while a dialog shows
    // (which holds back the window's other shortcuts). When a screen or one
    // of its dialogs holds something typed (`hasInput`), it asks first.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: app.quit()
    }

    function quit() {
        const window = app.Window.window
        if (!window)
            return
        quitQuestion.askForScreens(app.navigator, 0, function() { window.close() })
    }

    DiscardQuestion {
        id: quitQuestion
    }

    Loader {
        anchors.fill: parent
        active: appState.wiping
        // By file: compiled only when a wipe needs it.
        source: "ClosedCurtain.qml"
    }

    // The wipe's report over the new screens, or over the closed curtain
    // when the program has to start afresh. Made the first time a wipe has
    // something to report; by file, so that the root view is compiled
    // without it.
    Loader {
        id: wipeReport

        function report() {
            if (!item)
                setSource("WipeReport.qml", { objectName: "wipeReport" })
            return item
        }
    }
    Connections {
        target: wipeReport.item
        function onRestartRequested() { appState.relaunch() }
    }

    // What a wipe that left `notWiped` (place names, as a list or one text
    // separated by commas) says: a snack bar or a dialog.
    function showWipeReport(notWiped) {
        wipeReport.report().show(notWiped)
    }

    Connections {
        target: appState
        function onRestarted(notWiped, blockedBy, readOnly) {
            wipeReport.report().showBlockedBy(notWiped, blockedBy, readOnly)
        }
        function onRestartRequired(notWiped) {
            wipeReport.report().showBeforeRestart(notWiped)
        }
    }

    // The subtree of one generation. A new model value throws the old subtree
    // away (screens, their view state and the navigator's stack) and builds a
    // new one; a wipe in progress has none.
    Repeater {
        id: generations

        model: appState.wiping ? [] : [appState.generation]

        delegate: Item {
            id: generation

            readonly property Item navigator: screens.item ? screens.item.navigator : null
            readonly property alias curtain: curtain

            width: app.width
            height: app.height

            // The window frame with the program's own title bar.
            WindowFrame {
                anchors.fill: parent
                settings: appState.settings

                CurtainIntro {
                    id: curtain

                    anchors.fill: parent

                    // The screens are built once a frame has shown the
                    // curtain, behind it, a slice in each frame's spare
                    // time, so the curtain keeps its pace. By file, so that
                    // the root view is compiled without them.
                    Loader {
                        id: screens

                        anchors.fill: parent
                        asynchronous: true
                        active: curtain.drawn
                        onLoaded: item.maintenance = Qt.binding(() => appState.maintenance)
                        source: "AppScreens.qml"
                    }
                }
            }
        }
    }
}

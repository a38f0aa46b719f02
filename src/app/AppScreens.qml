import QtQuick
import QtQuick.Controls
import Korvel

// What the opening curtain covers: the navigator with the home screen, the
// maintenance notice and the snack bars. The root view makes it once a frame
// has shown the curtain, so that the first frame is the curtain alone.
Item {
    id: screens

    // The app-wide MaintenanceCubit; may be null.
    property MaintenanceCubit maintenance: null
    readonly property alias navigator: navigator

    StackView {
        id: navigator

        anchors.fill: parent
    }
    // The home screen, made a slice in each frame's spare time (behind the
    // curtain, which keeps its pace) and shown at once when made. By file,
    // so that the root view is compiled without it.
    Component.onCompleted: {
        const home = Qt.createComponent(Qt.resolvedUrl("LibraryPage.qml"))
        if (home.status !== Component.Ready) {
            console.warn(home.errorString())
            return
        }
        // The navigator owns it: it goes with the navigator. Hidden while it
        // is made: between the slices it would be drawn half made, each
        // part as it is before its bindings hold (the empty library's panel
        // shown over a library of titles); the navigator shows it once made.
        const making = home.incubateObject(navigator, {visible: false}, Qt.Asynchronous)
        const show = function() {
            if (making.status === Component.Ready)
                navigator.push(making.object, {}, StackView.Immediate)
            else if (making.status === Component.Error)
                console.warn(home.errorString())
        }
        if (making.status === Component.Loading)
            making.onStatusChanged = show
        else
            show()
    }

    // Shows its dialog over the current screen, once the navigator has one.
    MaintenanceNotice {
        cubit: screens.maintenance
        ready: navigator.currentItem !== null
    }

    SnackBarHost {
        anchors.fill: parent
    }

    DesktopKeys {
        navigator: navigator
    }
}

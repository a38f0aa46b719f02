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
    // The home screen, at once (an initial item given by address would be
    // made asynchronously). By file, so that the root view is compiled
    // without it.
    Component.onCompleted: navigator.push(Qt.resolvedUrl("LibraryPage.qml"), {}, StackView.Immediate)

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

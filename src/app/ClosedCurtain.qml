import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvel

// Fills the window while the data wipe runs: the closed curtain (curtain
// red) with a white progress indicator, nothing else.
Rectangle {
    objectName: "closedCurtain"
    color: "#c8283c"

    Spinner {
        anchors.centerIn: parent
        Material.accent: "#ffffff"
    }
}

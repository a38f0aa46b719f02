import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvel

// Fills the window while the data wipe runs: the closed curtain (curtain
// red) with a white progress indicator and, under it, what is happening.
Rectangle {
    objectName: "closedCurtain"
    color: "#c8283c"

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 24

        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            Material.accent: "#ffffff"
        }
        Label {
            objectName: "closedCurtainText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: (Texts.language ? Texts.text("wipeTitle") : "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#ffffff"
            font.pixelSize: 16
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The bar of the sync, pairing and recovery screens: a back button (unless
// `backVisible` is false) and the title.
ToolBar {
    id: bar

    property string title
    property bool backVisible: true

    signal back()

    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    Material.elevation: 0
    height: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 16
        spacing: 4

        IconButton {
            objectName: "backButton"
            visible: bar.backVisible
            symbol: AccountSymbols.url("back")
            tint: Theme.onSurface
            text: Texts.text("guideBack")
            ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
            onClicked: bar.back()
        }
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            Layout.leftMargin: bar.backVisible ? 4 : 12
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 22
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Said before anything is started, joined or paired on a desktop without a
// keyring: a sign-in there would last only until the program ends.
Rectangle {
    id: notice

    objectName: "keyringNotice"

    Layout.fillWidth: true
    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: Theme.errorContainer

    Label {
        id: label

        objectName: "keyringNoticeText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: Texts.text("syncKeyringNeeded")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.onErrorContainer
        font.pixelSize: 14
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvel

// Said before anything is started, joined or paired on a desktop without a
// keyring (a sign-in there would last only until the program ends), or with
// one that is locked or refused to keep a secret.
Rectangle {
    id: notice

    // The keyring is there but locked or refusing; else there is none.
    property bool locked: false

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
        text: {
            Texts.language
            return Texts.text(notice.locked ? "syncKeyringLocked" : "syncKeyringNeeded")
        }
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.onErrorContainer
        font.pixelSize: 14
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia
import Korvel

// The camera, reading QR codes: `finished(text)` reports the first code
// read and the screen closes; going back reports nothing. When the camera
// cannot be used the picture area says so.
Page {
    id: page

    objectName: "scanPage"

    signal finished(string text)

    property bool shown: true
    // False shows the camera without reading codes (screen captures).
    property alias detecting: scanner.detecting

    function close() {
        if (!shown)
            return
        shown = false
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    StackView.onRemoved: shown = false

    background: Rectangle {
        color: Theme.surface
    }

    header: AccountPageHeader {
        title: Texts.text("scanTitle")
        onBack: page.close()
    }

    CodeScanner {
        id: scanner
        objectName: "codeScanner"
        videoSink: video.videoSink
        active: page.shown
        onDetected: function(text) {
            if (!page.shown)
                return
            page.close()
            page.finished(text)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: scanner.available ? "black" : Theme.surfaceContainerHighest
            clip: true

            VideoOutput {
                id: video
                objectName: "cameraPicture"
                anchors.fill: parent
                visible: scanner.available
                fillMode: VideoOutput.PreserveAspectCrop
            }
            Label {
                objectName: "cameraUnavailable"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: !scanner.available
                text: Texts.text("scanUnavailable")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurface
                font.pixelSize: 16
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.margins: 16
            text: Texts.text("scanHint")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.onSurface
            font.pixelSize: 14
        }
    }
}

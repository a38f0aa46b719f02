import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The licence texts of one package, as the package's copyright file has
// them.
Page {
    id: page

    objectName: "licenseTextPage"

    property alias packageName: text.package

    function close() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    background: Rectangle {
        color: Theme.surface
    }

    LicenseText {
        id: text
    }

    header: AccountPageHeader {
        title: page.packageName
        onBack: page.close()
    }

    ListView {
        id: list

        objectName: "licenseParagraphs"
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: text.paragraphs
        topMargin: 16
        bottomMargin: 24
        spacing: 12

        delegate: Label {
            required property string modelData

            width: Math.min(list.width - 32, 720)
            x: (list.width - width) / 2
            text: modelData
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: 13
        }

        Spinner {
            anchors.centerIn: parent
            active: text.loading
            Material.accent: Theme.primary
        }
    }
}

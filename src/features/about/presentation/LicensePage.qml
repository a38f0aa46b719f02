import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Every library and font the program links or ships; a package opens its
// licence texts.
Page {
    id: page

    objectName: "licensePage"

    // The application's version; empty while it was not known.
    property string version

    function close() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    background: Rectangle {
        color: Theme.surface
    }

    LicenseList {
        id: licenses
    }

    header: AccountPageHeader {
        title: Texts.text("aboutLicenses")
        onBack: page.close()
    }

    ListView {
        id: list

        objectName: "licenseList"
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: licenses.packages

        header: ColumnLayout {
            width: list.width
            spacing: 4

            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                size: 64
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "Korvel"
                color: Theme.onSurface
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: page.version !== ""
                text: page.version
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            Item {
                Layout.preferredHeight: 16
            }
        }

        delegate: ItemDelegate {
            id: row

            required property string modelData
            required property int index

            objectName: "license_" + index
            width: Math.min(list.width - 32, 600)
            x: (list.width - width) / 2
            leftPadding: 16
            rightPadding: 16
            Accessible.name: modelData
            FocusRing {
                anchors.margins: 2
                innerRadius: 4
                control: row
            }
            onClicked: {
                const view = page.StackView.view
                if (view)
                    view.push(LibraryRoute.url("LicenseTextPage"), {packageName: modelData})
            }

            contentItem: RowLayout {
                spacing: 16
                Label {
                    Layout.fillWidth: true
                    text: row.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
                IconImage {
                    width: 20
                    height: 20
                    sourceSize: Qt.size(20, 20)
                    source: AboutSymbols.url("chevron")
                    color: Theme.onSurfaceVariant
                }
            }
        }

        Spinner {
            anchors.centerIn: parent
            active: licenses.loading
            Material.accent: Theme.primary
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// The search field and the filter button above the titles. The field starts
// with the filter's query when the toolbar is made; every edit goes to the
// filter at once.
Item {
    id: toolbar

    // The screen's LibraryScreen.
    property LibraryScreen screen

    signal filterRequested()

    readonly property alias searchField: search

    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        SearchField {
            id: search

            objectName: "librarySearch"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            hint: (Texts.language ? Texts.text("librarySearchHint") : "")
            onEdited: function(text) {
                if (toolbar.screen)
                    toolbar.screen.setQuery(text)
            }
            Component.onCompleted: text = toolbar.screen ? toolbar.screen.query : ""
        }

        AbstractButton {
            id: filterButton

            objectName: "filterButton"
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            hoverEnabled: true
            text: (Texts.language ? Texts.text("libraryFilterTooltip") : "")
            display: AbstractButton.IconOnly
            Accessible.name: text
            ToolTip.visible: hovered
            ToolTip.text: text
            ToolTip.delay: 600
            onClicked: toolbar.filterRequested()

            background: Rectangle {
                radius: 16
                color: Theme.secondaryContainer
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Theme.onSecondaryContainer
                    opacity: filterButton.pressed ? 0.12 : filterButton.hovered || filterButton.visualFocus ? 0.08 : 0
                }
                FocusRing {
                    innerRadius: 16
                    control: filterButton
                }
            }

            contentItem: Item {
                IconImage {
                    id: tune

                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    sourceSize: Qt.size(24, 24)
                    source: Symbols.url("qrc:/korvel/assets/icons/tune.svg")
                    color: Theme.onSecondaryContainer
                }

                // Kinds, status or sort differ from the defaults.
                Rectangle {
                    objectName: "filterBadge"
                    visible: toolbar.screen !== null && toolbar.screen.customized
                    x: tune.x + tune.width - width / 2 - 1
                    y: tune.y - height / 2 + 1
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.error
                }
            }
        }
    }
}

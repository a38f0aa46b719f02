import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// A single-choice bottom sheet. Each option is an object
// { value, title, subtitle (optional), icon (optional image source) }; the
// option whose value equals `selected` is shown chosen. Choosing one closes the
// sheet with its value; tapping outside, dragging the sheet down or Escape
// closes it without a choice.
//
//     SelectionSheet { id: sheet }
//     sheet.showSelectionSheet(title, options, current).then(value => {
//         if (value !== undefined) ...
//     })
Popup {
    id: sheet

    property string title
    property var options: []
    property var selected

    // The chosen value, or undefined when closed without a choice.
    signal answered(var value)

    property bool _chosen: false
    property var _chosenValue
    property var _resolve: null

    // Opens the sheet; the promise resolves with the chosen value, or
    // undefined when the sheet is dismissed without a choice.
    function showSelectionSheet(title, options, selected) {
        sheet.title = title
        sheet.options = options
        sheet.selected = selected
        return new Promise(resolve => {
            sheet._resolve = resolve
            sheet.open()
        })
    }

    function choose(value) {
        _chosen = true
        _chosenValue = value
        close()
    }

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(parent.width, 640) : 0
    height: parent ? Math.min(implicitHeight, parent.height - 48) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: (parent ? parent.height - height : 0) + dragDown.offset

    onAboutToShow: {
        _chosen = false
        _chosenValue = undefined
    }
    onClosed: {
        const value = _chosen ? _chosenValue : undefined
        const resolve = _resolve
        _resolve = null
        answered(value)
        if (resolve)
            resolve(value)
    }

    enter: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
    }
    exit: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    background: Rectangle {
        color: Theme.surfaceContainerLow
        radius: 28
        // Square the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Drag handle: dragging the sheet down far enough dismisses it.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 28

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }

            DragHandler {
                id: dragDown

                property real offset: active ? Math.max(0, translation.y) : 0

                target: null
                xAxis.enabled: false
                onActiveChanged: {
                    if (!active && translation.y > sheet.height / 4)
                        sheet.close()
                }
            }
        }

        Flickable {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: column.implicitHeight
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: column

                width: scroller.width
                spacing: 0

                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.bottomMargin: 8
                    text: sheet.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 22
                    Accessible.role: Accessible.Heading
                }

                Repeater {
                    model: sheet.options

                    delegate: ItemDelegate {
                        id: row

                        required property var modelData
                        required property int index
                        readonly property bool chosen: modelData.value === sheet.selected

                        objectName: "option" + index
                        Layout.fillWidth: true
                        leftPadding: 24
                        rightPadding: 24
                        checkable: false
                        Accessible.role: Accessible.RadioButton
                        Accessible.checked: chosen
                        Accessible.name: modelData.title

                        contentItem: RowLayout {
                            spacing: 16

                            RadioButton {
                                checked: row.chosen
                                padding: 0
                                focusPolicy: Qt.NoFocus
                                Accessible.ignored: true
                                Layout.alignment: Qt.AlignVCenter
                                onClicked: sheet.choose(row.modelData.value)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.onSurface
                                    font.pixelSize: 16
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: text.length > 0
                                    text: row.modelData.subtitle ?? ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.onSurfaceVariant
                                    font.pixelSize: 14
                                }
                            }
                            IconImage {
                                visible: !!row.modelData.icon
                                source: row.modelData.icon ?? ""
                                sourceSize: Qt.size(24, 24)
                                color: Theme.onSurfaceVariant
                                Layout.alignment: Qt.AlignVCenter
                            }
                        }

                        onClicked: sheet.choose(modelData.value)
                    }
                }

                Item {
                    Layout.preferredHeight: 16
                }
            }
        }
    }
}

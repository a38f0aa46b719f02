import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// A row of joined segments of which exactly one is selected. Each segment
// is { value, text, icon (optional image source) }; the selected one shows a
// check in place of its icon.
Control {
    id: root

    property var segments: []
    property var selected
    signal picked(var value)

    implicitHeight: 40
    implicitWidth: 320

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.outline
    }

    contentItem: RowLayout {
        spacing: 0

        Repeater {
            model: root.segments

            AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: root.selected === modelData.value
                objectName: "segment_" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                hoverEnabled: true
                text: modelData.text
                Accessible.role: Accessible.RadioButton
                Accessible.checkable: true
                Accessible.checked: chosen
                Accessible.name: text
                onClicked: {
                    if (!chosen)
                        root.picked(modelData.value)
                }

                // Inside the segment: its neighbours touch it.
                FocusRing {
                    objectName: "segmentFocusRing"
                    control: segment
                    anchors.margins: 3
                    radius: segment.index === 0 || segment.index === root.segments.length - 1
                            ? height / 2 : 4
                }

                background: Item {
                    clip: true
                    // The selected fill, rounded on the row's outer ends only.
                    Rectangle {
                        visible: segment.chosen
                        x: segment.index === 0 ? 0 : -height
                        width: parent.width + (segment.index === 0 || segment.index === root.segments.length - 1 ? height : 2 * height)
                        height: parent.height
                        radius: height / 2
                        color: Theme.secondaryContainer
                    }
                    Rectangle {
                        anchors.fill: parent
                        color: Theme.onSurface
                        opacity: segment.pressed ? 0.12 : segment.hovered ? 0.08 : 0
                        radius: segment.index === 0 || segment.index === root.segments.length - 1 ? height / 2 : 0
                    }
                    // The line between neighbours.
                    Rectangle {
                        visible: segment.index > 0
                        width: 1
                        height: parent.height
                        color: Theme.outline
                    }
                }

                contentItem: Item {
                    implicitWidth: segmentRow.implicitWidth
                    RowLayout {
                        id: segmentRow
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        spacing: 8
                        IconImage {
                            visible: segment.chosen || (segment.modelData.icon || "") !== ""
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            sourceSize: Qt.size(18, 18)
                            source: segment.chosen ? TitleSymbols.url("check") : (segment.modelData.icon || "")
                            color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                        }
                        Text {
                            Layout.fillWidth: true
                            text: segment.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// A single-choice bottom sheet. Each option is an object
// { value, title, subtitle (optional), icon (optional image source) }; the
// option whose value equals `selected` is shown chosen. Choosing one closes the
// sheet with its value; tapping outside, dragging the sheet down or Escape
// closes it without a choice. Arrows move between the options, Enter or
// Space chooses.
//
//     SelectionSheet { id: sheet }
//     sheet.showSelectionSheet(title, options, current).then(value => {
//         if (value !== undefined) ...
//     })
BottomSheet {
    id: sheet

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

    onAboutToShow: {
        _chosen = false
        _chosenValue = undefined
    }
    // The chosen option takes the keyboard focus (the first without one).
    onOpened: {
        for (let i = 0; i < rows.count; ++i) {
            if (rows.itemAt(i).chosen) {
                rows.itemAt(i).forceActiveFocus()
                return
            }
        }
        if (rows.count > 0)
            rows.itemAt(0).forceActiveFocus()
    }
    onClosed: {
        const value = _chosen ? _chosenValue : undefined
        const resolve = _resolve
        _resolve = null
        answered(value)
        if (resolve)
            resolve(value)
    }

    Repeater {
        id: rows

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
            background: RowTint {
                control: row
            }

            Keys.onUpPressed: if (index > 0) rows.itemAt(index - 1).forceActiveFocus(Qt.TabFocusReason)
            Keys.onDownPressed: if (index < rows.count - 1) rows.itemAt(index + 1).forceActiveFocus(Qt.TabFocusReason)

            FocusRing {
                anchors.margins: 2
                control: row
                innerRadius: 4
            }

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
}

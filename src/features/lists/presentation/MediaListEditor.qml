import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Creates or edits a list: its name (at most 60 user-perceived characters,
// not blank) and its icon (none, one of the palette's emoji, or an emoji of
// the user's own). Cancel, Escape and a tap outside give no result; the last
// two ask first when the name or the icon was changed.
//
//     MediaListEditor { id: editor }
//     editor.showMediaListEditor({ name: "Adventure" })          // a new list
//     editor.showMediaListEditor({ initial: { name, emoji } })   // an edit
//         .then(result => { if (result) ... result.emoji, result.name })
ModalDialog {
    id: root

    // Set while editing an existing list.
    property bool editing: false
    property string nameError: ""

    property var _resolve: null
    property var _result: null
    // What the dialog opened with.
    property string _initialName: ""
    property string _initialEmoji: ""

    hasInput: _resolve !== null && _result === null
              && (nameField.text.trim() !== _initialName.trim() || icons.chosen !== _initialEmoji)

    function showMediaListEditor(options) {
        const initial = options && options.initial ? options.initial : null
        editing = initial !== null
        nameField.text = initial ? initial.name : (options && options.name ? options.name : "")
        nameError = ""
        icons.begin(initial && initial.emoji ? initial.emoji : "")
        customField.text = icons.custom
        _initialName = nameField.text
        _initialEmoji = icons.chosen
        _result = null
        return new Promise(resolve => {
            root._resolve = resolve
            root.open()
        })
    }

    function submit() {
        if (!icons.isValidName(nameField.text)) {
            nameError = Texts.text("createNameRequired")
            nameField.forceActiveFocus()
            return
        }
        _result = { emoji: icons.chosen, name: nameField.text.trim() }
        close()
    }

    objectName: "listEditor"
    title: Texts.text(editing ? "listsEditTitle" : "listsCreate")

    ListEditorState {
        id: icons
    }

    preferredWidth: 360

    onOpened: nameField.forceActiveFocus()
    onClosed: {
        const resolve = _resolve
        const result = _result
        _resolve = null
        _result = null
        if (resolve)
            resolve(result)
    }

    // A round choice of the icon row.
    component IconChoice: AbstractButton {
        id: choice
        property bool selected: false
        property string tooltip
        implicitWidth: 40
        implicitHeight: 40
        hoverEnabled: true
        checkable: false
        Accessible.role: Accessible.RadioButton
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.name: tooltip
        // Below the choice: above it, the first row's would cover the name's
        // character count.
        ToolTip {
            parent: choice
            y: choice.height + 4
            visible: choice.hovered && choice.tooltip !== ""
            text: choice.tooltip
            delay: 600
        }
        background: Rectangle {
            radius: width / 2
            color: choice.selected ? Theme.secondaryContainer
                 : choice.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08) : "transparent"
            border.width: choice.selected ? 2 : 0
            border.color: Theme.primary
            Behavior on color {
                enabled: !SystemAppearance.reducedMotion
                ColorAnimation { duration: 150 }
            }
            FocusRing {
                objectName: "iconFocusRing"
                control: choice
                innerRadius: 20
            }
        }
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            width: scroller.width
            spacing: 8

            OutlinedTextField {
                id: nameField
                objectName: "listNameField"
                Layout.fillWidth: true
                label: Texts.text("listsName")
                maxLength: icons.maxNameLength
                errorText: root.nameError
                fillColor: Theme.surfaceContainerHigh
                focus: true
                onEdited: root.nameError = ""
                onAccepted: root.submit()
            }

            Text {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: Texts.text("listsEmoji")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
                font.weight: Font.Medium
            }

            Flow {
                objectName: "iconChoices"
                Layout.fillWidth: true
                spacing: 4

                IconChoice {
                    objectName: "iconNone"
                    selected: icons.chosen === ""
                    tooltip: Texts.text("listsEmojiNone")
                    onClicked: icons.chooseNone()
                    contentItem: Item {
                        IconImage {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            sourceSize: Qt.size(20, 20)
                            source: ListSymbols.url("block")
                            color: Theme.onSurfaceVariant
                        }
                    }
                }

                Repeater {
                    model: icons.palette
                    IconChoice {
                        required property string modelData
                        required property int index
                        objectName: "iconPalette" + index
                        selected: icons.chosen === modelData
                        // No tooltip: it would only show the emoji again,
                        // over the row below. Screen readers name it.
                        Accessible.name: modelData
                        onClicked: icons.choosePalette(modelData)
                        contentItem: EmojiText {
                            text: modelData
                            font.pixelSize: 20
                        }
                    }
                }

                IconChoice {
                    objectName: "iconCustom"
                    selected: icons.custom !== "" && icons.chosen === icons.custom
                    tooltip: Texts.text("listsEmojiCustom")
                    onClicked: {
                        icons.chooseCustom()
                        customField.forceActiveFocus()
                    }
                    contentItem: Item {
                        EmojiText {
                            visible: icons.custom !== ""
                            anchors.centerIn: parent
                            text: icons.custom
                            font.pixelSize: 20
                        }
                        IconImage {
                            visible: icons.custom === ""
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            sourceSize: Qt.size(20, 20)
                            source: ListSymbols.url("addReaction")
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }

            // The custom field grows in below the choices.
            Item {
                objectName: "customEmojiPanel"
                Layout.fillWidth: true
                Layout.preferredHeight: icons.customOpen ? customField.implicitHeight + 8 : 0
                clip: true
                visible: Layout.preferredHeight > 0
                Behavior on Layout.preferredHeight {
                    enabled: !SystemAppearance.reducedMotion
                    NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
                }

                OutlinedTextField {
                    id: customField
                    objectName: "customEmojiField"
                    y: 8
                    width: parent.width
                    label: Texts.text("listsEmojiCustom")
                    hint: Texts.text("listsEmojiCustomHint")
                    // Only macOS has one key for the emoji picker; other
                    // desktops differ, so nothing is promised there.
                    helperText: Qt.platform.os === "osx" ? Texts.text("listsEmojiPickerMacos") : ""
                    errorText: icons.customInvalid ? Texts.text("listsEmojiInvalid") : ""
                    fillColor: Theme.surfaceContainerHigh
                    fontFamily: "Noto Color Emoji"
                    onEdited: function(typed) {
                        const kept = icons.customTextEdited(typed)
                        if (kept !== typed) {
                            text = kept
                            selectEnd()
                        }
                    }
                    onAccepted: root.submit()
                }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "listEditorCancel"
            text: Texts.text("actionCancel")
            onClicked: root.close()
        },
        FilledButton {
            objectName: "listEditorSubmit"
            text: Texts.text(root.editing ? "actionSave" : "actionCreate")
            onClicked: root.submit()
        }
    ]
}

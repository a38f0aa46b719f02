import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Korvel

// Our own file dialog, where the desktop has none (QuickFilePicker makes it
// with its FileDialogController). The name field has the keyboard at once,
// so Enter saves under the name shown, never under a file highlighted in the
// list; choosing a file in the list only fills the field when saving.
// Replacing an existing file asks first, with Cancel focused.
ModalDialog {
    id: dialog

    property var controller: null

    readonly property bool saving: controller ? controller.saving : false

    function submit() {
        if (controller && !controller.checking)
            controller.submit(nameField.text)
    }

    // Puts a name in the field, focused, with the part before the suffix
    // selected so typing replaces it.
    function offerName(name) {
        nameField.text = name
        nameField.forceActiveFocus()
        const input = nameField.input
        if (!input)
            return
        const dot = name.lastIndexOf(".")
        input.select(0, dot > 0 ? dot : name.length)
    }

    title: controller ? controller.title : ""
    preferredWidth: 640
    height: parent ? Math.min(parent.height - 48, 620) : 620
    closePolicy: Popup.CloseOnEscape
    padding: 0
    leftPadding: 24
    rightPadding: 24
    topPadding: 8
    bottomPadding: 0

    onOpened: offerName(controller && controller.saving ? controller.suggestedName : "")
    onClosed: {
        if (controller)
            controller.cancel()
    }

    Connections {
        target: dialog.controller
        function onFinished() { dialog.close() }
        function onNameRestored(name) {
            if (dialog.saving && name !== "")
                dialog.offerName(name)
        }
        function onReplaceRequested(name, folder) {
            replace.ask({
                title: Texts.format("fileReplaceTitle", {name: name}),
                message: Texts.format("fileReplaceMessage", {folder: folder}),
                confirmText: Texts.text("fileReplaceAction"),
                destructive: true
            }).then(yes => {
                if (!dialog.controller)
                    return
                if (yes) {
                    dialog.controller.confirmReplace()
                } else {
                    dialog.controller.declineReplace()
                    dialog.offerName(nameField.text)
                }
            })
        }
    }

    FolderListModel {
        id: folderModel
        folder: dialog.controller ? dialog.controller.folder : ""
        nameFilters: dialog.controller ? dialog.controller.nameFilters : []
        showDirsFirst: true
        showDotAndDotDot: false
        showHidden: false
        caseSensitive: false
        sortCaseSensitive: false
    }

    contentItem: ColumnLayout {
        spacing: 8

        // Where the list is: the controller's folder, which the model lists
        // and a typed name is saved in. (The model announces its own
        // `folder` late, at times not before the next folder.)
        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            IconButton {
                objectName: "fileDialogUp"
                tipBelow: true
                symbol: "qrc:/korvel/assets/icons/files/arrow-up.svg"
                text: Texts.text("fileDialogUp")
                enabled: dialog.controller !== null && !dialog.controller.atTop
                onClicked: dialog.controller.goUp()
            }
            IconButton {
                objectName: "fileDialogHome"
                tipBelow: true
                symbol: "qrc:/korvel/assets/icons/files/home.svg"
                text: Texts.text("fileDialogHome")
                onClicked: dialog.controller.goHome()
            }
            Label {
                objectName: "fileDialogPath"
                Layout.fillWidth: true
                text: dialog.controller ? dialog.controller.folderPath : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            radius: 12
            color: Theme.surfaceContainerLow
            border.width: 1
            border.color: Theme.outlineVariant
            clip: true

            ListView {
                id: files
                objectName: "fileDialogList"
                anchors.fill: parent
                anchors.margins: 4
                model: folderModel
                currentIndex: -1
                activeFocusOnTab: true
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // Enter on a folder opens it; on a file it opens it, or when
                // saving takes its name into the field (saving is for the field).
                function use(index) {
                    if (index < 0 || index >= count || !dialog.controller)
                        return
                    const isDir = folderModel.get(index, "fileIsDir")
                    if (isDir) {
                        dialog.controller.openFolder(folderModel.get(index, "fileUrl"))
                        currentIndex = -1
                    } else if (dialog.saving) {
                        dialog.offerName(folderModel.get(index, "fileName"))
                    } else {
                        dialog.controller.submit(folderModel.get(index, "filePath"))
                    }
                }

                Keys.onReturnPressed: use(currentIndex)
                Keys.onEnterPressed: use(currentIndex)

                delegate: ItemDelegate {
                    objectName: "fileDialogRow" + index
                    required property int index
                    required property string fileName
                    required property bool fileIsDir
                    required property url fileUrl

                    width: ListView.view.width
                    height: 40
                    highlighted: ListView.isCurrentItem
                    focusPolicy: Qt.NoFocus
                    Accessible.name: fileName

                    // The list has the keyboard; its current row shows it.
                    FocusRing {
                        anchors.margins: 2
                        innerRadius: 4
                        shown: highlighted && files.activeFocus
                    }

                    contentItem: RowLayout {
                        spacing: 12
                        IconImage {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                            source: fileIsDir ? "qrc:/korvel/assets/icons/files/folder.svg"
                                              : "qrc:/korvel/assets/icons/files/file.svg"
                            sourceSize: Qt.size(20, 20)
                            color: fileIsDir ? Theme.primary : Theme.onSurfaceVariant
                        }
                        Label {
                            Layout.fillWidth: true
                            text: fileName
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: Theme.onSurface
                            font.pixelSize: 14
                        }
                    }

                    onClicked: {
                        ListView.view.currentIndex = index
                        if (!fileIsDir) {
                            if (dialog.saving)
                                dialog.offerName(fileName)
                            else
                                nameField.text = fileName
                        }
                    }
                    onDoubleClicked: ListView.view.use(index)
                }

                Label {
                    objectName: "fileDialogEmpty"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    visible: files.count === 0 && folderModel.status === FolderListModel.Ready
                    horizontalAlignment: Text.AlignHCenter
                    text: Texts.text("fileDialogEmpty")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12

            OutlinedTextField {
                id: nameField
                objectName: "fileDialogName"
                Layout.fillWidth: true
                label: Texts.text("fileDialogName")
                fillColor: Theme.surfaceContainerHigh
                errorText: dialog.controller ? dialog.controller.errorText : ""
                onAccepted: dialog.submit()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                text: Texts.text("fileDialogType")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            // One filter is shown as it is; several can be chosen.
            Label {
                objectName: "fileDialogFilter"
                Layout.fillWidth: true
                visible: !filterBox.visible
                text: dialog.controller && dialog.controller.filterLabels.length > 0
                      ? dialog.controller.filterLabels[0] : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 14
            }
            ComboBox {
                id: filterBox
                objectName: "fileDialogFilterChoice"
                Layout.fillWidth: true
                visible: dialog.controller !== null && dialog.controller.filterLabels.length > 1
                model: dialog.controller ? dialog.controller.filterLabels : []
                font.pixelSize: 14
                currentIndex: dialog.controller ? dialog.controller.filterIndex : 0
                onActivated: index => dialog.controller.filterIndex = index

                FocusRing {
                    objectName: "filterFocusRing"
                    control: filterBox
                    innerRadius: 4
                }
            }
        }
    }

    actions: [
        TextButton {
            objectName: "fileDialogCancel"
            text: Texts.text("actionCancel")
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "fileDialogAccept"
            text: Texts.text(dialog.saving ? "actionSave" : "actionOpen")
            enabled: dialog.controller !== null && !dialog.controller.checking
            onClicked: dialog.submit()
        }
    ]

    ConfirmationDialog {
        id: replace
        objectName: "fileReplaceDialog"
    }
}

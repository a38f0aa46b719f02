import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Enters a title the catalogue does not know: kind, name, description,
// a cover from the user's files and where the user stands. Saving sends it
// to the library screen's LibraryBloc (which is never closed here) and
// returns to the library screen.
Page {
    id: page

    objectName: "createLocalMediaPage"

    // The search text the screen was opened with.
    property string suggestedTitle: ""
    property QtObject libraryBloc
    property QtObject listsCubit
    property QtObject viewModeCubit

    readonly property alias form: form
    property string titleError: ""
    // False once the screen has left its navigator.
    property bool shown: true

    // Something was entered that leaving would throw away (a title being
    // stored loses nothing).
    readonly property bool hasInput: shown && !form.saving
                                     && (titleField.text.trim() !== suggestedTitle.trim()
                                         || descriptionField.text.trim() !== "" || form.hasCover || !form.isSeries
                                         || form.season !== 1 || form.episode !== 1 || form.watched)

    // The close button and the back keys: asks first when something was
    // entered.
    function close() {
        if (hasInput) {
            discardQuestion.ask(function() { page.leaveUnsaved() })
            return
        }
        leaveUnsaved()
    }

    function leaveUnsaved() {
        shown = false
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    function save() {
        if (form.picking)
            return
        if (!form.isValidTitle(titleField.text)) {
            titleError = Texts.text("createNameRequired")
            titleField.forceActiveFocus()
            return
        }
        if (page.shown)
            form.save(titleField.text, descriptionField.text)
    }

    // Once the title is stored: back to the library screen, past the search
    // screen below. When it could not be, the library says why and the form
    // stays as it was filled in.
    function leave() {
        if (!page.shown)
            return
        shown = false
        const view = StackView.view
        if (view)
            view.pop(null)
    }

    StackView.onRemoved: shown = false
    // A message of the screen below ("Added …") would cover the form.
    Component.onCompleted: SnackBars.hideCurrent()

    DiscardQuestion {
        id: discardQuestion
    }

    Shortcut {
        objectName: "saveShortcut"
        sequences: [StandardKey.Save]
        enabled: page.shown && page.StackView.status === StackView.Active && !form.picking && !form.saving
        onActivated: page.save()
    }

    CreateLocalMedia {
        id: form
        bloc: page.libraryBloc
        onSaved: page.leave()
        onPickFailed: function(message) {
            if (page.shown)
                SnackBars.show(Texts.format("createImageError", { error: message }))
        }
    }

    background: Rectangle {
        color: Theme.surface
    }

    header: ToolBar {
        objectName: "createTitleBar"
        Material.background: Theme.surface
        Material.foreground: Theme.onSurface
        Material.elevation: 0
        height: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4

            IconButton {
                objectName: "closeButton"
                symbol: DetailSymbols.url("close")
                tint: Theme.onSurface
                // The toolkit's own word, in the interface language.
                text: qsTranslate("QPlatformTheme", "Close")
                hoverEnabled: true
                ToolTip.text: ViewActions.withShortcut(text, "Esc")
                onClicked: page.close()
            }
            Label {
                objectName: "createTitle"
                Layout.fillWidth: true
                text: Texts.text("createTitle")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }
            TextButton {
                objectName: "saveButton"
                enabled: !form.picking && !form.saving
                text: Texts.text("actionSave")
                ToolTip.visible: hovered
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Ctrl+S") : "")
                ToolTip.delay: 600
                onClicked: page.save()
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "createScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(scroller.width - 32, 600)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 0

            // The cover picker.
            AbstractButton {
                id: coverButton
                objectName: "coverPicker"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 140
                Layout.preferredHeight: 210
                enabled: !form.picking
                hoverEnabled: true
                text: Texts.text(form.hasCover ? "coverChange" : "coverPick")
                Accessible.name: text
                onClicked: form.pickCover()

                background: null
                contentItem: CoverImage {
                    uri: form.coverUri
                    radius: 12
                    label: Texts.text("coverPick")
                    placeholderIcon: ListSymbols.url("addPhoto")
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                // Above the picture: a control sets its content item in
                // place after its own children.
                Rectangle {
                    z: 1
                    anchors.fill: parent
                    radius: 12
                    color: Theme.onSurface
                    opacity: coverButton.pressed ? 0.12 : coverButton.hovered || coverButton.visualFocus ? 0.06 : 0
                }
                FocusRing {
                    objectName: "coverFocusRing"
                    control: coverButton
                    innerRadius: 12
                }
                Spinner {
                    z: 1
                    anchors.centerIn: parent
                    active: form.picking
                }

                TonalIconButton {
                    objectName: "removeCover"
                    z: 2
                    visible: form.hasCover
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 4
                    implicitWidth: 32
                    implicitHeight: 32
                    symbolSize: 18
                    symbol: DetailSymbols.url("close")
                    text: Texts.text("coverRemove")
                    onClicked: form.removeCover()
                }
            }

            SegmentedButton {
                objectName: "kindSegments"
                Layout.fillWidth: true
                Layout.maximumWidth: 400
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                segments: [
                    { value: true, text: Texts.text("mediaTypeSeries"), icon: TitleSymbols.url("series") },
                    { value: false, text: Texts.text("mediaTypeMovie"), icon: TitleSymbols.url("movie") }
                ]
                selected: form.isSeries
                onPicked: function(value) { form.isSeries = value }
            }

            OutlinedTextField {
                id: titleField
                objectName: "titleField"
                Layout.fillWidth: true
                Layout.topMargin: 16
                label: Texts.text("createNameLabel")
                errorText: page.titleError
                text: page.suggestedTitle.trim()
                onEdited: page.titleError = ""
                onAccepted: page.save()
                Component.onCompleted: {
                    if (page.suggestedTitle.trim() === "")
                        forceActiveFocus()
                }
            }

            OutlinedTextField {
                id: descriptionField
                objectName: "descriptionField"
                Layout.fillWidth: true
                Layout.topMargin: 16
                multiline: true
                minLines: 3
                maxLines: 8
                label: Texts.text("detailOverview")
                hint: Texts.text("overviewHint")
                maxLength: 2000
            }

            // A series: where the user stands.
            ColumnLayout {
                objectName: "progressSection"
                visible: form.isSeries
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 8

                Text {
                    Layout.fillWidth: true
                    text: Texts.text("createWhereAreYou")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                StepperRow {
                    objectName: "seasonStepper"
                    Layout.fillWidth: true
                    label: Texts.text("season")
                    value: String(form.season)
                    decrement: form.season >= 2 ? function() { form.decrementSeason() } : null
                    increment: function() { form.incrementSeason() }
                }
                StepperRow {
                    objectName: "episodeStepper"
                    Layout.fillWidth: true
                    label: Texts.text("episode")
                    value: String(form.episode)
                    decrement: form.episode >= 2 ? function() { form.decrementEpisode() } : null
                    increment: function() { form.incrementEpisode() }
                }
            }

            // A film: whether it was watched.
            RowLayout {
                objectName: "watchedRow"
                visible: !form.isSeries
                Layout.fillWidth: true
                Layout.topMargin: 16
                spacing: 16

                Text {
                    Layout.fillWidth: true
                    text: Texts.text("createAlreadyWatched")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
                Switch {
                    id: watchedSwitch
                    objectName: "watchedSwitch"
                    checked: form.watched
                    rightPadding: 0
                    Accessible.name: Texts.text("createAlreadyWatched")
                    onToggled: form.watched = checked
                    // Drawn by hand: the style's handle casts its shadow
                    // through an effect layer, which the software renderer
                    // leaves out (no handle at all in the dark theme).
                    indicator: Rectangle {
                        implicitWidth: 52
                        implicitHeight: 32
                        x: watchedSwitch.leftPadding
                        y: (watchedSwitch.height - height) / 2
                        radius: height / 2
                        color: watchedSwitch.checked ? Theme.primary : Theme.surfaceContainerHighest
                        border.width: watchedSwitch.checked ? 0 : 2
                        border.color: Theme.outline
                        Rectangle {
                            readonly property real side: watchedSwitch.checked ? 24 : 16
                            width: side
                            height: side
                            radius: side / 2
                            x: watchedSwitch.checked ? parent.width - width - 4 : 8
                            anchors.verticalCenter: parent.verticalCenter
                            color: watchedSwitch.checked ? Theme.onPrimary : Theme.outline
                            Behavior on x {
                                enabled: !SystemAppearance.reducedMotion
                                NumberAnimation { duration: 120 }
                            }
                        }
                        FocusRing {
                            control: watchedSwitch
                            innerRadius: parent.radius
                        }
                    }
                }
            }
        }
    }
}

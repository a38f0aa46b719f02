import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The frame of the program's centred dialogs: the window darkened behind,
// a rounded surface at least 24 px inside the window, an optional symbol
// above the title, the content, and the buttons at the end of the last line
// (`actions`; `leadingActions` at its start). When the buttons do not fit in
// one line, the leading ones move onto a line of their own. Escape and a tap
// outside close it; while it holds something typed (`hasInput`) a tap
// outside does nothing and Escape asks first, closing it (rejected) only
// when the person discards what was typed. ConfirmationDialog is built on it.
//
//     ModalDialog {
//         title: ...
//         contentItem: Label { ... }
//         actions: [ TextButton { ... }, FilledButton { ... } ]
//     }
Dialog {
    id: dialog

    // Shown above the title when set (an image source).
    property url iconSource
    // Title and symbol colour.
    property color accentColor: Theme.onSurface
    property color iconColor: Theme.secondary
    // The widest the dialog gets.
    property real preferredWidth: 400
    property alias actions: trailing.data
    property alias leadingActions: leading.data

    readonly property bool hasIcon: iconSource.toString() !== ""
    // Something typed that closing would throw away.
    property bool hasInput: false

    // Escape while something typed would be lost.
    function askToDiscard() {
        if (!_discardQuestion)
            _discardQuestion = discardQuestionComponent.createObject(dialog.parent, { host: dialog.parent })
        _discardQuestion.ask(function() { dialog.reject() })
    }
    property Item _discardQuestion: null
    Component.onDestruction: {
        if (_discardQuestion)
            _discardQuestion.destroy()
    }
    property Component discardQuestionComponent: Component {
        DiscardQuestion {}
    }

    // Popups sit in the window's overlay, outside the root view's styling.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.onSurface

    // The dark style dims with white; a scrim darkens in both themes.
    Overlay.modal: Rectangle {
        color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.32)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    // With something typed, Escape asks (below).
    closePolicy: hasInput ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width - 48, preferredWidth) : preferredWidth
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight
    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    bottomPadding: 24

    enter: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        enabled: !SystemAppearance.reducedMotion
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        id: surface
        // The keyboard focus goes back where it was when this closes. In
        // the surface: the content item is the users' to replace.
        FocusReturn {
            popup: dialog
        }
        radius: 28
        color: Theme.surfaceContainerHigh

        // In the dialog, so that the toolkit lets it work while the dialog
        // shows (and holds it back while a question above it does). The
        // dialog keeps a key of its own for Escape, which then does nothing:
        // the two make the key ambiguous.
        Shortcut {
            sequence: "Esc"
            enabled: dialog.opened && dialog.hasInput
            onActivated: dialog.askToDiscard()
            onActivatedAmbiguously: dialog.askToDiscard()
        }
    }

    header: ColumnLayout {
        spacing: 16

        IconImage {
            objectName: "dialogIcon"
            visible: dialog.hasIcon
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            source: dialog.iconSource
            sourceSize: Qt.size(24, 24)
            color: dialog.iconColor
        }
        Label {
            objectName: "dialogTitle"
            Layout.fillWidth: true
            Layout.topMargin: dialog.hasIcon ? 0 : 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            horizontalAlignment: dialog.hasIcon ? Text.AlignHCenter : Text.AlignLeft
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.accentColor
            font.pixelSize: 24
            Accessible.role: Accessible.Heading
        }
    }

    footer: Item {
        readonly property real room: width - 48
        readonly property bool stacked: leading.implicitWidth > 0
                                        && leading.implicitWidth + 8 + trailing.implicitWidth > room

        implicitHeight: buttons.implicitHeight + 24

        GridLayout {
            id: buttons

            x: 24
            width: parent.room
            columns: parent.stacked ? 1 : 3
            columnSpacing: 8
            rowSpacing: 8

            Row {
                id: leading
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                spacing: 8
                // By its children, not its visible ones: those are all hidden while
                // the row is, so it could never show again.
                visible: children.length > 0
            }
            Item {
                Layout.fillWidth: true
                visible: !buttons.parent.stacked
            }
            Row {
                id: trailing
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                spacing: 8
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Korvel

// The recovery words numbered down the columns (three of four words, or two
// of six on a narrow window), selectable as one text: a selection runs in the
// words' order from where it starts to where it ends, across columns, and
// Ctrl+C copies it in that order. Each column is a text of its own, so the
// mouse is handled here rather than by the columns.
Item {
    id: grid

    property var words: []
    readonly property int columns: width >= 360 ? 3 : 2
    readonly property int rows: Math.ceil(words.length / columns)

    // The selected entries, one a line; empty without a selection.
    function selectedText() {
        const parts = []
        for (let c = 0; c < columnRepeater.count; ++c) {
            const column = columnRepeater.itemAt(c)
            if (column && column.selectedText !== "")
                parts.push(column.selectedText.replace(/[\u2028\u2029]/g, "\n"))
        }
        return parts.join("\n")
    }

    function selectAll() {
        for (let c = 0; c < columnRepeater.count; ++c)
            columnRepeater.itemAt(c).selectAll()
    }

    function clearSelection() {
        for (let c = 0; c < columnRepeater.count; ++c)
            columnRepeater.itemAt(c).deselect()
    }

    function copySelection() {
        const text = selectedText()
        if (text !== "")
            ViewActions.copySecretToClipboard(text, Texts.text("recoveryCopied"))
    }

    // The column and text position under (x, y) of the grid; a point between
    // two columns belongs to the nearer one.
    function pointAt(x, y) {
        let c = 0
        while (c < columnRepeater.count - 1) {
            const column = columnRepeater.itemAt(c)
            if (x < column.x + column.width + row.spacing / 2)
                break
            ++c
        }
        const column = columnRepeater.itemAt(c)
        return {column: c, position: column.positionAt(x - column.x, y - column.y)}
    }

    // Selects everything between two points in reading order (down each
    // column, first column first).
    function selectBetween(from, to) {
        const forward = from.column < to.column || (from.column === to.column && from.position <= to.position)
        const first = forward ? from : to
        const last = forward ? to : from
        for (let c = 0; c < columnRepeater.count; ++c) {
            const column = columnRepeater.itemAt(c)
            if (c < first.column || c > last.column)
                column.deselect()
            else if (c === first.column && c === last.column)
                column.select(first.position, last.position)
            else if (c === first.column)
                column.select(first.position, column.length)
            else if (c === last.column)
                column.select(0, last.position)
            else
                column.selectAll()
        }
    }

    implicitHeight: row.implicitHeight
    onActiveFocusChanged: {
        if (!activeFocus)
            clearSelection()
    }
    Keys.onPressed: function(event) {
        if (event.matches(StandardKey.Copy)) {
            copySelection()
            event.accepted = true
        } else if (event.matches(StandardKey.SelectAll)) {
            selectAll()
            event.accepted = true
        }
    }

    RowLayout {
        id: row

        width: parent.width
        spacing: 8

        Repeater {
            id: columnRepeater

            model: grid.columns

            // The words are the program's own list, safe as rich text.
            TextEdit {
                required property int index
                readonly property int first: index * grid.rows

                objectName: "wordColumn" + index
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                readOnly: true
                activeFocusOnPress: false
                persistentSelection: true
                textFormat: TextEdit.RichText
                color: Theme.onSurface
                selectionColor: Theme.primaryContainer
                selectedTextColor: Theme.onPrimaryContainer
                font.pixelSize: 16
                text: {
                    const lines = []
                    for (let i = first; i < Math.min(first + grid.rows, grid.words.length); ++i) {
                        lines.push("<span style='color:" + Theme.onSurfaceVariant + "'>" + (i + 1)
                                   + ". </span><span style='font-weight:500'>" + grid.words[i] + "</span>")
                    }
                    return "<p style='line-height:150%'>" + lines.join("<br>") + "</p>"
                }
            }
        }
    }

    MouseArea {
        id: pointer

        property var start: null

        anchors.fill: row
        cursorShape: Qt.IBeamCursor
        onPressed: function(mouse) {
            grid.forceActiveFocus(Qt.MouseFocusReason)
            start = grid.pointAt(mouse.x, mouse.y)
            grid.selectBetween(start, start)
        }
        onPositionChanged: function(mouse) {
            if (pressed && start)
                grid.selectBetween(start, grid.pointAt(mouse.x, mouse.y))
        }
        onDoubleClicked: function(mouse) {
            // The word under the pointer, as in any text.
            const point = grid.pointAt(mouse.x, mouse.y)
            grid.clearSelection()
            const column = columnRepeater.itemAt(point.column)
            column.cursorPosition = point.position
            column.selectWord()
        }
    }
}

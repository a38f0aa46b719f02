import QtQuick
import QtQuick.Controls
import Korvel

// A row of a card or list that is one button (the about screen's links,
// the sync screen's actions): Tab reaches it, Enter and Space press it, and
// a ring inside the row marks the keyboard focus. A row without an action
// (`actionable` false) is passed over by Tab.
ItemDelegate {
    id: row

    property bool actionable: true

    focusPolicy: actionable ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: actionable
    background: RowTint {
        control: row
    }

    FocusRing {
        objectName: "rowFocusRing"
        // Inside the row: cards and lists clip at their edges.
        anchors.margins: 2
        innerRadius: 4
        control: row
    }
}

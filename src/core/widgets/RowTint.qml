import QtQuick
import Korvel

// The background of a row that is a button (an ItemDelegate): a tint of the
// text colour while the pointer is over it or it is pressed. Keyboard focus
// shows as the row's FocusRing alone: the style's background lit a focused
// row up grey as well, and its ripple spread a large grey disc over the
// screen from there.
//
//     ItemDelegate { id: row; background: RowTint { control: row } }
Rectangle {
    property Item control: null

    color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b,
                   control === null ? 0 : control.down ? 0.12 : control.hovered ? 0.08 : 0)
}

import QtQuick
import Korvel

// A button that is only its label (and symbol): Cancel in dialogs, resets.
// `destructive` colours it with the error colour.
ShapedButton {
    property bool destructive: false

    leftPadding: compact ? 8 : 12
    rightPadding: compact ? 8 : 12
    ink: destructive ? Theme.error : Theme.primary
}

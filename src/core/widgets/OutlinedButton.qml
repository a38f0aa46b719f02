import QtQuick
import Korvel

// A button with an outline and no fill, for the second action of a place.
ShapedButton {
    outline: Theme.outline
    ink: Theme.primary
}

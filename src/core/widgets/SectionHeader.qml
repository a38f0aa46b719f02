import QtQuick
import QtQuick.Controls
import Korvel

// The title of a section of a screen, in the primary colour. Each caller
// sets its own insets with the paddings (the settings screen: 16, 16, 16, 4).
Label {
    id: header

    property alias title: header.text

    textFormat: Text.PlainText
    color: Theme.primary
    font.pixelSize: 14
    font.weight: Font.Medium
    font.letterSpacing: 0.1
    Accessible.role: Accessible.Heading
}

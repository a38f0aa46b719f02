import QtQuick

// An emoji on its own, from the colour emoji font. Left to font fallback,
// emoji that the interface font also draws (😂, ⚔️) come out in black and
// white, and the emoji variation selector is not honoured.
Text {
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: "Noto Color Emoji"
}

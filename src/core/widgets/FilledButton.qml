import QtQuick
import Korvel

// The program's filled button: primary colours; the error colours for an
// action that destroys (`destructive`); the secondary container colours for
// the quieter tonal button (`tonal`). `symbol` shows before the label,
// `compact` makes it 32 px high.
//
//     FilledButton { text: Texts.text("actionSave"); onClicked: ... }
//     FilledButton { tonal: true; compact: true; symbol: TitleSymbols.url("info") }
ShapedButton {
    property bool destructive: false
    property bool tonal: false

    fill: destructive ? Theme.error : tonal ? Theme.secondaryContainer : Theme.primary
    ink: destructive ? Theme.onError : tonal ? Theme.onSecondaryContainer : Theme.onPrimary
}

import QtQuick
import QtQuick.Controls
import Korvel

// Switches the titles between list and grid; the symbol shows the mode a
// press leads to.
IconButton {
    id: root

    // The screen's LibraryViewModeCubit.
    property QtObject cubit

    readonly property bool grid: modeSwitch.grid

    ViewModeSwitch {
        id: modeSwitch
        cubit: root.cubit
    }

    symbol: TitleSymbols.url(grid ? "list" : "grid")
    text: Texts.text(grid ? "libraryShowList" : "libraryShowGrid")
    onClicked: modeSwitch.toggle()
}

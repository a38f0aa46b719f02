import QtQuick
import QtQuick.Controls
import Korvel

// Switches the titles between list and grid; the symbol shows the mode a
// press leads to.
ToolButton {
    id: root

    // The screen's LibraryViewModeCubit.
    property QtObject cubit

    readonly property bool grid: modeSwitch.grid

    ViewModeSwitch {
        id: modeSwitch
        cubit: root.cubit
    }

    icon.source: TitleSymbols.url(grid ? "list" : "grid")
    icon.width: 24
    icon.height: 24
    display: AbstractButton.IconOnly
    text: Texts.text(grid ? "libraryShowList" : "libraryShowGrid")
    ToolTip.visible: hovered
    ToolTip.text: text
    ToolTip.delay: 600
    onClicked: modeSwitch.toggle()
}

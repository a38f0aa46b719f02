import QtQuick
import QtQuick.Controls
import Korvel

// The heart of one title: empty (in `emptyColor`) or, while the title is a
// favourite, filled in the favourites red. Pressing it puts the title into
// the favourites list or takes it out.
ToolButton {
    id: root

    property string mediaId
    // The screen's MediaListsCubit.
    property QtObject lists
    property color emptyColor: Theme.onSurfaceVariant
    property bool compact: false
    readonly property bool favorite: mark.favorite

    FavoriteMark {
        id: mark
        lists: root.lists
        mediaId: root.mediaId
    }

    implicitWidth: compact ? 36 : 48
    implicitHeight: compact ? 36 : 48
    padding: compact ? 6 : 12
    icon.source: TitleSymbols.url(favorite ? "heart" : "heartOutline")
    icon.color: favorite ? "#e5394f" : emptyColor
    icon.width: compact ? 20 : 24
    icon.height: compact ? 20 : 24
    display: AbstractButton.IconOnly
    text: Texts.text(favorite ? "favoriteRemove" : "favoriteAdd")
    Accessible.name: text
    ToolTip.visible: hovered
    ToolTip.text: text
    ToolTip.delay: 600
    onClicked: mark.toggle()
}

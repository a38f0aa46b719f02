import QtQuick
import QtQuick.Controls
import Korvel

// The heart of one title: empty (in `emptyColor`) or, while the title is a
// favourite, filled in the favourites red. Pressing it puts the title into
// the favourites list or takes it out.
IconButton {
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
    symbol: TitleSymbols.url(favorite ? "heart" : "heartOutline")
    tint: favorite ? Theme.favorites : emptyColor
    icon.width: compact ? 20 : 24
    icon.height: compact ? 20 : 24
    text: Texts.text(favorite ? "favoriteRemove" : "favoriteAdd")
    onClicked: mark.toggle()
}

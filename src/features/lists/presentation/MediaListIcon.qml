import QtQuick
import QtQuick.Controls.impl
import Korvel

// The icon of a list: the favourites list a filled heart in the favourites
// red, a list with an emoji that emoji in a square of `size`, any other list
// a bulleted-list symbol in the muted text colour.
Item {
    id: root

    property bool isFavorites: false
    property string emoji: ""
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    IconImage {
        objectName: "listIconHeart"
        visible: root.isFavorites
        anchors.fill: parent
        sourceSize: Qt.size(root.size, root.size)
        source: root.isFavorites ? TitleSymbols.url("heart") : ""
        color: Theme.favorites
    }

    // As a picture: views that hand their cards other lists while scrolling
    // would lay the emoji out again each time (see EmojiImages).
    Image {
        objectName: "listIconEmoji"
        visible: !root.isFavorites && root.emoji !== ""
        anchors.centerIn: parent
        readonly property int side: Math.max(1, Math.round(root.size))
        width: side
        height: side
        sourceSize: Qt.size(side, side)
        source: !root.isFavorites && root.emoji !== "" ? EmojiImages.url(root.emoji) : ""
        Accessible.ignored: true
    }

    IconImage {
        objectName: "listIconSymbol"
        visible: !root.isFavorites && root.emoji === ""
        anchors.fill: parent
        sourceSize: Qt.size(root.size, root.size)
        source: visible ? ListSymbols.url("bulletList") : ""
        color: Theme.onSurfaceVariant
    }
}

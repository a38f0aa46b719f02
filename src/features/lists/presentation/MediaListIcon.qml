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

    EmojiText {
        objectName: "listIconEmoji"
        visible: !root.isFavorites && root.emoji !== ""
        anchors.centerIn: parent
        width: root.size
        height: root.size
        text: root.emoji
        // Colour emoji glyphs draw a little larger than their em.
        font.pixelSize: Math.max(1, Math.round(root.size * 0.8))
        fontSizeMode: Text.Fit
        minimumPixelSize: 6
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

import QtQuick
import QtQuick.Controls.impl
import Korvel

// A filled heart in the favourites red while `favorite` holds; nothing
// otherwise. Lists of titles feed it from their model, which reads the
// favourites once for all rows.
IconImage {
    id: root

    property bool favorite: false
    property real size: 14

    visible: favorite
    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: favorite ? TitleSymbols.url("heart") : ""
    color: Theme.favorites
    Accessible.role: Accessible.Graphic
    Accessible.name: Texts.text("listsFavorites")
}

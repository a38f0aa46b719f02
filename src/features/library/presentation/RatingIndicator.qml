import QtQuick
import QtQuick.Controls.impl
import Korvel

// A star and the rating in stars ("3.5"); nothing without a rating. Read
// out as one element: "3.5 out of 5 stars".
Row {
    id: root

    // Half stars 1..10; 0 for none.
    property int rating: 0
    property int size: 14

    readonly property string starsText: (Texts.language, MediaLabels.ratingStars(root.rating))

    visible: rating > 0
    spacing: 2

    Accessible.role: Accessible.StaticText
    Accessible.name: (Texts.language, MediaLabels.ratingLabel(root.rating))

    IconImage {
        anchors.verticalCenter: parent.verticalCenter
        width: root.size
        height: root.size
        sourceSize: Qt.size(root.size, root.size)
        source: TitleSymbols.url("star")
        color: Theme.ratingStar
        Accessible.ignored: true
    }

    Text {
        objectName: "ratingStars"
        anchors.verticalCenter: parent.verticalCenter
        text: root.starsText
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
        Accessible.ignored: true
    }
}

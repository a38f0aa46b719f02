import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Korvel

// Titles as rows. A row is swiped away from the end side towards the start
// side. Without `removeAction` the library is asked first (Cancel slides the
// row back) and the title is then removed from the library; a removal that
// the library reports as failed brings the row back, which is all the user
// is told. With `removeAction` the row goes without asking and the action is
// called with {id, title, isSeries}.
//
// Keyboard: Tab brings the focus to a row (the one it last had, else the
// first in view), marked with a ring; Up and Down move it, Page Up and Page
// Down by a view's worth of rows, Home and End to the first and last; Enter
// opens the title and Delete removes it as a swipe does.
ListView {
    id: root

    // A MediaItemList from the screen.
    property var items
    // function(item) or null.
    property var removeAction: null
    property url dismissIcon: TitleSymbols.url("delete")
    // The screen's LibraryBloc and MediaListsCubit.
    property QtObject bloc
    property QtObject lists

    // A row was tapped.
    signal detailsRequested(string id)
    // A swiped title could not be removed; its row is back.
    signal removalFailed(string id, string title)

    readonly property bool rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
    readonly property alias titles: titleModel
    // The removal question on show, if any.
    property QtObject confirmation: null

    // Removes the title as a completed swipe does.
    function removeTitle(id) {
        if (typeof root.removeAction === "function") {
            const item = titleModel.get(id)
            titleModel.dismiss(id)
            root.removeAction(item)
        } else {
            titleModel.removeFromLibrary(id)
        }
    }

    // Delete on the focused row: asks like a swipe (unless there is a
    // `removeAction`); the focus stays on the row at the same place.
    function removeCurrent() {
        if (!currentItem || confirmation)
            return
        const id = currentItem.itemId
        const place = currentIndex
        if (typeof root.removeAction === "function") {
            removeTitle(id)
            focusRow(place)
            return
        }
        confirmation = dialogs.confirmRemoveFromLibrary(currentItem.model.title, function(yes) {
            root.confirmation = null
            if (yes)
                root.removeTitle(id)
            root.focusRow(place)
        })
    }

    function openCurrent() {
        if (currentItem)
            detailsRequested(currentItem.itemId)
    }

    // Gives the keyboard focus back to the row at `place` (or the last one).
    function focusRow(place) {
        remembered = place
        rememberedId = ""
        forceActiveFocus(Qt.OtherFocusReason)
    }

    // The row that had the focus while the focus is elsewhere; rows keep no
    // current index then, so the view never scrolls after a moved title.
    property int remembered: -1
    // Its title: the focus comes back to that title wherever it moved
    // meanwhile (an edit puts it first by last change), to its place when
    // it is gone.
    property string rememberedId: ""

    // Room at the bottom of the view that the focused row is kept out of:
    // the screen's floating button lies over it.
    property real keyboardClearance: 0
    // The current row (there is one only while the keyboard is in the list)
    // stays above the clearance, wherever the keys move it.
    onCurrentIndexChanged: {
        const row = currentItem
        if (!activeFocus || !row || keyboardClearance <= 0)
            return
        const bottom = row.y + row.height
        if (bottom > contentY + height - keyboardClearance)
            contentY = Math.min(originY + contentHeight - height, bottom - height + keyboardClearance)
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Rows scrolled out are kept and handed the next title instead of being
    // built anew; a row comes back unswiped.
    reuseItems: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    currentIndex: -1
    onActiveFocusChanged: {
        if (activeFocus) {
            if (count === 0)
                return
            const moved = rememberedId !== "" ? titleModel.indexOf(rememberedId) : -1
            let place = moved >= 0 ? moved
                      : remembered >= 0 ? Math.min(remembered, count - 1) : indexAt(contentX + 1, contentY + 9)
            currentIndex = place >= 0 ? place : 0
            positionViewAtIndex(currentIndex, ListView.Contain)
        } else {
            remembered = currentIndex
            rememberedId = currentItem ? currentItem.itemId : ""
            currentIndex = -1
        }
    }
    // Rows vary a little in height: a page is what the current row's height
    // fits into the view, less one so the row left stays in sight.
    function pageTarget(key) {
        const rowHeight = currentItem ? Math.max(1, currentItem.height) : 1
        const page = Math.max(1, Math.floor(height / rowHeight) - 1)
        switch (key) {
        case Qt.Key_Home: return 0
        case Qt.Key_End: return count - 1
        case Qt.Key_PageUp: return Math.max(0, currentIndex - page)
        case Qt.Key_PageDown: return Math.min(count - 1, currentIndex + page)
        }
        return -1
    }
    Keys.onPressed: function(event) {
        if (currentIndex < 0 || count === 0)
            return
        const target = pageTarget(event.key)
        if (target < 0)
            return
        event.accepted = true
        currentIndex = target
        positionViewAtIndex(target, ListView.Contain)
    }
    Keys.onReturnPressed: openCurrent()
    Keys.onEnterPressed: openCurrent()
    Keys.onDeletePressed: removeCurrent()
    header: Item { width: 1; height: 8 }
    footer: Item { width: 1; height: 96 }
    onMovementStarted: Qt.inputMethod.hide()

    model: MediaItemListModel {
        id: titleModel
        items: root.items
        lists: root.lists
        bloc: root.bloc
        onRemovalFailed: function(id, title) { root.removalFailed(id, title) }
    }

    TitleDialogs {
        id: dialogs
    }

    delegate: Item {
        id: row
        objectName: "row_" + model.itemId

        required property var model
        required property int index
        readonly property string itemId: model.itemId
        // Towards the start side: left in left-to-right text.
        readonly property int startward: root.rightToLeft ? 1 : -1
        property real offset: 0
        property bool waiting: false

        width: ListView.view ? ListView.view.width : 0
        height: content.implicitHeight + 16
        clip: true

        Accessible.role: Accessible.ListItem
        Accessible.name: model.title
        Accessible.onPressAction: root.detailsRequested(row.itemId)

        ListView.onReused: {
            back.stop()
            offset = 0
            waiting = false
        }

        function settle() {
            if (Math.abs(offset) < width * 0.4) {
                back.start()
                return
            }
            if (typeof root.removeAction === "function") {
                complete()
                return
            }
            waiting = true
            const title = model.title
            root.confirmation = dialogs.confirmRemoveFromLibrary(title, function(yes) {
                root.confirmation = null
                row.waiting = false
                if (yes)
                    row.complete()
                else
                    back.start()
            })
        }

        function complete() {
            root.removeTitle(itemId)
        }

        NumberAnimation {
            id: back
            target: row
            property: "offset"
            to: 0
            duration: 180
            easing.type: Easing.OutCubic
        }

        // Under the moving row: the symbol at the end side.
        Rectangle {
            anchors.fill: parent
            visible: row.offset !== 0
            color: Theme.errorContainer

            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: root.rightToLeft ? undefined : parent.right
                anchors.left: root.rightToLeft ? parent.left : undefined
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                width: 24
                height: 24
                sourceSize: Qt.size(24, 24)
                source: root.dismissIcon
                color: Theme.onErrorContainer
            }
        }

        Rectangle {
            id: surface
            x: row.offset
            width: row.width
            height: row.height
            color: Theme.surface

            RowLayout {
                id: content
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 16
                LayoutMirroring.enabled: root.rightToLeft
                LayoutMirroring.childrenInherit: true

                CoverImage {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 84
                    Layout.alignment: Qt.AlignTop
                    uri: row.model.cover
                    radius: 6
                    placeholderIcon: TitleSymbols.url(row.model.isSeries ? "series" : "movie")
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 4

                    Text {
                        objectName: "rowTitle"
                        Layout.fillWidth: true
                        text: row.model.title
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }

                    // Year and kind, then the heart and the rating right
                    // after them; only the year and kind give way when the
                    // line is short of room.
                    RowLayout {
                        objectName: "rowMetaLine"
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            objectName: "rowMeta"
                            Layout.minimumWidth: 0
                            Layout.preferredWidth: Math.ceil(implicitWidth)
                            text: row.model.metaLabel
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }

                        FavoriteIndicator {
                            objectName: "rowFavorite"
                            favorite: row.model.favorite
                            size: 14
                        }

                        RatingIndicator {
                            objectName: "rowRating"
                            rating: row.model.rating
                            size: 14
                        }

                        Item {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 0
                        }
                    }

                    Text {
                        objectName: "rowOverview"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: row.model.overviewLine
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }

                ProgressBadge {
                    Layout.alignment: Qt.AlignVCenter
                    text: row.model.progressBadge
                    started: row.model.started
                    watched: row.model.watched
                }
            }

            TapHandler {
                onTapped: root.detailsRequested(row.itemId)
            }

            FocusRing {
                objectName: "rowFocusRing"
                anchors.margins: 3
                innerRadius: 8
                shown: row.ListView.isCurrentItem && root.activeFocus
            }
        }

        DragHandler {
            id: swipe
            target: null
            yAxis.enabled: false
            enabled: !row.waiting
            property real startOffset: 0
            onActiveChanged: {
                if (active) {
                    back.stop()
                    startOffset = row.offset
                } else {
                    row.settle()
                }
            }
            onTranslationChanged: {
                if (!active)
                    return
                const moved = startOffset + translation.x
                // Only towards the start side.
                row.offset = row.startward < 0 ? Math.min(0, moved) : Math.max(0, moved)
            }
        }
    }
}

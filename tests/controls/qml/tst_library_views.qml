import QtQuick
import QtTest
import Korvel

Item {
    id: scene
    width: 800
    height: 900

    Component {
        id: gridComponent
        LibraryGrid {
            height: 800
            items: library.items
            lists: library.lists
        }
    }

    Component {
        id: listComponent
        LibraryList {
            width: 600
            height: 800
            items: library.items
            bloc: library.bloc
            lists: library.lists
        }
    }

    TestCase {
        name: "LibraryViews"
        when: windowShown

        function test_gridColumns_data() {
            return [
                {tag: "600 px", width: 600, columns: 4, tileWidth: 141, tileHeight: 211.5,
                 widths: [141, 141, 141, 141], height: 212},
                {tag: "190 px", width: 190, columns: 1, tileWidth: 190, tileHeight: 285, widths: [190], height: 285},
                {tag: "192 px", width: 192, columns: 1, tileWidth: 192, tileHeight: 288, widths: [192], height: 288},
                {tag: "193 px", width: 193, columns: 2, tileWidth: 90.5, tileHeight: 135.75, widths: [91, 90], height: 136},
                {tag: "603 px", width: 603, columns: 4, tileWidth: 141.75, tileHeight: 212.625,
                 widths: [142, 142, 142, 141], height: 213},
            ]
        }

        // Tiles take their share of the width on whole pixels: the pixels
        // left over widen the first tiles by one, every gap stays 12 px, the
        // last column ends at the grid's edge, and each cover is decoded at
        // its tile's size.
        function test_gridColumns(data) {
            const grid = createTemporaryObject(gridComponent, scene, {width: data.width})
            compare(grid.columns, data.columns)
            compare(grid.tileWidth, data.tileWidth)
            compare(grid.tileHeight, data.tileHeight)
            tryVerify(function() { return findChild(grid, "tile_t" + (data.columns + 1)) !== null })
            let end = -12
            let top = 0
            for (let column = 0; column < data.columns; ++column) {
                const tile = findChild(grid, "tile_t" + (column + 1))
                const at = tile.mapToItem(grid, 0, 0)
                compare(at.x, end + 12)
                compare(tile.width, data.widths[column])
                compare(tile.height, data.height)
                const cover = findChild(tile, "coverImage")
                compare(cover.sourceSize.width, data.widths[column])
                compare(cover.sourceSize.height, data.height)
                end = at.x + tile.width
                top = at.y
            }
            compare(end, data.width)
            // The next title starts the next row, a gap below.
            const next = findChild(grid, "tile_t" + (data.columns + 1))
            compare(next.mapToItem(grid, 0, 0).x, 0)
            compare(next.mapToItem(grid, 0, 0).y - top, data.height + 12)
        }

        // While the width changes the covers keep the size they were decoded
        // at; once it has settled they are decoded at the tiles' new size.
        function test_gridCoversFollowASettledWidth() {
            const grid = createTemporaryObject(gridComponent, scene, {width: 600})
            tryVerify(function() { return findChild(grid, "tile_t1") !== null })
            const cover = findChild(findChild(grid, "tile_t1"), "coverImage")
            compare(cover.sourceSize, Qt.size(141, 212))
            grid.width = 601
            grid.width = 602
            compare(findChild(grid, "tile_t1").width, 142)
            compare(cover.sourceSize, Qt.size(141, 212))
            tryCompare(cover, "sourceSize", Qt.size(142, 212))
        }

        // One tile at a time is selected; a second tap clears it.
        function test_gridSelection() {
            const grid = createTemporaryObject(gridComponent, scene, {width: 600})
            tryVerify(function() { return findChild(grid, "tile_t1") !== null })
            const first = findChild(grid, "tile_t1")
            const second = findChild(grid, "tile_t2")
            mouseClick(first)
            compare(grid.selectedId, "t1")
            mouseClick(second)
            compare(grid.selectedId, "t2")
            verify(!first.selected)
            tryVerify(function() { return findChild(second, "overlayStatus") !== null })
            compare(findChild(second, "overlayStatus").text, "Not watched")
            mouseClick(second, 10, second.height - 10)
            compare(grid.selectedId, "")
        }

        function swipe(list, row, distance) {
            mousePress(row, row.width - 20, row.height / 2)
            for (let step = 1; step <= 10; ++step)
                mouseMove(row, row.width - 20 - distance * step / 10, row.height / 2)
            mouseRelease(row, row.width - 20 - distance, row.height / 2)
        }

        // Swiping in the library asks first; Cancel slides the row back and
        // sends nothing.
        function test_swipeCancelledKeepsTheTitle() {
            const list = createTemporaryObject(listComponent, scene)
            tryVerify(function() { return findChild(list, "row_t2") !== null })
            const row = findChild(list, "row_t2")
            swipe(list, row, 400)
            let dialog = null
            tryVerify(function() {
                dialog = list.confirmation
                return dialog !== null
            })
            compare(dialog.title, "Remove “Title 2”?")
            mouseClick(findChild(dialog.footer, "confirmCancel"))
            tryCompare(row, "offset", 0)
            wait(100)
            compare(list.count, 5)
            compare(library.count(), 5)
        }

        // A removal that fails brings the row back.
        function test_swipeRemovalThatFails() {
            const list = createTemporaryObject(listComponent, scene)
            const failures = createTemporaryObject(failureSpy, scene, {target: list})
            tryVerify(function() { return findChild(list, "row_t2") !== null })
            library.failRemovals = true
            swipe(list, findChild(list, "row_t2"), 400)
            let dialog = null
            tryVerify(function() {
                dialog = list.confirmation
                return dialog !== null
            })
            mouseClick(findChild(dialog.footer, "confirmAccept"))
            tryCompare(failures, "count", 1)
            library.failRemovals = false
            compare(failures.signalArguments[0][1], "Title 2")
            compare(list.count, 5)
            verify(findChild(list, "row_t2") !== null)
            compare(library.count(), 5)
        }

        // With its own action the row goes without asking and the action
        // gets the title.
        function test_swipeWithOwnAction() {
            let removed = []
            const list = createTemporaryObject(listComponent, scene,
                                               {removeAction: function(item) { removed.push(item) }})
            tryVerify(function() { return findChild(list, "row_t3") !== null })
            swipe(list, findChild(list, "row_t3"), 400)
            compare(removed.length, 1)
            compare(removed[0].id, "t3")
            compare(removed[0].title, "Title 3")
            compare(list.count, 4)
            verify(list.confirmation === null)
        }

        // A short swipe slides back without asking.
        function test_shortSwipeSlidesBack() {
            const list = createTemporaryObject(listComponent, scene)
            tryVerify(function() { return findChild(list, "row_t1") !== null })
            const row = findChild(list, "row_t1")
            swipe(list, row, 100)
            tryCompare(row, "offset", 0)
            verify(list.confirmation === null)
            compare(list.count, 5)
        }

        // Rows scrolled out are handed other titles; a half-swiped row must
        // not pass its offset on.
        function test_reusedRowsComeBackUnswiped() {
            const list = createTemporaryObject(listComponent, scene,
                                               {height: 120, cacheBuffer: 0, currentIndex: -1})
            tryVerify(function() { return findChild(list, "row_t2") !== null })
            const swiped = findChild(list, "row_t2")
            swiped.offset = -150
            list.positionViewAtEnd()
            waitForRendering(list)
            list.positionViewAtBeginning()
            waitForRendering(list)
            let checked = 0
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const row = list.contentItem.children[i]
                const inView = row.y + row.height > list.contentY && row.y < list.contentY + list.height
                if (!inView || !row.objectName.startsWith("row_"))
                    continue
                compare(row.offset, 0, row.objectName)
                compare(findChild(row, "rowTitle").text, "Title " + row.objectName.substring(5))
                ++checked
            }
            verify(checked > 0)
        }

        function test_longTitlesStayInsideTheRow() {
            const list = createTemporaryObject(listComponent, scene)
            tryVerify(function() { return findChild(list, "row_t1") !== null })
            const title = findChild(findChild(list, "row_t1"), "rowTitle")
            compare(title.textFormat, Text.PlainText)
            compare(title.maximumLineCount, 2)
        }

    }

    Component {
        id: failureSpy
        SignalSpy {
            signalName: "removalFailed"
        }
    }
}

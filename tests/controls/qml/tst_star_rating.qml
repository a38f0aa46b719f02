import QtQuick
import QtTest
import Korvel

Item {
    id: scene
    width: 400
    height: 200

    Component {
        id: starsComponent
        StarRating {
            size: 40
        }
    }

    TestCase {
        name: "StarRating"
        when: windowShown

        function createStars(properties) {
            const stars = createTemporaryObject(starsComponent, scene, properties)
            verify(stars)
            return stars
        }

        function test_tapHalves_data() {
            return [
                {tag: "start of the first star", x: 5, rtl: false, expected: 1},
                {tag: "end of the first star", x: 35, rtl: false, expected: 2},
                {tag: "start half of the third star", x: 90, rtl: false, expected: 5},
                {tag: "end half of the third star", x: 110, rtl: false, expected: 6},
                {tag: "end of the row", x: 199, rtl: false, expected: 10},
                {tag: "right to left: first star from the right, start half", x: 195, rtl: true, expected: 1},
                {tag: "right to left: first star from the right, end half", x: 170, rtl: true, expected: 2},
                {tag: "right to left: leftmost star", x: 5, rtl: true, expected: 10},
            ]
        }

        function test_tapHalves(data) {
            const stars = createStars({rightToLeft: data.rtl})
            const spy = createTemporaryObject(spyComponent, scene, {target: stars})
            mouseClick(stars, data.x, 20)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.expected)
        }

        function test_shownStars() {
            const stars = createStars({value: 7})
            const fills = []
            for (let i = 1; i <= 5; ++i)
                fills.push(findChild(stars, "star" + i).fill)
            compare(fills, [2, 2, 2, 1, 0])
        }

        // The stars follow the pointer; one change is sent when the drag ends.
        function test_dragSendsOnceAtTheEnd() {
            const stars = createStars({value: 2})
            const spy = createTemporaryObject(spyComponent, scene, {target: stars})
            mousePress(stars, 10, 20)
            mouseMove(stars, 40, 20)
            mouseMove(stars, 90, 20)
            mouseMove(stars, 150, 20)
            compare(stars.shownValue, 8)
            compare(spy.count, 0)
            compare(stars.value, 2)
            mouseRelease(stars, 150, 20)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 8)
            compare(stars.dragValue, 0)
        }

        function test_noValueShowsEmptyStars() {
            const stars = createStars({})
            compare(findChild(stars, "star1").fill, 0)
            compare(stars.implicitWidth, 200)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "changed"
        }
    }
}

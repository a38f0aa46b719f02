import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Korvel

// A title's cover as large as the window allows, on black, to zoom into
// (0.8 to 4 times; wheel, pinch, drag, double click, + and -; the arrows
// pan) without the cover ever leaving its bounds. A catalogue cover is then shown from the larger w780
// poster, which fades in over the small one once loaded; when it cannot be
// loaded (offline) the small one simply stays. A click beside the cover,
// Escape or the close button closes the viewer.
//
// Opened with StackView.Immediate: the viewer fades itself in and out over
// the screen below (300 ms, at once with reduced motion). Given `heroFrom`,
// the place of the cover on the screen below, the cover flies from there
// into the viewer while the black fades in, and back there on closing.
Page {
    id: page

    objectName: "coverViewerPage"

    property string cover: ""
    property string heroTag: ""
    // Where the cover shows on the screen below, in this page's coordinates;
    // empty: no flight, the cover fades in with the rest.
    property rect heroFrom: Qt.rect(0, 0, 0, 0)
    readonly property bool hero: heroFrom.width > 0 && heroFrom.height > 0
    // 0 before the entrance and after the exit, 1 while shown.
    property real shown: 0
    // `title` (the title's name) is the page's own property.

    readonly property bool animate: !SystemAppearance.reducedMotion
    readonly property int fadeMs: animate ? 300 : 0
    readonly property string largerPoster: viewer.largerPoster(cover)
    // Set once the entrance has finished: the larger poster is asked for only then.
    property bool showLarger: false
    property bool closing: false
    readonly property alias zoom: viewer
    readonly property alias coverBox: coverBox

    function close() {
        if (closing)
            return
        closing = true
        viewer.stopAnimation()
        revealBelow(true)
        fade.stop()
        fade.from = page.shown
        fade.to = 0
        fade.duration = page.fadeMs
        fade.start()
    }

    // Zooms by `factor` about the middle of the window (the keys + and -).
    function zoomBy(factor) {
        viewer.zoomAt(Number(factor), area.width / 2, area.height / 2)
    }

    // The screen below shows through while the viewer fades.
    function revealBelow(visible) {
        const view = StackView.view
        if (!view || StackView.index < 1)
            return
        const below = view.get(StackView.index - 1, StackView.DontLoad)
        if (below)
            below.visible = visible
    }

    function finishFade() {
        if (closing) {
            const view = StackView.view
            if (view && view.currentItem === page)
                view.pop(StackView.Immediate)
            return
        }
        revealBelow(false)
        page.showLarger = true
    }

    focus: true
    Keys.onEscapePressed: close()
    Keys.onBackPressed: close()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) {
            zoomBy(1.25)
            event.accepted = true
        } else if (event.key === Qt.Key_Minus) {
            zoomBy(0.8)
            event.accepted = true
        } else if (event.key === Qt.Key_0) {
            viewer.reset()
            event.accepted = true
        } else if (arrowPan[event.key] !== undefined && !(event.modifiers & ~Qt.KeypadModifier)) {
            // The arrows move the view over a zoomed cover, as they
            // scroll a page: Right shows more of its right side.
            const towards = arrowPan[event.key]
            viewer.stopAnimation()
            viewer.panBy(-towards[0] * panStep, -towards[1] * panStep)
            event.accepted = true
        }
    }
    readonly property var arrowPan: ({
        [Qt.Key_Left]: [-1, 0],
        [Qt.Key_Right]: [1, 0],
        [Qt.Key_Up]: [0, -1],
        [Qt.Key_Down]: [0, 1]
    })
    // How far one press of an arrow moves the view.
    readonly property real panStep: 48

    Component.onCompleted: {
        revealBelow(true)
        fade.from = 0
        fade.to = 1
        fade.duration = page.fadeMs
        fade.start()
    }
    StackView.onActivated: forceActiveFocus()

    NumberAnimation {
        id: fade
        target: page
        property: "shown"
        easing.type: Easing.InOutQuad
        onFinished: page.finishFade()
    }

    CoverViewerTransform {
        id: viewer
        objectName: "coverViewerTransform"
        viewport: Qt.size(area.width, area.height)
    }

    background: Rectangle {
        color: "black"
        opacity: page.shown
    }

    // The whole window is the viewer; the title bar floats over it.
    Item {
        id: area
        objectName: "coverViewerArea"
        parent: page
        anchors.fill: parent
        clip: true

        Item {
            id: content
            objectName: "coverViewerContent"
            width: area.width
            height: area.height
            transform: [
                Scale {
                    xScale: viewer.scale
                    yScale: viewer.scale
                },
                Translate {
                    x: viewer.x
                    y: viewer.y
                }
            ]

            // The largest 2:3 box inside a 16 px margin, centred.
            Item {
                id: coverBox
                objectName: "coverBox"
                readonly property real side: Math.max(0, Math.min(area.width - 32, (area.height - 32) * 2 / 3))
                width: side
                height: side * 1.5
                x: (area.width - width) / 2
                y: (area.height - height) / 2
                opacity: page.hero ? 1 : page.shown
                Accessible.role: Accessible.Graphic

                // The flight: at 0 the box lies on the cover of the screen
                // below (the zoom taken out, so a zoomed cover flies back
                // from where it shows), at 1 in its own place.
                readonly property real flight: page.hero ? page.shown : 1
                readonly property real fromScale: page.hero && width > 0 ? page.heroFrom.width / viewer.scale / width : 1
                readonly property real fromX: page.hero ? (page.heroFrom.x - viewer.x) / viewer.scale - x : 0
                readonly property real fromY: page.hero ? (page.heroFrom.y - viewer.y) / viewer.scale - y : 0
                transform: [
                    Scale {
                        xScale: coverBox.fromScale + (1 - coverBox.fromScale) * coverBox.flight
                        yScale: xScale
                    },
                    Translate {
                        x: coverBox.fromX * (1 - coverBox.flight)
                        y: coverBox.fromY * (1 - coverBox.flight)
                    }
                ]
                Accessible.name: page.title

                CoverImage {
                    id: smallCover
                    anchors.fill: parent
                    uri: page.cover
                    radius: 12
                    decodeScale: 2
                    placeholderIcon: TitleSymbols.url("movie")
                    Accessible.ignored: true
                }

                Image {
                    id: largerImage
                    objectName: "largerPoster"
                    anchors.fill: parent
                    asynchronous: true
                    cache: true
                    fillMode: Image.PreserveAspectCrop
                    readonly property int requestWidth: Math.max(40, Math.ceil(coverBox.width * 2 / 40) * 40)
                    sourceSize: Qt.size(requestWidth, Math.round(requestWidth * 1.5))
                    source: page.showLarger && page.largerPoster !== "" && coverBox.width > 0
                        ? Covers.imageProvider(page.largerPoster, true, 12 / coverBox.width, Covers.generation) : ""
                    visible: status === Image.Ready
                    opacity: 0
                    Accessible.ignored: true

                    // Fades in once decoded; at once when it was at hand or
                    // motion is reduced. A failure draws nothing.
                    property bool loading: false
                    onStatusChanged: {
                        if (status === Image.Loading) {
                            loading = true
                        } else if (status === Image.Ready) {
                            if (loading && page.animate) {
                                largerFade.restart()
                            } else {
                                opacity = 1
                            }
                            loading = false
                        } else {
                            loading = false
                        }
                    }
                    NumberAnimation {
                        id: largerFade
                        target: largerImage
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 250
                    }
                }
            }
        }

        WheelHandler {
            objectName: "coverViewerWheel"
            target: null
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: function(event) {
                // A mouse wheel (or any wheel with Ctrl) zooms around the
                // pointer; a trackpad's two-finger scroll pans.
                const pan = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0
                if (pan && !(event.modifiers & Qt.ControlModifier)) {
                    viewer.panBy(event.pixelDelta.x, event.pixelDelta.y)
                } else {
                    const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.pixelDelta.y
                    viewer.zoomAt(Math.pow(1.0015, delta), event.x, event.y)
                }
            }
        }

        PinchHandler {
            id: pinch
            target: null
            property real lastScale: 1
            onActiveChanged: {
                lastScale = 1
                if (active)
                    viewer.stopAnimation()
            }
            onActiveScaleChanged: {
                viewer.zoomAt(activeScale / lastScale, centroid.position.x, centroid.position.y)
                lastScale = activeScale
            }
        }

        DragHandler {
            id: drag
            objectName: "coverViewerDrag"
            target: null
            property vector2d last: Qt.vector2d(0, 0)
            onActiveChanged: {
                last = Qt.vector2d(0, 0)
                if (active)
                    viewer.stopAnimation()
            }
            onTranslationChanged: {
                if (!active)
                    return
                viewer.panBy(translation.x - last.x, translation.y - last.y)
                last = Qt.vector2d(translation.x, translation.y)
            }
        }

        TapHandler {
            id: taps
            objectName: "coverViewerTap"
            // The first tap of a double tap holds its place; a lone tap acts
            // only once no second one followed.
            property point firstTap: Qt.point(0, 0)
            onTapped: function(eventPoint) {
                if (tapCount === 1) {
                    firstTap = eventPoint.position
                    singleTap.restart()
                }
            }
            onDoubleTapped: function(eventPoint) {
                singleTap.stop()
                viewer.doubleTap(firstTap.x, firstTap.y, page.animate)
            }
        }

        Timer {
            id: singleTap
            interval: Qt.styleHints.mouseDoubleClickInterval
            onTriggered: {
                // A tap beside the cover closes; one on the cover does nothing.
                const p = viewer.toContent(taps.firstTap.x, taps.firstTap.y)
                if (coverBox.width <= 0 || p.x < coverBox.x || p.y < coverBox.y
                        || p.x > coverBox.x + coverBox.width || p.y > coverBox.y + coverBox.height)
                    page.close()
            }
        }
    }

    // The close button over the viewer, in white: above the zoomed cover,
    // on a shade of its own so that a light cover does not swallow it.
    IconButton {
        objectName: "closeViewer"
        parent: page
        z: 1
        x: 4
        y: 8
        symbol: DetailSymbols.url("close")
        tint: "white"
        opacity: page.shown
        // The toolkit's own word, in the interface language.
        text: qsTranslate("QPlatformTheme", "Close")
        onClicked: page.close()

        Rectangle {
            z: -1
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: "black"
            opacity: 0.35
        }
    }
}

import QtQuick
import QtQuick.Controls.impl
import Korvel

// Shows any cover URI in a 2:3 box clipped to `radius`: the image when it
// loads, a shimmer while it loads and the placeholder (icon and, when there
// is room, the label) without a URI or when loading fails.
Item {
    id: root

    property string uri: ""
    property url placeholderIcon
    property string label: ""
    // The placeholder's symbol and label are not drawn (something over the
    // cover shows the title itself and would have them show through).
    property bool placeholderCovered: false
    property real radius: 0
    // Decodes this many times the shown size (at most the picture's own),
    // for views that zoom in.
    property real decodeScale: 1
    // The cover fills the whole item (which the caller keeps near 2:3 and on
    // whole pixels) and is decoded at exactly its size, so it is drawn
    // unscaled: scaling two dozen covers in every frame of a scrolling grid
    // costs milliseconds.
    property bool fill: false
    // The size a filling cover is decoded at: its own unless the caller
    // holds it back (while a window is being resized, say).
    property size fillSize: Qt.size(width, height)

    // Loading, shown or failed, for callers that care.
    // A sync-blob: cover is not downloaded yet: nothing to load until the
    // sync replaces it by a file: cover.
    readonly property bool loadable: uri !== "" && !uri.startsWith("sync-blob:")
    readonly property int status: loadable ? image.status : Image.Null
    readonly property bool showsPlaceholder: !loadable || image.status === Image.Error
    readonly property alias box: box

    // Loading, or fading in what was loaded.
    readonly property bool loading: loadable && (image.status === Image.Loading || fadeIn.running)

    implicitWidth: 120
    implicitHeight: width * 1.5

    Item {
        id: box
        // The largest 2:3 box inside the given area, centred.
        width: root.fill ? root.width : Math.min(root.width, root.height * 2 / 3)
        height: root.fill ? root.height : width * 1.5
        anchors.centerIn: parent

        // Built only when shown: a tile whose cover is there needs none of it,
        // and its label's text layout is the costliest part of a tile.
        Loader {
            anchors.fill: parent
            active: root.showsPlaceholder
            sourceComponent: Rectangle {
                id: placeholder
                objectName: "coverPlaceholder"
                anchors.fill: parent
                radius: root.radius
                color: Theme.surfaceContainerHighest

                readonly property bool labelShown: root.label !== "" && width >= 96
                readonly property color inkColor: Theme.onSurfaceVariant

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 16
                    spacing: 8
                    opacity: root.placeholderCovered ? 0 : 1

                    IconImage {
                        id: placeholderIcon
                        objectName: "coverPlaceholderIcon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        readonly property real side: box.width * (placeholder.labelShown ? 0.3 : 0.4)
                        width: side
                        height: side
                        sourceSize: Qt.size(side, side)
                        source: root.placeholderIcon
                        color: placeholder.inkColor
                    }

                    Text {
                        objectName: "coverPlaceholderLabel"
                        visible: placeholder.labelShown
                        width: parent.width
                        text: root.label
                        textFormat: Text.PlainText
                        color: placeholder.inkColor
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        // Label large
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        font.letterSpacing: 0.1
                    }
                }
            }
        }

        // While a cover loads, its empty box shows at once, and the shimmer
        // sweeps over it only once the load takes a while. Most covers come
        // within a few frames, and a grid scrolled quickly hands its tiles new
        // covers every few frames: building a shimmer for each load, and
        // drawing its gradient, would cost such a frame more than all the
        // rest. The box is what a shimmer shows first, so nothing jumps.
        Rectangle {
            objectName: "coverLoading"
            anchors.fill: parent
            visible: root.loading && shimmer.status !== Loader.Ready
            radius: root.radius
            color: Theme.surfaceContainerHighest
            opacity: image.status === Image.Ready ? 1 - image.opacity : 1
        }

        // Built asynchronously, so that many slow loads at once do not build
        // all their shimmers in one frame.
        Loader {
            id: shimmer
            anchors.fill: parent
            active: root.loading && slowLoad.slow
            asynchronous: true
            sourceComponent: ShimmerBox {
                objectName: "coverShimmer"
                radius: root.radius
                opacity: image.status === Image.Ready ? 1 - image.opacity : 1
            }
        }

        SlowLoad {
            id: slowLoad
            loading: root.loadable && image.status === Image.Loading
        }

        Image {
            id: image
            objectName: "coverImage"
            anchors.fill: parent
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectCrop
            // Loaded a little larger than shown, in steps, so resizing a
            // window does not reload every cover; a filling cover at its size.
            readonly property int step: 40
            readonly property int requestWidth: Math.max(step, Math.ceil(box.width * root.decodeScale / step) * step)
            // The width asked of the provider. The source reads this, not
            // sourceSize, which the image itself announces again as it loads.
            readonly property int wantedWidth: root.fill ? Math.round(root.fillSize.width * root.decodeScale) : requestWidth
            sourceSize: root.fill ? Qt.size(wantedWidth, Math.round(root.fillSize.height * root.decodeScale))
                                  : Qt.size(requestWidth, Math.round(requestWidth * 1.5))
            source: !root.loadable || box.width <= 0 || wantedWidth <= 0 ? ""
                : Covers.imageProvider(root.uri, true, root.radius > 0 ? root.radius / box.width : 0, Covers.generation)
            visible: status === Image.Ready

            // A new cover starts its own wait for the shimmer (a reused tile
            // may still be loading the one before).
            onSourceChanged: slowLoad.restart()

            // An image already in memory shows at once, and so does one the
            // provider had decoded before (it arrives within a frame or two,
            // before any shimmer could show); one that had to load
            // cross-fades with the box or shimmer. Not where the processor
            // draws the window (no graphics card): a cover drawn translucent
            // takes it several times as long as an opaque one, and a grid
            // scrolled quickly would fade in dozens of covers at once.
            readonly property bool fades: GraphicsInfo.api !== GraphicsInfo.Software
            property bool loaded: false
            property double loadStarted: 0
            onStatusChanged: {
                if (status === Image.Loading) {
                    loaded = true
                    loadStarted = Date.now()
                } else if (status === Image.Ready && loaded) {
                    loaded = false
                    if (fades && Date.now() - loadStarted > 50)
                        fadeIn.restart()
                } else {
                    loaded = false
                }
            }

            NumberAnimation {
                id: fadeIn
                target: image
                property: "opacity"
                from: 0
                to: 1
                duration: 250
            }
        }

        // A thin edge on the dark scheme: a dark cover would vanish into
        // the dark surface around it.
        Rectangle {
            objectName: "coverEdge"
            anchors.fill: parent
            visible: Theme.dark && image.visible
            radius: root.radius
            color: "transparent"
            border.width: 1
            border.color: Theme.outlineVariant
            opacity: image.opacity
        }
    }
}

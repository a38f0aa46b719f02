import QtQuick
import QtQuick.Controls
import Korvel

// Offers and runs a screen's guided tours. A screen places one anywhere in
// its page and marks its controls with `GuideTarget.step`:
//
//     GuideTourHost { tours: ["library", "librarySearch"]; offer: true }
//     ToolButton { GuideTarget.step: "settings" }
//
// The first unseen tour whose controls are shown starts once the opening
// curtain has opened and the screen is the current one; the screen that may
// `offer` asks once whether the user wants tours at all.
Item {
    id: host

    property var tours: []
    property bool offer: false
    // The app-wide OnboardingCubit; the root view's unless set.
    property alias cubit: controller.cubit
    readonly property alias controller: controller
    readonly property bool running: controller.running

    objectName: "guideTourHost"
    width: 0
    height: 0

    GuideTourController {
        id: controller

        host: host
        tours: host.tours
        offer: host.offer
        onOfferRequested: offerLoader.active = true
        // The overlay, once made, stays for the closing fade and later tours.
        onRunningChanged: if (running) overlayLoader.active = true
    }

    // Made only while the offer is open, so screens carry no hidden dialog;
    // by file, so that they are compiled without it. Only "Yes, show me
    // around" accepts; Escape or a tap outside declines.
    Loader {
        id: offerLoader

        active: false
        source: "GuideOfferDialog.qml"
    }
    Connections {
        target: offerLoader.item
        function onAnswered(yes) { controller.answerOffer(yes) }
        function onClosed() { Qt.callLater(function() { offerLoader.active = false }) }
    }

    // Made when the first tour starts: a screen that runs none loads neither
    // the overlay nor the shapes it draws with. By file, so that its types are
    // not compiled with the screen.
    Loader {
        id: overlayLoader

        active: controller.running
        source: "GuideTourOverlay.qml"
        onLoaded: item.controller = controller
    }
}

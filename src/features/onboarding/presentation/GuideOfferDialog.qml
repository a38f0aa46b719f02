import QtQuick
import Korvel

// Asks once whether the user wants guided tours; opens as soon as it is made.
ConfirmationDialog {
    objectName: "guide.offer"
    title: (Texts.language ? Texts.text("guideOfferTitle") : "")
    message: (Texts.language ? Texts.text("guideOfferMessage") : "")
    confirmText: (Texts.language ? Texts.text("guideOfferAccept") : "")
    cancelText: (Texts.language ? Texts.text("guideOfferDecline") : "")
    iconSource: AboutSymbols.url("tour")
    Component.onCompleted: open()
}

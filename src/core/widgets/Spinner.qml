import QtQuick
import QtQuick.Controls
import Korvel

// The progress circle of the program. It shows while `active`, except under
// a modal dialog or sheet, and turns only while it shows (not while a screen
// around it is hidden either). A turning circle makes the window draw every
// frame, seen or not.
//
// Hidden, not only stopped: the style's circle goes on drawing while it
// fades out, and one stopped just after it started can stay drawing,
// transparent, for good.
//
//     Spinner { active: screen.loading }
BusyIndicator {
    id: spinner

    // Whether there is something to wait for.
    property bool active: true

    visible: active && !cover.covered
    // `visible` reads false as well when a parent is hidden.
    running: visible

    ModalCover {
        id: cover
        // Followed only while there is something to show.
        item: spinner.active ? spinner : null
    }
}

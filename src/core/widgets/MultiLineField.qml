import QtQuick
import QtQuick.Controls
import Korvel

// A text area of a form (descriptions, notes, messages, recovery words):
// Tab and Shift+Tab move the keyboard on to the next or previous control,
// as in any desktop form, instead of typing a tab character, which none of
// these texts holds.
TextArea {
    id: area

    textFormat: TextEdit.PlainText

    function moveFocus(forward) {
        const next = area.nextItemInFocusChain(forward)
        if (next && next !== area)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onTabPressed: function(event) {
        event.accepted = true
        moveFocus(true)
    }
    Keys.onBacktabPressed: function(event) {
        event.accepted = true
        moveFocus(false)
    }
}

import QtQuick
import QtQuick.Controls
import Korvel

// The keys a desktop user expects on every screen: Escape and Alt+Left go
// back from every pushed screen, Ctrl+F puts the keyboard in the screen's
// search field, Ctrl+, opens the settings and F11 toggles full screen
// (Ctrl+Q, which quits, belongs to the root view: it works before the
// screens exist). An open menu, sheet or dialog that Escape closes keeps the key:
// the toolkit holds back a window's shortcuts while one shows. A screen
// that may be left only by its own button (`holdsScreen`) is left by none
// of these keys, and none throws away what was typed without asking.
Item {
    id: keys

    property Item navigator

    // Whether the window was maximised before it went full screen.
    property bool maximizedBeforeFullScreen: false

    // Back as the screen's own back button does.
    function back() {
        const view = keys.navigator
        if (!view || view.depth < 2 || view.busy)
            return
        const screen = view.currentItem
        if (screen && typeof screen.back === "function")
            screen.back()
        else if (screen && typeof screen.close === "function")
            screen.close()
        else
            view.pop()
    }

    function searchFieldIn(item) {
        if (!item || !item.visible)
            return null
        if (item.isSearchField === true)
            return item
        const children = item.children
        for (let i = 0; i < children.length; ++i) {
            const found = searchFieldIn(children[i])
            if (found)
                return found
        }
        return null
    }

    function focusSearch() {
        const field = searchFieldIn(keys.navigator ? keys.navigator.currentItem : null)
        if (field)
            field.focusField()
    }

    function openSettings() {
        const view = keys.navigator
        if (!view || view.busy || !LibraryRoute.has("SettingsPage"))
            return
        if (view.currentItem && view.currentItem.holdsScreen === true)
            return
        const isSettings = function(item) { return item && item.objectName === "settingsPage" }
        if (isSettings(view.currentItem))
            return
        // Back to the settings when a screen opened from them is on show;
        // asks first when one of the screens that go holds something typed.
        const below = view.find(isSettings, StackView.DontLoad)
        if (!below) {
            view.push(LibraryRoute.url("SettingsPage"))
            return
        }
        let above = view.depth
        while (above > 0 && view.get(above - 1, StackView.DontLoad) !== below)
            --above
        settingsQuestion.askForScreens(view, above, function() {
            if (!view.busy && view.find(isSettings, StackView.DontLoad) === below)
                view.pop(below)
        })
    }

    DiscardQuestion {
        id: settingsQuestion
    }

    function toggleFullScreen() {
        const window = keys.Window.window
        if (!window)
            return
        if (window.visibility === Window.FullScreen) {
            if (keys.maximizedBeforeFullScreen)
                window.showMaximized()
            else
                window.showNormal()
        } else {
            keys.maximizedBeforeFullScreen = window.visibility === Window.Maximized
            window.showFullScreen()
        }
    }

    Shortcut {
        objectName: "backShortcut"
        sequences: ["Esc", "Alt+Left", "Back"]
        enabled: keys.navigator !== null && keys.navigator.depth > 1
        onActivated: keys.back()
    }
    Shortcut {
        objectName: "findShortcut"
        sequence: "Ctrl+F"
        onActivated: keys.focusSearch()
    }
    Shortcut {
        objectName: "settingsShortcut"
        sequence: "Ctrl+,"
        onActivated: keys.openSettings()
    }
    Shortcut {
        objectName: "fullScreenShortcut"
        sequence: "F11"
        onActivated: keys.toggleFullScreen()
    }
}

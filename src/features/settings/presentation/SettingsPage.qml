import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// The settings screen: language, appearance, title bar, the search source
// with the TMDB credential, backup export and import, and the full data
// wipe. It holds no settings of its own: SettingsScreen reads and changes
// them through the app-wide SettingsCubit and runs backups through a
// BackupCubit that lives as long as this screen.
Page {
    id: page

    objectName: "settingsPage"

    readonly property SettingsScreen screen: settingsScreen
    readonly property bool animate: !SystemAppearance.reducedMotion
    // False once the screen has left its navigator: answers of dialogs that
    // arrive later change nothing.
    property bool shown: true
    // A TMDB key typed into its dialog that leaving would throw away.
    readonly property bool hasInput: apiKeyDialog.hasInput

    function close() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    function chooseLanguage() {
        sheet.showSelectionSheet(Texts.text("settingsLanguage"), settingsScreen.languageOptions(),
                                 settingsScreen.language).then(function(value) {
            if (value !== undefined && page.shown)
                settingsScreen.setLanguage(value)
        })
    }

    function chooseTheme() {
        sheet.showSelectionSheet(Texts.text("settingsTheme"), settingsScreen.themeOptions(),
                                 settingsScreen.themeMode).then(function(value) {
            if (value !== undefined && page.shown)
                settingsScreen.setThemeMode(value)
        })
    }

    function chooseTitleBar() {
        sheet.showSelectionSheet(Texts.text("settingsTitleBar"), settingsScreen.titleBarOptions(),
                                 settingsScreen.titleBar).then(function(value) {
            if (value !== undefined && page.shown)
                settingsScreen.setTitleBar(value)
        })
    }

    function chooseSearchProvider() {
        sheet.showSelectionSheet(Texts.text("settingsSearchProvider"), settingsScreen.searchProviderOptions(),
                                 settingsScreen.searchProvider).then(function(value) {
            if (value !== undefined && page.shown)
                settingsScreen.chooseSearchProvider(value)
        })
    }

    function openApiKeyDialog() {
        apiKeyDialog.ask(settingsScreen.tmdbApiKey())
    }

    // `bound` is "start" or "end" of the dark period.
    function pickTime(bound) {
        timePicker.bound = bound
        timePicker.ask(Texts.text(bound === "start" ? "themeScheduleDarkFrom" : "themeScheduleLightFrom"),
                       bound === "start" ? settingsScreen.darkStart : settingsScreen.darkEnd)
    }

    // Back to the library screen, whose tour host starts the tour again.
    function restartTour() {
        const view = StackView.view
        if (view)
            view.pop(null)
        settingsScreen.restartTour()
    }

    function openAbout() {
        const view = StackView.view
        if (view && LibraryRoute.has("AboutPage"))
            view.push(LibraryRoute.url("AboutPage"))
    }

    function importLibrary() {
        settingsScreen.startImport()
    }

    // Opened from a search that failed for want of a TMDB key: the keyboard
    // lands on the key's tile (on the search source's while that asks no
    // key), once the tile can take it.
    property bool landOnCredential: false
    function land() {
        const tile = settingsScreen.credentialShown ? apiKeyTile : searchProviderTile
        if (!landOnCredential || !tile.enabled || StackView.status !== StackView.Active)
            return
        landOnCredential = false
        tile.forceActiveFocus(Qt.TabFocusReason)
    }
    // The keys work from the start: the screen takes the keyboard when it
    // shows (back from a screen above, the row that had it).
    StackView.onActivated: {
        if (!activeFocus)
            forceActiveFocus()
        land()
    }

    StackView.onRemoved: shown = false
    Component.onDestruction: shown = false

    // A screen pushed over this one (about, sync) hides it, and a hidden page
    // is laid out without its title bar: the list grows by the bar's height,
    // and one scrolled to its end is pulled up by as much. Back here, the
    // list is where it was left.
    property real keptContentY: 0
    StackView.onDeactivating: keptContentY = scroller.contentY
    StackView.onActivating: scroller.contentY = keptContentY

    SettingsScreen {
        id: settingsScreen

        systemDark: SystemAppearance.darkMode
        shownDark: Theme.dark
        onMessage: function(text) {
            SnackBars.show(text)
        }
        onCredentialWanted: {
            if (page.shown)
                page.openApiKeyDialog()
        }
        onImportModeWanted: {
            if (page.shown)
                importModeDialog.ask()
        }
    }

    SelectionSheet {
        id: sheet
        objectName: "settingsSheet"
    }

    TmdbApiKeyDialog {
        id: apiKeyDialog
        onAnswered: function(hasAnswer, text) {
            if (hasAnswer && page.shown)
                settingsScreen.setTmdbApiKey(text)
        }
    }

    TimePickerDialog {
        id: timePicker

        property string bound: "start"

        twelveHour: settingsScreen.twelveHourClock
        onPicked: function(minute) {
            if (minute < 0 || !page.shown)
                return
            if (bound === "start")
                settingsScreen.setDarkStart(minute)
            else
                settingsScreen.setDarkEnd(minute)
        }
    }

    ImportModeDialog {
        id: importModeDialog
        onAnswered: function(mode) {
            if (mode >= 0 && page.shown)
                settingsScreen.importLibrary(mode)
        }
    }

    background: Rectangle {
        color: Theme.surface
    }

    header: Item {
        implicitHeight: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            IconButton {
                objectName: "settingsBack"
                symbol: DetailSymbols.url("back")
                tint: Theme.onSurface
                text: (Texts.language ? Texts.text("guideBack") : "")
                ToolTip.text: (Texts.language ? ViewActions.withShortcut(text, "Esc") : "")
                onClicked: page.close()
            }
            Label {
                objectName: "settingsTitle"
                Layout.fillWidth: true
                text: (Texts.language ? Texts.text("settingsTitle") : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                Accessible.role: Accessible.Heading
            }
        }
    }

    component Header: SectionHeader {
        Layout.fillWidth: true
        leftPadding: 16
        topPadding: 16
        rightPadding: 16
        bottomPadding: 4
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: 1
        color: Theme.outlineVariant
    }

    // A row reached by Tab scrolls into view; the arrows, Page Up, Page
    // Down, Home and End move between the rows from the start.
    ScrollToFocus {
        id: follower
        flickable: scroller
    }
    Keys.onPressed: function(event) {
        event.accepted = follower.moveFocus(event)
    }

    Flickable {
        id: scroller

        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: sections.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: sections

            width: Math.min(scroller.width, 720)
            x: (scroller.width - width) / 2
            spacing: 0

            // Only while sync can be offered.
            Header {
                objectName: "syncHeader"
                visible: settingsScreen.syncAvailable
                title: (Texts.language ? Texts.text("settingsSectionSync") : "")
            }
            SyncSettingsTile {
                Layout.fillWidth: true
                visible: settingsScreen.syncAvailable
                cubit: settingsScreen.sync
            }
            Divider {
                visible: settingsScreen.syncAvailable
            }


            Header {
                objectName: "generalHeader"
                title: (Texts.language ? Texts.text("settingsSectionGeneral") : "")
            }
            SettingsTile {
                objectName: "languageTile"
                iconSource: "qrc:/korvel/assets/icons/settings/language.svg"
                title: (Texts.language ? Texts.text("settingsLanguage") : "")
                subtitle: settingsScreen.languageSubtitle
                onClicked: page.chooseLanguage()
            }
            SettingsTile {
                objectName: "themeTile"
                iconSource: settingsScreen.themeIcon
                title: (Texts.language ? Texts.text("settingsTheme") : "")
                subtitle: settingsScreen.themeSubtitle
                onClicked: page.chooseTheme()
            }
            SettingsTile {
                objectName: "darkFromTile"
                visible: settingsScreen.scheduled
                iconSource: "qrc:/korvel/assets/icons/settings/bedtime.svg"
                title: (Texts.language ? Texts.text("themeScheduleDarkFrom") : "")
                trailingText: settingsScreen.darkStartText
                onClicked: page.pickTime("start")
            }
            SettingsTile {
                objectName: "lightFromTile"
                visible: settingsScreen.scheduled
                iconSource: "qrc:/korvel/assets/icons/settings/light-mode.svg"
                title: (Texts.language ? Texts.text("themeScheduleLightFrom") : "")
                trailingText: settingsScreen.darkEndText
                onClicked: page.pickTime("end")
            }
            SettingsTile {
                objectName: "titleBarTile"
                visible: settingsScreen.titleBarSupported
                iconSource: "qrc:/korvel/assets/icons/settings/window.svg"
                title: (Texts.language ? Texts.text("settingsTitleBar") : "")
                subtitle: settingsScreen.titleBarSubtitle
                onClicked: page.chooseTitleBar()
            }

            Divider {}
            Header {
                objectName: "searchHeader"
                title: (Texts.language ? Texts.text("settingsSectionSearch") : "")
            }
            SettingsTile {
                id: searchProviderTile
                objectName: "searchProviderTile"
                iconSource: "qrc:/korvel/assets/icons/settings/travel-explore.svg"
                title: (Texts.language ? Texts.text("settingsSearchProvider") : "")
                subtitle: settingsScreen.searchProviderSubtitle
                onClicked: page.chooseSearchProvider()
            }
            // Slides in and out with the source.
            Item {
                id: apiKeySlot

                Layout.fillWidth: true
                Layout.preferredHeight: settingsScreen.credentialShown ? apiKeyTile.implicitHeight : 0
                visible: Layout.preferredHeight > 0
                clip: true
                Behavior on Layout.preferredHeight {
                    enabled: page.animate
                    NumberAnimation { duration: 200; easing.type: Easing.InOutCubic }
                }

                SettingsTile {
                    id: apiKeyTile

                    objectName: "apiKeyTile"
                    width: parent.width
                    // Neither set nor missing until the stored key is read.
                    readonly property bool missing: !settingsScreen.hasCredential && !settingsScreen.credentialPending

                    enabled: settingsScreen.credentialShown && !settingsScreen.credentialPending
                    busy: settingsScreen.credentialShown && settingsScreen.credentialPending
                    iconSource: missing ? "qrc:/korvel/assets/icons/settings/key-off.svg"
                                        : "qrc:/korvel/assets/icons/settings/key.svg"
                    iconColor: missing ? Theme.error : Theme.onSurfaceVariant
                    subtitleColor: missing ? Theme.error : Theme.onSurfaceVariant
                    title: (Texts.language ? Texts.text("settingsTmdbApiKeyLabel") : "")
                    subtitle: settingsScreen.credentialSubtitle
                    onClicked: page.openApiKeyDialog()
                    onEnabledChanged: page.land()
                }
            }

            Divider {}
            Header {
                objectName: "dataHeader"
                title: (Texts.language ? Texts.text("settingsSectionData") : "")
            }
            SettingsTile {
                objectName: "exportTile"
                enabled: !settingsScreen.backupBusy
                busy: settingsScreen.exporting
                iconSource: "qrc:/korvel/assets/icons/settings/upload.svg"
                title: (Texts.language ? Texts.text("backupExportTitle") : "")
                subtitle: (Texts.language ? Texts.text("backupExportSubtitle") : "")
                onClicked: settingsScreen.exportLibrary()
            }
            SettingsTile {
                objectName: "importTile"
                enabled: !settingsScreen.backupBusy
                busy: settingsScreen.importing
                iconSource: "qrc:/korvel/assets/icons/settings/download.svg"
                title: (Texts.language ? Texts.text("backupImportTitle") : "")
                subtitle: (Texts.language ? Texts.text("backupImportSubtitle") : "")
                onClicked: page.importLibrary()
            }
            WipeDataTile {
                id: wipeTile
                screen: settingsScreen
            }

            Divider {}
            Header {
                objectName: "infoHeader"
                title: (Texts.language ? Texts.text("settingsSectionInfo") : "")
            }
            SettingsTile {
                objectName: "tourTile"
                iconSource: "qrc:/korvel/assets/icons/settings/tour.svg"
                title: (Texts.language ? Texts.text("settingsGuide") : "")
                subtitle: (Texts.language ? Texts.text("settingsGuideSubtitle") : "")
                onClicked: page.restartTour()
            }
            SettingsTile {
                objectName: "aboutTile"
                iconSource: "qrc:/korvel/assets/icons/settings/info.svg"
                title: (Texts.language ? Texts.format("aboutTitle", {appName: "Korvel"}) : "")
                subtitle: settingsScreen.aboutSubtitle
                trailingIcon: "qrc:/korvel/assets/icons/chevron-right.svg"
                onClicked: page.openAbout()
            }
        }
    }
}

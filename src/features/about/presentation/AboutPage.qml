import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvel

// Name, version, the makers' and TMDB's addresses, feedback and the
// licences of what the program is built from.
Page {
    id: page

    objectName: "aboutPage"

    function close() {
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    function push(name, properties) {
        const view = StackView.view
        if (view && LibraryRoute.has(name))
            view.push(LibraryRoute.url(name), properties || {})
    }

    background: Rectangle {
        color: Theme.surface
    }

    AboutScreen {
        id: about
        objectName: "aboutScreen"
    }

    header: AccountPageHeader {
        title: Texts.format("aboutTitle", {appName: "Korvel"})
        onBack: page.close()
    }

    // Tab brings the rows below the window's edge into view.
    ScrollToFocus {
        flickable: flick
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: Math.min(flick.width - 32, 600)
            x: (flick.width - width) / 2
            y: 24
            spacing: 0

            AppLogo {
                Layout.alignment: Qt.AlignHCenter
                size: 104
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: "Korvel"
                color: Theme.onSurface
                font.pixelSize: 32
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 4
                horizontalAlignment: Text.AlignHCenter
                text: Texts.text("aboutTagline")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 16
            }
            // Kept 36 px high while the version loads, so nothing jumps.
            Item {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.preferredHeight: 36

                OutlinedButton {
                    objectName: "aboutVersionChip"
                    anchors.centerIn: parent
                    visible: about.versionLoaded
                    compact: true
                    symbol: AboutSymbols.url("copy")
                    text: about.versionLoaded ? Texts.format("aboutVersion", {version: about.version, build: about.buildNumber}) : ""
                    onClicked: ViewActions.copyToClipboard(about.versionCopyText, Texts.text("aboutVersionCopied"))
                }
            }

            Section {
                title: Texts.text("aboutSectionDevelopment")
            }
            InfoCard {
                InfoRow {
                    objectName: "aboutDeveloperRow"
                    first: true
                    symbol: AboutSymbols.url("person")
                    title: Texts.text("aboutDeveloper")
                    subtitle: about.developer
                }
                InfoRow {
                    objectName: "aboutWebsiteRow"
                    symbol: AboutSymbols.url("language")
                    title: Texts.text("aboutWebsite")
                    subtitle: about.websiteText
                    trailing: DetailSymbols.url("openInNew")
                    onClicked: ViewActions.openLink(about.website)
                }
                InfoRow {
                    objectName: "aboutFeedbackRow"
                    symbol: AboutSymbols.url("feedback")
                    title: Texts.text("feedbackTitle")
                    subtitle: Texts.text("feedbackTileSubtitle")
                    trailing: AboutSymbols.url("chevron")
                    onClicked: page.push("FeedbackPage")
                }
            }

            Section {
                title: Texts.text("aboutSectionDataSources")
            }
            InfoCard {
                InfoRow {
                    first: true
                    objectName: "aboutTmdbRow"
                    symbol: TitleSymbols.url("movie")
                    title: "TMDB"
                    subtitle: Texts.text("aboutTmdbNotice")
                    subtitleLines: 3
                    trailing: DetailSymbols.url("openInNew")
                    onClicked: ViewActions.openLink(about.tmdbWebsite)
                }
            }

            Section {
                title: Texts.text("aboutSectionLegal")
            }
            InfoCard {
                InfoRow {
                    first: true
                    objectName: "aboutPrivacyRow"
                    symbol: AboutSymbols.url("privacy")
                    title: Texts.text("aboutPrivacy")
                    subtitle: about.privacyPolicyText
                    trailing: DetailSymbols.url("openInNew")
                    onClicked: ViewActions.openLink(about.privacyPolicy)
                }
                InfoRow {
                    objectName: "aboutTermsRow"
                    symbol: AboutSymbols.url("gavel")
                    title: Texts.text("aboutTerms")
                    subtitle: about.termsOfUseText
                    trailing: DetailSymbols.url("openInNew")
                    onClicked: ViewActions.openLink(about.termsOfUse)
                }
                InfoRow {
                    objectName: "aboutLicensesRow"
                    symbol: AboutSymbols.url("document")
                    title: Texts.text("aboutLicenses")
                    subtitle: about.licenseCount >= 0 ? Texts.format("aboutLicensesCount", {count: about.licenseCount})
                                                      : Texts.text("aboutLicensesSubtitle")
                    trailing: AboutSymbols.url("chevron")
                    onClicked: page.push("LicensePage", {version: about.versionLoaded ? about.version : ""})
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 32
                horizontalAlignment: Text.AlignHCenter
                text: about.maker
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                spacing: 6

                // The toolkit's mark, drawn small.
                Rectangle {
                    implicitWidth: 14
                    implicitHeight: 14
                    radius: 3
                    color: "#2cde85"

                    Text {
                        anchors.centerIn: parent
                        text: "Qt"
                        color: "#0b2a1a"
                        font.pixelSize: 8
                        font.bold: true
                    }
                }
                Label {
                    text: Texts.text("aboutMadeWith")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
        }
    }

    component Section: SectionHeader {
        Layout.fillWidth: true
        topPadding: 24
        bottomPadding: 8
        leftPadding: 16
    }

    // A filled card of rows; dividers start under the row texts.
    component InfoCard: Rectangle {
        default property alias rows: rowsColumn.data

        Layout.fillWidth: true
        implicitHeight: rowsColumn.implicitHeight
        radius: 12
        color: Theme.surfaceContainerHighest
        clip: true

        ColumnLayout {
            id: rowsColumn
            width: parent.width
            spacing: 0
        }
    }

    component InfoRow: RowButton {
        id: row

        property bool first: false
        property url symbol
        property url trailing
        property string title
        property string subtitle
        property int subtitleLines: 1

        Layout.fillWidth: true
        // The developer's row only tells.
        actionable: trailing.toString() !== ""
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 12
        Accessible.name: title

        contentItem: RowLayout {
            spacing: 16

            IconImage {
                Layout.alignment: Qt.AlignVCenter
                width: 24
                height: 24
                sourceSize: Qt.size(24, 24)
                source: row.symbol
                color: Theme.onSurfaceVariant
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
                Label {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: row.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: row.subtitleLines
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
            IconImage {
                Layout.alignment: Qt.AlignVCenter
                visible: row.trailing.toString() !== ""
                width: 20
                height: 20
                sourceSize: Qt.size(20, 20)
                source: row.trailing
                color: Theme.onSurfaceVariant
            }
        }

        Rectangle {
            visible: !row.first
            x: 56
            width: row.width - 56
            height: 1
            color: Theme.outlineVariant
        }
    }
}

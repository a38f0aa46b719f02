pragma Singleton
import QtQuick

// The Material 3 colour roles of the program, one light and one dark scheme
// derived (tonal-spot) from the seed colour deep purple #673AB7. The root view
// sets `dark` from the chosen appearance.
QtObject {
    id: theme

    property bool dark: false

    readonly property color seed: "#673ab7"

    readonly property color primary: dark ? "#d3bcfd" : "#68548e"
    readonly property alias onPrimary: onRoles.primary
    readonly property color primaryContainer: dark ? "#4f3d74" : "#ebddff"
    readonly property alias onPrimaryContainer: onRoles.primaryContainer
    readonly property color secondary: dark ? "#cdc2db" : "#635b70"
    readonly property alias onSecondary: onRoles.secondary
    readonly property color secondaryContainer: dark ? "#4b4358" : "#e9def8"
    readonly property alias onSecondaryContainer: onRoles.secondaryContainer
    readonly property color tertiary: dark ? "#f0b7c5" : "#7e525d"
    readonly property alias onTertiary: onRoles.tertiary
    readonly property color tertiaryContainer: dark ? "#643b46" : "#ffd9e1"
    readonly property alias onTertiaryContainer: onRoles.tertiaryContainer
    readonly property color error: dark ? "#ffb4ab" : "#ba1a1a"
    readonly property alias onError: onRoles.error
    readonly property color errorContainer: dark ? "#93000a" : "#ffdad6"
    readonly property alias onErrorContainer: onRoles.errorContainer
    readonly property color surface: dark ? "#151218" : "#fef7ff"
    readonly property alias onSurface: onRoles.surface
    readonly property color surfaceVariant: dark ? "#49454e" : "#e7e0eb"
    readonly property alias onSurfaceVariant: onRoles.surfaceVariant
    readonly property color surfaceDim: dark ? "#151218" : "#ded8e0"
    readonly property color surfaceBright: dark ? "#3b383e" : "#fef7ff"
    readonly property color surfaceContainerLowest: dark ? "#0f0d13" : "#ffffff"
    readonly property color surfaceContainerLow: dark ? "#1d1b20" : "#f8f1fa"
    readonly property color surfaceContainer: dark ? "#211f24" : "#f2ecf4"
    readonly property color surfaceContainerHigh: dark ? "#2c292f" : "#ede6ee"
    readonly property color surfaceContainerHighest: dark ? "#36343a" : "#e7e0e8"
    readonly property color outline: dark ? "#948f99" : "#7a757f"
    readonly property color outlineVariant: dark ? "#49454e" : "#cbc4cf"
    readonly property color inverseSurface: dark ? "#e7e0e8" : "#322f35"
    readonly property color inverseOnSurface: dark ? "#322f35" : "#f5eff7"
    readonly property color inversePrimary: dark ? "#68548e" : "#d3bcfd"
    readonly property color shadow: dark ? "#000000" : "#000000"
    readonly property color scrim: dark ? "#000000" : "#000000"
    readonly property color surfaceTint: dark ? "#d3bcfd" : "#68548e"
    readonly property color background: surface
    readonly property alias onBackground: onRoles.background

    // The on* roles live here under their plain names and are aliased above:
    // QML takes a binding of a property "onX" beside a property "x" for a
    // signal handler and never evaluates it.
    readonly property QtObject _onRoles: QtObject {
        id: onRoles

        readonly property color primary: theme.dark ? "#38265c" : "#ffffff"
        readonly property color primaryContainer: theme.dark ? "#ebddff" : "#4f3d74"
        readonly property color secondary: theme.dark ? "#342d40" : "#ffffff"
        readonly property color secondaryContainer: theme.dark ? "#e9def8" : "#4b4358"
        readonly property color tertiary: theme.dark ? "#4a2530" : "#ffffff"
        readonly property color tertiaryContainer: theme.dark ? "#ffd9e1" : "#643b46"
        readonly property color error: theme.dark ? "#690005" : "#ffffff"
        readonly property color errorContainer: theme.dark ? "#ffdad6" : "#93000a"
        readonly property color surface: theme.dark ? "#e7e0e8" : "#1d1b20"
        readonly property color surfaceVariant: theme.dark ? "#cbc4cf" : "#49454e"
        readonly property color background: theme.dark ? "#e7e0e8" : "#1d1b20"
    }
}

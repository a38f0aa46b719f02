#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace korvel {

// Where the window was left: its frame when neither maximised nor full
// screen, and whether it was maximised.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;
    friend bool operator==(const WindowPlacement &, const WindowPlacement &) = default;
};

// The frame a window left at `saved` opens with on screens whose free areas
// are `screens` (the first is the primary one): no smaller than `minimum`,
// no larger than the screen it lands on allows, and moved onto a screen when
// too little of it (its top edge with the title bar above all) would show
// on any.
QRect placeOnScreens(QRect saved, QSize minimum, const QList<QRect> &screens);

// The placement in a small file of its own: the host's restorable state,
// apart from the library's preferences.
std::optional<WindowPlacement> loadWindowPlacement(const QString &filePath);
bool saveWindowPlacement(const QString &filePath, const WindowPlacement &placement);

// The file beside the program's other files (KORVEL_DATA_DIR moves it too).
QString windowPlacementFile();

} // namespace korvel

#include "services/window_placement.h"

#include "core/storage/durable_file.h"
#include "services/ini_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace korvel {

namespace {

// So much of the window's top must show on a screen to grab it again.
constexpr int reachableWidth = 120;
constexpr int reachableHeight = 40;

qint64 area(const QRect &rect)
{
    return rect.isValid() ? qint64(rect.width()) * rect.height() : 0;
}

} // namespace

QRect placeOnScreens(QRect saved, QSize minimum, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return QRect(saved.topLeft(), saved.size().expandedTo(minimum));
    // The screen that holds most of the window, else the primary one.
    QRect screen = screens.first();
    qint64 best = 0;
    for (const QRect &candidate : screens) {
        const qint64 shared = area(candidate.intersected(saved));
        if (shared > best) {
            best = shared;
            screen = candidate;
        }
    }
    QSize size = saved.size().boundedTo(screen.size()).expandedTo(minimum);
    QRect placed(saved.topLeft(), size);
    // Made smaller to fit its screen: on it, too.
    if (saved.width() > screen.width())
        placed.moveLeft(screen.left());
    if (saved.height() > screen.height())
        placed.moveTop(screen.top());
    const QRect top(placed.left(), placed.top(), placed.width(), std::min(placed.height(), reachableHeight));
    bool reachable = false;
    for (const QRect &candidate : screens) {
        const QRect shown = candidate.intersected(top);
        if (shown.width() >= std::min(reachableWidth, placed.width()) && shown.height() >= std::min(reachableHeight, placed.height())
            && top.top() >= candidate.top())
            reachable = true;
    }
    if (!reachable) {
        // Centred on the screen it was nearest to.
        placed.moveCenter(screen.center());
        placed.moveTop(std::max(placed.top(), screen.top()));
        placed.moveLeft(std::max(placed.left(), screen.left()));
    }
    return placed;
}

std::optional<WindowPlacement> loadWindowPlacement(const QString &filePath)
{
    // Only a file of its own: QSettings would wait for good on a pipe
    // standing there, and the placement is never read through a link.
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || info.isSymLink() || !info.isFile())
        return std::nullopt;
    QSettings file(filePath, QSettings::IniFormat);
    const QRect geometry = file.value(QStringLiteral("window/geometry")).toRect();
    if (file.status() != QSettings::NoError || !geometry.isValid() || geometry.width() > 100000
        || geometry.height() > 100000)
        return std::nullopt;
    return WindowPlacement{geometry, file.value(QStringLiteral("window/maximized")).toBool()};
}

bool saveWindowPlacement(const QString &filePath, const WindowPlacement &placement)
{
    if (filePath.isEmpty() || !placement.geometry.isValid())
        return false;
    QMap<QString, QVariant> entries;
    entries.insert(QStringLiteral("window/geometry"), placement.geometry);
    entries.insert(QStringLiteral("window/maximized"), placement.maximized);
    try {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        // The file is the program's own: a link or a pipe standing there is
        // replaced, never written through. A full disk leaves the place
        // saved before as it was.
        replaceFileDurably(filePath, iniText(entries), FileOwner::program);
    } catch (const StorageError &) {
        return false;
    }
    return true;
}

QString windowPlacementFile()
{
    const QString root = qEnvironmentVariable("KORVEL_DATA_DIR");
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("window.ini"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("window.ini"));
}

} // namespace korvel

#pragma once

#include <QQuickWindow>

namespace korvel {

// The program's one window. It is created hidden and stays so until the
// logic shows it, so nothing half-built is ever on screen.
class MainWindow : public QQuickWindow {
    Q_OBJECT
public:
    MainWindow();
};

// Raises and activates `window` when it is on screen (a minimised one comes
// back first); a window the logic has not shown yet stays hidden.
void bringToFront(QWindow &window);

} // namespace korvel

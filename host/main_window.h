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

} // namespace korvel

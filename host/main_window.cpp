/*
 * Gives the window its title, sizes and background, and brings a window that is already showing to
 * the front.
 */
#include "main_window.h"

namespace korvel {

MainWindow::MainWindow()
{
    setTitle(QStringLiteral("Korvel"));
    setMinimumSize(QSize(400, 500));
    resize(1024, 720);
    setColor(QColor(QStringLiteral("#fdf8f6")));
}

void bringToFront(QWindow &window)
{
    if (!window.isVisible())
        return;
    // Clearing this one bit leaves the others, so a maximised window comes back maximised.
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.raise();
    window.requestActivate();
}

} // namespace korvel

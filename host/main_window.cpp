#include "main_window.h"

namespace korvel {

MainWindow::MainWindow()
{
    setTitle(QStringLiteral("Korvel"));
    setMinimumSize(QSize(400, 500));
    resize(1024, 720);
    setColor(QColor(QStringLiteral("#fdf8f6")));
}

} // namespace korvel

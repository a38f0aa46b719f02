#include "main_window.h"
#include "screenshot.h"
#include "services/qt_services.h"
#include "startup_error.h"

#include "main/app_main.h"
#include "core/state/state_holder.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHost, "korvel.host")

int main(int argc, char *argv[])
{
    QGuiApplication::setOrganizationName(QStringLiteral("Korvel"));
    QGuiApplication::setApplicationName(QStringLiteral("korvel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("korvel"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    app.setQuitOnLastWindowClosed(true);

    korvel::MainWindow window;
    korvel::PlatformServices services = korvel::buildPlatformServices(window);

    int status = 0;
    bool failed = false;
    auto start = [&]() -> QCoro::Task<void> {
        try {
            co_await korvel::appMain(services, window);
            korvel::captureScreenWhenReady(window);
            // Automated checks start the program and close its window again.
            if (qEnvironmentVariableIsSet("KORVEL_QUIT_AFTER_START"))
                QTimer::singleShot(200, &window, [&window] { window.close(); });
        } catch (...) {
            failed = true;
            const QString message = korvel::describeException(std::current_exception());
            qCCritical(lcHost).noquote() << "Start-up failed:" << message;
            korvel::showStartupError(message);
            QCoreApplication::exit(1);
        }
    };
    auto task = start();
    if (!failed || !task.isReady())
        status = app.exec();
    if (failed)
        status = 1;
    korvel::appShutdown();
    // Only after the shutdown: the new instance finds the database closed.
    korvel::QtProgramRestart::startAgainIfAsked();
    return status;
}

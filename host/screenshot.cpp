#include "screenshot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

namespace korvel {

namespace {
bool curtainOpen(QQuickWindow &window)
{
    for (QQuickItem *child : window.contentItem()->childItems()) {
        const QVariant open = child->property("curtainOpen");
        if (open.isValid())
            return open.toBool();
    }
    return false;
}
} // namespace

bool captureScreenWhenReady(QQuickWindow &window)
{
    const QString path = qEnvironmentVariable("KORVEL_SCREENSHOT");
    if (path.isEmpty())
        return false;
    auto *poll = new QTimer(&window);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    auto openSince = std::make_shared<qint64>(-1);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, path, elapsed, openSince] {
        if (*openSince < 0 && curtainOpen(window))
            *openSince = elapsed->elapsed();
        // Give images and layouts a moment after the curtain; give up waiting after 15 s.
        const bool settled = *openSince >= 0 && elapsed->elapsed() - *openSince >= 500;
        if (!settled && elapsed->elapsed() < 15000)
            return;
        poll->stop();
        const QImage image = window.grabWindow();
        const bool saved = !image.isNull() && image.save(path);
        if (!saved)
            qCritical().noquote() << "Could not write the screen to" << path;
        QCoreApplication::exit(saved && settled ? 0 : 1);
    });
    poll->start(100);
    return true;
}

} // namespace korvel

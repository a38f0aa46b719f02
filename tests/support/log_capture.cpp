/*
 * Collects Qt log messages in one process-wide list while a LogCapture lives. The constructor
 * empties the list and installs a handler and category filter; the destructor restores the
 * previous ones. Captures must not overlap, since a second would save captureHandler as its own
 * predecessor.
 */
#include "support/log_capture.h"

#include <QLoggingCategory>
#include <QMutex>

namespace korvel::test {

namespace {
QMutex logMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Debug lines of our own categories on, whatever QT_LOGGING_RULES says.
void enableOwnDebugLines(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    // Runs after the previous filter so this setting wins; "korvel.sync" matches, plain "korvel"
    // does not.
    if (qstrncmp(category->categoryName(), "korvel.", 7) == 0)
        category->setEnabled(QtDebugMsg, true);
}

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        capturedLines.append(message);
    }
    // Debug lines are captured but not forwarded; forwarding happens outside the lock.
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&logMutex);
    capturedLines.clear();
    previousHandler = qInstallMessageHandler(captureHandler);
    previousFilter = QLoggingCategory::installFilter(enableOwnDebugLines);
}

LogCapture::~LogCapture()
{
    QLoggingCategory::installFilter(previousFilter);
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&logMutex);
    return capturedLines;
}

bool LogCapture::contains(const QString &text) const
{
    // Searches a snapshot, one message at a time.
    for (const QString &line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace korvel::test

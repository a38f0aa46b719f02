#include "features/backup/data/dialog_backup_file_gateway.h"

#include "core/async/off_thread.h"
#include "core/async/shared_outcome.h"
#include "features/backup/data/library_backup_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvel {

namespace {

// QtQuick.Dialogs' FileDialog.FileMode.
constexpr int openFileMode = 0;
constexpr int saveFileMode = 2;

QQmlEngine *engineOf(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (QQmlEngine *engine = qmlEngine(child))
            return engine;
    }
    return nullptr;
}

std::runtime_error fileError(const QString &what, const QString &path, const QString &why)
{
    return std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString());
}

// The chosen file as a file: URL. Qt's own dialog (where the desktop has
// none) answers a bare path, or a name relative to its folder.
QUrl localFile(const QUrl &chosen, const QUrl &folder)
{
    if (chosen.isEmpty() || !chosen.scheme().isEmpty())
        return chosen;
    const QString path = chosen.path();
    if (QDir::isAbsolutePath(path))
        return QUrl::fromLocalFile(path);
    if (!folder.isLocalFile())
        return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(path));
}

// Opens any kind of file for reading without waiting: a named pipe without
// a writer would block a plain open for ever (it reads as empty instead).
bool openForReading(QFile &file, const QString &path)
{
#ifdef Q_OS_UNIX
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly); // for its error text
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

// Turns the dialog's answer into an awaitable outcome; a dialog that goes
// without answering counts as cancelled.
class DialogAnswer : public QObject {
    Q_OBJECT
public:
    explicit DialogAnswer(QObject *dialog)
        : QObject(dialog)
        , dialog_(dialog)
    {
    }
    ~DialogAnswer() override { outcome.resolve(std::nullopt); }

    SharedOutcome<std::optional<QUrl>> outcome;

public Q_SLOTS:
    void accept()
    {
        const QUrl file = dialog_ ? localFile(dialog_->property("selectedFile").toUrl(),
                                              dialog_->property("currentFolder").toUrl())
                                  : QUrl();
        if (file.isEmpty())
            outcome.resolve(std::nullopt);
        else
            outcome.resolve(file);
    }
    void reject() { outcome.resolve(std::nullopt); }

private:
    QPointer<QObject> dialog_;
};

} // namespace

DialogBackupFileGateway::DialogBackupFileGateway(WindowProvider window)
    : window_(std::move(window))
{
}

void DialogBackupFileGateway::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fileError(QStringLiteral("cannot create"), path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw fileError(QStringLiteral("cannot write"), path, why);
    }
    if (!file.commit())
        throw fileError(QStringLiteral("cannot write"), path, file.errorString());
}

QByteArray DialogBackupFileGateway::readFile(const QString &path, qint64 limit)
{
    QFile file;
    if (!openForReading(file, path))
        throw fileError(QStringLiteral("cannot open"), path, file.errorString());
    // What the file claims is no bound: a device or a pipe claims nothing
    // and never ends. One byte past the limit is read, no more.
    if (!file.isSequential() && file.size() > limit)
        throw BackupException(BackupError::tooLarge);
    QByteArray bytes;
    constexpr qint64 chunk = 1 << 20;
    while (bytes.size() <= limit) {
        const QByteArray part = file.read(std::min(chunk, limit + 1 - bytes.size()));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("cannot read"), path, file.errorString());
    if (bytes.size() > limit)
        throw BackupException(BackupError::tooLarge);
    return bytes;
}

QCoro::Task<std::optional<QUrl>> DialogBackupFileGateway::ask(Mode mode, QString title, QString suggestedName)
{
    QQuickWindow *window = window_ ? window_() : nullptr;
    QQmlEngine *engine = engineOf(window);
    if (!engine)
        throw std::runtime_error("no window to show the file dialog in");
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtQuick.Dialogs\nFileDialog {}\n", QUrl());
    QPointer<QObject> dialog = component.create();
    if (!dialog)
        throw std::runtime_error(("the file dialog could not be made: " + component.errorString()).toStdString());
    dialog->setParent(window);
    dialog->setObjectName(QStringLiteral("backupFileDialog"));
    dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow *>(window)));
    dialog->setProperty("fileMode", mode == Mode::save ? saveFileMode : openFileMode);
    dialog->setProperty("nameFilters", QStringList{QStringLiteral("JSON (*.json)")});
    if (!title.isEmpty())
        dialog->setProperty("title", title);
    if (mode == Mode::save) {
        dialog->setProperty("defaultSuffix", QStringLiteral("json"));
        // The name is suggested in the user's documents folder.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(folder).filePath(suggestedName)));
    }

    auto *answer = new DialogAnswer(dialog);
    QObject::connect(dialog.data(), SIGNAL(accepted()), answer, SLOT(accept()));
    QObject::connect(dialog.data(), SIGNAL(rejected()), answer, SLOT(reject()));
    const SharedOutcome<std::optional<QUrl>> outcome = answer->outcome;
    QMetaObject::invokeMethod(dialog.data(), "open");
    const std::optional<QUrl> chosen = co_await outcome;
    // Gone already when its window went while it was open.
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<bool> DialogBackupFileGateway::save(QByteArray bytes, QString fileName)
{
    const std::optional<QUrl> chosen = co_await ask(Mode::save, QString(), fileName);
    if (!chosen)
        co_return false;
    const QString path = chosen->toLocalFile();
    if (path.isEmpty())
        throw std::runtime_error("the chosen file is not a local file");
    co_await runOffThread([path, bytes = std::move(bytes)] { writeFile(path, bytes); });
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> DialogBackupFileGateway::pick(QString dialogTitle)
{
    const std::optional<QUrl> chosen = co_await ask(Mode::open, dialogTitle, QString());
    if (!chosen)
        co_return std::nullopt;
    const QString path = chosen->toLocalFile();
    if (path.isEmpty())
        throw std::runtime_error("the chosen file is not a local file");
    co_return co_await runOffThread([path] { return readFile(path); });
}

} // namespace korvel

#include "dialog_backup_file_gateway.moc"

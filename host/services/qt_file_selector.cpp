#include "services/qt_file_selector.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>
#include <QWindow>

namespace korvel {

QtFileSelector::QtFileSelector(QWindow *window)
    : window_(window)
{
}

QString QtFileSelector::imageNameFilter()
{
    QStringList suffixes;
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const char *suffix : {"jpg", "jpeg", "png", "gif", "webp", "bmp"}) {
        if (readable.contains(QByteArray(suffix)))
            suffixes << QString::fromLatin1(suffix);
    }
    // Decoded with libheif.
    suffixes << QStringLiteral("heic") << QStringLiteral("heif");
    QStringList patterns;
    for (const QString &suffix : std::as_const(suffixes)) {
        // Cameras name their files in capitals; some dialogs match exactly.
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    }
    return patterns.join(u' ');
}

QCoro::Task<std::optional<QString>> QtFileSelector::selectImage(ImageRequest)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw PlatformDialogError("no file dialog is available");
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageNameFilter());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        dialog->setDirectory(pictures);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (window_) {
        dialog->winId();
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(window_);
    }
    dialog->open();
    const std::optional<int> result = co_await qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds{-1});
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (!result || *result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace korvel

/*
 * Lets the person pick a picture by handing the program's file picker a request with a filter of
 * decodable image types and the pictures folder, and passes its answer on unchanged.
 */
#include "services/qt_file_selector.h"

#include "l10n/texts.h"

#include <QImageReader>
#include <QStandardPaths>

namespace korvel {

QtFileSelector::QtFileSelector(std::shared_ptr<FilePicker> picker)
    : picker_(std::move(picker))
{
}

FileFilter QtFileSelector::imageFilter()
{
    QStringList suffixes;
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const char *suffix : {"jpg", "jpeg", "png", "gif", "webp", "bmp"}) {
        // Qt reads some formats through plugins: where the one for WebP is not installed, "*.webp"
        // is not offered.
        if (readable.contains(QByteArray(suffix)))
            suffixes << QString::fromLatin1(suffix);
    }
    // Decoded with libheif.
    suffixes << QStringLiteral("heic") << QStringLiteral("heif");
    FileFilter filter;
    filter.name = Texts::instance()->localizations().fileFilterImages();
    // Matched without regard to case: cameras name their files in capitals.
    for (const QString &suffix : std::as_const(suffixes))
        filter.patterns << QStringLiteral("*.") + suffix;
    return filter;
}

// The request's own contents are not used. Without a picker the error reaches the caller when it
// awaits the task.
QCoro::Task<std::optional<QString>> QtFileSelector::selectImage(ImageRequest)
{
    if (!picker_)
        throw PlatformDialogError("no file dialog is available");
    FileRequest request;
    request.mode = FileRequest::Mode::open;
    request.title = Texts::instance()->localizations().coverPick();
    request.filters = {imageFilter()};
    request.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    co_return co_await picker_->choose(std::move(request));
}

} // namespace korvel

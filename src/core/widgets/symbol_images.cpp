/*
 * Draws an SVG resource into a transparent image at the size QML asks for, and rewrites "qrc:"
 * addresses so that they reach this drawing code.
 */
#include "core/widgets/symbol_images.h"

#include <QPainter>
#include <QSvgRenderer>

namespace korvel {

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QSvgRenderer renderer(QStringLiteral(":/") + id);
    if (!renderer.isValid())
        return {};
    const QSize natural = renderer.defaultSize();
    QSize target = natural;
    // The aspect ratio is kept: a 24x12 symbol asked for at 48x48 is drawn 48x24. With only a
    // width of 48 the height is unbounded, which also gives 48x24.
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        target = natural.scaled(requestedSize, Qt::KeepAspectRatio);
    else if (requestedSize.width() > 0)
        target = natural.scaled(requestedSize.width(), INT_MAX, Qt::KeepAspectRatio);
    else if (requestedSize.height() > 0)
        target = natural.scaled(INT_MAX, requestedSize.height(), Qt::KeepAspectRatio);
    if (size)
        *size = natural;
    // At least one pixel each way, as a QImage of zero width or height is null and cannot be
    // painted on.
    QImage image(target.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

Symbols *Symbols::create(QQmlEngine *engine, QJSEngine *)
{
    install(engine);
    return new Symbols;
}

QUrl Symbols::url(const QUrl &file)
{
    if (file.scheme() != QLatin1String("qrc"))
        return file;
    return address(this, file.path());
}

} // namespace korvel

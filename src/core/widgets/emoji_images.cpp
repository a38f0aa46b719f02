/*
 * Draws an emoji into a transparent square and builds the image addresses that lead to that
 * drawing. The url() side percent-encodes the emoji into the address path, and requestImage()
 * undoes that encoding before painting.
 */
#include "core/widgets/emoji_images.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace korvel {

EmojiImageProvider::EmojiImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage EmojiImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString emoji = QUrl::fromPercentEncoding(id.toUtf8());
    // The width decides the side, then the height, then 24: a request of 0 by 32 gives 32.
    const int side = std::max(1, requestedSize.width() > 0 ? requestedSize.width() : requestedSize.height() > 0
                                                                                            ? requestedSize.height()
                                                                                            : 24);
    if (size)
        *size = QSize(side, side);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (emoji.isEmpty())
        return image;
    // Colour emoji glyphs draw a little wider than their em (1.06 em):
    // at 0.8 of the square they fit in it.
    QFont font(QStringLiteral("Noto Color Emoji"));
    // A side of 24 gives 19.2, rounded to 19 pixels; the lower bound keeps the size valid for tiny
    // squares.
    font.setPixelSize(std::max(1, int(std::lround(side * 0.8))));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, emoji);
    return image;
}

EmojiImages *EmojiImages::create(QQmlEngine *engine, QJSEngine *)
{
    install(engine);
    return new EmojiImages;
}

QUrl EmojiImages::url(const QString &emoji)
{
    if (emoji.isEmpty())
        return {};
    // The path is already percent-encoded, so it is parsed as encoded text instead of having its
    // escapes encoded again.
    return address(this, QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(emoji)), QUrl::StrictMode);
}

} // namespace korvel
